// The contact presence lists through their exports against plain vectors of
// the same records: reading every item of 30-item lists of 1000 contacts,
// and the receiving steps of one list item (equal-time scan, delete-if-old,
// add, get and set by index) on a 30-item list. Prints the ratios at the
// end of the run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/fixedtext.h"
#include "corehub/api/link_exports.h"
#include "corehub/api/prsn_exports.h"
#include "corehub/signin/testrecords.h"
#include "tests/support/benchratio.h"

namespace {

constexpr int kContacts = 1000;
constexpr int kItems = 30;

struct Lists {
  explicit Lists(int contacts) : records(zvbench::NewFolder("install")) {
    for (int c = 0; c < contacts; ++c) {
      ILink_AddLinkActRes(1, 10000000ULL + static_cast<uint64_t>(c), 1, "nickname", "", 0, 1, "remark");
      for (int i = 0; i < kItems; ++i)
        ILink_AddLinkRecommUrl(c, 0, "推荐的标题", "http://www.example.com/page.html", "tag", 1300000000 + i);
    }
  }
  zvtest::ScopedCoreRecords records;
};

// A record as the add makes it, for the vector baselines.
ShareMsgRecord ItemRecord(int32_t time) {
  ShareMsgRecord r;
  std::memset(&r, 0, sizeof(r));
  r.tmMsgDtTm = time;
  r.nListKind = 9;
  zv::PutText(r.szName, "nickname");
  zv::PutText(r.szName2, "remark");
  zv::PutText(r.Body.Text.szTitle, "推荐的标题");
  zv::PutText(r.Body.Text.szUrl, "http://www.example.com/page.html");
  zv::PutText(r.Body.Text.szTag, "tag");
  return r;
}

void BM_ReadEveryItemThroughExports(benchmark::State& state) {
  Lists lists(kContacts);
  ShareMsgRecord out;
  for (auto _ : state) {
    for (int c = 0; c < kContacts; ++c) {
      int32_t n = ILink_GetLinkRecommUrlCount(c);
      for (int32_t i = 0; i < n; ++i) {
        ILink_GetLinkRecommUrlByIndex(c, i, &out);
        benchmark::DoNotOptimize(out);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kContacts * kItems);
}
BENCHMARK(BM_ReadEveryItemThroughExports)->Unit(benchmark::kMillisecond);

void BM_ReadEveryItemMemcpy(benchmark::State& state) {
  std::vector<std::vector<ShareMsgRecord>> lists(kContacts);
  for (auto& l : lists)
    for (int i = 0; i < kItems; ++i) l.push_back(ItemRecord(1300000000 + i));
  ShareMsgRecord out;
  for (auto _ : state) {
    for (const auto& l : lists)
      for (const ShareMsgRecord& r : l) {
        std::memcpy(&out, &r, sizeof(out));
        benchmark::DoNotOptimize(out);
      }
  }
  state.SetItemsProcessed(state.iterations() * kContacts * kItems);
}
BENCHMARK(BM_ReadEveryItemMemcpy)->Unit(benchmark::kMillisecond);

// One received item: is it held already, drop the oldest when it is older,
// add the new one, read it back, complete it and write it back.
void BM_ReceiveItemThroughExports(benchmark::State& state) {
  Lists lists(1);
  ShareMsgRecord r;
  int32_t time = 1300000000 + kItems;
  for (auto _ : state) {
    bool held = false;
    for (int32_t i = 0; i < ILink_GetLinkRecommUrlCount(0) && !held; ++i)
      held = ILink_IfLinkRecommUrlEqualUpdDt(0, i, time);
    ILink_DeleteLinkRecommUrlIfOld(0, 0, time);
    ILink_AddLinkRecommUrl(0, 0, "推荐的标题", "http://www.example.com/page.html", "tag", time);
    int32_t last = ILink_GetLinkRecommUrlCount(0) - 1;
    ILink_GetLinkRecommUrlByIndex(0, last, &r);
    r.nRecastType = 1;
    ILink_SetLinkRecommUrlByIndex(0, last, &r);
    benchmark::DoNotOptimize(held);
    ++time;
  }
}
BENCHMARK(BM_ReceiveItemThroughExports);

void BM_ReceiveItemVector(benchmark::State& state) {
  std::vector<ShareMsgRecord> list;
  for (int i = 0; i < kItems; ++i) list.push_back(ItemRecord(1300000000 + i));
  ShareMsgRecord r;
  int32_t time = 1300000000 + kItems;
  for (auto _ : state) {
    bool held = false;
    for (size_t i = 0; i < list.size() && !held; ++i) held = list[i].tmMsgDtTm == time;
    if (list.front().tmMsgDtTm < time) list.erase(list.begin());
    list.push_back(ItemRecord(time));
    std::memcpy(&r, &list.back(), sizeof(r));
    r.nRecastType = 1;
    std::memcpy(&list.back(), &r, sizeof(r));
    benchmark::DoNotOptimize(held);
    ++time;
  }
}
BENCHMARK(BM_ReceiveItemVector);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_ReadEveryItemThroughExports", "BM_ReadEveryItemMemcpy"},
                                 {"BM_ReceiveItemThroughExports", "BM_ReceiveItemVector"}});
}
