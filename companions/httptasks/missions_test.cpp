// The task queues, the workers and the results to the host, run in one
// process against a recording ring and the stand-in agent library.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "companions/httptasks/commandline.h"
#include "companions/httptasks/httpagentlink.h"
#include "companions/httptasks/missions.h"
#include "companions/httptasks/testdata/fakeagent.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/random.h"
#include "tests/support/testing.h"

namespace httptasks {
namespace {

// Value-initialised, so fields not set here are zero. Key and URL both come from key, and snprintf
// cuts a key too long for its field and still ends it with a zero.
TZvDownloadTask Download(const std::string& key) {
  TZvDownloadTask t{};
  t.ui32Layout = kZvDownloadLayout;
  std::snprintf(t.strTaskKey, sizeof(t.strTaskKey), "%s", key.c_str());
  std::snprintf(t.strUrl, sizeof(t.strUrl), "http://127.0.0.1/%s", key.c_str());
  return t;
}

TMorvexTask Request(const std::string& key, uint32_t serviceNo) {
  TMorvexTask t{};
  std::snprintf(t.strTaskKey, sizeof(t.strTaskKey), "%s", key.c_str());
  t.ui32ServiceNo = serviceNo;
  return t;
}

// The ring toward the host as the host sees it: slots written are
// recorded with their code and key.
class RecordingRing : public HostRing {
 public:
  // The host's view of one slot: the leading code and the task key, which is enough to tell which
  // task a message is about.
  struct Written {
    int32_t code;
    std::string key;
  };
  bool WritePlatformMsg(const uint8_t* slot) override {
    // The overlap check stands outside the mutex on purpose: m_mutex would line the writers up and
    // hide that two came in together. A count that was not 0 on entry means another write was
    // still under way, so the caller's to-host lock did not keep them apart.
    if (m_inside.fetch_add(1) != 0) m_overlapped = true;
    std::this_thread::yield();  // widens the window for a second writer
    bool ok;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // A full ring is played by refusing the slot: false goes back and nothing is recorded, so
      // written() holds just what the host would get.
      ok = m_written.size() < m_capacity;
      int32_t code;
      std::memcpy(&code, slot, 4);
      // The key lies at the start of a request result's record but 32 bytes into the record of the
      // other codes, after the 4 bytes of the slot's code: offset 4 or 36.
      if (ok) m_written.push_back({code, std::string(reinterpret_cast<const char*>(slot + 4 + (code == HTTPMSG_REQUEST_RESULT ? 0 : 32)))});
    }
    m_inside.fetch_sub(1);
    return ok;
  }
  void PostToHost(uint32_t message) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posts.push_back(message);
  }

  std::vector<Written> written() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
  }
  size_t posts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posts.size();
  }

  // Slots taken before writes start to fail; a test lowers it to play a full ring.
  size_t m_capacity = 100000;
  std::atomic<bool> m_overlapped{false};

 private:
  std::mutex m_mutex;
  std::vector<Written> m_written;
  std::vector<uint32_t> m_posts;
  std::atomic<int> m_inside{0};
};

// One slot from the host into the intake, as the program's link hands over
// each slot it drains (the link's loop and the host's handle are the
// panel's tests').
template <class Task>
void FromHost(int32_t code, const Task& task) {
  // A slot is a 4-byte code followed by the record's raw bytes; the rest stays zero. The record
  // must fit into kHttpLinkSlotBytes less those 4.
  std::vector<uint8_t> slot(kHttpLinkSlotBytes, 0);
  std::memcpy(slot.data(), &code, 4);
  std::memcpy(slot.data() + 4, &task, sizeof(task));
  TakeHostSlot(slot.data());
}

// Makes every lock try's sleep 0 ms; without state, as the workers draw too
// (and may until the test's end has joined them).
struct ZeroRandom : plat::RandomSource {
  int Next() override { return 0; }
} g_noSleep;

// Holds a lock on a thread of its own until released.
class LockHolder {
 public:
  // The constructor returns only after the thread has entered the lock, so code following the
  // declaration surely finds it held by another thread.
  explicit LockHolder(plat::CriticalSection* cs) : m_thread([this, cs] {
    cs->Enter();
    m_taken = true;
    while (!m_release) std::this_thread::yield();
    cs->Leave();
  }) {
    while (!m_taken) std::this_thread::yield();
  }
  // Lets the thread leave the lock and joins it, so the lock is free again once the holder's scope
  // ends.
  ~LockHolder() {
    m_release = true;
    m_thread.join();
  }

 private:
  // Declared ahead of m_thread because members are initialised in declaration order: the thread
  // reads both flags as soon as it starts.
  std::atomic<bool> m_taken{false}, m_release{false};
  std::thread m_thread;
};

