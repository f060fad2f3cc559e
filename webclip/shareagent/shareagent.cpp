/*
 * Passes messages between processes through a heap in a named shared mapping, with a named mutex
 * around changes to its records. A sender finds a receiver's node by name, writes a message into
 * that receiver's posted queue and then posts a window message to announce it. The receiver's
 * window procedure turns each announcement into a piece of pending work, takes the message out
 * under the lock and calls the listener once the lock is released. When the lock is busy, a waiter
 * thread waits in its place and wakes the window. The constructor must have mapped the heap before
 * a call can reach it.
 */
#include "webclip/shareagent/shareagent.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/gbk.h"
#include "webclip/shareagent/shareheap.h"

namespace shareagent {

namespace {

constexpr uint32_t kMsgFilterAllow = 1;
// From this many payload bytes on, a post maps its room in first.
constexpr size_t kMapInBytes = 256 << 10;

// Holds the agent's lock for a scope when it could be had (at once only,
// with now).
class Held {
 public:
  explicit Held(CShareAgent& agent, bool now = false) : m_agent(agent), m_ok(now ? agent.TryLock() : agent.Lock()) {}
  ~Held() {
    // Unlock() throws on a thread that does not hold the lock, and a throw from a destructor ends
    // the process, so a failed attempt must not be undone.
    if (m_ok) m_agent.Unlock();
  }
  // To be checked before the heap is touched: the constructor does not report a lock that could
  // not be had.
  bool ok() const { return m_ok; }

