#include "common/nodehandles.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "common/sharemsg.h"

namespace zv {

namespace {

// Handles by open addressing in a table that changes only under the mutex
// and is read without it: a node copied out by its handle pays no lock. A
// slot's node is set before its id and cleared after it, so a reader sees
// a handle's node or nothing. A rebuilt table replaces the old one, which
// is freed at a later rebuild that finds no reader inside any table.
//
// A reader marks itself inside with a plain store to a mark of its own
// thread; a rebuild has every running thread pass a full barrier
// (membarrier) before it looks at the marks, so the read path needs no
// locked instruction. Without membarrier, readers count themselves in one
// shared counter instead.
class NodeTable {
 public:
  NodeTable() {
    m_asymmetric = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  }

  uint32_t Add(TZvShareMsgNode* node, bool callerOwned) {
    std::lock_guard<std::mutex> g(m_mutex);
    Slots* t = m_current.load(std::memory_order_relaxed);
    if (!t || 2 * (m_used + 1) > t->size) t = Grow(t);
    uint32_t id;
    do {
      id = m_next++;
    } while (id == 0 || id == kGone || FindIn(t, id));  // after a wrap, past the ids still held
    Slot* s = Free(t, id);
    if (s->id.load(std::memory_order_relaxed) == 0) ++m_used;
    s->node.store(node, std::memory_order_relaxed);
    s->callerOwned.store(callerOwned, std::memory_order_relaxed);
    s->id.store(id, std::memory_order_release);
    return id;
  }

  TZvShareMsgNode* Find(uint32_t id, bool* callerOwned = nullptr) {
    if (!id || id == kGone) return nullptr;
    std::atomic<uint32_t>* inside = EnterRead();  // before the table is taken, so that a rebuild waits with freeing it
    TZvShareMsgNode* node = nullptr;
    if (const Slot* s = FindIn(m_current.load(std::memory_order_acquire), id)) {
      if (callerOwned) *callerOwned = s->callerOwned.load(std::memory_order_relaxed);
      node = s->node.load(std::memory_order_acquire);
    }
    LeaveRead(inside);
    return node;
  }

  void Remove(uint32_t id) {
    if (!id || id == kGone) return;
    std::lock_guard<std::mutex> g(m_mutex);
    Slot* s = FindIn(m_current.load(std::memory_order_relaxed), id);
    if (!s) return;
    s->id.store(kGone, std::memory_order_release);
    s->node.store(nullptr, std::memory_order_relaxed);
  }

 private:
  static constexpr uint32_t kGone = 0xFFFFFFFFu;  // a removed handle's slot; 0 marks a free one
  struct Slot {
    std::atomic<uint32_t> id{0};
    std::atomic<TZvShareMsgNode*> node{nullptr};
    std::atomic<bool> callerOwned{false};
  };
  struct Slots {
    explicit Slots(size_t n) : size(n), slots(new Slot[n]) {}
    size_t size;
    std::unique_ptr<Slot[]> slots;
  };

  // The mark of the calling thread, listed while the thread lives.
  struct ReaderMark {
    explicit ReaderMark(NodeTable* t) : table(t) {
      std::lock_guard<std::mutex> g(table->m_mutex);
      table->m_marks.push_back(&inside);
    }
    ~ReaderMark() {
      std::lock_guard<std::mutex> g(table->m_mutex);
      std::erase(table->m_marks, &inside);
    }
    NodeTable* table;
    std::atomic<uint32_t> inside{0};
  };