// Leading blanks and a sign are read, text after the digits is ignored, no digits give 0, and a
// number beyond 32 bits stops at the nearest limit. Only a positive number is accepted; any other
// one shows a single warning box.
TEST(CommandLine, ReadsTheLeadingNumberAndRefusesOneNotPositive) {
  const struct {
    const char* text;
    int32_t number;
  } cases[] = {{"0", 0},   {"-3", -3},    {"abc", 0},           {"12abc", 12},          {"  7", 7},
               {"+5", 5},  {"", 0},       {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CommandLineNumber(c.text), c.number);
    // A new recorder for each case, so that a box from an earlier case is not counted again.
    plat::MessageBoxRecorder boxes;
    EXPECT_EQ(AcceptCommandLine(c.text), c.number > 0);
    if (c.number > 0) {
      EXPECT_TRUE(boxes.boxes.empty());
    } else {
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].text, "请勿独立运行本程序      ");
      EXPECT_EQ(boxes.boxes[0].caption, "注意");
      EXPECT_EQ(boxes.boxes[0].style, plat::kMbIconExclamation);
    }
  }
}

TEST(TaskQueue, KeepsOrderAcrossTheWrapAndFindsEveryQueuedKey) {
  TaskQueue<TZvDownloadTask> q;
  q.Reset();
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(q.Push(Download("k" + std::to_string(i))));
  EXPECT_FALSE(q.Push(Download("k50")));
  TZvDownloadTask t;
  // Ten pops free the places of k0 to k9 and the next ten pushes fill them again, so the 50 queued
  // tasks are k10 to k59 with k10 at the head.
  for (int i = 0; i < 10; ++i) q.Pop();
  for (int i = 50; i < 60; ++i) ASSERT_TRUE(q.Push(Download("k" + std::to_string(i))));
  for (int i = 0; i < 60; ++i) EXPECT_EQ(q.IsQueued(Download("k" + std::to_string(i))), i >= 10) << i;
  ASSERT_TRUE(q.Peek(t));
  EXPECT_STREQ(t.strTaskKey, "k10");
  q.Clear();
  EXPECT_FALSE(q.Peek(t));
  EXPECT_FALSE(q.IsQueued(Download("k10")));

  // A key without its zero is compared within its width only.
  TZvDownloadTask wide{};
  std::memset(wide.strTaskKey, 'w', sizeof(wide.strTaskKey));
  ASSERT_TRUE(q.Push(wide));
  EXPECT_TRUE(q.IsQueued(wide));
}

