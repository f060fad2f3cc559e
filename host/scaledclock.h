// A clock that runs a whole number of times faster than the real one, for
// the end-to-end tests of what takes minutes otherwise: the silence after
// which the account turns offline, the back-off of signing in again. The
// core shares the platform's clock, so it runs on the same time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace zvhost {

class ScaledClock : public plat::Clock {
 public:
  explicit ScaledClock(uint32_t scale)
      : m_real(plat::CurrentClock()), m_scale(scale), m_tickStart(m_real.TickCount()), m_msStart(m_real.NowMs()) {}

  uint32_t TickCount() override { return m_tickStart + (m_real.TickCount() - m_tickStart) * m_scale; }
  int64_t NowMs() override { return m_msStart + (m_real.NowMs() - m_msStart) * m_scale; }
  void SleepMs(uint32_t ms) override { m_real.SleepMs(Real(ms)); }
  void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms) override {
    m_real.WaitFor(lock, cv, Real(ms));
  }

 private:
  uint32_t Real(uint32_t ms) const { return ms == 0 ? 0 : (ms / m_scale ? ms / m_scale : 1); }

  plat::Clock& m_real;
  uint32_t m_scale;
  uint32_t m_tickStart;
  int64_t m_msStart;
};

}  // namespace zvhost