  // Marks the caller inside a table until LeaveRead.
  std::atomic<uint32_t>* EnterRead() {
    if (!m_asymmetric) {
      m_readers.fetch_add(1);
      return &m_readers;
    }
    thread_local ReaderMark mark(this);
    mark.inside.store(1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the rebuild's membarrier orders it for the CPU
    return &mark.inside;
  }

  void LeaveRead(std::atomic<uint32_t>* inside) {
    if (m_asymmetric)
      inside->store(0, std::memory_order_release);
    else
      m_readers.fetch_sub(1, std::memory_order_release);
  }

  // True when no reader can still be inside a table replaced before now.
  bool NoReader() {
    if (!m_asymmetric) return m_readers.load() == 0;
    if (syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0) return false;
    for (const std::atomic<uint32_t>* m : m_marks)
      if (m->load(std::memory_order_acquire)) return false;
    return true;
  }

  static size_t Start(uint32_t id, size_t size) { return (id * 2654435761u) & (size - 1); }

  static Slot* FindIn(Slots* t, uint32_t id) {
    if (!t) return nullptr;
    for (size_t i = Start(id, t->size), n = 0; n < t->size; i = (i + 1) & (t->size - 1), ++n) {
      uint32_t seen = t->slots[i].id.load(std::memory_order_acquire);
      if (seen == id) return &t->slots[i];
      if (seen == 0) return nullptr;
    }
    return nullptr;
  }
  static const Slot* FindIn(const Slots* t, uint32_t id) { return FindIn(const_cast<Slots*>(t), id); }

  // A slot for a new id: the first removed or free one on its way.
  static Slot* Free(Slots* t, uint32_t id) {
    for (size_t i = Start(id, t->size);; i = (i + 1) & (t->size - 1)) {
      uint32_t seen = t->slots[i].id.load(std::memory_order_relaxed);
      if (seen == 0 || seen == kGone) return &t->slots[i];
    }
  }

  // A table twice the live handles' room, filled before it is published.
  Slots* Grow(Slots* old) {
    size_t live = 0;
    if (old)
      for (size_t i = 0; i < old->size; ++i) {
        uint32_t id = old->slots[i].id.load(std::memory_order_relaxed);
        live += id != 0 && id != kGone;
      }
    size_t size = 64;
    while (size < 4 * (live + 1)) size *= 2;
    auto t = std::make_unique<Slots>(size);
    m_used = 0;
    if (old)
      for (size_t i = 0; i < old->size; ++i) {
        const Slot& o = old->slots[i];
        uint32_t id = o.id.load(std::memory_order_relaxed);
        if (id == 0 || id == kGone) continue;
        Slot* s = Free(t.get(), id);
        s->node.store(o.node.load(std::memory_order_relaxed), std::memory_order_relaxed);
        s->callerOwned.store(o.callerOwned.load(std::memory_order_relaxed), std::memory_order_relaxed);
        s->id.store(id, std::memory_order_relaxed);
        ++m_used;
      }
    Slots* published = t.get();
    m_current.store(published);
    if (old) m_retired.push_back(std::move(m_table));
    if (NoReader()) m_retired.clear();  // a reader from now on takes the new table
    m_table = std::move(t);
    return published;
  }

  std::mutex m_mutex;
  std::atomic<Slots*> m_current{nullptr};
  bool m_asymmetric = false;
  std::vector<std::atomic<uint32_t>*> m_marks;  // the readers' threads, under the mutex
  std::atomic<uint32_t> m_readers{0};
  std::unique_ptr<Slots> m_table;                 // the current one
  std::vector<std::unique_ptr<Slots>> m_retired;  // replaced ones a reader may still be in
  size_t m_used = 0;                             // slots of the current table not free (removed ones too)
  uint32_t m_next = 1;
};

// Never destroyed: a thread may leave, and drop its reader mark, after
// the statics are gone.
NodeTable& Table() {
  static NodeTable* table = new NodeTable;
  return *table;
}

uint32_t Register(TZvShareMsgNode* node, bool callerOwned) {
  node->hNode.value = Table().Add(node, callerOwned);
  return node->hNode.value;
}

}  // namespace

uint32_t AdoptShareMsgNode(TZvShareMsgNode* node) {
  if (!node || node->hNode.value) return 0;
  return Register(node, true);
}

uint32_t ShareMsgNodeHandle(TZvShareMsgNode* node) {
  if (!node) return 0;
  if (node->hNode.value) return node->hNode.value;
  return Register(node, false);
}

TZvShareMsgNode* FindShareMsgNode(uint32_t handle) { return Table().Find(handle); }

bool DestroyCallerShareMsgNode(uint32_t handle) {
  bool callerOwned = false;
  TZvShareMsgNode* node = Table().Find(handle, &callerOwned);
  if (!node || !callerOwned) return false;
  Table().Remove(handle);
  node->hNode.value = 0;
  delete node;
  return true;
}

void DropShareMsgHandle(uint32_t handle) { Table().Remove(handle); }

}  // namespace zv
