/*
 * Checks the time functions against the system clock and clocks moved by hand. A case that needs
 * fixed time builds its manual clock first and installs it second, so at the end of the scope the
 * previous clock is back before the manual one is destroyed.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

TEST(Clock, ManualClockMovesOnlyByHand) {
  plat::ManualClock clock(1'000'000);
  plat::ScopedClock use(clock);
  uint32_t t0 = plat::TickCount();
  EXPECT_EQ(plat::NowMs(), 1'000'000);
  EXPECT_EQ(plat::TimeNow(), 1000);
  clock.Advance(2500);
  EXPECT_EQ(plat::TickCount() - t0, 2500u);
  // The clock stands at 1,002,500 ms, and the half second is dropped.
  EXPECT_EQ(plat::TimeNow(), 1002);
}

TEST(Clock, CoarseTimeFollowsTheInstalledClock) {
  int64_t before = plat::NowMs();
  int64_t coarse = plat::NowMsCoarse();
  int64_t after = plat::NowMs();
  EXPECT_LE(coarse, after);
  EXPECT_GE(coarse, before - 100);  // a few timer ticks behind at most
  plat::ManualClock clock(1'000'000);
  plat::ScopedClock use(clock);
  EXPECT_EQ(plat::NowMsCoarse(), 1'000'000);
  clock.Advance(1234);
  EXPECT_EQ(plat::NowMsCoarse(), 1'001'234);
}

TEST(Clock, SleepOnManualClockWaitsForAdvance) {
  plat::ManualClock clock;
  plat::ScopedClock use(clock);
  std::atomic<bool> woke{false};
  std::thread t([&] {
    plat::SleepMs(60'000);
    woke = true;
  });
  while (clock.Sleepers() == 0) std::this_thread::yield();
  // The sleeper is counted by now, so its end is already fixed; 59,999 ms leaves it one short.
  clock.Advance(59'999);
  // Real time, to let a thread that woke too early set the flag.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke);
  clock.Advance(1);
  t.join();
  EXPECT_TRUE(woke);
}

TEST(Clock, AutoAdvanceSleepMovesTime) {
  plat::ManualClock clock(0, true);
  plat::ScopedClock use(clock);
  plat::SleepMs(150);
  plat::SleepMs(29);
  EXPECT_EQ(plat::TickCount(), 179u);
}

TEST(Clock, ScopedClockRestoresRealClock) {
  int64_t before = plat::NowMs();
  {
    plat::ManualClock clock(5);
    plat::ScopedClock use(clock);
    EXPECT_EQ(plat::NowMs(), 5);
  }
  EXPECT_GE(plat::NowMs(), before);
}

TEST(Clock, LocalTimeBreaksDownInTheProcessZone) {
  setenv("TZ", "Asia/Shanghai", 1);
  // The C library takes up the changed TZ here; the zone is eight hours ahead, so second 0 falls
  // at 08:00.
  tzset();
  plat::LocalTime t = plat::ToLocalTime(0);
  EXPECT_EQ(t.year, 1970);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 8);
  EXPECT_EQ(t.utcOffset, 8 * 3600);
  unsetenv("TZ");
  tzset();
}

}  // namespace
