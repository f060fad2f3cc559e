/*
 * Checks the message encoding, the lock, and registration and delivery of the agent against a real
 * mapping. Sender and receiver mostly live in one process and on one thread: a post queues a node
 * in the mapping and a window message on the receiving thread, and a Recorder sees the clip only
 * once that thread pumps. MappingView looks at the heap behind the agents' backs, to compare its
 * free list before and after or to damage single words. The tests that need a second holder of the
 * lock run it on another thread, because the lock is recursive within one.
 */
#include "webclip/shareagent/shareagent.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "webclip/shareagent/shareheap.h"
#include "webclip/shareagent/testmapping.h"

namespace shareagent {
namespace {

const char16_t kAgent[] = u"MV_SNIPVANE_OBJ";
const char kRecver[] = "MV_SNIPVANE_RECVER";

// Keeps a copy of what each call delivered, so a test can compare it after the message itself is
// gone. The reply is left alone.
struct Recorder : CShareAgentListener {
  struct Call {
    int32_t kind;
    std::string payload;
    uint32_t sender;
  };
  std::vector<Call> calls;
  int32_t OnMessage(ShareAgentMsg& m, uint32_t sender, ShareAgentMsg*) override {
    calls.push_back({m.kind, m.payload, sender});
    return 0;
  }
};

// Builds a message with a single text value. AddValue encodes the text into the payload, so the
// message does not depend on the text afterwards.
ShareAgentMsg Clip(int32_t kind, const std::u16string& text) {
  ShareAgentMsg m;
  m.kind = kind;
  m.AddValue({4, text.data(), 0, static_cast<int32_t>(text.size())});
  return m;
}

TEST(ShareAgentMsg, ValuesEncodeAndReadBack) {
  struct Case {
    ShareAgentValue value;
    std::string bytes;
  };
  const char16_t text[] = u"a\u4e2d";
  const char raw[] = "xyz";
  // The expected bytes are the tag, then little-endian words, then the data. The last text case
  // but one has a count of 2 units and so 4 data bytes: 1 + 4 + 4 = 9. Lengths are given
  // explicitly because the literals contain zero bytes.
  const std::vector<Case> cases = {
      {{0, nullptr, 0, 0}, std::string("\0", 1)},
      {{1, raw, 0, 3}, std::string("\x01\x03\0\0\0xyz", 8)},
      {{2, nullptr, -2, 0}, std::string("\x02\xfe\xff\xff\xff", 5)},
      {{3, nullptr, 1, 0x01020304}, std::string("\x03\x01\0\0\0\x04\x03\x02\x01", 9)},
      {{4, text, 0, 2}, std::string("\x04\x02\0\0\0a\0\x2d\x4e", 9)},
      {{4, nullptr, 0, 0}, std::string("\x04\0\0\0\0", 5)},
  };
  for (const Case& c : cases) {
    ShareAgentMsg m;
    EXPECT_EQ(m.kind, static_cast<int32_t>(0xDEADBEEFu));
    m.AddValue(c.value);
    EXPECT_EQ(m.payload, c.bytes) << c.value.tag;
    ShareAgentValue v;
    EXPECT_EQ(m.ReadValue(v), static_cast<int32_t>(c.bytes.size())) << c.value.tag;
    EXPECT_EQ(v.tag, c.value.tag);
    // Only the fields that a tag encodes can be compared: first exists for tags 2 and 3, and count
    // for tags 1, 3 and 4.
    if (c.value.tag == 2 || c.value.tag == 3) {
      EXPECT_EQ(v.first, c.value.first);
    }
    if (c.value.tag != 0 && c.value.tag != 2) {
      EXPECT_EQ(v.count, c.value.count);
    }
    // Every cut of it reads as nothing.
    for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
      ShareAgentMsg part;
      // A cut of 0 also covers the empty payload.
      part.payload = c.bytes.substr(0, cut);
      EXPECT_EQ(part.ReadValue(v), 0) << c.value.tag << " cut at " << cut;
    }
  }
  // An unknown tag is written as its bare tag byte. Its length cannot be known to a reader, so it
  // reads as 0 bytes.
  ShareAgentMsg unknown;
  unknown.AddValue({9, nullptr, 0, 0});
  EXPECT_EQ(unknown.payload, "\x09");
  ShareAgentValue v;
  EXPECT_EQ(unknown.ReadValue(v), 0);
  // A count of -1 must be refused before it is used as a length.
  ShareAgentMsg negative;
  negative.payload = std::string("\x04\xff\xff\xff\xff", 5);
  EXPECT_EQ(negative.ReadValue(v), 0);
}

// ReadText must leave the cursor where it is when the value there is no text, so that the caller
// can still read it another way.
TEST(ShareAgentMsg, ReadTextMovesOnlyOverTexts) {
  ShareAgentMsg m;
  // The first character takes a surrogate pair, so this is 3 units and its value takes 1 + 4 + 6 =
  // 11 bytes.
  const std::u16string t = u"\U0001F600x";
  m.AddValue({2, nullptr, 7, 0});
  m.AddValue({4, t.data(), 0, static_cast<int32_t>(t.size())});
  m.AddValue({4, nullptr, 0, 0});
  std::u16string out = u"old";
  EXPECT_FALSE(m.ReadText(out));
  EXPECT_EQ(m.cursor, 0);
  // Steps over the i32 value by hand: one tag byte and four data bytes. The two texts then move
  // the cursor to 16 and to 21, the end of the payload.
  m.cursor = 5;
  ASSERT_TRUE(m.ReadText(out));
  EXPECT_EQ(out, t);
  ASSERT_TRUE(m.ReadText(out));
  EXPECT_EQ(out, u"");
  EXPECT_EQ(m.cursor, static_cast<int32_t>(m.payload.size()));
  EXPECT_FALSE(m.ReadText(out));
}

TEST(ShareAgent, LockIsRecursivePerThreadAndMisuseThrows) {
  CShareAgent agent(kAgent, nullptr, nullptr);
  ASSERT_EQ(agent.RegisterResult(), 0);
  try {
    agent.Unlock();
    FAIL() << "no throw";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "unlock not correspond to lock");
  }
  ASSERT_TRUE(agent.Lock());
  ASSERT_TRUE(agent.Lock());
  bool otherThrew = false;
  // The main thread holds the lock twice here, yet another thread may not give it back. The
  // exception is caught inside the thread, since one that leaves a thread function ends the
  // process.
  std::thread([&] {
    try {
      agent.Unlock();
    } catch (const std::logic_error&) {
      otherThrew = true;
    }
  }).join();
  EXPECT_TRUE(otherThrew);
  // Two locks take two unlocks; the third has nothing left to undo and throws.
  agent.Unlock();
  agent.Unlock();
  EXPECT_THROW(agent.Unlock(), std::logic_error);
  EXPECT_NE(agent.FindAgent("x"), 1u);  // the lock is free again
}

