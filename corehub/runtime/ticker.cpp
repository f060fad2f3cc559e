#include "corehub/runtime/ticker.h"

#include "corehub/runtime/sharechunk.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/window.h"

std::atomic<uint8_t> g_bPassBusy{0};
std::atomic<int32_t> g_nTickerInterval{150};

CSimulatedMultiThreads::CSimulatedMultiThreads() : plat::Thread([this](plat::Thread&) { Execute(); }) {
  g_nTickerInterval.store(150);
}

CSimulatedMultiThreads::~CSimulatedMultiThreads() {
  Terminate();
  WaitFor();
}

void CSimulatedMultiThreads::Execute() {
  uint64_t tick = 0;
  for (;;) {
    int32_t interval = g_nTickerInterval.load();
    if (interval < 0) interval = 0;
    plat::SleepMs(static_cast<uint32_t>(interval) + static_cast<uint32_t>(30 * plat::CrtRand() / 32768));
    uintptr_t watch = tick % 5 == 0 ? 1 : 0;
    ++tick;
    if (Terminated()) return;
    while (g_bPassBusy.load()) {
      if (Terminated()) return;
      plat::SleepMs(static_cast<uint32_t>(2 * plat::CrtRand() / 32768));
    }
    g_bPassBusy.store(1);
    // A request that reaches no window never gets its pass, and nobody
    // else would clear the flag: the next tick asks again.
    if (!plat::PostMessage(VekorMainWndHandle(), WM_VEKOR_DISPATCH, watch, 0)) g_bPassBusy.store(0);
  }
}
