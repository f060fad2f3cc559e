// 32-bit handles for objects that records and exports carry as 32-bit
// values (windows, bitmaps): ids from a table, never pointers cut short.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace plat {

using Handle32 = uint32_t;

// A table of shared objects by 32-bit id; 0 is never handed out. Ids are
// handed out in first..last, from start on, and not reused until the
// counter wraps back to first, so a stale id finds nothing.
template <typename T>
class HandleTable {
 public:
  explicit HandleTable(Handle32 first = 1, Handle32 last = 0xFFFFFFFFu, Handle32 start = 0)
      : m_first(first ? first : 1), m_last(last < m_first ? m_first : last),
        m_next(start >= m_first && start <= m_last ? start : m_first) {}

  Handle32 Add(std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> g(m_mutex);
    Handle32 id;
    do {
      id = m_next;
      m_next = m_next >= m_last ? m_first : m_next + 1;
    } while (id == 0 || m_objects.count(id));
    m_objects.emplace(id, std::move(object));
    return id;
  }

  std::shared_ptr<T> Find(Handle32 id) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : it->second;
  }

  // Calls f with the object while the table holds it, under the table's
  // lock (f must not use the table); false when the id names nothing.
  template <typename F>
  bool Visit(Handle32 id, F&& f) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_objects.find(id);
    if (it == m_objects.end()) return false;
    f(*it->second);
    return true;
  }

  // The object removed, or nullptr when the id named nothing.
  std::shared_ptr<T> Remove(Handle32 id) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_objects.find(id);
    if (it == m_objects.end()) return nullptr;
    std::shared_ptr<T> o = std::move(it->second);
    m_objects.erase(it);
    return o;
  }

  size_t Size() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_objects.size();
  }

 private:
  mutable std::mutex m_mutex;
  std::unordered_map<Handle32, std::shared_ptr<T>> m_objects;
  Handle32 m_first;
  Handle32 m_last;
  Handle32 m_next;
};

}  // namespace plat
