// Time: tick count, wall clock, local time and sleep, behind one replaceable
// clock so that tests can move time by hand.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "platform/api.h"

namespace plat {

struct LocalTime {
  int year = 1970;   // full year
  int month = 1;     // 1..12
  int day = 1;       // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 4;   // 0 Sunday
  int yearday = 0;   // 0..365
  long utcOffset = 0; // seconds east of UTC in effect at that moment
};

class PLAT_API Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start, wrapping at 2^32.
  virtual uint32_t TickCount() = 0;
  // Milliseconds since 1970-01-01 00:00:00 UTC.
  virtual int64_t NowMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
  // Waits on cv at most ms of this clock's time; may wake early (callers
  // re-check their condition, as with any condition variable).
  virtual void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                       uint32_t ms) = 0;
};

// The clock in use: the real one unless a test installed another.
PLAT_API Clock& CurrentClock();
// Installs a clock; nullptr restores the real one. The caller keeps ownership.
PLAT_API void SetClock(Clock* clock);

// True while no test clock is installed.
PLAT_API bool RealClockInUse();

PLAT_API uint32_t TickCount();
PLAT_API int64_t NowMs();
PLAT_API time_t TimeNow();  // C time in seconds
// NowMs from a cheaper source of a few milliseconds' resolution, for stamps
// taken on every message; the installed clock's NowMs when a test replaced it.
PLAT_API int64_t NowMsCoarse();
PLAT_API void SleepMs(uint32_t ms);
PLAT_API LocalTime ToLocalTime(time_t t);
PLAT_API LocalTime LocalNow();

// A clock moved by hand. Sleeps block until Advance moves time past their end,
// unless auto-advance is on, in which case a sleep moves time itself.
class PLAT_API ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t startMs = 1700000000000LL, bool autoAdvance = false);
  ~ManualClock() override;

  uint32_t TickCount() override;
  int64_t NowMs() override;
  void SleepMs(uint32_t ms) override;
  void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
               uint32_t ms) override;

  void Advance(int64_t ms);
  void Set(int64_t nowMs);
  // Number of threads currently blocked in SleepMs.
  int Sleepers();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int64_t m_nowMs;
  int64_t m_startMs;
  bool m_autoAdvance;
  int m_sleepers = 0;
};

// Installs a clock for the life of a scope.
class PLAT_API ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* m_previous;
};

}  // namespace plat
