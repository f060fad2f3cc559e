#include "corehub/runtime/ticker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "corehub/runtime/sharechunk.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/window.h"

namespace {

// Waits (in real time, generously) until pred holds; the ticker moves only
// when the test moves the clock, so this never depends on speed.
template <typename Pred>
bool Eventually(Pred pred) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A hand-moved clock that also records every sleep asked of it.
class RecordingClock : public plat::Clock {
 public:
  uint32_t TickCount() override { return m_clock.TickCount(); }
  int64_t NowMs() override { return m_clock.NowMs(); }
  void SleepMs(uint32_t ms) override {
    {
      std::lock_guard<std::mutex> g(m_mutex);
      m_sleeps.push_back(ms);
    }
    m_clock.SleepMs(ms);
  }
  // The ticker's wait for work counts as a sleep that also ends when the
  // ticker is woken; the test's own waits (for window messages) are not
  // recorded.
  void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms) override {
    if (std::this_thread::get_id() == m_testThread) return m_clock.WaitFor(lock, cv, ms);
    int64_t end = m_clock.NowMs() + ms;  // before the test can see the wait
    {
      std::lock_guard<std::mutex> g(m_mutex);
      m_sleeps.push_back(ms);
      ++m_waiters;
    }
    while (m_clock.NowMs() < end && !zv::TickerWoken()) cv.wait_for(lock, std::chrono::milliseconds(1));
    // A woken ticker that gets its CPU only that much later.
    if (zv::TickerWoken())
      if (int64_t late = lateOnWake.exchange(0)) m_clock.Advance(late);
    std::lock_guard<std::mutex> g(m_mutex);
    --m_waiters;
  }
  std::atomic<int64_t> lateOnWake{0};
  void Advance(int64_t ms) { m_clock.Advance(ms); }
  std::vector<uint32_t> Sleeps() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_sleeps;
  }
  // True once the sleeper is blocked in its n-th sleep.
  bool InSleep(size_t n) {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_sleeps.size() == n && m_clock.Sleepers() + m_waiters == 1;
  }

 private:
  plat::ManualClock m_clock{1700000000000LL};
  std::mutex m_mutex;
  std::vector<uint32_t> m_sleeps;
  int m_waiters = 0;
  std::thread::id m_testThread = std::this_thread::get_id();
};

class ConstantRandom : public plat::RandomSource {
 public:
  int Next() override { return value.load(); }
  std::atomic<int> value{16384};  // 15 ms on top of the interval, busy polls of 1 ms
};

struct PostRecorder : plat::MessagePoster {
  bool Post(plat::WndHandle w, uint32_t m, uintptr_t wp, intptr_t lp) override {
    if (onPost) onPost();
    std::lock_guard<std::mutex> g(mutex);
    got.push_back({w, m, wp, lp});
    return accept;
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(mutex);
    return got.size();
  }
  plat::WindowMessage At(size_t i) {
    std::lock_guard<std::mutex> g(mutex);
    return got.at(i);
  }
  std::mutex mutex;
  std::vector<plat::WindowMessage> got;
  std::atomic<bool> accept{true};
  std::function<void()> onPost;  // runs on the ticker's thread
};

class TickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetRandomSource(&m_random);
    plat::SetMessagePoster(&m_poster);
    ASSERT_TRUE(VekorInitialShareChunk());
    ASSERT_TRUE(VekorAddShareChunk("g_hMainWndHandle", 0, 4, reinterpret_cast<void*>(uintptr_t{77})));
    g_bPassBusy.store(0);
    zv::ClearTickerWake();
    g_nTickerInterval.store(40);
    m_ticker = std::make_unique<CSimulatedMultiThreads>();
  }
  void TearDown() override {
    m_ticker->Terminate();
    EXPECT_TRUE(Eventually([&] {
      m_clock.Advance(1000);
      return !m_ticker->Running();
    }));
    m_ticker.reset();
    plat::SetMessagePoster(nullptr);
    plat::SetRandomSource(nullptr);
    VekorFreeAllShareChunk();
    g_bPassBusy.store(0);
    zv::ClearTickerWake();
  }

  // Waits until the ticker is in its n-th sleep (which must be that long).
  void InSleep(size_t n, uint32_t ms) {
    ASSERT_TRUE(Eventually([&] { return m_clock.InSleep(n); })) << "sleep " << n;
    EXPECT_EQ(m_clock.Sleeps().back(), ms) << "sleep " << n;
  }
  // Lets the ticker's n-th sleep run out.
  void EndSleep(size_t n, uint32_t ms) {
    InSleep(n, ms);
    m_clock.Advance(ms);
  }

  // The floors each pass was asked to stand for, taken by the pass (on
  // the ticker's thread) and read by the test.
  struct Floors {
    void Take() {
      std::lock_guard<std::mutex> g(mutex);
      seen.push_back(g_nPassFloors.exchange(1));
    }
    int32_t At(size_t i) {
      std::lock_guard<std::mutex> g(mutex);
      return seen.at(i);
    }
    std::vector<int32_t> All() {
      std::lock_guard<std::mutex> g(mutex);
      return seen;
    }
    std::mutex mutex;
    std::vector<int32_t> seen;
  };

  RecordingClock m_clock;
  plat::ScopedClock m_scoped{m_clock};
  ConstantRandom m_random;
  PostRecorder m_poster;
  Floors m_floors;
  std::unique_ptr<CSimulatedMultiThreads> m_ticker;
};

TEST_F(TickerTest, RequestsCarryTheWatchFlagOnEveryFifthTickStartingWithTheFirst) {
  EXPECT_EQ(g_nTickerInterval.load(), 150);  // made by the ticker
  EXPECT_FALSE(m_ticker->Running());
  ASSERT_TRUE(m_ticker->Start());
  for (size_t i = 0; i < 11; ++i) {
    EndSleep(i + 1, 165);
    ASSERT_TRUE(Eventually([&] { return m_poster.Count() == i + 1; }));
    plat::WindowMessage m = m_poster.At(i);
    EXPECT_EQ(m.window, 77u);
    EXPECT_EQ(m.message, 2290u);
    EXPECT_EQ(m.wParam, i % 5 == 0 ? 1u : 0u) << "tick " << i;
    EXPECT_EQ(m.lParam, 0);
    EXPECT_EQ(g_bPassBusy.load(), 1);
    g_bPassBusy.store(0);  // the host ran the pass
  }
}

TEST_F(TickerTest, TheIntervalThatThePassLeavesAndTheRandomExtraMakeTheNextSleep) {
  // Each pass runs inside its post here and leaves an interval; the random
  // value it sets gives the extra of the next sleep (30 x rand / 32768).
  const int32_t intervals[] = {0, 0, 5, 150};
  const int values[] = {0, 32767, 16384, 0};
  std::atomic<size_t> posts{0};
  m_poster.onPost = [&] {
    size_t p = posts++;
    if (p < 4) {
      g_nTickerInterval.store(intervals[p]);
      m_random.value.store(values[p]);
    }
    g_bPassBusy.store(0);
  };
  ASSERT_TRUE(m_ticker->Start());
  EndSleep(1, 165);
  // A wait of 0 ms is none: the second request follows at once.
  EndSleep(2, 29);
  EndSleep(3, 20);
  ASSERT_TRUE(Eventually([&] { return m_clock.InSleep(4); }));
  EXPECT_EQ(m_clock.Sleeps(), (std::vector<uint32_t>{165, 29, 20, 150}));
  EXPECT_EQ(m_poster.Count(), 4u);
}

