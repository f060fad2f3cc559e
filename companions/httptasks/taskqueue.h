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

// A hash of a key within its width, so that most slots are passed over
// without comparing texts.
inline uint32_t KeyHash(const char* key) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < kKeyWidth && key[i]; ++i) h = (h ^ static_cast<uint8_t>(key[i])) * 16777619u;
  return h;
}

template <class Task>
class TaskQueue {
 public:
  void Reset() {
    std::memset(m_slots, 0, sizeof(m_slots));
    std::memset(m_hashes, 0, sizeof(m_hashes));
    m_write = m_read = m_count = 0;
    m_capacity = kTaskQueueSlots;
  }
  // Indices and count to 0; the slots keep their bytes.
  void Clear() { m_write = m_read = m_count = 0; }
  // Also the task a worker is handling: it stays at the head until popped.
  bool IsQueued(const Task& task) const { return IsKeyQueued(KeyOf(task)); }
  bool IsKeyQueued(const char* key) const {
    const uint32_t hash = KeyHash(key);
    for (uint32_t i = 0, at = m_read; i < m_count; ++i) {
      if (m_hashes[at] == hash && std::strncmp(KeyOf(m_slots[at]), key, kKeyWidth) == 0) return true;
      if (++at == m_capacity) at = 0;  // no division per slot
    }
    return false;
  }
  bool Push(const Task& task) { return PushRecord(&task); }
  // The record's bytes, as they stand in a slot of the link.
  bool PushRecord(const void* record) {
    if (m_count >= m_capacity) return false;
    std::memcpy(&m_slots[m_write], record, sizeof(Task));
    m_hashes[m_write] = KeyHash(KeyOf(m_slots[m_write]));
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
  uint32_t m_hashes[kTaskQueueSlots];
  uint32_t m_write = 0, m_read = 0, m_count = 0, m_capacity = kTaskQueueSlots;
};

}  // namespace httptasks
