// A local sign-in (130002 to the linker, through 110401 to the account
// panel) of an account whose link list holds 10, 100 and 1000 contacts,
// against the link list store's own load of the same document (New,
// Initial, LoadFile, LoadXML) in the same run. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <string>

#include "corehub/api/link_exports.h"
#include "corehub/linker/linkerbench_fixture.h"
#include "corehub/stores/storefamily_exports.h"
#include "tests/support/benchratio.h"

namespace {

// Per contact count an account known on this machine whose link list
// holds that many contacts.
struct Core : zvbench::BenchCore {
  Core() {
    for (int n : {10, 100, 1000}) {
      SignInKnown(50000 + uint64_t(n));
      for (int i = 0; i < n; ++i) {
        std::string nick = "c" + std::to_string(i);
        ILink_AddLinkActRes(1, 900000 + uint64_t(i), 1, nick.c_str(), "", 0, 1, "");
      }
      ILinkList_SetDirty(1);
      ok = ok && ILinkList_Update2DiskCache() && ILink_GetLinkActResCount() == n;
    }
  }
};
Core* g_core = nullptr;

void BM_LocalSignIn(benchmark::State& state) {
  uint64_t zvid = 50000 + uint64_t(state.range(0));
  if (!g_core->ok) state.SkipWithError("no core");
  for (auto _ : state) zvbench::SignInLocally(zvid);
  if (ILink_GetLinkActResCount() != state.range(0)) state.SkipWithError("contacts missing");
}
BENCHMARK(BM_LocalSignIn)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_LinkListLoad(benchmark::State& state) {
  zvbench::SignInLocally(50000 + uint64_t(state.range(0)));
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