// After a full pass that left 40 ms (55 with the extra), work that
// arrives ends the wait without the extra, but the next request never
// comes sooner than 5 ms after the last one; a wake whose work the pass
// still running takes leaves the wait as it was. No work, the full wait.
TEST_F(TickerTest, AWakeEndsTheWaitWithoutTheExtraButNeverBeforeTheFloor) {
  struct Case {
    const char* what;
    bool leftByPass;    // the pass left work: the wait begins woken
    int32_t wakeAt;     // ms into the wait a post wakes the ticker; -1 none
    bool takenByPass;   // the pass is still running and takes that work
    uint32_t postedAt;  // ms after the last request the next one comes
  };
  const Case cases[] = {
      {"work the pass left", true, -1, false, 5},
      {"a post 2 ms into the wait", false, 2, false, 5},
      {"a post 7 ms into the wait", false, 7, false, 7},
      {"no work", false, -1, false, 55},
      {"a post the running pass takes", false, 1, true, 55},
      {"work the pass left, again", true, -1, false, 5},
  };
  std::mutex mutex;
  std::vector<uint32_t> posts;
  // The pass of request c, as the core runs it, sets up the wait of case c.
  m_poster.onPost = [&] {
    size_t c;
    {
      std::lock_guard<std::mutex> g(mutex);
      c = posts.size();
      posts.push_back(plat::TickCount());
    }
    g_nTickerInterval.store(40);
    zv::ClearTickerWake();
    if (c < std::size(cases) && cases[c].leftByPass) zv::WakeTicker();
    if (c >= std::size(cases) || !cases[c].takenByPass) g_bPassBusy.store(0);
  };
  auto postCount = [&] {
    std::lock_guard<std::mutex> g(mutex);
    return posts.size();
  };
  ASSERT_TRUE(m_ticker->Start());
  size_t n = 0;
  EndSleep(++n, 165);
  ASSERT_TRUE(Eventually([&] { return postCount() == 1; }));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    if (c.leftByPass) {
      EndSleep(++n, 5);  // no wait for work, only the rest of the floor
    } else if (c.wakeAt < 0) {
      EndSleep(++n, 55);
    } else {
      InSleep(++n, 55);
      m_clock.Advance(c.wakeAt);
      zv::WakeTicker();
      if (c.wakeAt < 5) EndSleep(++n, 5 - c.wakeAt);
      if (c.takenByPass) {
        InSleep(++n, 1);  // waits for the pass
        zv::ClearTickerWake();
        g_bPassBusy.store(0);
        m_clock.Advance(1);
        EndSleep(++n, 55 - 6);  // the rest of the wait it was in
      }
    }
    ASSERT_TRUE(Eventually([&] { return postCount() == i + 2; }));
    std::lock_guard<std::mutex> g(mutex);
    EXPECT_EQ(posts[i + 1] - posts[i], c.postedAt);
  }
}

// A ticker that gets its CPU late after a floor's sleep counts the next
// floor from the time its request was due, so the passes keep their rhythm
// on a busy machine. Late by whole floors, its request stands for the
// passes lost, up to four floors; what is later than that is not made up.
TEST_F(TickerTest, ARequestMadeLateKeepsTheRhythmOfTheFloor) {
  struct Case {
    uint32_t late;       // ms the ticker wakes after its sleep has ended
    int32_t floors;      // what its request stands for
    uint32_t nextSleep;  // the sleep before the request after it
  };
  const Case cases[] = {{0, 1, 5},  {3, 1, 2},  {4, 1, 1},  {1, 1, 4},  {5, 2, 5},
                        {9, 2, 1},  {12, 3, 3}, {15, 4, 5}, {19, 4, 1}, {20, 4, 5},
                        {27, 4, 5}, {2, 1, 3}};
  m_poster.onPost = [&] {
    m_floors.Take();
    g_nTickerInterval.store(40);
    zv::WakeTicker();  // every pass leaves work
    g_bPassBusy.store(0);
  };
  ASSERT_TRUE(m_ticker->Start());
  size_t n = 0;
  EndSleep(++n, 165);
  ASSERT_TRUE(Eventually([&] { return m_poster.Count() == 1; }));
  EXPECT_EQ(m_floors.At(0), 1);
  uint32_t sleep = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "late " << c.late);
    InSleep(++n, sleep);
    const size_t posted = m_poster.Count();
    m_clock.Advance(sleep + c.late);
    ASSERT_TRUE(Eventually([&] { return m_poster.Count() == posted + 1; }));
    EXPECT_EQ(m_floors.At(posted), c.floors);
    sleep = c.nextSleep;
  }
  InSleep(++n, sleep);
}

