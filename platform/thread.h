// The core lock and threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/api.h"

namespace plat {

// A critical section: recursive for its owner, with a non-blocking try.
class PLAT_API CriticalSection {
 public:
  void Enter() { m_mutex.lock(); }
  bool TryEnter() { return m_mutex.try_lock(); }
  void Leave() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};

// A thread that is created suspended, started, asked to terminate and joined.
// The body polls Terminated() and returns when it is set.
class PLAT_API Thread {
 public:
  using Body = std::function<void(Thread&)>;
  explicit Thread(Body body);
  virtual ~Thread();  // asks to terminate and joins
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool Start();  // false when already started or the thread cannot be made
  void Terminate() { m_terminated.store(true, std::memory_order_release); }
  bool Terminated() const { return m_terminated.load(std::memory_order_acquire); }
  void WaitFor();  // joins; returns at once when never started
  bool Running() const { return m_running.load(std::memory_order_acquire); }

 private:
  Body m_body;
  std::thread m_thread;
  std::atomic<bool> m_terminated{false};
  std::atomic<bool> m_running{false};
};

// A flag that one thread sets and another waits for, on the clock in use:
// a wait ends at its time or as soon as the flag is set.
class PLAT_API WakeSignal {
 public:
  // Sets the flag and wakes a waiter; cheap when it is set already.
  void Set();
  void Clear() { m_set.store(false, std::memory_order_release); }
  bool IsSet() const { return m_set.load(std::memory_order_acquire); }
  // Waits until the flag is set or ms have passed; true when it is set.
  // The flag stays as it is.
  bool Wait(uint32_t ms);

 private:
  std::atomic<bool> m_set{false};
  std::mutex m_mutex;
  std::condition_variable m_cv;
};

}  // namespace plat