// Each test gets its own program folder, ring and box recorder, while locks, queues and agent
// entries are program-wide. SetUp therefore resets the globals, and TearDown undoes what a test
// started in an order that ends the workers before the things they use go away.
class MissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMissionGlobals();
    SetHostRing(&m_ring);
  }
  void TearDown() override {
    // A test may leave a download held inside the agent. It is let go first, so that the shutdown
    // below does not depend on breaking the call off; a test that wants just that sets m_state to
    // nullptr.
    if (m_state) {
      std::lock_guard<std::mutex> lock(m_state->mutex);
      m_state->hold = false;
      m_state->changed.notify_all();
    }
    // The workers must have ended before the module, the ring and the random source go: they may
    // still call, write or draw until they are joined.
    ShutDownMissions();
    if (m_module) plat::FreeModule(m_module);
    SetHostRing(nullptr);
    plat::SetRandomSource(nullptr);
  }
  // Installs a stand-in agent as the program's "httpagent".
  void InstallAgent(const char* build) {
    ASSERT_TRUE(plat::CopyFile(zvtest::BinDir() + "/" + build, m_install.program() + "libhttpagent.so"));
  }
  // The workers start before the agent is loaded, so they also run through the time when its
  // entries are null. No task is queued yet, so the hold flag is in place before the first call
  // can reach the agent.
  void StartWithAgent(bool hold = false) {
    InstallAgent("libfakehttpagent.so");
    ASSERT_TRUE(CreateMissionWorkers());
    ASSERT_TRUE(LoadHttpAgent());
    // Held here too, so that its state outlives the program's unload.
    m_module = plat::LoadModule(m_install.program() + "libhttpagent.so");
    // The state lives inside the library and is reached through its exported function; this
    // pointer holds only as long as the module stays loaded.
    m_state = reinterpret_cast<FakeAgentStateProc>(plat::FindEntry(m_module, "FakeAgent_State"))();
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->hold = hold;
  }
  // Waits (up to a deadline) until the stand-in saw n downloads or has one inside.
  bool WaitForAgent(size_t calls, bool inside) {
    // With inside set, both must be true: at least calls keys were seen and a call is still in the
    // agent. The deadline of 20 s turns a hang into a failed assertion.
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->changed.wait_for(lock, std::chrono::seconds(20), [&] {
      return m_state->keys.size() >= calls && (!inside || m_state->inside > 0);
    });
  }
  // A callback's result exists only after HttpDownloadDone has returned, so once n are there,
  // their writes to the ring are over and can be checked.
  bool WaitForResults(size_t n) {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->changed.wait_for(lock, std::chrono::seconds(20),
                                     [&] { return m_state->callbackResults.size() >= n; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->hold = false;
    m_state->changed.notify_all();
  }
  // Works on a copy of the record, in the order written, so the workers may go on writing
  // meanwhile.
  std::vector<RecordingRing::Written> WrittenWith(int32_t code) {
    std::vector<RecordingRing::Written> out;
    for (auto& w : m_ring.written())
      if (w.code == code) out.push_back(w);
    return out;
  }

  zvtest::TempInstall m_install;
  RecordingRing m_ring;
  plat::MessageBoxRecorder m_boxes;
  FakeAgentState* m_state = nullptr;
  plat::ModuleHandle m_module = nullptr;
};

TEST_F(MissionsTest, LoadsTheAgentFromTheProgramFolderOrSaysWhyNot) {
  // The base address set here must come out again as the agent's baseUrl in the case that loads.
  plat::WriteFile(m_install.program() + "zvsettings.ini", "sns_web_base_url=http://10.0.0.1/compress_sns/\n");
  const struct {
    const char* build;  // nullptr: none installed
    bool loaded;
    const char* box;
    size_t logLines;
  } cases[] = {
      {"libfakehttpagent.so", true, nullptr, 0},
      {nullptr, false, "没有找到 httpagent.dll ...   ", 0},
      {"libfakehttpagent_nourl.so", false, "装载httpagent.dll失败", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.build ? c.build : "none");
    // Library and log of the case before are removed, so the file found and the lines counted
    // belong to this case alone.
    plat::DeleteFile(m_install.program() + "libhttpagent.so");
    plat::DeleteFile(m_install.program() + "vevevidav.log");
    if (c.build) InstallAgent(c.build);
    m_boxes.boxes.clear();
    EXPECT_EQ(LoadHttpAgent(), c.loaded);
    if (c.box) {
      ASSERT_EQ(m_boxes.boxes.size(), 1u);
      EXPECT_EQ(m_boxes.boxes[0].text, c.box);
      EXPECT_EQ(m_boxes.boxes[0].caption, "重要提示");
      EXPECT_EQ(m_boxes.boxes[0].style, plat::kMbIconExclamation);
    } else {
      EXPECT_TRUE(m_boxes.boxes.empty());
    }
    auto log = m_install.LogLines();
    ASSERT_EQ(log.size(), c.logLines);
    if (c.logLines) {
      EXPECT_EQ(log[0], "TFormDoruVezorozPanel::FormCreate() httpagent.dll failure.");
    }
    // A failed load must leave the entry null, also when a library was there but could not be
    // used; otherwise the download worker would call into it.
    EXPECT_EQ(g_agent.AddHttpDownload.load() != nullptr, c.loaded);
    if (c.loaded) {
      // Loading the same file again is expected to give the instance LoadHttpAgent has set up,
      // which is why its one init shows in the state.
      plat::ModuleHandle m = plat::LoadModule(m_install.program() + "libhttpagent.so");
      FakeAgentState* s = reinterpret_cast<FakeAgentStateProc>(plat::FindEntry(m, "FakeAgent_State"))();
      EXPECT_EQ(s->inits, 1);
      EXPECT_EQ(s->initTries, 3);
      EXPECT_EQ(s->initSeconds, 30);
      EXPECT_EQ(s->logPath, m_install.program() + "doruvezoroz.log");
      EXPECT_EQ(s->baseUrl, "http://10.0.0.1/compress_sns/");
      plat::FreeModule(m);
    }
    // Takes the agent down between cases, so that a later case finds null entries and not those of
    // this one.
    ShutDownMissions();
  }
}

// A task stays at the queue's head while the agent works on it. That is why its equal is found as
// a duplicate, and why it counts among the 50 places.
TEST_F(MissionsTest, TasksEqualToOneInTheAgentAreDroppedAndThe51stGoesBack) {
  StartWithAgent(/*hold=*/true);
  FromHost(HTTPMSG_DOWNLOAD_TASK, Download("first"));
  ASSERT_TRUE(WaitForAgent(1, true));

  FromHost(HTTPMSG_DOWNLOAD_TASK, Download("first"));  // the one in the agent
  for (int i = 0; i < 50; ++i) FromHost(HTTPMSG_DOWNLOAD_TASK, Download("k" + std::to_string(i)));
  // "first" holds one place and k0 to k48 fill the other 49; k49 is the 51st task and goes back to
  // the host, with one post. The second "first" was dropped without a message.
  EXPECT_EQ(DownloadTaskCount(), 50u);
  auto back = WrittenWith(HTTPMSG_DOWNLOAD_REJECTED);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].key, "k49");
  EXPECT_EQ(m_ring.posts(), 1u);

  ClearTasks();  // only the one in the agent finishes
  Release();
  ASSERT_TRUE(WaitForResults(1));
  auto done = WrittenWith(HTTPMSG_DOWNLOAD_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].key, "first");
  std::lock_guard<std::mutex> lock(m_state->mutex);
  // The cleared tasks never reached the agent, though the worker was inside a call when the queue
  // was emptied under it.
  EXPECT_EQ(m_state->keys, std::vector<std::string>{"first"});
  EXPECT_EQ(m_state->callbackResults, std::vector<int>{1});
}

