// A full share-message list arriving item by item (1000 items of the
// list message put into a chat window: found or added, the list laid out,
// the frame told) against only making the 1000 nodes from their records.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/fixedtext.h"
#include "socialhall/chatseam.h"
#include "socialhall/hallmsgs.h"
#include "tests/support/benchratio.h"

namespace {

constexpr int kItems = 1000;

// The lambda runs on the first call only; both benchmarks then read the same records, made before
// their timed loops.
const std::vector<std::unique_ptr<hall::SnsListItem>>& Items() {
  static std::vector<std::unique_ptr<hall::SnsListItem>> items = [] {
    std::vector<std::unique_ptr<hall::SnsListItem>> v;
    for (int i = 0; i < kItems; ++i) {
      auto item = std::make_unique<hall::SnsListItem>();
      // Cleared before the fields are set, so the bytes not written below are zero in the records.
      std::memset(item.get(), 0, sizeof *item);
      item->nKey = 5000 + i;
      item->nTotal = kItems;
      item->nItemNo = i;
      ShareMsgRecord& r = item->Record;
      r.nBodyKind = kShareBodyText;
      r.Body.Text.nItemNo = i;
      // Items 0, 10, 20 and so on count as forwarded: 100 items of height 140 and 900 of 70 in
      // PutListItem.
      r.nRecastType = i % 10 == 0;
      zv::PutText(r.szName, "sharer");
      zv::PutText(r.Body.Text.szTitle, "a title of an item in the list");
      zv::PutText(r.Body.Text.szUrl, "http://example.org/item");
      v.push_back(std::move(item));
    }
    return v;
  }();
  return items;
}

void BM_ListItemsIntoWindow(benchmark::State& state) {
  const auto& items = Items();
  for (auto _ : state) {
    // A new window per iteration, made and freed off the clock, makes the items go in as additions
    // and not as overwrites of the last round.
    state.PauseTiming();
    auto w = std::make_unique<hall::StandInChatWindow>(1);
    w->calls.reserve(2 * kItems);
    state.ResumeTiming();
    // The whole list is laid out again at each arrival, so 1000 items cost 500,500 node visits in
    // the layout alone.
    for (const auto& item : items) hall::PutListItem(*w, hall::kListShareMsgs, *item);
    benchmark::DoNotOptimize(w->Model().lists[hall::kListShareMsgs].Count());
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ListItemsIntoWindow)->Unit(benchmark::kMillisecond);

void BM_NodesFromRecords(benchmark::State& state) {
  const auto& items = Items();
  for (auto _ : state) {
    state.PauseTiming();
    auto list = std::make_unique<TZvShareMsgList>();
    state.ResumeTiming();
    // The same keys and records as in PutListItem, but with no search and no layout.
    for (const auto& item : items) list->AddObject(std::to_string(item->nKey), new TZvShareMsgNode(item->Record));
    benchmark::DoNotOptimize(list->Count());
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NodesFromRecords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv, {{"BM_ListItemsIntoWindow", "BM_NodesFromRecords"}});
}
