// Fuzz driver of the table-buffer reader. Under libFuzzer only
// LLVMFuzzerTestOneInput is used; built with ZV_FUZZ_MAIN it runs its own
// seeded series of mutated blocks for a bounded time and number of runs:
//   tablebuffer_fuzz [--seconds=N] [--runs=N] [--seed=N]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/tablebuffer.h"
#include "common/tablebufferwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CTableBuffer table;
  bool loaded = table.LoadFromBuffer(data, size);
  // Touch every cell the load kept, whether or not it succeeded.
  uint64_t sum = loaded ? 1 : 0;
  if (const CRowHeader* header = table.GetHeader()) {
    for (int c = 0; c < header->CellCount(); ++c) {
      const CCell* name = header->GetCell(c);
      sum += std::strlen(name->GetStr());
      for (int r = 0; r < table.GetRowCount(); ++r) {
        if (const CCell* cell = table.GetCell(r, name->GetText())) sum += static_cast<uint64_t>(cell->Length());
      }
    }
  }
  for (int r = 0; r < table.GetRowCount(); ++r) {
    const CRow* row = table.GetRow(r);
    for (int c = 0; c < row->CellCount(); ++c) {
      const CCell* cell = row->GetCell(c);
      sum += static_cast<uint64_t>(cell->GetInt64()) + std::strlen(cell->GetStr());
      sum += cell->GetDouble() > 0 ? 1 : 0;
    }
  }
  // Read in place, the block is taken exactly when it loads, with the
  // same cells.
  CTableBlockRows rows;
  if (rows.Open(data, size) != loaded) __builtin_trap();
  for (int r = 0; rows.Next(); ++r) {
    const CRow* row = table.GetRow(r);
    if (!row) __builtin_trap();
    for (int c = 0; c < rows.ColumnCount() && c < row->CellCount(); ++c)
      if (rows.Text(c) != row->GetCell(c)->GetText() || rows.Int(c) != row->GetCell(c)->GetInt64()) __builtin_trap();
  }
  // The cursor's own reads over the same bytes.
  CMemoryFile mf(data, size);
  for (int i = 0; i < 64 && !mf.Overrun(); ++i) {
    if (CCell* cell = mf.ReadCell()) {
      sum += static_cast<uint64_t>(cell->Length());
      delete cell;
    } else if (char* text = mf.ReadText()) {
      sum += std::strlen(text);
      delete[] text;
    }
  }
  volatile uint64_t sink = sum;
  (void)sink;
  return 0;
}

#ifdef ZV_FUZZ_MAIN

#include "tests/support/fuzzing.h"

namespace {

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  CTableBufferWriter w;
  seeds.push_back(w.Finish());
  w.AddColumn("ServiceClass");
  w.AddColumn("ZVID");
  w.AddColumn("Nickname");
  w.AddColumn("Score");
  for (int r = 0; r < 6; ++r) {
    w.BeginRow();
    w.AddInt64(r);
    w.AddInt64(10000 + r);
    w.AddText(std::string(static_cast<size_t>(r * 3), static_cast<char>('a' + r)));
    w.AddDouble(r * 0.25);
  }
  seeds.push_back(w.Finish());
  w.AddColumn("K");
  w.AddColumn("K");
  w.BeginRow();
  w.AddText(std::string("x\0y", 3));
  seeds.push_back(w.Finish());
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  zvfuzz::Options o;
  // The cell kind bytes.
  for (char kind : {'\x20', '\x44', '\x81', '\x45', '\0'}) o.tokens.emplace_back(1, kind);
  // Keep some mutants that still load as further seeds.
  o.keep = [](const std::string& input) {
    CTableBuffer t;
    return t.LoadFromBuffer(input.data(), input.size());
  };
  return zvfuzz::Main(argc, argv, "tablebuffer_fuzz", Seeds(), o);
}

#endif
