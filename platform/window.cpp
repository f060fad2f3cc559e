#include "platform/window.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

#include "platform/clock.h"
#include "platform/kernel/process.h"
#include "platform/kernel/xposts.h"

namespace plat {
namespace {

struct Timer {
  WndHandle window;
  uint32_t id;
  uint32_t interval;
  uint32_t due;  // tick count
};

struct Queue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<WindowMessage> messages;
  std::vector<Timer> timers;
};

struct Window {
  std::shared_ptr<Queue> queue;
  WndProc proc;
  // For a reference taken before; shared with the posters that keep the
  // window's queue.
  std::shared_ptr<std::atomic<bool>> destroyed = std::make_shared<std::atomic<bool>>(false);
};

// The window this thread posted to last: a run of posts to one window goes
// past the table (its lock and look-up) while the window is not destroyed.
struct PostTarget {
  WndHandle window = 0;
  std::shared_ptr<Queue> queue;
  std::shared_ptr<const std::atomic<bool>> destroyed;
};
thread_local PostTarget t_postTarget;

// The window this thread dispatched to last: loops take messages in runs
// for one window and find it again without the table while it lives.
struct DispatchTarget {
  WndHandle window = 0;
  std::weak_ptr<Window> w;
};
thread_local DispatchTarget t_dispatchTarget;

// Local ids start high so that a handle is never mistaken for a small
// number such as a count or an index, and at a place of the process's own
// so that a later holder of the slot does not soon hand out a dead one's
// handles. Never destroyed: the receiver of other processes' posts may use
// it until the end.
HandleTable<Window>& Windows() {
  static HandleTable<Window>* table = [] {
    uint32_t base = xposts::OwnSlot() << xposts::kSlotShift;
    uint32_t start = 0x10000u + (static_cast<uint32_t>(::getpid()) * 2654435761u >> 12) % 0xE0000u;
    return new HandleTable<Window>(base | 0x10000u, base | xposts::kLocalMask, base | start);
  }();
  return *table;
}

bool Foreign(WndHandle window) {
  uint32_t slot = xposts::SlotOf(window);
  return slot != 0 && slot != xposts::OwnSlot();
}

std::mutex g_filterMutex;
std::vector<MessageFilterEntry> g_filters;

std::atomic<MessagePoster*> g_poster{nullptr};
std::atomic<WindowLayer*> g_layer{nullptr};

struct Hook {
  int id;
  MessageHook hook;
};
thread_local std::vector<Hook> t_hooks;
thread_local int t_nextHook = 1;

std::shared_ptr<Queue>& ThreadQueue() {
  thread_local std::shared_ptr<Queue> q = std::make_shared<Queue>();
  return q;
}

bool Due(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

// With the queue locked: a timer message when a timer is due.
bool TakeDueTimer(Queue& q, WindowMessage& out) {
  if (q.timers.empty()) return false;  // no clock read on the way of messages
  uint32_t now = TickCount();
  for (Timer& t : q.timers) {
    if (Due(now, t.due)) {
      out = WindowMessage{t.window, kMsgTimer, t.id, 0};
      t.due = now + t.interval;
      return true;
    }
  }
  return false;
}

uint32_t UntilNextTimer(Queue& q, uint32_t limit) {
  uint32_t now = TickCount();
  uint32_t best = limit;
  for (const Timer& t : q.timers) {
    int32_t left = static_cast<int32_t>(t.due - now);
    uint32_t l = left < 0 ? 0 : static_cast<uint32_t>(left);
    if (l < best) best = l;
  }
  return best;
}

}  // namespace

WndHandle CreateWindow(WndProc proc) {
  auto w = std::make_shared<Window>();
  w->queue = ThreadQueue();
  w->proc = std::move(proc);
  return Windows().Add(std::move(w));
}

bool DestroyWindow(WndHandle window) {
  if (WindowLayer* layer = g_layer.load(std::memory_order_acquire)) {
    if (!Windows().Find(window)) return false;
    layer->Destroying(window);
  }
  std::shared_ptr<Window> w = Windows().Remove(window);
  if (!w) return false;
  w->destroyed->store(true, std::memory_order_release);
  std::lock_guard<std::mutex> g(w->queue->mutex);
  auto& ts = w->queue->timers;
  for (size_t i = 0; i < ts.size();) {
    if (ts[i].window == window) ts.erase(ts.begin() + static_cast<long>(i));
    else ++i;
  }
  return true;
}

bool IsWindow(WndHandle window) {
  if (window == 0) return false;
  if (Foreign(window)) return xposts::Probe(window) != 0;
  return Windows().Find(window) != nullptr;
}

pid_t WindowOwner(WndHandle window) {
  if (window == 0) return 0;
  if (Foreign(window)) return xposts::Probe(window);
  return Windows().Find(window) ? OwnPid() : 0;
}

uint32_t OwnWindowSlot() { return xposts::OwnSlot(); }

bool ChangeWindowMessageFilter(uint32_t message, uint32_t flag) {
  std::lock_guard<std::mutex> g(g_filterMutex);
  g_filters.push_back(MessageFilterEntry{0, message, flag});
  return true;
}

bool ChangeWindowMessageFilterEx(WndHandle window, uint32_t message, uint32_t action) {
  std::lock_guard<std::mutex> g(g_filterMutex);
  g_filters.push_back(MessageFilterEntry{window, message, action});
  return true;
}

std::vector<MessageFilterEntry> MessageFilters() {
  std::lock_guard<std::mutex> g(g_filterMutex);
  return g_filters;
}

void SetMessagePoster(MessagePoster* poster) { g_poster.store(poster, std::memory_order_release); }

namespace {

bool Enqueue(WndHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t senderPid) {
  PostTarget& target = t_postTarget;
  if (target.window != window || target.destroyed->load(std::memory_order_acquire)) {
    bool found = Windows().Visit(window, [&](Window& w) {
      target.queue = w.queue;
      target.destroyed = w.destroyed;
    });
    if (!found) {
      target = PostTarget{};
      return false;
    }
    target.window = window;
  }
  Queue& q = *target.queue;
  bool wasEmpty;
  {
    std::lock_guard<std::mutex> g(q.mutex);
    wasEmpty = q.messages.empty();
    q.messages.push_back(WindowMessage{window, message, wParam, lParam, senderPid});
  }
  // Only the queue's own thread waits, and only on an empty queue.
  if (wasEmpty) q.cv.notify_one();
  return true;
}

}  // namespace

bool PostToQueue(WndHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (window == 0) return false;
  if (Foreign(window)) return xposts::Send(window, message, wParam, lParam);
  return Enqueue(window, message, wParam, lParam, static_cast<int32_t>(OwnPid()));
}

namespace xposts {

bool DeliverLocal(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t senderPid) {
  return Enqueue(window, message, wParam, lParam, senderPid);
}

bool LocalWindowExists(uint32_t window) { return Windows().Find(window) != nullptr; }

}  // namespace xposts

bool PostMessage(WndHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (MessagePoster* p = g_poster.load(std::memory_order_acquire))
    return p->Post(window, message, wParam, lParam);
  return PostToQueue(window, message, wParam, lParam);
}

bool SetTimer(WndHandle window, uint32_t id, uint32_t intervalMs) {
  std::shared_ptr<Window> w = Windows().Find(window);
  if (!w) return false;
  if (intervalMs == 0) intervalMs = 1;
  {
    std::lock_guard<std::mutex> g(w->queue->mutex);
    uint32_t due = TickCount() + intervalMs;
    for (Timer& t : w->queue->timers) {
      if (t.window == window && t.id == id) {
        t.interval = intervalMs;
        t.due = due;
        return true;
      }
    }
    w->queue->timers.push_back(Timer{window, id, intervalMs, due});
  }
  w->queue->cv.notify_one();
  return true;
}

bool KillTimer(WndHandle window, uint32_t id) {
  std::shared_ptr<Window> w = Windows().Find(window);
  if (!w) return false;
  std::lock_guard<std::mutex> g(w->queue->mutex);
  auto& ts = w->queue->timers;
  for (size_t i = 0; i < ts.size(); ++i) {
    if (ts[i].window == window && ts[i].id == id) {
      ts.erase(ts.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

namespace {

// With the queue locked: the next message, else a paint, else a due timer,
// as on Windows.
bool TakeNext(Queue& q, WindowMessage& out) {
  if (!q.messages.empty()) {
    out = q.messages.front();
    q.messages.pop_front();
    return true;
  }
  if (WindowLayer* layer = g_layer.load(std::memory_order_acquire)) {
    if (layer->TakePaint(out)) return true;
  }
  return TakeDueTimer(q, out);
}

}  // namespace

bool GetMessage(WindowMessage& out, uint32_t timeoutMs) {
  Queue& q = *ThreadQueue();
  std::unique_lock<std::mutex> g(q.mutex);
  if (TakeNext(q, out)) return true;
  if (timeoutMs == 0) return false;
  // The clock is read only when there is a wait to measure.
  uint32_t start = TickCount();
  for (;;) {
    uint32_t waited = TickCount() - start;
    if (waited >= timeoutMs) return false;
    uint32_t wait = UntilNextTimer(q, timeoutMs - waited);
    if (wait == 0) wait = 1;
    CurrentClock().WaitFor(g, q.cv, wait);
    if (TakeNext(q, out)) return true;
  }
}

void DispatchMessage(const WindowMessage& message) {
  std::shared_ptr<Window> w = Windows().Find(message.window);
  if (w && w->proc) w->proc(message);
}

int ProcessMessages() {
  int n = 0;
  WindowMessage m;
  DispatchTarget& target = t_dispatchTarget;
  // Released after the queue's lock: a last reference may end a procedure
  // whose captures post.
  std::shared_ptr<Window> w;
  Queue& q = *ThreadQueue();
  std::unique_lock<std::mutex> g(q.mutex);
  // What is queued now, plus one paint and one due timer.
  size_t extra = g_layer.load(std::memory_order_acquire) ? 2 : 1;
  for (size_t pending = q.messages.size() + extra; pending > 0 && TakeNext(q, m); --pending) {
    if (m.message == kMsgQuit) {
      q.messages.push_front(m);  // left for the loop that owns it
      break;
    }
    g.unlock();
    if (!t_hooks.empty() && RunMessageHooks(m)) {
      ++n;
      g.lock();
      continue;
    }
    if (!w || target.window != m.window) w = target.window == m.window ? target.w.lock() : nullptr;
    if (!w || w->destroyed->load(std::memory_order_acquire)) {
      w = Windows().Find(m.window);
      target.window = w ? m.window : 0;
      target.w = w;
    }
    if (w && !w->destroyed->load(std::memory_order_acquire) && w->proc) w->proc(m);
    ++n;
    g.lock();
  }
  return n;
}

bool RunLoop(uint32_t timeoutMs) {
  uint32_t start = TickCount();
  WindowMessage m;
  for (;;) {
    uint32_t left = 0xFFFFFFFFu;
    if (timeoutMs) {
      uint32_t waited = TickCount() - start;
      if (waited >= timeoutMs) return false;
      left = timeoutMs - waited;
    }
    if (!GetMessage(m, left < 100 ? left : 100)) continue;
    if (m.message == kMsgQuit) return true;
    if (!t_hooks.empty() && RunMessageHooks(m)) continue;
    DispatchMessage(m);
  }
}

void SetWindowLayer(WindowLayer* layer) { g_layer.store(layer, std::memory_order_release); }

int AddMessageHook(MessageHook hook) {
  int id = t_nextHook++;
  t_hooks.push_back(Hook{id, std::move(hook)});
  return id;
}

void RemoveMessageHook(int id) {
  for (size_t i = 0; i < t_hooks.size(); ++i) {
    if (t_hooks[i].id == id) {
      t_hooks.erase(t_hooks.begin() + static_cast<long>(i));
      return;
    }
  }
}

bool RunMessageHooks(WindowMessage& message) {
  // A copy: a hook may add or remove hooks.
  std::vector<Hook> hooks = t_hooks;
  for (Hook& h : hooks) {
    if (h.hook(message)) return true;
  }
  return false;
}

}  // namespace plat
