// A local sign-in (130002 to the linker, through 110401 to the account
// panel) of an account whose link list holds 10, 100 and 1000 contacts,
// against the link list store's own load of the same document (New,
// Initial, LoadFile, LoadXML) in the same run. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "common/hostdocs.h"
#include "corehub/api/link_exports.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/msgdispatch.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekormsg.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/storage/docskeleton.h"
#include "corehub/stores/storefamily_exports.h"
#include "corehub/wiring/lifecycle.h"
#include "platform/files.h"
#include "tests/support/benchratio.h"
#include "tests/support/testing.h"

namespace {

constexpr uint8_t kDigest[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void Run() {
  for (int i = 0; i < 20 && VekorMsgWaiting(); ++i) VekorMsgDispatch();
}

void SignInLocally(uint64_t zvid) {
  uint16_t cls = 1;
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
}

// The core over a fresh install; per contact count an account known on
// this machine whose link list holds that many contacts.
struct Core {
  Core() {
    install.CopyFromBin({"libsqlagent.so"});
    plat::WriteFile(install.install() + "SysHistory.cfg.zv!",
                    zv::BlankDocumentHead() + "<qelo:account_list/>" + zv::BlankDocumentTail());
    ok = VekorBigBang() == 1 && zv::CreateHostDocuments(&VekorSetShareChunk);
    zv::SetCoreLocalPort(7011);
    ok = ok && ISysHistory_New() && ISysHistory_Initial() && ISysHistory_LoadFile() && ISysHistory_LoadXML();
    for (int n : {10, 100, 1000}) {
      uint64_t zvid = 50000 + uint64_t(n);
      auto* entry = new TZvAccountLog(1, zvid);
      std::memcpy(entry->abConfirmedCheckDigest, kDigest, 16);
      g_pZvSysEnvConfig->pRecentAccountList->AddObject(ZvAccountKey(1, zvid), entry);
      SignInLocally(zvid);
      for (int i = 0; i < n; ++i) {
        std::string nick = "c" + std::to_string(i);
        ILink_AddLinkActRes(1, 900000 + uint64_t(i), 1, nick.c_str(), "", 0, 1, "");
      }
      ILinkList_SetDirty(1);
      ok = ok && ILinkList_Update2DiskCache() && ILink_GetLinkActResCount() == n;
    }
  }
  ~Core() {
    VekorCool();
    zv::FreeHostDocuments(&VekorSetShareChunk);
  }
  zvtest::TempInstall install;
  bool ok = false;
};
Core* g_core = nullptr;

void BM_LocalSignIn(benchmark::State& state) {
  uint64_t zvid = 50000 + uint64_t(state.range(0));
  if (!g_core->ok) state.SkipWithError("no core");
  for (auto _ : state) SignInLocally(zvid);
  if (ILink_GetLinkActResCount() != state.range(0)) state.SkipWithError("contacts missing");
}
BENCHMARK(BM_LocalSignIn)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_LinkListLoad(benchmark::State& state) {
  SignInLocally(50000 + uint64_t(state.range(0)));
  for (auto _ : state) {
    bool loaded = ILinkList_New() && ILinkList_Initial() && ILinkList_LoadFile() && ILinkList_LoadXML();
    benchmark::DoNotOptimize(loaded);
  }
  if (ILink_GetLinkActResCount() != state.range(0)) state.SkipWithError("contacts missing");
}
BENCHMARK(BM_LinkListLoad)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  zvbench::UseBuiltBinDir();
  Core core;
  g_core = &core;
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_LocalSignIn/10", "BM_LinkListLoad/10"},
                                 {"BM_LocalSignIn/100", "BM_LinkListLoad/100"},
                                 {"BM_LocalSignIn/1000", "BM_LinkListLoad/1000"}});
}