 private:
  CShareAgent& m_agent;
  bool m_ok;
};

void AppendI32(std::string& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

int32_t ReadI32(const char* p) {
  int32_t v;
  // The value follows a one-byte tag and so may lie unaligned; a copy reads it from any address.
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

// A value is its tag byte followed by its fields: tag 4 with three UTF-16 units takes 1 + 4 + 6 =
// 11 bytes. A negative count is written as zero.
void ShareAgentMsg::AddValue(const ShareAgentValue& value) {
  const char tag = static_cast<char>(value.tag);
  const int32_t n = value.count < 0 ? 0 : value.count;
  switch (value.tag) {
    case 0:
      payload.push_back(tag);
      break;
    case 1:
    case 4: {
      const size_t bytes = value.tag == 1 ? static_cast<size_t>(n) : 2 * static_cast<size_t>(n);
      payload.push_back(tag);
      AppendI32(payload, n);
      if (bytes != 0) payload.append(static_cast<const char*>(value.data), bytes);
      break;
    }
    case 2:
      payload.push_back(tag);
      AppendI32(payload, value.first);
      break;
    case 3:
      payload.push_back(tag);
      AppendI32(payload, value.first);
      AppendI32(payload, value.count);
      break;
    default:
      payload.push_back(tag);
      break;
  }
}

int32_t ShareAgentMsg::ReadValue(ShareAgentValue& out) const {
  if (cursor < 0 || static_cast<size_t>(cursor) >= payload.size()) return 0;
  const size_t avail = payload.size() - static_cast<size_t>(cursor);
  const char* p = payload.data() + cursor;
  const int tag = static_cast<unsigned char>(p[0]);
  switch (tag) {
    case 0:
      out = ShareAgentValue{};
      return 1;
    case 1:
    case 4: {
      if (avail < 5) return 0;
      const int32_t n = ReadI32(p + 1);
      if (n < 0) return 0;
      // Widened to 64 bits first: a count of 2147483647 units is 4294967294 bytes, and adding the
      // 5 of the head would wrap in 32 bits and pass the check below.
      const uint64_t bytes = tag == 1 ? static_cast<uint64_t>(n) : 2 * static_cast<uint64_t>(n);
      if (5 + bytes > avail) return 0;
      out.tag = tag;
      out.data = p + 5;
      out.first = 0;
      out.count = n;
      return static_cast<int32_t>(5 + bytes);
    }
    case 2:
      if (avail < 5) return 0;
      out.tag = 2;
      out.data = nullptr;
      out.first = ReadI32(p + 1);
      out.count = 0;
      return 5;
    case 3:
      if (avail < 9) return 0;
      out.tag = 3;
      out.data = nullptr;
      out.first = ReadI32(p + 1);
      out.count = ReadI32(p + 5);
      return 9;
    default:
      return 0;
  }
}

// When the next value is not a text, both the cursor and out are left alone, so the caller can
// still read it as something else.
bool ShareAgentMsg::ReadText(std::u16string& out) {
  ShareAgentValue v;
  const int32_t used = ReadValue(v);
  if (used == 0 || v.tag != 4) return false;
  out.resize(static_cast<size_t>(v.count));
  if (v.count != 0) std::memcpy(out.data(), v.data, 2 * static_cast<size_t>(v.count));
  cursor += used;
  return true;
}

// Leaves m_result at 0 for success, 1 when a live receiver already has the name, or -1 when
// registering failed. The mutex comes before the mapping so that whoever creates the mapping
// formats it before another process can take the lock and look inside.
CShareAgent::CShareAgent(const char16_t* agentName, const char* receiverName, CShareAgentListener* listener) {
  if (agentName == nullptr || agentName[0] == 0) return;
  size_t n = 0;
  while (n < 63 && agentName[n] != 0) ++n;
  std::memcpy(m_name, agentName, n * 2);
  // Both object names derive from the agent's name, which is how processes using the same name
  // meet in one heap.
  const std::string base = plat::Utf16ToGbk(std::u16string_view(m_name, n));

  if (!m_mutex.Create(base + "::mtx") || !Lock()) {
    CloseAll();
    return;
  }
  bool existed = false;
  if (m_mapping.Create(base + "::shm", kMappingSize, &existed)) {
    m_view = m_mapping.View();
    ShareHeap heap(m_view, kMappingSize);
    if (!existed) {
      heap.Format();
      m_formatted = true;
    } else if (m_abandoned) {
      // The lock above was taken before there was a view, so a check due then could not be made
      // and is made up for here.
      CheckHeapAfterAbandon();
    }
    m_result = receiverName != nullptr && listener != nullptr ? RegisterReceiver(receiverName, listener) : 0;
  }
  // Must come before CloseAll(), which zeroes the lock count and would make this call throw.
  Unlock();
  if (m_result != 0) CloseAll();
}

CShareAgent::~CShareAgent() {
  // The waiter uses the mutex and the view, so it has to be gone before either is closed.
  StopWaiter();
  if (m_result == 0 && m_ownNode != 0) {
    UnregisterReceiver(m_ownNode);
    m_ownNode = 0;
  }
  if (m_window != 0) plat::DestroyWindow(m_window);
  CloseAll();
}

void CShareAgent::CloseAll() {
  // A null view is what makes later calls such as FindAgent() and PostWritten() return early.
  m_view = nullptr;
  m_mapping.Close();
  m_mutex.Close();
  m_lockCount = 0;
  m_owner = 0;
}

bool CShareAgent::Lock() { return LockWithin(kLockWaitMs); }

bool CShareAgent::TryLock() { return LockWithin(0); }

bool CShareAgent::LockWithin(uint32_t ms) {
  const long tid = ::gettid();
  // The owning thread only raises the count, so locked methods can call each other. The
  // constructor holds the lock at count 1, RegisterReceiver() makes it 2 and then 1 again, and the
  // mutex is let go only at 0.
  if (m_lockCount.load() > 0 && m_owner.load() == tid) {
    m_lockCount.fetch_add(1);
    return true;
  }
  if (!m_mutex.Valid()) return false;
  const plat::LockResult r = m_mutex.Lock(ms);
  if (r != plat::LockResult::Acquired && r != plat::LockResult::Abandoned) return false;
  m_owner = tid;
  m_lockCount = 1;
  // An abandoned mutex is nevertheless acquired; the heap is checked before the caller gets to see
  // it.
  if (r == plat::LockResult::Abandoned) {
    m_abandoned = true;
    CheckHeapAfterAbandon();
  }
  return true;
}

void CShareAgent::Unlock() {
  const long tid = ::gettid();
  if (m_lockCount.load() == 0 || m_owner.load() != tid) throw std::logic_error("unlock not correspond to lock");
  if (m_lockCount.fetch_sub(1) == 1) {
    // Cleared while the mutex is still held: after the release another thread may already have
    // stored its own id here.
    m_owner = 0;
    m_mutex.Unlock();
  }
}

// The dead holder may have left the heap half-written.
void CShareAgent::CheckHeapAfterAbandon() {
  // m_abandoned stays set in this case, which is how the constructor knows that a check is owed.
  if (m_view == nullptr) return;
  ShareHeap heap(m_view, kMappingSize);
  // Formatting drops the registrations and queued messages, so node numbers obtained earlier can
  // no longer be relied on.
  if (!heap.Validate()) heap.Format();
  m_abandoned = false;
}

// 0 stands for an unknown name, a missing mapping and a lock not had in time alike.
uint32_t CShareAgent::FindAgent(const char* name) {
  if (m_view == nullptr || name == nullptr) return 0;
  Held held(*this);
  if (!held.ok()) return 0;
  return ShareHeap(m_view, kMappingSize).FindName(name, false);
}

bool CShareAgent::ShareEntryValid(uint32_t node) {
  if (m_view == nullptr) return false;
  Held held(*this);
  return held.ok() && ShareHeap(m_view, kMappingSize).EntryValid(node);
}

// Looks at the window and not just the record, since a process that died without unregistering
// leaves its record behind. False can also mean that the lock was not had in time.
bool CShareAgent::ReceiverAlive(uint32_t node) {
  if (m_view == nullptr) return false;
  Held held(*this);
  if (!held.ok()) return false;
  ShareHeap heap(m_view, kMappingSize);
  const uint32_t entry = heap.EntryOf(node);
  if (entry == 0) return false;
  const plat::WndHandle window = heap.Word(entry + 8);
  return window != 0 && plat::IsWindow(window);
}

bool CShareAgent::PostMsg(uint32_t receiverNode, const ShareAgentMsg& message) {
  const size_t length = message.payload.size();
  return PostWritten(receiverNode, message.kind, length, [&](uint8_t* to) {
    if (length != 0) std::memcpy(to, message.payload.data(), length);
    return static_cast<uint32_t>(length);
  });
}

// Reserves room for capacity bytes and lets write fill it in place and return the size used. write
// runs under the lock shared with other processes, so it should be quick, and it must stay within
// capacity.
bool CShareAgent::PostWritten(uint32_t receiverNode, int32_t kind, size_t capacity,
                              const std::function<uint32_t(uint8_t*)>& write) {
  if (m_view == nullptr || capacity > kMappingSize) return false;
  Held held(*this);
  if (!held.ok()) return false;
  ShareHeap heap(m_view, kMappingSize);
  const uint32_t entry = heap.EntryOf(receiverNode);
  if (entry == 0) return false;
  const uint32_t head = entry + kPostedQueue;
  const uint32_t node = heap.PushWritten(head, kind, static_cast<uint32_t>(capacity), [&](uint8_t* to) {
    // Turns the address into offsets in the mapping and brings the pages in together, so that a
    // big copy does not fault on them one by one.
    if (capacity >= kMapInBytes) MapIn(static_cast<size_t>(to - m_view), static_cast<size_t>(to - m_view) + capacity);
    return write(to);
  });
  if (node == 0) return false;
  const plat::WndHandle window = heap.Word(entry + 8);
  // A receiver window destroyed in a live process would take the post.
  if (window != 0 && plat::IsWindow(window) &&
      plat::PostMessage(window, WM_SHAREAGENT_POST, 0, static_cast<intptr_t>(m_ownNode)))
    return true;
  // Takes the node back, still under the same lock. The receiver takes its oldest node for each
  // announcement, so one left here unannounced would be delivered in place of the next message.
  heap.Take(head, node, nullptr, nullptr);
  return false;
}

void CShareAgent::WarmRoom(size_t capacity, const std::atomic<bool>& stop) {
  if (m_view == nullptr || capacity > kMappingSize || stop.load()) return;
  uint32_t at = 0;
  {
    // Only the lookup is locked; the slow page work runs without holding others up. Another post
    // may use the room meanwhile, which costs just the head start, as the pages are populated and
    // read but their contents are not changed.
    Held held(*this);
    if (!held.ok()) return;
    at = ShareHeap(m_view, kMappingSize).WhereAlloc(static_cast<uint32_t>(capacity + kQueueNodeHead));
  }
  if (at == 0) return;
  const size_t end = std::min<size_t>(at + kQueueNodeHead + capacity, kMappingSize);
  MapIn(at, end, &stop);
  // A page mapped in still costs its first touch on some machines (a
  // virtual machine's own tables): that too is taken here.
  for (size_t off = at & ~(kPage - 1); off < end && !stop.load(std::memory_order_relaxed); off += kPage)
    (void)*static_cast<volatile const uint8_t*>(m_view + off);
}

// m_mappedIn has one bit a page (page 70 is bit 6 of word 1), so pages already brought in are
// skipped. Neighbouring missing pages are joined into pieces of at most 64 for one madvise call.
void CShareAgent::MapIn(size_t from, size_t to, const std::atomic<bool>* stop) {
  constexpr size_t kPiece = 64;  // pages between looks at stop
  auto in = [this](size_t page) {
    return (m_mappedIn[page / 64].load(std::memory_order_relaxed) >> (page % 64) & 1) != 0;
  };
  // Rounded up so that a partly covered page counts: a range ending one byte into page 3 gives 4.
  const size_t last = std::min<size_t>((to + kPage - 1) / kPage, kMappingSize / kPage);
  for (size_t page = from / kPage; page < last;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
    if (in(page)) {
      ++page;
      continue;
    }
    size_t end = page + 1;
    while (end < last && end - page < kPiece && !in(end)) ++end;
    // Where the kernel cannot, the writes fault the pages in as before.
    ::madvise(m_view + page * kPage, (end - page) * kPage, MADV_POPULATE_WRITE);
    // Set whatever madvise returned, so a kernel that refuses is not asked again for the same
    // pages.
    for (; page < end; ++page) m_mappedIn[page / 64].fetch_or(uint64_t{1} << (page % 64), std::memory_order_relaxed);
  }
}

int32_t CShareAgent::RegisterReceiver(const char* name, CShareAgentListener* listener) {
  if (m_view == nullptr || name == nullptr || listener == nullptr) return -1;
  Held held(*this);
  if (!held.ok()) return -1;
  ShareHeap heap(m_view, kMappingSize);
  // Records and clips of a broken heap are lost; receivers register again.
  if (!heap.Validate()) heap.Format();
  const uint32_t node = heap.FindName(name, true);
  if (node == 0) return -1;
  uint32_t entry = heap.EntryOf(node);
  if (entry != 0) {
    const plat::WndHandle other = heap.Word(entry + 8);
    // The record belongs to a receiver that is still running and is left untouched.
    if (other != 0 && plat::IsWindow(other)) return 1;
    heap.ResetEntry(entry);
  } else {
    entry = heap.Alloc(kEntrySize);
    if (entry == 0) {
      heap.RemoveName(node);
      return -1;
    }
    // These two words tie the name's node to its entry; unregistering and the failure path below
    // zero them again.
    heap.SetWord(node + 16, entry);
    heap.SetWord(node + 20, kEntrySize);
  }
  heap.InitEntry(entry);
  const plat::WndHandle window = plat::CreateWindow([this](const plat::WindowMessage& m) { OnWindowMessage(m); });
  if (window == 0 || !plat::ChangeWindowMessageFilterEx(window, WM_SHAREAGENT_POST, kMsgFilterAllow) ||
      !plat::ChangeWindowMessageFilterEx(window, WM_SHAREAGENT_REQUEST, kMsgFilterAllow)) {
    if (window != 0) plat::DestroyWindow(window);
    m_window = 0;
    // Undone from the entry outwards: its queues, its memory, the node's link to it, then the
    // name, so nothing is left pointing at freed room.
    heap.ResetEntry(entry);
    heap.Free(entry);
    heap.SetWord(node + 16, 0);
    heap.SetWord(node + 20, 0);
    heap.RemoveName(node);
    return -1;
  }
  // Offset 8 of the entry is where senders look for the window to post to.
  heap.SetWord(entry + 8, window);
  m_window = window;
  m_waking = false;  // a wake still on its way goes to a window before this one
  m_ownNode = node;
  m_listener = listener;
  return 0;
}

void CShareAgent::UnregisterReceiver(uint32_t node) {
  const plat::WndHandle window = m_window;
  if (window != 0) {
    // Goes first, whether or not the lock can be had afterwards: once the window is gone senders
    // see the receiver as dead, and a later registration can take over the record.
    plat::DestroyWindow(window);
    m_window = 0;
  }
  if (m_view == nullptr) return;
  Held held(*this);
  if (!held.ok()) return;
  ShareHeap heap(m_view, kMappingSize);
  const uint32_t entry = heap.EntryOf(node);
  // After a heap was formatted again the node may be another's.
  if (entry == 0 || heap.Word(entry + 8) != window) return;
  heap.ResetEntry(entry);
  heap.Free(entry);
  heap.SetWord(node + 16, 0);
  heap.SetWord(node + 20, 0);
  heap.RemoveName(node);
}

void CShareAgent::OnWindowMessage(const plat::WindowMessage& m) {
  try {
    if (m.message == WM_SHAREAGENT_POST && m_ownNode != 0 && m_listener != nullptr)
      Pending({Work::kTake, static_cast<uint32_t>(m.lParam), 0, {}});
    else if (m.message == WM_SHAREAGENT_REQUEST && m_ownNode != 0 && m_listener != nullptr)
      Pending({Work::kRequest, static_cast<uint32_t>(m.wParam), static_cast<uint32_t>(m.lParam), {}});
    else if (m.message == WM_SHAREAGENT_WAKE && m.senderPid == ::getpid()) {
      // Cleared before the work is tried, because DoPending() sets it again if the lock is still
      // busy.
      m_waking = false;
      DoPending();
    }
  } catch (...) {
    // Nothing leaves the window procedure; the clip is lost.
  }
}

// Another process can hold the lock as long as it likes: the thread that
// pumps the window never waits for it. Work that could not have the lock
// waits in order; the waiter's thread waits for the release instead and
// wakes the window, which tries again at once.
void CShareAgent::Pending(Work work) {
  if (m_pending.size() >= kMaxPending) {
    plat::KernelLog("share agent: the lock stays held; a message to take was dropped");
    return;
  }
  m_pending.push_back(std::move(work));
  if (!m_waking) DoPending();
}

void CShareAgent::DoPending() {
  while (!m_pending.empty()) {
    // Do() removes the work it finishes, so the front is the next piece each time round; on
    // failure it stays there and the order is kept.
    if (!Do(m_pending.front())) {
      std::lock_guard<std::mutex> g(m_waitMutex);
      if (m_waitStop || m_window == 0) return;
      // The thread is started only when the lock is first found busy, so an agent that never meets
      // this has none.
      if (!m_waiter.joinable()) m_waiter = std::thread([this] { WaitForRelease(); });
      m_waitWindow = m_window;
      m_waking = true;
      m_waitCv.notify_one();
      return;
    }
  }
}

void CShareAgent::WaitForRelease() {
  // In pieces, so that a stopping agent is not kept by a stuck holder.
  constexpr uint32_t kPieceMs = 200;
  std::unique_lock<std::mutex> g(m_waitMutex);
  for (;;) {
    m_waitCv.wait(g, [this] { return m_waitStop || m_waitWindow != 0; });
    if (m_waitStop) return;
    const plat::WndHandle window = m_waitWindow;
    // Not held during the wait for the shared lock, or the window's thread would block on it in
    // DoPending() and StopWaiter().
    g.unlock();
    const plat::LockResult r = m_mutex.Lock(kPieceMs);
    const bool had = r == plat::LockResult::Acquired || r == plat::LockResult::Abandoned;
    if (r == plat::LockResult::Abandoned) {
      // Whoever takes a dead holder's lock checks the heap first.
      m_abandoned = true;
      CheckHeapAfterAbandon();
    }
    // The lock was taken only to learn that it is free. Another process may get in before the
    // window does; DoPending() then sets the waiter going again.
    if (had) m_mutex.Unlock();
    g.lock();
    if (m_waitStop) return;
    if (!had) {
      // Still held: wait on. A mutex that fails outright is not spun on.
      if (r == plat::LockResult::Failed)
        m_waitCv.wait_for(g, std::chrono::milliseconds(kPieceMs), [this] { return m_waitStop; });
      continue;
    }
    // Puts the waiter back to sleep until the next failed attempt names a window.
    m_waitWindow = 0;
    g.unlock();
    // The window's own thread takes it from here; a failed post leaves the
    // work to the next message.
    plat::PostMessage(window, WM_SHAREAGENT_WAKE, 0, 0);
    g.lock();
  }
}

void CShareAgent::StopWaiter() {
  {
    std::lock_guard<std::mutex> g(m_waitMutex);
    // Set under the mutex so that the waiter cannot miss it between testing its condition and
    // going to sleep. The join below is outside the mutex, which the waiter needs in order to
    // finish.
    m_waitStop = true;
    m_waitCv.notify_one();
  }
  if (m_waiter.joinable()) m_waiter.join();
}

// False when the lock could not be had at once (the work stays first).
bool CShareAgent::Do(Work& work) {
  ShareAgentMsg message;
  bool taken = false;
  {
    Held held(*this, true);
    if (!held.ok()) return false;
    ShareHeap heap(m_view, kMappingSize);
    // A reply goes into the requester's entry, named by work.b; the other kinds read from this
    // agent's own. If the entry is gone, the work still counts as done and is dropped.
    const uint32_t entry = work.kind == Work::kReply ? heap.EntryOf(work.b) : heap.EntryOf(m_ownNode);
    if (work.kind == Work::kTake && entry != 0) {
      // Exactly one node per posted message.
      const uint32_t head = entry + kPostedQueue;
      const uint32_t node = heap.Oldest(head);
      taken = node != 0 && heap.Take(head, node, &message.kind, &message.payload);
    } else if (work.kind == Work::kRequest && entry != 0) {
      const uint32_t head = entry + kRequestQueue;
      // The node number came with a window message, so it is looked for in the queue before
      // anything is taken by it.
      taken = heap.Contains(head, work.a) && heap.Take(head, work.a, &message.kind, &message.payload);
    } else if (work.kind == Work::kReply && entry != 0) {
      heap.Push(entry + kReplyQueue, work.reply.kind, reinterpret_cast<const uint8_t*>(work.reply.payload.data()),
                static_cast<uint32_t>(work.reply.payload.size()));
    }
  }
  // work refers to the front of m_pending and is gone after the pop, hence the move. Removing it
  // before the listener runs also means that a listener that throws does not get the same message
  // again.
  Work done = std::move(work);
  m_pending.pop_front();
  if (!taken || m_listener == nullptr) return true;
  if (done.kind == Work::kTake) {
    m_listener->OnMessage(message, done.a, nullptr);
    return true;
  }
  // The reply goes to the requester's queue before any later work.
  Work reply{Work::kReply, 0, done.b, {}};
  // Called with this method's lock released, so a slow listener does not keep other processes from
  // the heap.
  m_listener->OnMessage(message, done.b, &reply.reply);
  m_pending.push_front(std::move(reply));
  return true;
}

}  // namespace shareagent
