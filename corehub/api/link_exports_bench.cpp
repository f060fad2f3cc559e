// The contact look-up by service class and account number on 10 to 10000
// contacts, against a hash map of the same keys and a plain scan of the
// list; and the full contact copy against a memcpy of its 1392 bytes.
// Prints the ratios at the end of the run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "corehub/api/link_exports.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/linkres.h"
#include "corehub/signin/testrecords.h"
#include "tests/support/benchratio.h"

namespace {

struct Contacts {
  explicit Contacts(int n) : records(zvbench::NewFolder("install")) {
    for (int i = 0; i < n; ++i) {
      uint64_t zvid = 10000000ULL + static_cast<uint64_t>(i) * 7919;
      ILink_AddLinkActRes(1, zvid, 1, "nick", "", 0, 255, "");
      ids.push_back(zvid);
      map.emplace(ZvAccountKey(1, zvid), i);
    }
    // Look-ups in a scattered order.
    for (size_t i = 0; i < 4096; ++i) order.push_back(ids[(i * 2654435761u) % ids.size()]);
  }
  zvtest::ScopedCoreRecords records;
  std::vector<uint64_t> ids, order;
  std::unordered_map<std::string, int> map;
};

void BM_LookUpByAccount(benchmark::State& state) {
  Contacts c(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ILink_GetLinkActResIndexBySrvClsZVID(1, c.order[i++ & 4095]));
  }
}
BENCHMARK(BM_LookUpByAccount)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

// What a caller pays with a hash map of its own: the key text, then the map.
void BM_HashMapBaseline(benchmark::State& state) {
  Contacts c(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    auto it = c.map.find(ZvAccountKey(1, c.order[i++ & 4095]));
    benchmark::DoNotOptimize(it);
  }
}
BENCHMARK(BM_HashMapBaseline)->Arg(10)->Arg(10000);

// The scan over the key texts that the list would do without its index.
void BM_LinearScan(benchmark::State& state) {
  Contacts c(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    std::string key = ZvAccountKey(1, c.order[i++ & 4095]);
    int found = -1;
    for (int k = 0; k < g_pZvLinkActRes->Count(); ++k)
      if (g_pZvLinkActRes->Strings(k) == key) {
        found = k;
        break;
      }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_LinearScan)->Arg(10)->Arg(10000);

void BM_GetChunk(benchmark::State& state) {
  Contacts c(100);
  LinkChunkRecord r;
  int i = 0;
  for (auto _ : state) {
    ILink_GetChunk(i++ % 100, &r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_GetChunk);

void BM_SetChunk(benchmark::State& state) {
  Contacts c(100);
  LinkChunkRecord r;
  ILink_GetChunk(0, &r);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ILink_SetChunk(i++ % 100, &r));
  }
}
BENCHMARK(BM_SetChunk);

void BM_Memcpy1392(benchmark::State& state) {
  std::vector<LinkChunkRecord> from(100);
  LinkChunkRecord r;
  int i = 0;
  for (auto _ : state) {
    std::memcpy(&r, &from[i++ % 100], sizeof(r));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Memcpy1392);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_LookUpByAccount/10000", "BM_LookUpByAccount/10"},
                                 {"BM_LookUpByAccount/10000", "BM_HashMapBaseline/10000"},
                                 {"BM_LinearScan/10000", "BM_LookUpByAccount/10000"},
                                 {"BM_GetChunk", "BM_Memcpy1392"},
                                 {"BM_SetChunk", "BM_Memcpy1392"}});
}