// Work that arrives during the wait is due when it came (or at the floor),
// not when a ticker kept from a CPU got to see it.
TEST_F(TickerTest, AWakeSeenLateCountsFromWhenItCame) {
  const struct {
    uint32_t wakeAt, seenLate;  // ms into the wait; ms later the ticker runs
    int32_t floors;
    uint32_t nextSleep;  // before the request after it, work waiting
  } cases[] = {{2, 10, 2, 3}, {8, 3, 1, 2}, {8, 6, 2, 4}, {1, 2, 1, 5}};
  std::atomic<bool> leaveWork{false};
  m_poster.onPost = [&] {
    m_floors.Take();
    g_nTickerInterval.store(40);
    zv::ClearTickerWake();
    if (leaveWork.load()) zv::WakeTicker();
    g_bPassBusy.store(0);
  };
  ASSERT_TRUE(m_ticker->Start());
  size_t n = 0;
  EndSleep(++n, 165);
  ASSERT_TRUE(Eventually([&] { return m_poster.Count() == 1; }));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "wake at " << c.wakeAt << ", seen " << c.seenLate << " ms later");
    InSleep(++n, 55);
    m_clock.Advance(c.wakeAt);
    m_clock.lateOnWake.store(c.seenLate);
    leaveWork.store(true);
    const size_t posted = m_poster.Count();
    zv::WakeTicker();
    if (c.wakeAt + c.seenLate < 5) EndSleep(++n, 5 - c.wakeAt - c.seenLate);
    ASSERT_TRUE(Eventually([&] { return m_poster.Count() == posted + 1; }));
    EXPECT_EQ(m_floors.At(posted), c.floors);
    // The pass left work: the next request comes at the next floor.
    leaveWork.store(false);
    EndSleep(++n, c.nextSleep);
    ASSERT_TRUE(Eventually([&] { return m_poster.Count() == posted + 2; }));
  }
}

// Late without work waiting (the full wait ran out), a request stands for
// one floor, however late.
TEST_F(TickerTest, ALateRequestWithoutWorkStandsForOneFloor) {
  m_poster.onPost = [&] {
    m_floors.Take();
    g_bPassBusy.store(0);
  };
  ASSERT_TRUE(m_ticker->Start());
  EndSleep(1, 165);
  InSleep(2, 165);
  m_clock.Advance(165 + 40);
  ASSERT_TRUE(Eventually([&] { return m_poster.Count() == 2; }));
  InSleep(3, 165);
  EXPECT_EQ(m_floors.All(), (std::vector<int32_t>{1, 1}));
}

TEST_F(TickerTest, WhileAPassIsBusyNothingMoreIsPostedAndAStopStillEndsTheTicker) {
  ASSERT_TRUE(m_ticker->Start());
  EndSleep(1, 165);
  ASSERT_TRUE(Eventually([&] { return m_poster.Count() == 1; }));
  // The host never runs the pass: the ticker polls the flag every 0 or 1 ms.
  EndSleep(2, 165);
  for (size_t poll = 3; poll < 10; ++poll) EndSleep(poll, 1);
  ASSERT_TRUE(Eventually([&] { return m_clock.InSleep(10); }));
  EXPECT_EQ(m_poster.Count(), 1u);
  g_bPassBusy.store(0);
  EndSleep(10, 1);
  ASSERT_TRUE(Eventually([&] { return m_poster.Count() == 2; }));
  EXPECT_EQ(m_poster.At(1).wParam, 0u);

  // Stuck again; a stop request ends the busy wait without a post.
  EndSleep(11, 165);
  ASSERT_TRUE(Eventually([&] { return m_clock.InSleep(12); }));
  m_ticker->Terminate();
  m_clock.Advance(1);
  ASSERT_TRUE(Eventually([&] { return !m_ticker->Running(); }));
  EXPECT_EQ(m_poster.Count(), 2u);
}

