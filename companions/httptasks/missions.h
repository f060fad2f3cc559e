// The task program's missions: the two task queues with their locks, the
// download and request workers that hand tasks to the HTTP agent, the
// results sent to the host, and the intake of the host's slots.
//
// Threads: the GUI thread (intake, clearing), the two workers and whatever
// threads the agent calls back on. Every lock is taken by tries with
// random sleeps, never by a blocking enter. Lock order: the download
// queue's before the request queue's, a queue's before the to-host lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "agents/httpagent/httpagent_api.h"
#include "common/httprecords.h"
#include "companions/httptasks/taskqueue.h"
#include "platform/thread.h"

namespace httptasks {

// The link's ring toward the host and the host's window; the program's
// frame puts its own here, tests a recorder. Slots from the host come in
// through the link's own drain, which hands each to TakeHostSlot.
class HostRing {
 public:
  virtual ~HostRing() = default;
  // One slot of kHttpLinkSlotBytes; false when full or not taken.
  virtual bool WritePlatformMsg(const uint8_t* slot) = 0;
  virtual void PostToHost(uint32_t message) = 0;
};
void SetHostRing(HostRing* ring);  // nullptr: none, results are lost

// The agent's entry points; null until loaded (httpagentlink.h). The
// workers read them while the GUI thread loads the agent.
struct AgentEntries {
  std::atomic<ZvPfInitHttpDownLoad> InitHttpDownLoad{nullptr};
  std::atomic<ZvPfInitUrl> InitUrl{nullptr};
  std::atomic<ZvPfAddHttpDownload> AddHttpDownload{nullptr};
  std::atomic<ZvPfAddRequest> AddRequest{nullptr};
  std::atomic<ZvPfUnInitHttpDownLoad> UnInitHttpDownLoad{nullptr};
};
extern AgentEntries g_agent;

// The queues, program-wide.
void ResetDownloadTasks();
void ClearDownloadTasks();
bool IsDownloadTaskQueued(const TZvDownloadTask& task);
bool PushDownloadTask(const TZvDownloadTask& task);
bool PeekDownloadTask(TZvDownloadTask& out);
void PopDownloadTask();
void ResetRequestTasks();
void ClearRequestTasks();
bool IsRequestTaskQueued(const TMorvexTask& task);
bool PushRequestTask(const TMorvexTask& task);
bool PeekRequestTask(TMorvexTask& out);
void PopRequestTask();
uint32_t DownloadTaskCount();
uint32_t RequestTaskCount();

extern plat::CriticalSection* g_csDownloadTasks;
extern plat::CriticalSection* g_csRequestTasks;
extern plat::CriticalSection* g_csToPlatform;

// Forgets the locks and the workers and resets both queues.
void ResetMissionGlobals();
// The three locks, then the download worker and the request worker,
// started; false as soon as one cannot be made.
bool CreateMissionWorkers();
// Asks both workers to end, without waiting.
void AskMissionWorkersToEnd();
// Asks both workers to end, waits for them, frees them and the locks.
void DestroyMissionWorkers();

// The agent's download callback: 200000 with the task to the host. 1 when
// the slot was written, 0 when the lock was not taken or the ring was full
// (a null task: 1, nothing sent).
int HttpDownloadDone(void* lpParam);
// One answer record of a request: 200002 to the host; false when nothing
// was written.
bool PostRequestResult(const TMorvexTask& task);
// Writes code and record as one slot under the to-host lock and posts
// 2385 after the write, whatever its outcome; false when nothing was
// written.
bool SendToHost(int32_t code, const void* record, uint32_t size);

// One request's handling on the request worker (service requests).
void HttpRequestMorvex(TMorvexTask& task);

// The intake of one slot from the host (2390).
void TakeHostSlot(const uint8_t* slot);
// Empties both queues (2388).
void ClearTasks();

}  // namespace httptasks
