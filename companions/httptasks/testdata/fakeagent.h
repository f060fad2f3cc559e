// What the tests' stand-in for the HTTP agent saw, and how it behaves:
// downloads can be held inside the call until released, and the callback
// comes from a thread of the agent's own.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

struct FakeAgentState {
  std::mutex mutex;
  std::condition_variable changed;
  int inits = 0, initTries = 0, initSeconds = 0, uninits = 0;
  std::string logPath, baseUrl;
  std::vector<std::string> keys;       // of each AddHttpDownload, in order
  std::vector<int> callbackResults;    // what HttpDownloadDone answered
  bool hold = false;                   // downloads wait inside the call
  int inside = 0;                      // calls now inside
};

// "FakeAgent_State": the state of the loaded stand-in.
using FakeAgentStateProc = FakeAgentState* (*)();