// A random 0 for the busy wait's poll is a sleep of 1 ms, never a spin
// that would take a CPU from the pass it waits for.
TEST_F(TickerTest, TheBusyWaitNeverPollsWithoutSleeping) {
  m_random.value.store(0);  // no extra on the sleeps either
  ASSERT_TRUE(m_ticker->Start());
  EndSleep(1, 150);
  ASSERT_TRUE(Eventually([&] { return m_poster.Count() == 1; }));
  EndSleep(2, 150);
  for (size_t poll = 3; poll < 8; ++poll) EndSleep(poll, 1);
  ASSERT_TRUE(Eventually([&] { return m_clock.InSleep(8); }));
  EXPECT_EQ(m_clock.Sleeps().back(), 1u);
  EXPECT_EQ(m_poster.Count(), 1u);
  g_bPassBusy.store(0);
  m_clock.Advance(1);
  ASSERT_TRUE(Eventually([&] { return m_poster.Count() == 2; }));
}

TEST_F(TickerTest, AStopDuringTheSleepEndsTheTickerWithoutARequest) {
  ASSERT_TRUE(m_ticker->Start());
  ASSERT_TRUE(Eventually([&] { return m_clock.InSleep(1); }));
  m_ticker->Terminate();
  m_clock.Advance(165);
  ASSERT_TRUE(Eventually([&] { return !m_ticker->Running(); }));
  EXPECT_EQ(m_poster.Count(), 0u);
}

TEST_F(TickerTest, ARequestThatReachesNoWindowLeavesTheFlagClearSoTheNextTickAsksAgain) {
  m_poster.accept = false;
  ASSERT_TRUE(m_ticker->Start());
  EndSleep(1, 165);
  // No busy polls follow the lost request: the next sleep is a full one.
  EndSleep(2, 165);
  ASSERT_TRUE(Eventually([&] { return m_poster.Count() == 2; }));
  EXPECT_EQ(m_poster.At(0).wParam, 1u);
  EXPECT_EQ(m_poster.At(1).wParam, 0u);
  ASSERT_TRUE(Eventually([&] { return m_clock.InSleep(3); }));
  EXPECT_EQ(g_bPassBusy.load(), 0);
}

TEST_F(TickerTest, TheMainFormIsLookedUpAtEveryRequestAndGetsItOnItsOwnThread) {
  plat::SetMessagePoster(nullptr);
  ASSERT_TRUE(VekorSetShareChunk("g_hMainWndHandle", 0, 4, nullptr));  // no main form yet
  std::vector<plat::WindowMessage> got;
  plat::WndHandle form = plat::CreateWindow([&](const plat::WindowMessage& m) {
    got.push_back(m);
    g_bPassBusy.store(0);  // the host's pass
  });
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(m_ticker->Start());
  EndSleep(1, 165);  // tick 0 is lost
  ASSERT_TRUE(Eventually([&] { return m_clock.InSleep(2); }));
  EXPECT_EQ(g_bPassBusy.load(), 0);
  ASSERT_TRUE(VekorSetShareChunk("g_hMainWndHandle", 0, 4, reinterpret_cast<void*>(uintptr_t{form})));
  m_clock.Advance(165);
  plat::WindowMessage m;
  ASSERT_TRUE(plat::GetMessage(m, 1u << 30));
  plat::DispatchMessage(m);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].window, form);
  EXPECT_EQ(got[0].message, WM_VEKOR_DISPATCH);
  EXPECT_EQ(got[0].wParam, 0u);
  EXPECT_EQ(g_bPassBusy.load(), 0);
  plat::DestroyWindow(form);
}

}  // namespace
