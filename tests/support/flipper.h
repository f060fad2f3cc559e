// For the tests of readers of memory another process can write: a thread
// that flips one 32-bit word between the value it found and a wild one
// until the object goes, as a hostile process would under the reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <latch>
#include <thread>

namespace zvtest {

class Flipper {
 public:
  // word: 4-byte aligned; flipping has begun when the constructor returns.
  Flipper(void* word, uint32_t wild) : m_word(static_cast<uint32_t*>(word)), m_wild(wild) {
    std::memcpy(&m_sane, word, 4);
    m_thread = std::thread([this] {
      std::atomic_ref<uint32_t> w(*m_word);
      m_running.count_down();
      while (!m_stop.load(std::memory_order_relaxed)) {
        w.store(m_wild, std::memory_order_relaxed);
        w.store(m_sane, std::memory_order_relaxed);
      }
    });
    m_running.wait();
  }
  // Stops with the word at the value it found.
  ~Flipper() {
    m_stop = true;
    m_thread.join();
  }
  Flipper(const Flipper&) = delete;
  Flipper& operator=(const Flipper&) = delete;

 private:
  uint32_t* m_word;
  uint32_t m_wild, m_sane = 0;
  std::atomic<bool> m_stop{false};
  std::latch m_running{1};
  std::thread m_thread;
};

}  // namespace zvtest
