/*
 * Runs two worker threads, one for downloads and one for requests, between the host's message
 * slots and the HTTP work. TakeHostSlot copies a host record into the matching queue; a worker
 * peeks it, hands its copy on without the lock and pops it afterwards. Results return through
 * SendToHost, which writes them to the ring under a third lock. Each queue is guarded by its own
 * lock. Call ResetMissionGlobals first, CreateMissionWorkers next and DestroyMissionWorkers last.
 */
#include "companions/httptasks/missions.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "common/log.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace httptasks {

AgentEntries g_agent;
plat::CriticalSection* g_csDownloadTasks = nullptr;
plat::CriticalSection* g_csRequestTasks = nullptr;
plat::CriticalSection* g_csToPlatform = nullptr;

namespace {

std::atomic<HostRing*> g_ring{nullptr};
TaskQueue<TZvDownloadTask> g_downloads;
TaskQueue<TMorvexTask> g_requests;

// A random sleep of 0 to span-1 ms.
void RandomSleep(int span) { plat::SleepMs(static_cast<uint32_t>(plat::CrtRand() * span / 32768)); }

// Tries the lock, sleeping after each failed try; gives up after maxFails
// failed tries (0: never).
bool TakeLock(plat::CriticalSection* cs, int maxFails, int span) {
  if (!cs) return false;
  for (int fails = 0;;) {
    if (cs->TryEnter()) return true;
    RandomSleep(span);
    // At span 15 a sleep is 0 to 14 ms, so SendToHost with 4001 tries asks for at most 4001 * 14 =
    // 56014 ms of sleep before it gives up.
    if (maxFails && ++fails >= maxFails) return false;
  }
}

// A worker's try loop: it leaves as soon as it is asked to end.
bool TakeLockFor(plat::Thread& self, plat::CriticalSection* cs) {
  if (!cs) return false;
  while (!cs->TryEnter()) {
    if (self.Terminated()) return false;
    RandomSleep(10);
  }
  return true;
}

struct DownloadKind {
  using Task = TZvDownloadTask;
  static plat::CriticalSection* Lock() { return g_csDownloadTasks; }
  static bool Peek(Task& t) { return g_downloads.Peek(t); }
  static void Pop() { g_downloads.Pop(); }
  static void Handle(Task& t) {
    if (auto add = g_agent.AddHttpDownload.load(std::memory_order_acquire)) add(&t, HttpDownloadDone);
  }
};

struct RequestKind {
  using Task = TMorvexTask;
  static plat::CriticalSection* Lock() { return g_csRequestTasks; }
  static bool Peek(Task& t) { return g_requests.Peek(t); }
  static void Pop() { g_requests.Pop(); }
  static void Handle(Task& t) { HttpRequestMorvex(t); }
};

// A worker: takes the oldest task of its queue, hands its own copy on
// without a lock held, and pops the task only after the call returned.
template <class Kind>
class Dispatch {
 public:
  Dispatch() : m_thread([this](plat::Thread& self) { Execute(self); }) {}
  bool Start() { return m_thread.Start(); }
  void Terminate() { m_thread.Terminate(); }
  void WaitFor() { m_thread.WaitFor(); }

 private:
  void Execute(plat::Thread& self) {
    for (;;) {
      // The product is 0 to 99 for CrtRand values up to 32767, giving a pause of 50 to 149 ms on
      // each round, an empty one too.
      plat::SleepMs(static_cast<uint32_t>(plat::CrtRand() * 100 / 32768 + 50));
      if (self.Terminated() || !TakeLockFor(self, Kind::Lock())) return;
      bool have = Kind::Peek(m_task);
      // Left before Handle, so that a slow call there does not keep TakeHostSlot from queuing new
      // tasks.
      Kind::Lock()->Leave();
      if (!have) continue;
      if (self.Terminated()) return;
      Kind::Handle(m_task);
      if (self.Terminated() || !TakeLockFor(self, Kind::Lock())) return;  // the task stays queued
      // Until this pop the task's key is still found by IsKeyQueued, so a repeat from the host
      // during Handle is dropped as a duplicate.
      Kind::Pop();
      Kind::Lock()->Leave();
    }
  }

  typename Kind::Task m_task{};
  plat::Thread m_thread;
};

using CHttpDnTaskDispatch = Dispatch<DownloadKind>;
using CHttpMvTaskDispatch = Dispatch<RequestKind>;
CHttpDnTaskDispatch* g_downloadWorker = nullptr;
CHttpMvTaskDispatch* g_requestWorker = nullptr;

}  // namespace

void SetHostRing(HostRing* ring) { g_ring.store(ring, std::memory_order_release); }

// These wrappers take no lock; while the workers run, the caller must hold the queue's lock, as
// ClearTasks does.
void ResetDownloadTasks() { g_downloads.Reset(); }
void ClearDownloadTasks() { g_downloads.Clear(); }
bool IsDownloadTaskQueued(const TZvDownloadTask& task) { return g_downloads.IsQueued(task); }
bool PushDownloadTask(const TZvDownloadTask& task) { return g_downloads.Push(task); }
bool PeekDownloadTask(TZvDownloadTask& out) { return g_downloads.Peek(out); }
void PopDownloadTask() { g_downloads.Pop(); }
void ResetRequestTasks() { g_requests.Reset(); }
void ClearRequestTasks() { g_requests.Clear(); }
bool IsRequestTaskQueued(const TMorvexTask& task) { return g_requests.IsQueued(task); }
bool PushRequestTask(const TMorvexTask& task) { return g_requests.Push(task); }
bool PeekRequestTask(TMorvexTask& out) { return g_requests.Peek(out); }
void PopRequestTask() { g_requests.Pop(); }
uint32_t DownloadTaskCount() { return g_downloads.Count(); }
uint32_t RequestTaskCount() { return g_requests.Count(); }

