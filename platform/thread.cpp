#include "platform/thread.h"

#include <system_error>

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

}  // namespace plat
