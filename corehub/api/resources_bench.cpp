// Reading every cast of every own portal with 10 and 200 portals of 30
// casts each, one cast an iteration, against a memcpy of the same records;
// and the shortcut look-up by URL MD5 at 100 and 10000 entries against a
// hash map of the same keys. Prints the ratios at the end of the run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "corehub/api/ptcast_exports.h"
#include "corehub/api/ptres_exports.h"
#include "corehub/api/scres_exports.h"
#include "corehub/runtime/codecs.h"
#include "corehub/signin/testrecords.h"
#include "tests/support/benchratio.h"

namespace {

// Shared by both cast benchmarks, so the memcpy loop covers as many records as the portals hold:
// 10 * 30 = 300 and 200 * 30 = 6000.
constexpr int kCastsPerPortal = 30;

// The first four bytes are n itself, so different numbers can never give the same digest. The
// other twelve repeat the four bytes of the multiplied number, each mixed with its position.
std::array<uint8_t, 16> Digest(uint32_t n) {
  std::array<uint8_t, 16> d{};
  for (int i = 0; i < 16; ++i) d[i] = static_cast<uint8_t>((n * 2654435761u) >> (i % 4 * 8)) ^ static_cast<uint8_t>(i);
  std::memcpy(d.data(), &n, sizeof(n));
  return d;
}

struct Portals {
  // The member records is declared first and so is built first: the account environment stands
  // before the portals are added.
  explicit Portals(int n) : records(zvbench::NewFolder("install")) {
    auto rec = std::make_unique<ShareMsgRecord>();
    for (int p = 0; p < n; ++p) {
      digests.push_back(Digest(static_cast<uint32_t>(p)));
      IPtResEnv_AddPortalRes(0, digests.back().data(), "", "", "", "", 0);
    }
    // Interleaved, as casts of many portals arrive.
    for (int c = 0; c < kCastsPerPortal; ++c)
      for (int p = 0; p < n; ++p) {
        // One record is reused for all casts, so it is cleared before each. The cast number in the
        // message ID keeps the 30 casts of a portal distinct.
        std::memset(rec.get(), 0, sizeof(*rec));
        std::memcpy(rec->abPtScID, digests[p].data(), 16);
        std::memcpy(rec->abMsgID, &c, sizeof(c));
        IPtResEnv_AddPortalCast(2, digests[p].data(), rec.get(), 0);
      }
  }
  // The body runs before the members are destroyed, so the lists are cleared while their
  // environment still exists.
  ~Portals() {
    IPtResEnv_ClearPortalCastAll();
    IPtResEnv_ClearAllPortalRes();
  }
  zvtest::ScopedCoreRecords records;
  std::vector<std::array<uint8_t, 16>> digests;
};

void BM_ReadEveryCast(benchmark::State& state) {
  Portals ps(static_cast<int>(state.range(0)));
  auto out = std::make_unique<ShareMsgRecord>();
  size_t p = 0;
  int i = 0, count = 0;
  for (auto _ : state) {
    // The count is read only when a portal is entered, so its cost is spread over the 30 reads
    // that follow.
    if (i == 0) count = IPtResEnv_GetPortalCastCount(2, ps.digests[p].data());
    benchmark::DoNotOptimize(IPtResEnv_GetPortalCastByIndex(2, ps.digests[p].data(), i, out.get()));
    if (++i >= count) {
      i = 0;
      p = (p + 1) % ps.digests.size();
    }
  }
}
BENCHMARK(BM_ReadEveryCast)->Arg(10)->Arg(200);

void BM_MemcpyEveryCast(benchmark::State& state) {
  std::vector<ShareMsgRecord> from(static_cast<size_t>(state.range(0)) * kCastsPerPortal);
  // Writing to the whole block first makes the loop read memory that is really backed by pages.
  std::memset(from.data(), 1, from.size() * sizeof(ShareMsgRecord));
  auto out = std::make_unique<ShareMsgRecord>();
  size_t k = 0;
  for (auto _ : state) {
    std::memcpy(out.get(), &from[k], sizeof(ShareMsgRecord));
    benchmark::DoNotOptimize(*out);
    k = (k + 1) % from.size();
  }
}
BENCHMARK(BM_MemcpyEveryCast)->Arg(10)->Arg(200);

struct Shortcuts {
  explicit Shortcuts(int n) : records(zvbench::NewFolder("install")) {
    for (int i = 0; i < n; ++i) {
      digests.push_back(Digest(static_cast<uint32_t>(i)));
      IScResEnv_AddShortcutRes(0, digests.back().data(), "", "", "", "", static_cast<int16_t>(i % 7));
      map.emplace(zv::HexText(digests.back().data(), 16), i);
    }
    // A scattered order fixed before timing, so the timed loop only indexes it. Its length is a
    // power of two because the loops wrap with & 4095; with 10000 entries at most 4096 different
    // ones are looked up.
    for (size_t i = 0; i < 4096; ++i) order.push_back((i * 2654435761u) % digests.size());
  }
  ~Shortcuts() { IScResEnv_ClearAllShortcutRes(); }
  zvtest::ScopedCoreRecords records;
  std::vector<std::array<uint8_t, 16>> digests;
  std::vector<size_t> order;
  std::unordered_map<std::string, int> map;
};

void BM_ShortcutByUrlMD5(benchmark::State& state) {
  Shortcuts s(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(IScResEnv_GetShortcutResIndexByUrlMD5(s.digests[s.order[i++ & 4095]].data()));
}
BENCHMARK(BM_ShortcutByUrlMD5)->Arg(100)->Arg(10000);

// What a caller pays with a hash map of its own: the key text, then the map.
void BM_HashMapBaseline(benchmark::State& state) {
  // The same fixture as the list look-up, so both runs use identical keys in the same order.
  Shortcuts s(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    auto it = s.map.find(zv::HexText(s.digests[s.order[i++ & 4095]].data(), 16));
    benchmark::DoNotOptimize(it);
  }
}
BENCHMARK(BM_HashMapBaseline)->Arg(100)->Arg(10000);

}  // namespace

// Each name must equal a registered benchmark with its argument, such as BM_ReadEveryCast/200;
// renaming a benchmark or changing an Arg means changing the pairs too.
int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_ReadEveryCast/200", "BM_ReadEveryCast/10"},
                                 {"BM_ReadEveryCast/10", "BM_MemcpyEveryCast/10"},
                                 {"BM_ReadEveryCast/200", "BM_MemcpyEveryCast/200"},
                                 {"BM_ShortcutByUrlMD5/10000", "BM_ShortcutByUrlMD5/100"},
                                 {"BM_ShortcutByUrlMD5/10000", "BM_HashMapBaseline/10000"}});
}
