// The bounded main of the fuzz drivers built without a fuzzing engine: the
// seeds, then mutants of the corpus through LLVMFuzzerTestOneInput until
// the time or the number of runs is up:
//   <driver> [--seconds=N] [--runs=N] [--seed=N]
// Header only: drivers of every folder include it, whatever they link.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <time.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// As the test programs' main: fontconfig's own caches are the one leak passed.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace zvfuzz {

struct Options {
  // Byte strings a mutation may write over or insert: wire codes, names,
  // markers of the format.
  std::vector<std::string> tokens;
  // Whether a mutant joins the corpus (one in 64 is asked); none keeps none.
  std::function<bool(const std::string&)> keep;
};

inline std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }
template <typename T>
std::string Bytes(const std::vector<T>& v) {
  return Bytes(v.data(), v.size() * sizeof(T));
}
inline std::string U32Token(uint32_t v) { return Bytes(&v, 4); }

inline std::string Mutate(const std::string& seed, const Options& o, std::mt19937& rng) {
  static const int32_t kInteresting[] = {0, 1, -1, 2, 15, 16, 255, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0x10000, -2};
  std::string b = seed;
  int steps = 1 + static_cast<int>(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    size_t n = b.size();
    switch (rng() % 8) {
      case 0:  // flip a bit
        if (n) b[rng() % n] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // a random byte
        if (n) b[rng() % n] = static_cast<char>(rng());
        break;
      case 2:  // an interesting 16- or 32-bit value
        if (n >= 4) {
          int32_t v = kInteresting[rng() % std::size(kInteresting)];
          std::memcpy(&b[rng() % (n - 3)], &v, rng() % 2 ? 4 : 2);
        }
        break;
      case 3:  // cut
        b.resize(n ? rng() % n : 0);
        break;
      case 4: {  // insert random bytes
        std::string ins(1 + rng() % 8, '\0');
        for (char& c : ins) c = static_cast<char>(rng());
        b.insert(n ? rng() % (n + 1) : 0, ins);
        break;
      }
      case 5:  // a token, written over or inserted
        if (!o.tokens.empty()) {
          const std::string& t = o.tokens[rng() % o.tokens.size()];
          if (n >= t.size() && rng() % 2)
            b.replace(rng() % (n - t.size() + 1), t.size(), t);
          else
            b.insert(n ? rng() % (n + 1) : 0, t);
        }
        break;
      case 6:  // duplicate a slice
        if (n > 2) {
          size_t from = rng() % n, len = 1 + rng() % (n - from);
          b.insert(rng() % n, b.substr(from, len));
        }
        break;
      default:  // erase a slice
        if (n > 1) {
          size_t from = rng() % n;
          b.erase(from, 1 + rng() % (n - from));
        }
        break;
    }
  }
  return b;
}

inline long Arg(int argc, char** argv, const char* name, long fallback) {
  size_t len = std::strlen(name);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], name, len) == 0 && argv[i][len] == '=') return std::atol(argv[i] + len + 1);
  return fallback;
}

// Milliseconds of the machine's clock: a driver's fixture may have put a
// hand-moved clock in place of the platform's.
inline int64_t ElapsedMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

inline void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

inline int Main(int argc, char** argv, const char* name, std::vector<std::string> corpus, const Options& o = {}) {
  long seconds = Arg(argc, argv, "--seconds", 5);
  long runs = Arg(argc, argv, "--runs", 200000);
  std::mt19937 rng(static_cast<uint32_t>(Arg(argc, argv, "--seed", 20240601)));
  if (corpus.empty()) corpus.emplace_back();
  for (const std::string& s : corpus) Run(s);
  int64_t start = ElapsedMs();
  long done = 0;
  for (; done < runs; ++done) {
    if ((done & 63) == 0 && ElapsedMs() - start > seconds * 1000) break;
    std::string input = Mutate(corpus[rng() % corpus.size()], o, rng);
    Run(input);
    if (o.keep && corpus.size() < 256 && rng() % 64 == 0 && o.keep(input)) corpus.push_back(input);
  }
  std::printf("%s: %ld inputs, %zu in the corpus\n", name, done, corpus.size());
  return 0;
}

}  // namespace zvfuzz
