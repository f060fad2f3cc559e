// The share agent: a cross-process message library over one named mapping
// and one named mutex of the session. A receiver registers its name and a
// window; a sender finds the name, queues a message in the mapping and
// posts the receiver's window, whose procedure hands the message to the
// listener on the registering thread. All failures are results: every wait
// is bounded, and a broken heap fails the operation that meets it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/kernel/kobj.h"
#include "platform/window.h"
#include "webclip/shareagent/shareheap.h"

namespace shareagent {

constexpr uint32_t WM_SHAREAGENT_POST = 1044;
constexpr uint32_t WM_SHAREAGENT_REQUEST = 1045;
constexpr uint32_t kLockWaitMs = 2000;
// The receiver's window takes its messages without waiting for the lock:
// what could not have it waits, at most kMaxPending messages, until a
// thread of the agent has seen the lock let go and posts the window
// WM_SHAREAGENT_WAKE. That message is the process's own.
constexpr uint32_t WM_SHAREAGENT_WAKE = plat::kMsgUser + 22;
constexpr size_t kMaxPending = 1024;

// One value of a message: tag 0 none, 1 bytes (data, count), 2 one i32
// (first), 3 two i32 (first, count), 4 UTF-16 text (data, count units).
struct ShareAgentValue {
  int32_t tag = 0;
  const void* data = nullptr;
  int32_t first = 0;
  int32_t count = 0;
};

class ShareAgentMsg {
 public:
  int32_t kind = static_cast<int32_t>(0xDEADBEEFu);
  std::string payload;
  int32_t cursor = 0;

  void AddValue(const ShareAgentValue& value);
  // Reads the value at the cursor within the payload without moving;
  // the bytes it takes, 0 when it is cut or unknown.
  int32_t ReadValue(ShareAgentValue& out) const;
  // A text value at the cursor: set and the cursor moved past it.
  bool ReadText(std::u16string& out);
};

class CShareAgentListener {
 public:
  virtual ~CShareAgentListener() = default;
  virtual int32_t OnMessage(ShareAgentMsg& message, uint32_t senderNode, ShareAgentMsg* reply) = 0;
};

class CShareAgent {
 public:
  // Opens the objects named after the agent; with both a receiver name and
  // a listener registers the receiver on the calling thread, which must
  // pump messages. RegisterResult() tells the outcome.
  CShareAgent(const char16_t* agentName, const char* receiverName, CShareAgentListener* listener);
  ~CShareAgent();
  CShareAgent(const CShareAgent&) = delete;
  CShareAgent& operator=(const CShareAgent&) = delete;

  // -1 failed (or not tried), 0 registered or sender only, 1 another
  // receiver of that name is alive.
  int32_t RegisterResult() const { return m_result; }
  bool HasView() const { return m_view != nullptr; }
  uint32_t OwnNode() const { return m_ownNode; }
  plat::WndHandle Window() const { return m_window; }
  // Whether this agent's constructor formatted the mapping.
  bool Formatted() const { return m_formatted; }

  // Recursive per object and thread; false when the mutex could not be had
  // within kLockWaitMs. Unlock without the lock throws std::logic_error.
  bool Lock();
  bool TryLock();  // the same, without waiting
  void Unlock();

  uint32_t FindAgent(const char* name);
  bool PostMsg(uint32_t receiverNode, const ShareAgentMsg& message);
  // Posts a message whose payload write puts straight into the receiver's
  // queue node (room for capacity bytes), giving the length it wrote.
  bool PostWritten(uint32_t receiverNode, int32_t kind, size_t capacity,
                   const std::function<uint32_t(uint8_t*)>& write);
  // Maps in and touches, a piece at a time until stop is set, the pages of
  // the view a post of that many payload bytes would now be written to. A
  // page's first touch in a fresh view is slow: another thread can take it
  // while the caller still works on the message. Writes nothing.
  void WarmRoom(size_t capacity, const std::atomic<bool>& stop);
  int32_t RegisterReceiver(const char* name, CShareAgentListener* listener);
  void UnregisterReceiver(uint32_t node);
  bool ShareEntryValid(uint32_t node);
  // Whether the record at node has a receiver window that still lives: a
  // failed post to a record without one means the receiver went away.
  bool ReceiverAlive(uint32_t node);

 private:
  // A message of the window waiting for the lock: a posted node to take (a
  // = the sender), a request to take (a = the node, b = the requester) or
  // a reply to push (b = the requester).
  struct Work {
    enum Kind { kTake, kRequest, kReply } kind;
    uint32_t a, b;
    ShareAgentMsg reply;
  };
  bool LockWithin(uint32_t ms);
  void OnWindowMessage(const plat::WindowMessage& m);
  void Pending(Work work);
  void DoPending();
  // The waiter's thread: takes the mutex when it is let go, gives it back
  // and wakes the window.
  void WaitForRelease();
  void StopWaiter();
  bool Do(Work& work);
  void CheckHeapAfterAbandon();
  void CloseAll();
  // Maps the view's pages over [from, to) in, those not mapped in before,
  // in one call a run: a fault a page costs more than the copy into it.
  // Any thread; stops between pieces once stop is set.
  void MapIn(size_t from, size_t to, const std::atomic<bool>* stop = nullptr);

  char16_t m_name[64] = {};
  uint32_t m_ownNode = 0;
  CShareAgentListener* m_listener = nullptr;
  int32_t m_result = -1;
  std::atomic<int32_t> m_lockCount{0};
  std::atomic<long> m_owner{0};
  plat::NamedMutex m_mutex;
  plat::SharedMapping m_mapping;
  uint8_t* m_view = nullptr;
  plat::WndHandle m_window = 0;
  bool m_formatted = false;
  bool m_abandoned = false;
  std::deque<Work> m_pending;
  bool m_waking = false;  // a wake was asked and has not come yet
  std::mutex m_waitMutex;
  std::condition_variable m_waitCv;
  plat::WndHandle m_waitWindow = 0;  // the window to wake, 0 when none asked
  bool m_waitStop = false;
  std::thread m_waiter;
  // One bit a page of the view that MapIn has mapped in: a view's pages stay
  // in, and asking the kernel again costs a walk of them.
  static constexpr size_t kPage = 4096;
  std::atomic<uint64_t> m_mappedIn[kMappingSize / kPage / 64] = {};
};

}  // namespace shareagent
