// The share agent between processes: clipsender plays the browser side, a
// receiver that dies or stops, and the lock holder.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"
#include "webclip/shareagent/shareagent.h"
#include "webclip/shareagent/shareheap.h"
#include "webclip/shareagent/testmapping.h"

namespace {

using namespace shareagent;
// The agents made here and the clipsender processes meet under this name. Receivers register under
// the one below; agents that just send pass null for it and for the listener.
const char16_t kAgent[] = u"MV_SNIPVANE_OBJ";
const char kRecver[] = "MV_SNIPVANE_RECVER";

std::string Sender() { return zvtest::BinDir() + "/clipsender"; }

struct Recorder : CShareAgentListener {
  std::vector<std::u16string> urls;
  std::vector<int32_t> kinds;
  int32_t OnMessage(ShareAgentMsg& m, uint32_t, ShareAgentMsg*) override {
    std::u16string url;
    m.ReadText(url);
    urls.push_back(url);
    kinds.push_back(m.kind);
    return 0;
  }
};


class ClipAgent : public ::testing::Test {
 protected:
  // The process id keeps parallel runs off each other's page. The stream is a temporary, closed at
  // the end of its statement, so a child finds the whole file.
  void SetUp() override {
    page = ::testing::TempDir() + "clip-page-" + std::to_string(::getpid()) + ".html";
    std::ofstream(page) << "<html><body>\xe4\xb8\xad page</body></html>";
  }
  void TearDown() override { ::unlink(page.c_str()); }
  // Gives -1 when clipsender can't be started, otherwise what Finish returns.
  int PostPage(const std::string& url) {
    zvtest::Child c;
    if (!c.Start(Sender(), {"page", url, "title", page})) return -1;
    return c.Finish(20000);
  }
  std::string page;
};

TEST_F(ClipAgent, SixteenCreatorsAtOnceFormatOnce) {
  std::vector<std::unique_ptr<zvtest::Child>> kids;
  // All sixteen are started before the first is waited for, so that their opens can overlap.
  for (int i = 0; i < 16; ++i) {
    kids.push_back(std::make_unique<zvtest::Child>());
    ASSERT_TRUE(kids.back()->Start(Sender(), {"open", "6000"}));
  }
  int formatted = 0;
  for (auto& k : kids) {
    std::string line = k->WaitFor("formatted", 20000);
    ASSERT_FALSE(line.empty()) << k->Output();
    formatted += line.find("formatted 1") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(formatted, 1);
  MappingView view;
  EXPECT_TRUE(view.Heap().Validate());
}

TEST_F(ClipAgent, PostsFromAnotherProcessArriveOldestFirst) {
  Recorder listener;
  CShareAgent receiver(kAgent, kRecver, &listener);
  ASSERT_EQ(receiver.RegisterResult(), 0);
  // All three senders have finished before the first window message is fetched, so the order
  // checked below comes from the queue, not from timing.
  for (const char* url : {"http://a/", "http://b/", "http://c/"}) ASSERT_EQ(PostPage(url), 0);
  for (size_t k = 1; k <= 3; ++k) {
    plat::WindowMessage m;
    ASSERT_TRUE(plat::GetMessage(m, 5000));
    plat::DispatchMessage(m);
    // One message hands over one clip: after the second there are two urls, not three.
    ASSERT_EQ(listener.urls.size(), k);
  }
  EXPECT_EQ(listener.urls, (std::vector<std::u16string>{u"http://a/", u"http://b/", u"http://c/"}));
  EXPECT_EQ(listener.kinds, (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(ClipAgent, ALiveReceiverElsewhereKeepsItsRecord) {
  zvtest::Child receiver;
  ASSERT_TRUE(receiver.Start(Sender(), {"receive"}));
  ASSERT_FALSE(receiver.WaitFor("registered 0", 20000).empty()) << receiver.Output();
  Recorder listener;
  CShareAgent second(kAgent, kRecver, &listener);
  // The child had to report its registration first, or this agent might have taken the record. 1
  // means a live process holds it, against 0 for registered.
  EXPECT_EQ(second.RegisterResult(), 1);
  ASSERT_EQ(PostPage("http://x/"), 0);
  EXPECT_FALSE(receiver.WaitFor("clip 1", 20000).empty());
}

TEST_F(ClipAgent, AKilledReceiverFailsThePostAndIsTakenOver) {
  CShareAgent sender(kAgent, nullptr, nullptr);
  zvtest::Child receiver;
  ASSERT_TRUE(receiver.Start(Sender(), {"receive"}));
  ASSERT_FALSE(receiver.WaitFor("registered 0", 20000).empty()) << receiver.Output();
  const uint32_t node = sender.FindAgent(kRecver);
  ASSERT_NE(node, 0u);
  MappingView view;
  // Taken with the receiver registered: the refused post and the takeover must each bring the heap
  // back to exactly this list, or blocks have leaked.
  const std::vector<uint32_t> before = view.FreeList();
  ::kill(receiver.Pid(), SIGKILL);
  // Finish also reaps the child: a killed process that nobody has waited for still has its pid.
  receiver.Finish(20000);
  ShareAgentMsg m;
  m.kind = 1;
  m.payload.assign(3000, 'x');
  EXPECT_FALSE(sender.PostMsg(node, m));
  EXPECT_EQ(view.FreeList(), before);
  // A clip left queued for the dead one is dropped by the next receiver.
  ShareHeap heap = view.Heap();
  // PostMsg has just refused the dead receiver, so the clip is pushed straight into the posted
  // queue of its record.
  const uint32_t entry = heap.EntryOf(node);
  ASSERT_NE(heap.Push(entry + kPostedQueue, 1, reinterpret_cast<const uint8_t*>("abcd"), 4), 0u);
  Recorder listener;
  CShareAgent taker(kAgent, kRecver, &listener);
  ASSERT_EQ(taker.RegisterResult(), 0);
  EXPECT_EQ(taker.OwnNode(), node);
  EXPECT_EQ(heap.Oldest(entry + kPostedQueue), 0u);
  EXPECT_EQ(view.FreeList(), before);
  EXPECT_TRUE(heap.Validate());
}

TEST_F(ClipAgent, AStoppedHolderFailsWaitsInTimeAndAKilledOneIsTakenOver) {
  Recorder listener;
  auto receiver = std::make_unique<CShareAgent>(kAgent, kRecver, &listener);
  ASSERT_EQ(receiver->RegisterResult(), 0);
  CShareAgent sender(kAgent, nullptr, nullptr);
  const uint32_t node = sender.FindAgent(kRecver);
  // In the first round the holder dies with the heap intact and the record survives; in the second
  // the root word is overwritten and the record is gone.
  for (bool breakHeap : {false, true}) {
    zvtest::Child holder;
    ASSERT_TRUE(holder.Start(Sender(), {"hold", "60000"}));
    ASSERT_FALSE(holder.WaitFor("locked", 20000).empty()) << holder.Output();
    ::kill(holder.Pid(), SIGSTOP);
    if (!breakHeap) {
      // A stopped process still owns the lock and won't release it, so lookup, post and
      // registration each have to give up with their failure value.
      EXPECT_EQ(sender.FindAgent(kRecver), 0u);
      EXPECT_FALSE(sender.PostMsg(node, ShareAgentMsg()));
      CShareAgent late(kAgent, kRecver, &listener);
      EXPECT_EQ(late.RegisterResult(), -1);
    }
    MappingView view;
    // Written while the holder still has the lock, so the damage looks like that of a process that
    // died halfway through a change.
    if (breakHeap) view.Heap().SetWord(kRootRecord, 0x7FFFFFF0u);
    ::kill(holder.Pid(), SIGKILL);
    holder.Finish(20000);
    // The dead holder's lock is had; the heap is checked first.
    EXPECT_EQ(sender.FindAgent(kRecver), breakHeap ? 0u : node);
    EXPECT_TRUE(view.Heap().Validate());
  }
  // The lookup no longer finds this receiver after the second round; its end must not keep a new
  // one from registering.
  receiver.reset();
  Recorder again;
  CShareAgent next(kAgent, kRecver, &again);
  EXPECT_EQ(next.RegisterResult(), 0);
}

}  // namespace