// Without an agent name there are no objects to open. Each call must then give its failure value
// instead of touching a view that is null.
TEST(ShareAgent, AnAgentWithoutViewFindsNothing) {
  CShareAgent none(nullptr, kRecver, nullptr);
  EXPECT_EQ(none.RegisterResult(), -1);
  EXPECT_FALSE(none.HasView());
  EXPECT_EQ(none.FindAgent(kRecver), 0u);
  EXPECT_FALSE(none.PostMsg(100, Clip(1, u"x")));
  EXPECT_FALSE(none.Lock());
}

TEST(ShareAgent, PostsArriveOldestFirstOnePerMessage) {
  Recorder listener;
  CShareAgent receiver(kAgent, kRecver, &listener);
  ASSERT_EQ(receiver.RegisterResult(), 0);
  // The first agent to open the mapping formats it, and the sender below must join that heap
  // without formatting it again.
  EXPECT_TRUE(receiver.Formatted());
  ASSERT_NE(receiver.Window(), 0u);
  EXPECT_EQ(plat::MessageFilters().size() >= 2, true);

  CShareAgent sender(kAgent, nullptr, nullptr);
  EXPECT_FALSE(sender.Formatted());
  const uint32_t node = sender.FindAgent(kRecver);
  ASSERT_EQ(node, receiver.OwnNode());
  EXPECT_TRUE(sender.ShareEntryValid(node));
  // Kind and text length both follow k, so a swapped or merged delivery would show.
  for (int32_t k = 1; k <= 3; ++k) ASSERT_TRUE(sender.PostMsg(node, Clip(k, std::u16string(k, u'a'))));
  for (size_t k = 1; k <= 3; ++k) {
    plat::WindowMessage m;
    ASSERT_TRUE(plat::GetMessage(m, 1000));
    EXPECT_EQ(m.message, WM_SHAREAGENT_POST);
    // Each window message hands over exactly one clip, so the number of calls grows by one per
    // dispatch.
    plat::DispatchMessage(m);
    ASSERT_EQ(listener.calls.size(), k);
    EXPECT_EQ(listener.calls.back().kind, static_cast<int32_t>(k));
    // The kind is not part of the payload, so a Clip of kind 1 serves for the comparison in all
    // three rounds.
    EXPECT_EQ(listener.calls.back().payload, Clip(1, std::u16string(k, u'a')).payload);
    // A sender without a receiver name has no record of its own, and its node is 0.
    EXPECT_EQ(listener.calls.back().sender, 0u);
  }
  MappingView view;
  EXPECT_TRUE(view.Heap().Validate());
}

