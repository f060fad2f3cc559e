#include "corehub/runtime/ticker.h"

#include <algorithm>

#include "corehub/runtime/sharechunk.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/window.h"

std::atomic<uint8_t> g_bPassBusy{0};
std::atomic<uint32_t> g_ui32PassesDone{0};
std::atomic<uint64_t> g_ui64ChatsShown{0};
std::atomic<int32_t> g_nTickerInterval{150};
std::atomic<int32_t> g_nPassFloors{1};

namespace {
plat::WakeSignal g_TickerWake;
// When the wake was set: a ticker that gets its CPU late sees it later.
std::atomic<uint32_t> g_tmTickerWoken{0};
}  // namespace

namespace zv {
void WakeTicker() {
  if (!g_TickerWake.IsSet()) g_tmTickerWoken.store(plat::TickCount());
  g_TickerWake.Set();
}
void ClearTickerWake() { g_TickerWake.Clear(); }
bool TickerWoken() { return g_TickerWake.IsSet(); }
}  // namespace zv

CSimulatedMultiThreads::CSimulatedMultiThreads() : plat::Thread([this](plat::Thread&) { Execute(); }) {
  g_nTickerInterval.store(150);
}

CSimulatedMultiThreads::~CSimulatedMultiThreads() {
  Terminate();
  WaitFor();
}

void CSimulatedMultiThreads::Execute() {
  uint64_t tick = 0;
  // The wait runs from the time the last request was due, not from the
  // time the ticker got a CPU to make it: on a busy machine every late
  // wake-up would otherwise push all later passes back with it.
  uint32_t start = plat::TickCount();
  for (;;) {
    int32_t interval = g_nTickerInterval.load();
    if (interval < 0) interval = 0;
    const uint32_t ms = static_cast<uint32_t>(interval) + static_cast<uint32_t>(30 * plat::CrtRand() / 32768);
    // The extra spreads idle polling; work that is waiting has nothing to
    // spread, so a wake ends the wait, yet never sooner than the floor.
    const uint32_t floorMs = std::min(ms, static_cast<uint32_t>(c_nTickerFloorMs));
    uint32_t due = start + ms;
    for (;;) {
      uint32_t passed = plat::TickCount() - start;
      due = start + ms;
      if (passed < ms && g_TickerWake.Wait(ms - passed)) {
        passed = plat::TickCount() - start;
        if (passed < floorMs) plat::SleepMs(floorMs - passed);
        // Due when the work came, or at the floor; a wake set before the
        // wait began (work the pass left) is due at the floor.
        const int32_t woken = std::clamp(static_cast<int32_t>(g_tmTickerWoken.load() - start), 0,
                                         static_cast<int32_t>(passed));
        due = start + std::max(static_cast<uint32_t>(woken), floorMs);
      }
      if (Terminated()) return;
      while (g_bPassBusy.load()) {
        if (Terminated()) return;
        // Never a sleep of 0: a ticker spinning here would take a CPU the
        // pass may be waiting for.
        plat::SleepMs(std::max<uint32_t>(1, static_cast<uint32_t>(2 * plat::CrtRand() / 32768)));
      }
      // The pass still running when the wake came may have taken the work.
      if (g_TickerWake.IsSet() || plat::TickCount() - start >= ms) break;
    }
    // Late by less than a floor, the rhythm goes on from the due time. Late
    // by whole floors while work waits, the request stands for the passes
    // the rhythm lost (its pass takes their share), up to a few; what is
    // later than that stays lost. Requests never crowd in to make it up.
    const bool work = g_TickerWake.IsSet();
    const uint32_t now = plat::TickCount();
    const int32_t late = static_cast<int32_t>(now - due);
    int32_t floors = 1;
    start = now;
    if (late >= 0 && late < c_nTickerFloorMs) {
      start = due;
    } else if (late >= 0 && work) {
      const int32_t lost = late / c_nTickerFloorMs;
      floors = 1 + std::min(lost, c_nPassFloorsMax - 1);
      if (lost < c_nPassFloorsMax) start = due + static_cast<uint32_t>(lost * c_nTickerFloorMs);
    }
    uintptr_t watch = tick % 5 == 0 ? 1 : 0;
    ++tick;
    g_nPassFloors.store(floors);
    g_bPassBusy.store(1);
    // A request that reaches no window never gets its pass, and nobody
    // else would clear the flag: the next tick asks again.
    if (!plat::PostMessage(VekorMainWndHandle(), WM_VEKOR_DISPATCH, watch, 0)) g_bPassBusy.store(0);
  }
}
