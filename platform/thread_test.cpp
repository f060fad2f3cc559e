#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>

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

}  // namespace
