#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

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

// A manual clock that counts the waits on it: a waiter that made one has
// read the clock for its end, so an Advance after that reaches its wait.
class WaitCountingClock : public plat::ManualClock {
 public:
  void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms) override {
    m_waits.fetch_add(1);
    ManualClock::WaitFor(lock, cv, ms);
  }
  // Returns once the waiter has begun n more waits than when `from` was read.
  void AwaitWaits(uint64_t from, uint64_t n = 1) const {
    while (m_waits.load() < from + n) std::this_thread::yield();
  }
  uint64_t Waits() const { return m_waits.load(); }

 private:
  std::atomic<uint64_t> m_waits{0};
};

// On a clock that stands still only a set flag ends a wait; moving the
// clock past its end ends it unset.
TEST(WakeSignal, AWaitEndsWhenTheFlagIsSetOrAtItsTime) {
  WaitCountingClock clock;
  plat::ScopedClock scoped(clock);
  plat::WakeSignal s;
  EXPECT_FALSE(s.Wait(0));
  std::atomic<int> result{-1};
  uint64_t before = clock.Waits();
  std::thread waiter([&] { result = s.Wait(1000) ? 1 : 0; });
  clock.AwaitWaits(before);
  clock.Advance(999);
  // Two more waits: the second began after a look at the moved clock.
  clock.AwaitWaits(clock.Waits(), 2);
  EXPECT_EQ(result, -1);
  s.Set();
  waiter.join();
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(s.Wait(1000)) << "the flag stays set";

  s.Clear();
  before = clock.Waits();
  std::thread timeout([&] { result = s.Wait(50) ? 1 : 0; });
  clock.AwaitWaits(before);
  clock.Advance(50);
  timeout.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(s.IsSet());
}

}  // namespace