TEST(ShareAgent, ASecondLiveReceiverIsRefusedAndTheFirstUnregisters) {
  Recorder listener;
  auto first = std::make_unique<CShareAgent>(kAgent, kRecver, &listener);
  ASSERT_EQ(first->RegisterResult(), 0);
  MappingView view;
  // A refused registration must give back whatever it allocated, which the same free list
  // afterwards shows.
  const std::vector<uint32_t> before = view.FreeList();
  {
    Recorder other;
    CShareAgent second(kAgent, kRecver, &other);
    EXPECT_EQ(second.RegisterResult(), 1);
    EXPECT_FALSE(second.HasView());
  }
  EXPECT_EQ(view.FreeList(), before);
  first.reset();
  // Once the only receiver has gone, its blocks have merged into a single free one and the name
  // tree is empty.
  EXPECT_EQ(view.FreeList(), std::vector<uint32_t>{view.Heap().Limit() - 88});
  EXPECT_EQ(view.Heap().Word(kRootRecord), 0u);
  CShareAgent again(kAgent, kRecver, &listener);
  EXPECT_EQ(again.RegisterResult(), 0);
}

TEST(ShareAgent, APostToAGoneWindowFailsAndFreesItsNode) {
  Recorder listener;
  CShareAgent receiver(kAgent, kRecver, &listener);
  ASSERT_EQ(receiver.RegisterResult(), 0);
  CShareAgent sender(kAgent, nullptr, nullptr);
  MappingView view;
  const std::vector<uint32_t> before = view.FreeList();
  // Destroys the window but leaves the record in place, as if the receiver had ended without
  // unregistering.
  plat::DestroyWindow(receiver.Window());
  // The node is queued before the window is posted, so a failed post has to take it out again and
  // free it.
  EXPECT_FALSE(sender.PostMsg(sender.FindAgent(kRecver), Clip(1, std::u16string(5000, u'z'))));
  EXPECT_EQ(view.FreeList(), before);
  EXPECT_TRUE(view.Heap().Validate());
  // A record whose window is gone is taken over, its queue dropped.
  ShareHeap heap = view.Heap();
  const uint32_t entry = heap.EntryOf(receiver.OwnNode());
  const uint8_t bytes[4] = {1, 2, 3, 4};
  // Puts a node straight into the queue with no window message, so that the new receiver finds
  // something to drop.
  heap.Push(entry + kPostedQueue, 1, bytes, 4);
  Recorder next;
  CShareAgent taker(kAgent, kRecver, &next);
  EXPECT_EQ(taker.RegisterResult(), 0);
  // The takeover reuses the old record, so a node offset that a sender already looked up stays
  // good.
  EXPECT_EQ(taker.OwnNode(), receiver.OwnNode());
  EXPECT_EQ(heap.Oldest(entry + kPostedQueue), 0u);
  EXPECT_EQ(heap.Word(entry + 8), taker.Window());
}

TEST(ShareAgent, ABrokenHeapIsFormattedAgainAtRegistration) {
  CShareAgent sender(kAgent, nullptr, nullptr);
  MappingView view;
  ShareHeap heap = view.Heap();
  heap.FindName("stale", true);
  // Points the root of the name tree outside the heap, which makes lookups fail and Validate
  // refuse the heap.
  heap.SetWord(kRootRecord, 0x7FFFFFF0u);
  EXPECT_EQ(sender.FindAgent("stale"), 0u);
  Recorder listener;
  CShareAgent receiver(kAgent, kRecver, &listener);
  EXPECT_EQ(receiver.RegisterResult(), 0);
  EXPECT_TRUE(heap.Validate());
  // The name is now truly gone, not just out of reach. The sender opened the mapping before it was
  // formatted and still works on it.
  EXPECT_EQ(sender.FindAgent("stale"), 0u);
  EXPECT_EQ(sender.FindAgent(kRecver), receiver.OwnNode());
}

