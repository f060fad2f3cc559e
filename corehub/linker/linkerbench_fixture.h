// What the benchmarks of the core share: the core started over a fresh
// install with the SQLite agent and an empty system history, and accounts
// known on this machine signed in locally through the linker.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/hostdocs.h"
#include "corehub/runtime/coreenv.h"
#include "corehub/runtime/msgdispatch.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/runtime/vekormem.h"
#include "corehub/runtime/vekormsg.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/sysenv.h"
#include "corehub/storage/docskeleton.h"
#include "corehub/stores/storefamily_exports.h"
#include "corehub/wiring/lifecycle.h"
#include "platform/files.h"
#include "tests/support/testing.h"

namespace zvbench {

inline constexpr uint8_t kLocalDigest[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

inline void RunDispatch() {
  for (int i = 0; i < 20 && VekorMsgWaiting(); ++i) VekorMsgDispatch();
}

// 130002 to the linker for an account known on this machine.
inline void SignInLocally(uint64_t zvid) {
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
  std::memcpy(d + 16, kLocalDigest, 16);
  std::memcpy(d + 32, kLocalDigest, 16);
  VekorPostMessage2(0, 2, 0, 0, 130002, block, 48, 1);
  RunDispatch();
}

struct BenchCore {
  BenchCore() {
    install.CopyFromBin({"libsqlagent.so"});
    plat::WriteFile(install.install() + "SysHistory.cfg.zv!",
                    zv::BlankDocumentHead() + "<qelo:account_list/>" + zv::BlankDocumentTail());
    ok = VekorBigBang() == 1 && zv::CreateHostDocuments(&VekorSetShareChunk);
    zv::SetCoreLocalPort(7011);
    ok = ok && ISysHistory_New() && ISysHistory_Initial() && ISysHistory_LoadFile() && ISysHistory_LoadXML();
  }
  ~BenchCore() {
    VekorCool();
    zv::FreeHostDocuments(&VekorSetShareChunk);
  }
  // Known on this machine with the digest, then signed in.
  static void SignInKnown(uint64_t zvid) {
    auto* entry = new TZvAccountLog(1, zvid);
    std::memcpy(entry->abConfirmedCheckDigest, kLocalDigest, 16);
    g_pZvSysEnvConfig->pRecentAccountList->AddObject(ZvAccountKey(1, zvid), entry);
    SignInLocally(zvid);
  }
  zvtest::TempInstall install;
  bool ok = false;
};

}  // namespace zvbench
