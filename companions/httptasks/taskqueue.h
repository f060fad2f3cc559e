// The task queues: fixed rings of whole records with a duplicate test by
// key. None of these takes a lock; callers hold the queue's own.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/httprecords.h"

namespace httptasks {

constexpr uint32_t kTaskQueueSlots = 50;

// A record's key: a zero-terminated text read within its width.
inline const char* KeyOf(const TZvDownloadTask& t) { return t.strTaskKey; }
inline const char* KeyOf(const TMorvexTask& t) { return t.strTaskKey; }
constexpr size_t kKeyWidth = 128;
static_assert(sizeof(TZvDownloadTask::strTaskKey) == kKeyWidth && sizeof(TMorvexTask::strTaskKey) == kKeyWidth);

template <class Task>
class TaskQueue {
 public:
  void Reset() {
    std::memset(m_slots, 0, sizeof(m_slots));
    m_write = m_read = m_count = 0;
    m_capacity = kTaskQueueSlots;
  }
  // Indices and count to 0; the slots keep their bytes.
  void Clear() { m_write = m_read = m_count = 0; }
  // Also the task a worker is handling: it stays at the head until popped.
  bool IsQueued(const Task& task) const {
    for (uint32_t i = 0, at = m_read; i < m_count; ++i, at = (at + 1) % m_capacity)
      if (std::strncmp(KeyOf(m_slots[at]), KeyOf(task), kKeyWidth) == 0) return true;
    return false;
  }
  bool Push(const Task& task) {
    if (m_count >= m_capacity) return false;
    m_slots[m_write] = task;
    m_write = (m_write + 1) % m_capacity;
    ++m_count;
    return true;
  }
  bool Peek(Task& out) const {
    if (m_count == 0) return false;
    out = m_slots[m_read];
    return true;
  }
  void Pop() {
    if (m_count == 0) return;
    std::memset(&m_slots[m_read], 0, sizeof(Task));
    m_read = (m_read + 1) % m_capacity;
    --m_count;
  }
  uint32_t Count() const { return m_count; }

 private:
  Task m_slots[kTaskQueueSlots];
  uint32_t m_write = 0, m_read = 0, m_count = 0, m_capacity = kTaskQueueSlots;
};

}  // namespace httptasks
