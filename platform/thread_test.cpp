#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"

namespace {

TEST(CriticalSection, TryEnterFromSecondThreadFailsWhileHeld) {
  plat::CriticalSection cs;
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter()) << "recursive for its owner";
  cs.Leave();
  bool other = true;
  std::thread([&] { other = cs.TryEnter(); }).join();
  EXPECT_FALSE(other);
  cs.Leave();
  std::thread([&] {
    other = cs.TryEnter();
    if (other) cs.Leave();
  }).join();
  EXPECT_TRUE(other);
}

TEST(Thread, StartsSuspendedRunsUntilTerminatedAndJoins) {
  std::atomic<int> loops{0};
  plat::Thread t([&](plat::Thread& self) {
    while (!self.Terminated()) {
      ++loops;
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(loops, 0);
  EXPECT_FALSE(t.Running());
  ASSERT_TRUE(t.Start());
  EXPECT_FALSE(t.Start());
  while (loops < 10) std::this_thread::yield();
  t.Terminate();
  t.WaitFor();
  EXPECT_FALSE(t.Running());
}

TEST(Thread, WaitForWithoutStartReturns) {
  plat::Thread t([](plat::Thread&) {});
  t.WaitFor();
  SUCCEED();
}

// On a clock that stands still only a set flag ends a wait; moving the
// clock past its end ends it unset.
TEST(WakeSignal, AWaitEndsWhenTheFlagIsSetOrAtItsTime) {
  plat::ManualClock clock;
  plat::ScopedClock scoped(clock);
  plat::WakeSignal s;
  EXPECT_FALSE(s.Wait(0));
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = s.Wait(1000) ? 1 : 0; });
  clock.Advance(999);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result, -1);
  s.Set();
  waiter.join();
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(s.Wait(1000)) << "the flag stays set";

  s.Clear();
  result = -1;
  std::thread timeout([&] { result = s.Wait(50) ? 1 : 0; });
  // Time moves until the wait ran out, however late the waiter began it.
  while (result.load() == -1) {
    clock.Advance(50);
    std::this_thread::yield();
  }
  timeout.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(s.IsSet());
}

}  // namespace
