// Loading page p of a 10,000-row base layer into the view, against copying
// 50 pointers out of a vector, for pages at the start, middle and end, and
// two pages in turn; and
// a node copied out by its handle against a memcpy of its 5440 bytes.
// Prints the ratios at the end of the run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "corehub/api/msgnode_exports.h"
#include "corehub/api/sharview_exports.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/testrecords.h"
#include "tests/support/benchratio.h"

namespace {

constexpr int32_t kTab = 1;
constexpr int kRows = 10000;

struct BaseLayer {
  BaseLayer() : records(zvbench::NewFolder("install")) {
    IActMsgShareView_CreateTab(kTab);
    ShareMsgRecord r{};
    for (int i = 0; i < kRows; ++i) {
      std::snprintf(r.szName, sizeof(r.szName), "sender nickname %d", i);
      r.nRecastType = i % 3 == 0;
      IActMsgShareView_AddMsgRow2LayerBase(kTab, &r);
    }
    TZvShareMsgList* base = g_pZvActEnvConfig->pTabVesselList->Objects(0)->m_pBase;
    for (int i = 0; i < kRows; ++i) pointers.push_back(base->Objects(i));
  }
  zvtest::ScopedCoreRecords records;
  std::vector<TZvShareMsgNode*> pointers;
};

void BM_LoadPage(benchmark::State& state) {
  BaseLayer b;
  const int32_t page = static_cast<int32_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, page));
}
BENCHMARK(BM_LoadPage)->Arg(1)->Arg(100)->Arg(200);

// Two pages in turn, no row read in between: each load gives the rows of
// the page before their tops and heights.
void BM_LoadPagesInTurn(benchmark::State& state) {
  BaseLayer b;
  int32_t page = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(IActMsgShareView_LoadMsgPage2LayerRepresentFromBase(kTab, page));
    page = 3 - page;
  }
}
BENCHMARK(BM_LoadPagesInTurn);

void BM_Copy50Pointers(benchmark::State& state) {
  BaseLayer b;
  std::vector<TZvShareMsgNode*> view;
  view.reserve(50);
  const size_t first = static_cast<size_t>(state.range(0) - 1) * 50;
  for (auto _ : state) {
    view.assign(b.pointers.begin() + first, b.pointers.begin() + first + 50);
    benchmark::DoNotOptimize(view.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Copy50Pointers)->Arg(1)->Arg(200);

void BM_GetShareMsgByHandle(benchmark::State& state) {
  zvtest::ScopedCoreRecords records(zvbench::NewFolder("install"));
  std::vector<int32_t> handles(100);
  ShareMsgRecord r{};
  for (int32_t& h : handles) IMsgNode_NewShareMsg(&h, &r);
  int i = 0;
  for (auto _ : state) {
    IMsgNode_GetShareMsg(handles[i++ % 100], &r);
    benchmark::DoNotOptimize(r);
  }
  for (int32_t h : handles) IMsgNode_DeleteShareMsg(h);
}
BENCHMARK(BM_GetShareMsgByHandle);

void BM_Memcpy5440(benchmark::State& state) {
  std::vector<ShareMsgRecord> from(100);
  ShareMsgRecord r;
  int i = 0;
  for (auto _ : state) {
    std::memcpy(&r, &from[i++ % 100], sizeof(r));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Memcpy5440);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_LoadPage/1", "BM_Copy50Pointers/1"},
                                 {"BM_LoadPage/200", "BM_Copy50Pointers/200"},
                                 {"BM_LoadPage/200", "BM_LoadPage/1"},
                                 {"BM_GetShareMsgByHandle", "BM_Memcpy5440"}});
}
