// Fuzz driver of the table-buffer reader. Under libFuzzer only
// LLVMFuzzerTestOneInput is used; built with ZV_FUZZ_MAIN it runs its own
// seeded series of mutated blocks for a bounded time and number of runs:
//   tablebuffer_fuzz [--seconds=N] [--runs=N] [--seed=N]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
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

#include "platform/clock.h"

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

const int32_t kInteresting[] = {0, 1, -1, 2, 15, 16, 255, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0x10000, -2};

std::string Mutate(const std::string& seed, std::mt19937& rng) {
  std::string b = seed;
  int steps = 1 + static_cast<int>(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    size_t n = b.size();
    switch (rng() % 7) {
      case 0:  // flip a bit
        if (n) b[rng() % n] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // a random byte
        if (n) b[rng() % n] = static_cast<char>(rng());
        break;
      case 2:  // an interesting 32-bit value
        if (n >= 4) {
          int32_t v = kInteresting[rng() % (sizeof(kInteresting) / sizeof(kInteresting[0]))];
          std::memcpy(&b[rng() % (n - 3)], &v, 4);
        }
        break;
      case 3:  // cut
        b.resize(n ? rng() % n : 0);
        break;
      case 4: {  // insert random bytes
        size_t at = n ? rng() % (n + 1) : 0;
        std::string ins(1 + rng() % 8, '\0');
        for (char& c : ins) c = static_cast<char>(rng());
        b.insert(at, ins);
        break;
      }
      case 5:  // a kind byte
        if (n) {
          static const char kinds[] = {0x20, 0x44, static_cast<char>(0x81), 0x45, 0};
          b[rng() % n] = kinds[rng() % sizeof(kinds)];
        }
        break;
      default:  // duplicate a slice
        if (n > 2) {
          size_t from = rng() % n, len = 1 + rng() % (n - from);
          b.insert(rng() % n, b.substr(from, len));
        }
        break;
    }
  }
  return b;
}

long Arg(int argc, char** argv, const char* name, long fallback) {
  size_t len = std::strlen(name);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], name, len) == 0 && argv[i][len] == '=') return std::atol(argv[i] + len + 1);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  long seconds = Arg(argc, argv, "--seconds", 5);
  long runs = Arg(argc, argv, "--runs", 200000);
  std::mt19937 rng(static_cast<uint32_t>(Arg(argc, argv, "--seed", 20240601)));
  std::vector<std::string> corpus = Seeds();
  for (const std::string& s : corpus) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  uint32_t start = plat::TickCount();
  long done = 0;
  for (; done < runs; ++done) {
    if ((done & 1023) == 0 && plat::TickCount() - start > static_cast<uint32_t>(seconds * 1000)) break;
    std::string input = Mutate(corpus[rng() % corpus.size()], rng);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    // Keep some mutants that still load as further seeds.
    if (corpus.size() < 256 && rng() % 64 == 0) {
      CTableBuffer t;
      if (t.LoadFromBuffer(input.data(), input.size())) corpus.push_back(input);
    }
  }
  std::printf("tablebuffer_fuzz: %ld inputs, %zu in the corpus\n", done, corpus.size());
  return 0;
}

#endif
