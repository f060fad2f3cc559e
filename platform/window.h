// Windows as message targets. A window handle is a 32-bit id that names a
// message queue owned by one thread; posting never blocks and messages are
// delivered in FIFO order on that thread's loop. Timers deliver into the
// same queue. No display is involved. A handle is slot << 20 | local id:
// the slot names the process (claimed at its first window), so a handle of
// another process of the same user is reached through that process's
// datagram socket, FIFO per sender.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/api.h"
#include "platform/handles.h"

namespace plat {

using WndHandle = Handle32;

struct WindowMessage {
  WndHandle window = 0;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;  // wide enough for a block address
  int32_t senderPid = 0;  // the kernel's word for another process; our own pid otherwise
};

using WndProc = std::function<void(const WindowMessage&)>;

constexpr uint32_t kMsgQuit = 0x0012;   // ends the loop that takes it
constexpr uint32_t kMsgTimer = 0x0113;  // wParam = timer id
constexpr uint32_t kMsgUser = 0x0400;

// Creates a window whose messages go to the calling thread's loop.
PLAT_API WndHandle CreateWindow(WndProc proc);
PLAT_API bool DestroyWindow(WndHandle window);
// A handle of another process is probed there, 1 s at most.
PLAT_API bool IsWindow(WndHandle window);
// The pid of the process the live window belongs to, else 0 (probed as
// IsWindow).
PLAT_API pid_t WindowOwner(WndHandle window);
// The slot of this process's handles (claimed now if not yet), 0 when it
// has none and its posts stay inside it.
PLAT_API uint32_t OwnWindowSlot();

// Queues a message for the window's thread. False when no such window
// exists (handle 0 names none). Goes through the poster seam. To another
// process: false at once when it is gone, or when the post could not go
// within 50 ms; a post to a destroyed window of a live process is dropped
// there and still true (ask IsWindow first where it matters).
PLAT_API bool PostMessage(WndHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Seam for tests: an installed poster receives every PostMessage instead.
class MessagePoster {
 public:
  virtual ~MessagePoster() = default;
  virtual bool Post(WndHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};
PLAT_API void SetMessagePoster(MessagePoster* poster);  // nullptr: real queues
// Posts to the real queue, bypassing any installed poster.
PLAT_API bool PostToQueue(WndHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Message filters are recorded only: posts are taken from processes of
// the same user and no other.
struct MessageFilterEntry {
  WndHandle window;  // 0 for the process-wide form
  uint32_t message;
  uint32_t action;
};
PLAT_API bool ChangeWindowMessageFilter(uint32_t message, uint32_t flag);
PLAT_API bool ChangeWindowMessageFilterEx(WndHandle window, uint32_t message, uint32_t action);
PLAT_API std::vector<MessageFilterEntry> MessageFilters();

// A timer posts kMsgTimer with wParam = id to the window every interval ms
// (on the platform clock); setting an existing id restarts it.
PLAT_API bool SetTimer(WndHandle window, uint32_t id, uint32_t intervalMs);
PLAT_API bool KillTimer(WndHandle window, uint32_t id);

// The loop of the calling thread.
// Takes the next message, waiting at most timeoutMs; false on timeout.
PLAT_API bool GetMessage(WindowMessage& out, uint32_t timeoutMs);
// Calls the window's procedure; messages for destroyed windows are dropped.
PLAT_API void DispatchMessage(const WindowMessage& message);
// Dispatches what is queued now (and timers due now); returns how many.
PLAT_API int ProcessMessages();
// Runs until a kMsgQuit is taken or timeoutMs have passed on the platform
// clock (0 means no limit). True when it ended by a quit message.
PLAT_API bool RunLoop(uint32_t timeoutMs = 0);

// Seam of the visible-window layer. Its paint messages are made like
// timers: asked with the thread's queue locked, when no posted message
// waits and before due timers (it must not post). A window it knows is
// told before DestroyWindow removes it.
class WindowLayer {
 public:
  virtual ~WindowLayer() = default;
  virtual bool TakePaint(WindowMessage& out) = 0;
  virtual void Destroying(WndHandle window) = 0;
};
PLAT_API void SetWindowLayer(WindowLayer* layer);  // nullptr: none

// Pre-dispatch hooks of the calling thread, run on every message its
// loops take (RunLoop, ProcessMessages and the layer's modal loops); a
// hook returning true has handled the message, which is not dispatched.
using MessageHook = std::function<bool(WindowMessage&)>;
PLAT_API int AddMessageHook(MessageHook hook);
PLAT_API void RemoveMessageHook(int id);
// True when a hook handled the message.
PLAT_API bool RunMessageHooks(WindowMessage& message);

}  // namespace plat