// The pointers are only nulled, not freed, so this belongs before CreateMissionWorkers and not
// while workers or locks exist.
void ResetMissionGlobals() {
  g_csDownloadTasks = g_csRequestTasks = g_csToPlatform = nullptr;
  g_downloadWorker = nullptr;
  g_requestWorker = nullptr;
  ResetDownloadTasks();
  ResetRequestTasks();
}

bool CreateMissionWorkers() {
  // The locks come first because a started worker uses them. On false, whatever was made stays in
  // the globals for DestroyMissionWorkers.
  g_csDownloadTasks = new plat::CriticalSection;
  g_csRequestTasks = new plat::CriticalSection;
  g_csToPlatform = new plat::CriticalSection;
  g_downloadWorker = new CHttpDnTaskDispatch;
  if (!g_downloadWorker->Start()) return false;
  g_requestWorker = new CHttpMvTaskDispatch;
  return g_requestWorker->Start();
}

void AskMissionWorkersToEnd() {
  if (g_downloadWorker) g_downloadWorker->Terminate();
  if (g_requestWorker) g_requestWorker->Terminate();
}

void DestroyMissionWorkers() {
  // Both are asked before the first wait, so they wind down side by side. The locks go last, since
  // a worker may still be in TakeLockFor until WaitFor returns.
  AskMissionWorkersToEnd();
  if (g_downloadWorker) g_downloadWorker->WaitFor();
  delete g_downloadWorker;
  g_downloadWorker = nullptr;
  if (g_requestWorker) g_requestWorker->WaitFor();
  delete g_requestWorker;
  g_requestWorker = nullptr;
  delete g_csDownloadTasks;
  delete g_csRequestTasks;
  delete g_csToPlatform;
  g_csDownloadTasks = g_csRequestTasks = g_csToPlatform = nullptr;
}

bool SendToHost(int32_t code, const void* record, uint32_t size) {
  HostRing* ring = g_ring.load(std::memory_order_acquire);
  // The code takes the first 4 bytes and the record the rest, so a record may be at most
  // kHttpLinkSlotBytes - 4 bytes; a larger one is refused before the copy.
  if (!ring || size + 4 > kHttpLinkSlotBytes) return false;
  uint8_t slot[kHttpLinkSlotBytes] = {};
  std::memcpy(slot, &code, 4);
  std::memcpy(slot + 4, record, size);
  if (!TakeLock(g_csToPlatform, 4001, 15)) return false;
  bool written = ring->WritePlatformMsg(slot);
  g_csToPlatform->Leave();
  ring->PostToHost(WM_DORUVEZOROZ_MSG_TO_PLATFORM);
  return written;
}

int HttpDownloadDone(void* lpParam) {
  if (!lpParam) return 1;
  return SendToHost(HTTPMSG_DOWNLOAD_DONE, lpParam, sizeof(TZvDownloadTask)) ? 1 : 0;
}

bool PostRequestResult(const TMorvexTask& task) { return SendToHost(HTTPMSG_REQUEST_RESULT, &task, sizeof(task)); }

void TakeHostSlot(const uint8_t* slot) {
  int32_t code;
  std::memcpy(&code, slot, 4);
  const uint8_t* record = slot + 4;  // read in place: most slots are duplicates
  if (code == HTTPMSG_DOWNLOAD_TASK) {
    const char* key = reinterpret_cast<const char*>(record + offsetof(TZvDownloadTask, strTaskKey));
    if (!TakeLock(g_csDownloadTasks, 500, 7)) {
      SendToHost(HTTPMSG_DOWNLOAD_REJECTED, record, sizeof(TZvDownloadTask));  // the host learns it was not taken
      return;
    }
    // A key already queued ends the test early and is dropped without a reject; only a failed push
    // of a new key is reported. SendToHost takes g_csToPlatform inside this lock, so code holding
    // g_csToPlatform must not wait for g_csDownloadTasks.
    if (!g_downloads.IsKeyQueued(key) && !g_downloads.PushRecord(record))
      SendToHost(HTTPMSG_DOWNLOAD_REJECTED, record, sizeof(TZvDownloadTask));
    g_csDownloadTasks->Leave();
  } else if (code == HTTPMSG_REQUEST_TASK) {
    const char* key = reinterpret_cast<const char*>(record + offsetof(TMorvexTask, strTaskKey));
    uint32_t serviceNo;
    std::memcpy(&serviceNo, record + offsetof(TMorvexTask, ui32ServiceNo), 4);
    if (!TakeLock(g_csRequestTasks, 500, 7)) {
      zv::LogAppendF("TFormDoruVezorozPanel::WndProc() error: request queue busy, task dropped. ui32ServiceNo = %u",
                     serviceNo);
      return;
    }
    // The result is kept in full so that the log is written after the lock is left. Unlike
    // downloads, a lost request is only logged and no message goes to the host.
    bool full = !g_requests.IsKeyQueued(key) && !g_requests.PushRecord(record);
    g_csRequestTasks->Leave();
    if (full)
      zv::LogAppendF("TFormDoruVezorozPanel::WndProc() error: request queue full, task dropped. ui32ServiceNo = %u",
                     serviceNo);
  }
}

void ClearTasks() {
  if (!g_csDownloadTasks || !g_csRequestTasks) return;
  // A limit of 0 means waiting without end, so these calls fail only for a null lock, which the
  // test above has ruled out. Whoever needs both locks must take them in this order.
  TakeLock(g_csDownloadTasks, 0, 5);
  TakeLock(g_csRequestTasks, 0, 5);
  ClearDownloadTasks();
  ClearRequestTasks();
  g_csRequestTasks->Leave();
  g_csDownloadTasks->Leave();
}

}  // namespace httptasks
