// A "count and rows" answer of 1000 rows of the 26-column collection family
// record: the load of the table plus the 1000 row reads (columns looked up
// once, as the answers read them) against the load alone; and the same rows
// through the named parser, which looks the columns up on every row.
// Prints the ratios.
#include <string>
#include <vector>

#include "common/answerrecords.h"
#include "common/tablebuffer.h"
#include "common/tablebufferwriter.h"
#include "tests/support/benchratio.h"

namespace {

const std::string& Block() {
  static const std::string block = [] {
    const TAnswerRecord& def = AnswerRecordOf(AnswerRecordId::DownloadCollectionFamily_Success);
    CTableBufferWriter w;
    for (uint16_t i = 0; i < def.fieldCount; ++i) w.AddColumn(def.fields[i].column);
    for (int r = 0; r < 1000; ++r) {
      w.BeginRow();
      for (uint16_t i = 0; i < def.fieldCount; ++i) {
        if (def.fields[i].limit) w.AddText("text of row " + std::to_string(r) + " column " + std::to_string(i));
        else w.AddInt64(r * 100 + i);
      }
    }
    return w.Finish();
  }();
  return block;
}

void BM_LoadAndParse1000(benchmark::State& state) {
  const std::string& b = Block();
  std::vector<uint8_t> record(4240);
  for (auto _ : state) {
    CTableBuffer table;
    table.LoadFromBuffer(b.data(), b.size());
    CAnswerReader reader(AnswerRecordOf(AnswerRecordId::DownloadCollectionFamily_Success), table);
    for (int r = 0; r < table.GetRowCount(); ++r) benchmark::DoNotOptimize(reader.Read(r, record.data()));
  }
}
BENCHMARK(BM_LoadAndParse1000)->Unit(benchmark::kMicrosecond);

void BM_LoadAndNamedParser1000(benchmark::State& state) {
  const std::string& b = Block();
  std::vector<uint8_t> record(4240);
  for (auto _ : state) {
    CTableBuffer table;
    table.LoadFromBuffer(b.data(), b.size());
    for (int r = 0; r < table.GetRowCount(); ++r)
      benchmark::DoNotOptimize(ISns_GetResult_S2C_DownloadCollectionFamily_Success(table, r, record.data()));
  }
}
BENCHMARK(BM_LoadAndNamedParser1000)->Unit(benchmark::kMicrosecond);

void BM_Load1000(benchmark::State& state) {
  const std::string& b = Block();
  for (auto _ : state) {
    CTableBuffer table;
    benchmark::DoNotOptimize(table.LoadFromBuffer(b.data(), b.size()));
  }
}
BENCHMARK(BM_Load1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv, {{"BM_LoadAndParse1000", "BM_Load1000"}, {"BM_LoadAndNamedParser1000", "BM_Load1000"}});
}