TEST_F(MissionsTest, ClearingEmptiesBothQueues) {
  StartWithAgent(/*hold=*/true);
  AskMissionWorkersToEnd();  // the request worker would take its tasks off
  // Keys differ within each queue, as an equal task would be dropped and the counts would fall
  // short of 5. A download already inside the agent still counts, since it stays queued during the
  // call.
  for (int i = 0; i < 5; ++i) {
    FromHost(HTTPMSG_DOWNLOAD_TASK, Download("d" + std::to_string(i)));
    FromHost(HTTPMSG_REQUEST_TASK, Request("r" + std::to_string(i), 300100));
  }
  EXPECT_EQ(DownloadTaskCount(), 5u);
  EXPECT_EQ(RequestTaskCount(), 5u);
  ClearTasks();
  EXPECT_EQ(DownloadTaskCount(), 0u);
  EXPECT_EQ(RequestTaskCount(), 0u);
}

TEST_F(MissionsTest, AWorkerToldToEndInsideTheAgentLeavesItsTaskQueued) {
  StartWithAgent(/*hold=*/true);
  FromHost(HTTPMSG_DOWNLOAD_TASK, Download("a"));
  ASSERT_TRUE(WaitForAgent(1, true));
  // The order matters: the worker must find the request to end when its held call returns.
  // Released first, it could take the task off before being asked.
  AskMissionWorkersToEnd();
  Release();
  DestroyMissionWorkers();
  // DestroyMissionWorkers has joined the worker, so the count is final. The host was told of the
  // finished download, yet the task was not popped.
  EXPECT_EQ(DownloadTaskCount(), 1u);
  EXPECT_EQ(WrittenWith(HTTPMSG_DOWNLOAD_DONE).size(), 1u);
}

TEST_F(MissionsTest, ShuttingDownEndsTheTransferUnderWay) {
  StartWithAgent(/*hold=*/true);
  FromHost(HTTPMSG_DOWNLOAD_TASK, Download("a"));
  ASSERT_TRUE(WaitForAgent(1, true));
  // The pointer stays good after the shutdown because m_module still holds the library. TearDown
  // calls ShutDownMissions a second time, which must do no harm.
  FakeAgentState* state = m_state;
  m_state = nullptr;  // the stop itself must release the call
  ShutDownMissions();
  EXPECT_EQ(state->uninits, 1);
  EXPECT_EQ(g_agent.AddHttpDownload.load(), nullptr);
}

TEST_F(MissionsTest, RequestsAreQueuedOnceAndDroppedWithALogLineWhenFull) {
  ASSERT_TRUE(CreateMissionWorkers());
  AskMissionWorkersToEnd();
  FromHost(HTTPMSG_REQUEST_TASK, Request("r", 300100));
  FromHost(HTTPMSG_REQUEST_TASK, Request("r", 300100));
  for (int i = 0; i < 50; ++i) FromHost(HTTPMSG_REQUEST_TASK, Request("r" + std::to_string(i), 300200 + i));
  // "r" is queued once and r0 to r48 fill the other 49 places, so r49 with service 300249 finds no
  // room. Unlike a download, a request that is dropped sends the host nothing; the log line is its
  // only trace.
  EXPECT_EQ(RequestTaskCount(), 50u);
  EXPECT_TRUE(m_ring.written().empty());
  auto log = m_install.LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("ui32ServiceNo = 300249"), std::string::npos);
}

