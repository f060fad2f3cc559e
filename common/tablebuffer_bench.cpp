// Loading a 1000-row, 10-column block against one pass that only walks its
// cells (the least any reader must do).
#include <cstring>

#include "common/tablebuffer.h"
#include "common/tablebufferwriter.h"
#include "tests/support/benchratio.h"

namespace {

// Builds the input both benchmarks share. The columns mix all three cell kinds, and the texts vary
// in length, so the load runs through its different copy paths.
std::string Block() {
  CTableBufferWriter w;
  for (int c = 0; c < 10; ++c) w.AddColumn("Column" + std::to_string(c));
  for (int r = 0; r < 1000; ++r) {
    w.BeginRow();
    w.AddInt64(r);
    w.AddInt64(int64_t{1} << 40 | r);
    w.AddText("nickname " + std::to_string(r));
    w.AddText("http://example.com/item/" + std::to_string(r * 7));
    w.AddDouble(r * 0.5);
    w.AddInt64(r % 3);
    // At 31 bytes this takes the wide copy: sixteen bytes from 0, then sixteen from 15,
    // overlapping by one.
    w.AddText("a remark of some thirty bytes..");
    w.AddDouble(45000.25 + r);
    w.AddText("");
    w.AddInt64(-r);
  }
  return w.Finish();
}

void BM_TableBufferLoad(benchmark::State& state) {
  std::string b = Block();
  for (auto _ : state) {
    // A fresh table each time, so its allocations and their release are timed with the parsing.
    CTableBuffer t;
    bool ok = t.LoadFromBuffer(b.data(), b.size());
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.size()));
}
BENCHMARK(BM_TableBufferLoad);

// Bounds-checked walk over the same bytes that keeps nothing.
void BM_WalkCellsOnly(benchmark::State& state) {
  std::string b = Block();
  for (auto _ : state) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(b.data());
    // The walk starts past the 4-byte length and the 15 bytes of magic text, at the row count.
    size_t n = b.size(), pos = 19;
    auto i32 = [&](int32_t& v) {
      // pos never passes n, since each step checks what is left first; otherwise this unsigned
      // difference would wrap.
      if (n - pos < 4) return false;
      std::memcpy(&v, p + pos, 4);
      pos += 4;
      return true;
    };
    auto cell = [&](uint64_t& sum) {
      if (pos >= n) return false;
      uint8_t k = p[pos++];
      if (k == 0x20) {
        int32_t len;
        if (!i32(len) || len < 0 || static_cast<size_t>(len) > n - pos) return false;
        sum += static_cast<uint64_t>(len);
        pos += static_cast<size_t>(len);
        return true;
      }
      if ((k == 0x44 || k == 0x81) && n - pos >= 8) {
        uint64_t v;
        std::memcpy(&v, p + pos, 8);
        sum += v;
        pos += 8;
        return true;
      }
      return false;
    };
    int32_t rows = 0, cols = 0;
    uint64_t sum = 0;
    bool ok = i32(rows) && i32(cols);
    for (int32_t c = 0; ok && c < cols; ++c) ok = cell(sum);
    // The row count includes the header, so 1001 means 1000 data rows.
    for (int32_t r = 1; ok && r < rows; ++r) {
      int32_t cells = 0;
      ok = i32(cells);
      for (int32_t c = 0; ok && c < cells; ++c) ok = cell(sum);
    }
    // Keeps the sum in use, so the compiler cannot drop the reads.
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.size()));
}
BENCHMARK(BM_WalkCellsOnly);

}  // namespace

int main(int argc, char** argv) {
  // These strings must match the registered function names.
  return zvbench::RunWithRatios(argc, argv, {{"BM_TableBufferLoad", "BM_WalkCellsOnly"}});
}
