// One keep-alive watch run over 10, 100 and 1000 reachable contacts, none
// of them due for anything (the run of almost every second), against a
// loop that reads the same fields straight from the contact records and
// writes back the one the watch would, in the same run. Prints the ratios
// at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/hostdocs.h"
#include "common/records.h"
#include "corehub/api/link_exports.h"
#include "corehub/protocol/keepalivewatch.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/msgdispatch.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekormsg.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"
#include "corehub/storage/docskeleton.h"
#include "corehub/stores/storefamily_exports.h"
#include "corehub/wiring/lifecycle.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/benchratio.h"
#include "tests/support/testing.h"

namespace {

constexpr uint8_t kDigest[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr uint64_t kOwn = 50001;

void Run() {
  for (int i = 0; i < 20 && VekorMsgWaiting(); ++i) VekorMsgDispatch();
}

// Signed in on this machine, then as if at the server: online, just heard.
struct Core {
  Core() {
    install.CopyFromBin({"libsqlagent.so"});
    plat::WriteFile(install.install() + "SysHistory.cfg.zv!",
                    zv::BlankDocumentHead() + "<qelo:account_list/>" + zv::BlankDocumentTail());
    ok = VekorBigBang() == 1 && zv::CreateHostDocuments(&VekorSetShareChunk);
    zv::SetCoreLocalPort(7011);
    ok = ok && ISysHistory_New() && ISysHistory_Initial() && ISysHistory_LoadFile() && ISysHistory_LoadXML();
    auto* entry = new TZvAccountLog(1, kOwn);
    std::memcpy(entry->abConfirmedCheckDigest, kDigest, 16);
    g_pZvSysEnvConfig->pRecentAccountList->AddObject(ZvAccountKey(1, kOwn), entry);
    uint16_t cls = 1;
    uint64_t zvid = kOwn;
    int32_t link = 0;
    VekorSetShareChunk("g_ui16DoingLoginServiceClass", 4, 2, &cls);
    VekorSetShareChunk("g_ui64DoingLoginZVID", 6, 8, &zvid);
    VekorSetShareChunk("g_bLoginLinkServer", 2, 4, &link);
    auto* block = static_cast<uint8_t*>(VekorAllocMem(1));
    uint8_t* d = block + c_ui32VekorMsgHeadSize;
    std::memset(d, 0, 48);
    std::memcpy(d, &cls, 2);
    std::memcpy(d + 8, &zvid, 8);
    std::memcpy(d + 16, kDigest, 16);
    std::memcpy(d + 32, kDigest, 16);
    VekorPostMessage2(0, 2, 0, 0, 130002, block, 48, 1);
    Run();
    ok = ok && g_pZvActEnvConfig && g_pZvActEnvConfig->bSignedOut == 0 && g_pZvActEnvConfig->pUserDoc;
  }
  ~Core() {
    VekorCool();
    zv::FreeHostDocuments(&VekorSetShareChunk);
  }
  zvtest::TempInstall install;
  bool ok = false;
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
  Run();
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
  // The built agent beside this program's folder, unless told.
  if (!std::getenv("ZV_BIN_DIR")) {
    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string path(self, n > 0 ? size_t(n) : 0);
    path = path.substr(0, path.rfind('/'));
    setenv("ZV_BIN_DIR", (path.substr(0, path.rfind('/')) + "/bin").c_str(), 1);
  }
  Core core;
  g_core = &core;
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_WatchRun/10", "BM_DirectFieldLoop/10"},
                                 {"BM_WatchRun/100", "BM_DirectFieldLoop/100"},
                                 {"BM_WatchRun/1000", "BM_DirectFieldLoop/1000"}});
}
