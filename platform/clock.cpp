/*
 * Free functions read one global clock pointer, which starts at the system-backed clock and can be
 * swapped at run time, so NowMs or SleepMs follows whichever clock is installed at that call. The
 * manual clock keeps its time in a field under a mutex and wakes its sleepers through a condition
 * variable when that field changes. The scoped installer remembers the clock it displaced, so
 * nested scopes have to end in reverse order.
 */
#include "platform/clock.h"

#include <atomic>
#include <thread>  // brings the clock types; <chrono> itself does not build under GBK

namespace plat {
namespace {

class RealClock : public Clock {
 public:
  uint32_t TickCount() override {
    auto d = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count returns to 0 after 4294967295 ms (about 49.7
    // days). An unsigned difference of two counts stays right across that wrap.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }
  int64_t NowMs() override {
    auto d = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  }
  void SleepMs(uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
               uint32_t ms) override {
    cv.wait_for(lock, std::chrono::milliseconds(ms));
  }
};

RealClock g_realClock;
std::atomic<Clock*> g_clock{&g_realClock};

}  // namespace

Clock& CurrentClock() { return *g_clock.load(std::memory_order_acquire); }

void SetClock(Clock* clock) {
  // The release store pairs with the acquire loads, so a thread that sees the new pointer also
  // sees the clock built behind it.
  g_clock.store(clock ? clock : &g_realClock, std::memory_order_release);
}

bool RealClockInUse() { return g_clock.load(std::memory_order_acquire) == &g_realClock; }

uint32_t TickCount() { return CurrentClock().TickCount(); }
int64_t NowMs() { return CurrentClock().NowMs(); }
time_t TimeNow() {
  int64_t ms = NowMs();
  // Rounds down, where plain division rounds toward zero: -1 ms gives -((1 + 999) / 1000) = -1,
  // and 1999 ms gives 1.
  return static_cast<time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}
void SleepMs(uint32_t ms) { CurrentClock().SleepMs(ms); }

int64_t NowMsCoarse() {
  Clock* c = g_clock.load(std::memory_order_acquire);
  // The system's coarse time would ignore an installed clock, so only the real one takes the short
  // cut below.
  if (c != &g_realClock) return c->NowMs();
  timespec ts;
  if (clock_gettime(CLOCK_REALTIME_COARSE, &ts) != 0) return c->NowMs();
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

LocalTime ToLocalTime(time_t t) {
  struct tm tmv{};
  localtime_r(&t, &tmv);
  LocalTime lt;
  // struct tm counts years from 1900 and months from 0.
  lt.year = tmv.tm_year + 1900;
  lt.month = tmv.tm_mon + 1;
  lt.day = tmv.tm_mday;
  lt.hour = tmv.tm_hour;
  lt.minute = tmv.tm_min;
  lt.second = tmv.tm_sec;
  lt.weekday = tmv.tm_wday;
  lt.yearday = tmv.tm_yday;
  lt.utcOffset = tmv.tm_gmtoff;
  return lt;
}

LocalTime LocalNow() {
  int64_t ms = NowMs();
  time_t s = static_cast<time_t>(ms / 1000);
  LocalTime lt = ToLocalTime(s);
  lt.millisecond = static_cast<int>(ms % 1000);
  return lt;
}

ManualClock::ManualClock(int64_t startMs, bool autoAdvance)
    : m_nowMs(startMs), m_startMs(startMs), m_autoAdvance(autoAdvance) {}

ManualClock::~ManualClock() = default;

uint32_t ManualClock::TickCount() {
  std::lock_guard<std::mutex> g(m_mutex);
  return static_cast<uint32_t>(m_nowMs - m_startMs);
}

int64_t ManualClock::NowMs() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_nowMs;
}

void ManualClock::SleepMs(uint32_t ms) {
  std::unique_lock<std::mutex> g(m_mutex);
  if (m_autoAdvance) {
    m_nowMs += ms;
    m_changed.notify_all();
    return;
  }
  // The end is fixed once, before blocking, so several small advances add up to it: a sleep of 60
  // begun at 1000 ends at 1060.
  int64_t end = m_nowMs + ms;
  ++m_sleepers;
  m_changed.notify_all();
  while (m_nowMs < end) m_changed.wait(g);
  --m_sleepers;
}

void ManualClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          uint32_t ms) {
  // The waiter's own condition variable is notified by its own side; time
  // moves only by Advance, which this wait cannot observe directly, so it
  // polls in short real-time slices.
  (void)ms;
  cv.wait_for(lock, std::chrono::milliseconds(2));
}

void ManualClock::Advance(int64_t ms) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_nowMs += ms;
  m_changed.notify_all();
}

void ManualClock::Set(int64_t nowMs) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_nowMs = nowMs;
  m_changed.notify_all();
}

int ManualClock::Sleepers() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_sleepers;
}

// The initialiser runs before the body, so m_previous holds the clock in use before the swap. The
// given clock must outlive this object.
ScopedClock::ScopedClock(Clock& clock) : m_previous(&CurrentClock()) { SetClock(&clock); }
ScopedClock::~ScopedClock() { SetClock(m_previous); }

}  // namespace plat
