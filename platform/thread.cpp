#include "platform/thread.h"

#include <system_error>

#include "platform/clock.h"

namespace plat {

Thread::Thread(Body body) : m_body(std::move(body)) {}

Thread::~Thread() {
  Terminate();
  WaitFor();
}

bool Thread::Start() {
  if (m_thread.joinable()) return false;
  try {
    m_running.store(true, std::memory_order_release);
    m_thread = std::thread([this] {
      m_body(*this);
      m_running.store(false, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    m_running.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void Thread::WaitFor() {
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void WakeSignal::Set() {
  if (m_set.exchange(true, std::memory_order_acq_rel)) return;
  // A waiter between its look at the flag and its wait holds the mutex:
  // taking it here makes the notification reach that wait.
  { std::lock_guard<std::mutex> g(m_mutex); }
  m_cv.notify_all();
}

bool WakeSignal::Wait(uint32_t ms) {
  uint32_t start = TickCount();
  std::unique_lock<std::mutex> g(m_mutex);
  for (;;) {
    if (IsSet()) return true;
    uint32_t passed = TickCount() - start;
    if (passed >= ms) return false;
    CurrentClock().WaitFor(g, m_cv, ms - passed);
  }
}

}  // namespace plat