// Pumps the thread's messages until the listener has calls or 10 s of real
// time have passed (the platform clock may be stopped).
bool PumpUntilCalled(const Recorder& listener, size_t calls) {
  auto seconds = [] {
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
  };
  // The count is the total since the listener was made, not the number of further calls.
  for (const double until = seconds() + 10; listener.calls.size() < calls && seconds() < until;)
    if (plat::ProcessMessages() == 0) ::usleep(1000);
  return listener.calls.size() >= calls;
}

// Another holder of the lock posts; the window's thread goes on at once and
// takes the clip when the holder lets go. The platform clock stands still,
// so no timer of the receiver ever comes due: only the release can wake it.
TEST(ShareAgent, APostThatMeetsAHolderIsTakenWhenTheHolderLetsGo) {
  plat::ManualClock clock;
  plat::ScopedClock scoped(clock);
  Recorder listener;
  auto receiver = std::make_unique<CShareAgent>(kAgent, kRecver, &listener);
  ASSERT_EQ(receiver->RegisterResult(), 0);
  const uint32_t node = receiver->OwnNode();

  // The second round shows that waiting for the lock and waking the window work again after they
  // have run once.
  for (int round = 1; round <= 2; ++round) {
    // The holder signals posted even when its lock or post failed, so the main thread cannot hang
    // on it.
    std::promise<void> posted, release;
    std::thread holder([&] {
      CShareAgent agent(kAgent, nullptr, nullptr);
      const bool ok = agent.Lock() && agent.PostMsg(node, Clip(round, u"held"));
      posted.set_value();
      release.get_future().wait();
      if (ok) agent.Unlock();
    });
    posted.get_future().wait();
    // The post is taken up and waits; nothing blocks the thread.
    EXPECT_EQ(plat::ProcessMessages(), 1);
    // The clip is still in the queue: the window message was handled, but the lock was not to be
    // had.
    EXPECT_EQ(listener.calls.size(), static_cast<size_t>(round - 1));
    release.set_value();
    // After the join the lock has been let go, so the pump below waits only for the wake.
    holder.join();
    ASSERT_TRUE(PumpUntilCalled(listener, round)) << "round " << round;
    EXPECT_EQ(listener.calls.back().kind, round);
  }
  MappingView view;
  EXPECT_EQ(view.Heap().Oldest(view.Heap().EntryOf(node) + kPostedQueue), 0u);

  // A receiver that goes while its post still waits for a holder ends.
  std::promise<void> posted, release;
  std::thread holder([&] {
    CShareAgent agent(kAgent, nullptr, nullptr);
    const bool ok = agent.Lock() && agent.PostMsg(node, Clip(3, u"late"));
    posted.set_value();
    release.get_future().wait();
    if (ok) agent.Unlock();
  });
  posted.get_future().wait();
  EXPECT_EQ(plat::ProcessMessages(), 1);
  // The holder lets go only after this line, so a destructor that waited for the lock without a
  // bound would hang here.
  receiver.reset();
  release.set_value();
  holder.join();
  // The late clip never reached the listener; the two calls are those of the rounds above.
  EXPECT_EQ(listener.calls.size(), 2u);
}

TEST(ShareAgent, ABrokenQueueLinkTakesNothing) {
  Recorder listener;
  CShareAgent receiver(kAgent, kRecver, &listener);
  CShareAgent sender(kAgent, nullptr, nullptr);
  MappingView view;
  ShareHeap heap = view.Heap();
  const uint32_t node = sender.FindAgent(kRecver);
  ASSERT_TRUE(sender.PostMsg(node, Clip(1, u"one")));
  const uint32_t entry = heap.EntryOf(node);
  // The length now exceeds the node's block, so the node fails its check both when it is taken and
  // as a neighbour.
  heap.SetWord(heap.Oldest(entry + kPostedQueue) + 8, 0x00FFFFFFu);  // its length word
  EXPECT_EQ(plat::ProcessMessages(), 1);
  EXPECT_TRUE(listener.calls.empty());
  EXPECT_FALSE(sender.PostMsg(node, Clip(1, u"two")));  // the front link no longer checks
}

}  // namespace
}  // namespace shareagent
