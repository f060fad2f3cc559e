// The ticker: the thread that asks the host's main thread for a dispatch
// pass at the rhythm the passes leave behind, and on every fifth request
// also for the watches. Work that arrives for a pass cuts its wait short
// (zv::WakeTicker).
#pragma once

#include <cstdint>

#include "corehub/runtime/dispatchshare.h"
#include "platform/thread.h"

// The dispatch request posted to the host's main form; wParam is the watch
// flag (1 on ticks 0, 5, 10, ...), lParam 0.
constexpr uint32_t WM_VEKOR_DISPATCH = 2290;

class CSimulatedMultiThreads : public plat::Thread {
 public:
  // Made suspended (Start runs it); sets the ticker interval to 150.
  CSimulatedMultiThreads();
  // Asks the thread to end and waits for it.
  ~CSimulatedMultiThreads() override;

 private:
  void Execute();
};