TEST_F(MissionsTest, TheRequestWorkerTakesEachTaskOff) {
  // No agent is loaded here, so HttpRequestMorvex returns at once; the worker must take the tasks
  // off all the same, or the first would block the queue.
  ASSERT_TRUE(CreateMissionWorkers());
  for (int i = 0; i < 3; ++i) FromHost(HTTPMSG_REQUEST_TASK, Request("r" + std::to_string(i), 300100));
  // The count is read under the queue's lock because the worker is popping at the same time. The
  // loop below gives it up to 400 rounds of 10 ms, about 4 s.
  auto queued = [] {
    g_csRequestTasks->Enter();
    uint32_t n = RequestTaskCount();
    g_csRequestTasks->Leave();
    return n;
  };
  for (int i = 0; i < 400 && queued() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(queued(), 0u);
}

TEST_F(MissionsTest, ResultsTellWhetherTheyReachedTheRing) {
  ASSERT_TRUE(CreateMissionWorkers());
  TZvDownloadTask task = Download("a");
  // A null task counts as handled: 1, with neither a write nor a post.
  EXPECT_EQ(HttpDownloadDone(nullptr), 1);
  EXPECT_EQ(m_ring.posts(), 0u);
  EXPECT_EQ(HttpDownloadDone(&task), 1);
  // One slot is already recorded, so from here each write is refused. The two that follow still
  // post, giving 3 posts for 1 recorded slot.
  m_ring.m_capacity = 1;  // full from here
  EXPECT_EQ(HttpDownloadDone(&task), 0);
  EXPECT_EQ(m_ring.posts(), 2u);  // each write is told, also a lost one
  PostRequestResult(Request("", 800403));
  EXPECT_EQ(m_ring.posts(), 3u);
  EXPECT_EQ(m_ring.written().size(), 1u);
}

TEST_F(MissionsTest, LocksNotTakenGiveUpAndTheHostHearsOfTheDownload) {
  // Without sleeps between the tries, giving up on a held lock takes next to no time.
  plat::SetRandomSource(&g_noSleep);
  ASSERT_TRUE(CreateMissionWorkers());
  AskMissionWorkersToEnd();
  {
    LockHolder hold(g_csToPlatform);
    TZvDownloadTask task = Download("a");
    EXPECT_EQ(HttpDownloadDone(&task), 0);
  }
  // No post either: the host is told only after a write was tried, and without the lock there is
  // none.
  EXPECT_EQ(m_ring.posts(), 0u);
  {
    // Both queue locks are held but the to-host lock is free, so the refused download can still be
    // sent back. The request has no such answer and leaves a log line.
    LockHolder holdDownloads(g_csDownloadTasks);
    LockHolder holdRequests(g_csRequestTasks);
    FromHost(HTTPMSG_DOWNLOAD_TASK, Download("b"));
    FromHost(HTTPMSG_REQUEST_TASK, Request("r", 300605));
  }
  EXPECT_EQ(DownloadTaskCount(), 0u);
  EXPECT_EQ(RequestTaskCount(), 0u);
  auto back = WrittenWith(HTTPMSG_DOWNLOAD_REJECTED);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].key, "b");
  auto log = m_install.LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("ui32ServiceNo = 300605"), std::string::npos);
}

TEST_F(MissionsTest, ResultsFromFourThreadsAndTheIntakeNeverWriteTogether) {
  ASSERT_TRUE(CreateMissionWorkers());
  constexpr int kEach = 200;
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([t] {
      TZvDownloadTask task = Download("t" + std::to_string(t));
      for (int i = 0; i < kEach; ++i) HttpDownloadDone(&task);
    });
  for (int round = 0; round < 5; ++round) {
    // Keys are distinct across the rounds (0 to 59, 100 to 159 and so on), so none is dropped as a
    // duplicate and the queue of 50 overflows. The rejections then compete with the four threads
    // for the to-host lock.
    for (int i = 0; i < 60; ++i) FromHost(HTTPMSG_DOWNLOAD_TASK, Download(std::to_string(round * 100 + i)));
  }
  for (auto& c : callers) c.join();
  EXPECT_FALSE(m_ring.m_overlapped);
  // 4 threads with 200 calls each must give 800 slots: contention may delay a result but not lose
  // it. Posts equal slots here because the ring never fills.
  EXPECT_EQ(WrittenWith(HTTPMSG_DOWNLOAD_DONE).size(), 4u * kEach);
  EXPECT_FALSE(WrittenWith(HTTPMSG_DOWNLOAD_REJECTED).empty());
  EXPECT_EQ(m_ring.posts(), m_ring.written().size());
}

}  // namespace
}  // namespace httptasks
