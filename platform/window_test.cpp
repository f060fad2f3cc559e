/*
 * Checks the message window layer through its public calls: handlers record what they are given,
 * and the tests compare that with what was posted. Messages reach a handler only while the owning
 * thread pumps, by RunLoop or ProcessMessages, so each test posts first and pumps after. The timer
 * test drives a manual clock to make due times exact.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/clock.h"

namespace {

struct Seen {
  std::vector<plat::WindowMessage> messages;
};

TEST(Window, PostsFromOtherThreadsArriveInOrderOnTheOwnersLoop) {
  Seen seen;
  plat::WndHandle w = plat::CreateWindow([&](const plat::WindowMessage& m) { seen.messages.push_back(m); });
  ASSERT_NE(w, 0u);
  std::thread poster([w] {
    // A failed assertion returns from this lambda only, so no quit is posted and RunLoop ends by
    // its 10-second limit, failing the test there.
    for (uint32_t i = 0; i < 1000; ++i) ASSERT_TRUE(plat::PostMessage(w, 2290, i, -static_cast<intptr_t>(i)));
    plat::PostMessage(w, plat::kMsgQuit, 0, 0);
  });
  EXPECT_TRUE(plat::RunLoop(10'000));
  // Joined before the next assertion, which may return early: destroying a joinable thread ends
  // the process.
  poster.join();
  ASSERT_EQ(seen.messages.size(), 1000u);
  for (uint32_t i = 0; i < 1000; ++i) {
    EXPECT_EQ(seen.messages[i].window, w);
    EXPECT_EQ(seen.messages[i].message, 2290u);
    EXPECT_EQ(seen.messages[i].wParam, i);
    EXPECT_EQ(seen.messages[i].lParam, -static_cast<intptr_t>(i));
  }
  plat::DestroyWindow(w);
}

TEST(Window, PostToUnknownOrDestroyedWindowFails) {
  EXPECT_FALSE(plat::PostMessage(0, 1, 0, 0));
  EXPECT_FALSE(plat::PostMessage(12345, 1, 0, 0));
  int calls = 0;
  plat::WndHandle w = plat::CreateWindow([&](const plat::WindowMessage&) { ++calls; });
  EXPECT_TRUE(plat::IsWindow(w));
  EXPECT_TRUE(plat::PostMessage(w, 1, 0, 0));
  plat::DestroyWindow(w);
  EXPECT_FALSE(plat::IsWindow(w));
  EXPECT_FALSE(plat::PostMessage(w, 1, 0, 0));
  plat::ProcessMessages();  // the message queued before is dropped
  EXPECT_EQ(calls, 0);
}

TEST(Window, WindowDestroyedByItsOwnMessageGetsNoneOfTheRest) {
  int calls = 0, others = 0;
  // Declared before the handler, which captures it by reference and needs the handle once it is
  // assigned.
  plat::WndHandle w = 0;
  w = plat::CreateWindow([&](const plat::WindowMessage&) {
    ++calls;
    plat::DestroyWindow(w);
  });
  plat::WndHandle other = plat::CreateWindow([&](const plat::WindowMessage&) { ++others; });
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(plat::PostMessage(w, 1, 0, 0));
  ASSERT_TRUE(plat::PostMessage(other, 1, 0, 0));
  plat::ProcessMessages();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(others, 1);
  plat::DestroyWindow(other);
}

TEST(Window, LParamCarriesAFullPointer) {
  static int block;
  intptr_t got = 0;
  plat::WndHandle w = plat::CreateWindow([&](const plat::WindowMessage& m) { got = m.lParam; });
  plat::PostMessage(w, 2236, 0, reinterpret_cast<intptr_t>(&block));
  EXPECT_EQ(plat::ProcessMessages(), 1);
  EXPECT_EQ(reinterpret_cast<int*>(got), &block);
  plat::DestroyWindow(w);
}

TEST(Window, TimersTickOnThePlatformClockBehindQueuedMessages) {
  plat::ManualClock clock;
  plat::ScopedClock use(clock);
  std::vector<uint32_t> order;
  plat::WndHandle w = plat::CreateWindow([&](const plat::WindowMessage& m) {
    // Timer ticks are recorded as 1000 plus the timer id, so timer 7 gives 1007 and cannot be
    // confused with message 5.
    order.push_back(m.message == plat::kMsgTimer ? 1000 + static_cast<uint32_t>(m.wParam) : m.message);
  });
  ASSERT_TRUE(plat::SetTimer(w, 7, 500));
  EXPECT_EQ(plat::ProcessMessages(), 0);
  clock.Advance(499);
  EXPECT_EQ(plat::ProcessMessages(), 0);
  clock.Advance(1);
  // Posted when the timer is already due at 500, yet recorded first: the order starts 5, 1007.
  plat::PostMessage(w, 5, 0, 0);
  EXPECT_EQ(plat::ProcessMessages(), 2);
  // No second SetTimer call: the timer repeats, and its next tick is due at 1000.
  clock.Advance(500);
  EXPECT_EQ(plat::ProcessMessages(), 1);
  EXPECT_EQ(order, (std::vector<uint32_t>{5, 1007, 1007}));
  EXPECT_TRUE(plat::KillTimer(w, 7));
  clock.Advance(5000);
  EXPECT_EQ(plat::ProcessMessages(), 0);
  EXPECT_FALSE(plat::KillTimer(w, 7));
  plat::DestroyWindow(w);
}

TEST(Window, RunLoopEndsAfterItsTimeOnTheClock) {
  plat::WndHandle w = plat::CreateWindow([](const plat::WindowMessage&) {});
  uint32_t t0 = plat::TickCount();
  // Nothing posts a quit, so the loop runs out of time and returns false.
  EXPECT_FALSE(plat::RunLoop(50));
  EXPECT_GE(plat::TickCount() - t0, 50u);
  plat::DestroyWindow(w);
}

TEST(Window, PosterSeamReceivesPosts) {
  struct Recorder : plat::MessagePoster {
    std::vector<plat::WindowMessage> got;
    bool Post(plat::WndHandle h, uint32_t m, uintptr_t wp, intptr_t lp) override {
      got.push_back({h, m, wp, lp});
      return true;
    }
  } rec;
  plat::SetMessagePoster(&rec);
  EXPECT_TRUE(plat::PostMessage(77, 2290, 1, 0));
  // Reset before the assertion that may return early, since the recorder is a local and must not
  // stay installed after it is gone.
  plat::SetMessagePoster(nullptr);
  ASSERT_EQ(rec.got.size(), 1u);
  EXPECT_EQ(rec.got[0].window, 77u);
  EXPECT_EQ(rec.got[0].wParam, 1u);
}

}  // namespace
