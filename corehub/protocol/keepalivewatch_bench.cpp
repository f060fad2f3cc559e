// One keep-alive watch run over 10, 100 and 1000 reachable contacts, none
// of them due for anything (the run of almost every second), against a
// loop that reads the same fields straight from the contact records and
// writes back the one the watch would, in the same run. Prints the ratios
// at the end.
#include <benchmark/benchmark.h>

#include <string>

#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/linker/linkerbench_fixture.h"
#include "corehub/protocol/keepalivewatch.h"
#include "corehub/signin/actenv.h"
#include "platform/clock.h"
#include "tests/support/benchratio.h"

namespace {

constexpr uint64_t kOwn = 50001;

// Signed in on this machine; each run makes it online and just heard.
struct Core : zvbench::BenchCore {
  Core() {
    SignInKnown(kOwn);
    ok = ok && g_pZvActEnvConfig && g_pZvActEnvConfig->bSignedOut == 0 && g_pZvActEnvConfig->pUserDoc;
  }
};
Core* g_core = nullptr;

int32_t Now() { return static_cast<int32_t>(plat::TimeNow()); }

// n contacts, reached on public addresses, heard and kept alive just now.
void Contacts(int n) {
  ILink_ClearAllLinkActRes();
  for (int i = 0; i < n; ++i) {
    uint64_t zvid = 900000 + uint64_t(i);
    ILink_AddLinkActRes(1, zvid, 1, ("c" + std::to_string(i)).c_str(), "", 0, 1, "");
    LinkChunkRecord c{};
    ILink_GetChunk(i, &c);
    c.bLinkAlive = c.bLinkReported = 1;
    c.nHandshakeType = 3;
    c.bPrsnAnnounce = 0;
    c.tmLastHeard = c.tmLastKeepAlive = static_cast<uint32_t>(Now());
    ILink_SetChunk(i, &c);
  }
}

void ServerHeard() {
  TZvDevice* dev = g_pZvSysEnvConfig->pDevice;
  dev->bOnline = 1;
  dev->tmLastServerReply = dev->tmLastKeepAlive = Now();
  g_pZvActEnvConfig->pUserDoc->tmLastContact = Now();
}

void BM_WatchRun(benchmark::State& state) {
  if (!g_core->ok) state.SkipWithError("no core");
  Contacts(int(state.range(0)));
  // What the sign-in left to tell goes in a first run.
  ServerHeard();
  VekorWatchTimeOut4KeepAlive();
  zvbench::RunDispatch();
  for (auto _ : state) {
    ServerHeard();
    VekorWatchTimeOut4KeepAlive();
  }
  if (VekorMsgWaiting()) state.SkipWithError("the watch posted");
}
BENCHMARK(BM_WatchRun)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same decisions on the records themselves.
void BM_DirectFieldLoop(benchmark::State& state) {
  Contacts(int(state.range(0)));
  for (auto _ : state) {
    ServerHeard();
    uint32_t now = static_cast<uint32_t>(Now());
    for (int i = 0; i < g_pZvLinkActRes->Count(); ++i) {
      TZvLinkRes* c = g_pZvLinkActRes->Objects(i);
      if (!(c->bReached || c->bReached2)) continue;
      if (c->nLinkMode != 3 || !c->bReached) continue;
      if (now - uint32_t(c->tmLastPacket) > 120) c->nSilence++;
      if (now - uint32_t(c->tmLastKeepAliveSent) > 38) c->tmLastKeepAliveSent = int32_t(now);
      if (c->bAlive) c->bAlive = 0;
      benchmark::DoNotOptimize(c);
    }
  }
}
BENCHMARK(BM_DirectFieldLoop)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  zvbench::UseBuiltBinDir();
  Core core;
  g_core = &core;
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_WatchRun/10", "BM_DirectFieldLoop/10"},
                                 {"BM_WatchRun/100", "BM_DirectFieldLoop/100"},
                                 {"BM_WatchRun/1000", "BM_DirectFieldLoop/1000"}});
}
