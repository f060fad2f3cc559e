// A stand-in for the HTTP agent, built twice: whole, and without InitUrl.
#include "companions/httptasks/testdata/fakeagent.h"

#include <thread>

#include "agents/httpagent/httpagent_api.h"
#include "common/export.h"

namespace {
// One state for the loaded library, shared by its exports and by the test through FakeAgent_State;
// its mutex guards the fields.
FakeAgentState g_state;
}

ZV_EXPORT FakeAgentState* FakeAgent_State() { return &g_state; }

ZV_EXPORT int InitHttpDownLoad(int tries, int seconds, const char* logPath) {
  std::lock_guard<std::mutex> lock(g_state.mutex);
  ++g_state.inits;
  g_state.initTries = tries;
  g_state.initSeconds = seconds;
  g_state.logPath = logPath;
  return 1;
}

#ifndef ZV_FAKE_NO_INITURL
ZV_EXPORT int InitUrl(const char* base) {
  std::lock_guard<std::mutex> lock(g_state.mutex);
  g_state.baseUrl = base;
  return 1;
}
#endif

ZV_EXPORT int AddHttpDownload(TZvDownloadTask* task, PFCALLBACK callback) {
  {
    std::unique_lock<std::mutex> lock(g_state.mutex);
    g_state.keys.push_back(task->strTaskKey);
    ++g_state.inside;
    g_state.changed.notify_all();
    // The wait gives up the mutex, so other calls can enter and a test can clear hold; whoever
    // clears it must notify.
    g_state.changed.wait(lock, [] { return !g_state.hold; });
    --g_state.inside;
  }
  task->i32Result = ZV_HTTP_OK;
  int answer = -1;
  // Called with the mutex released, so the callback may enter the agent again. The join makes
  // answer complete before it is recorded.
  std::thread([&] { answer = callback(task); }).join();
  std::lock_guard<std::mutex> lock(g_state.mutex);
  g_state.callbackResults.push_back(answer);
  g_state.changed.notify_all();
  return 1;
}

ZV_EXPORT int AddRequest(TMorvexRequest*, const char*, PFREQUESTCALLBACK) { return 0; }

// Like the agent, ends the calls under way.
ZV_EXPORT int UnInitHttpDownLoad() {
  std::lock_guard<std::mutex> lock(g_state.mutex);
  ++g_state.uninits;
  // Frees held downloads but does not wait for them: their callbacks may still run after this
  // returns.
  g_state.hold = false;
  g_state.changed.notify_all();
  return 1;
}
