// The seeded run of the page fuzz drivers when they are built without
// libFuzzer: mutations of small HTML pages for a bounded time and number
// of runs.
//   <driver> [--seconds=N] [--runs=N] [--seed=N]
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace pagefuzz {

// Bytes the scanner treats specially, and marker texts the pages use.
inline const char* const kTokens[] = {"<", ">", "</", "/>", "\"", "'", "=", " ", "\t", "\r\n", "<!--", "-->",
                                      "&amp;", "&lt;", "<img src=\"", "<a href=\"", "<div class=\"", "</div>",
                                      "{imgurl:'", ",pic:\"", "%26pic%3D", "%3A", "\xB5", "\xFF\xFE", "\0"};

// Applies one to six random edits, each to the result of the one before, which is why the length
// is read afresh on every step. All choices come from the caller's generator, so a seed repeats
// them.
inline std::string Mutate(const std::string& seed, std::mt19937& rng) {
  std::string b = seed;
  int steps = 1 + static_cast<int>(rng() % 6);
  for (int s = 0; s < steps; ++s) {
    size_t n = b.size();
    size_t at = n ? rng() % (n + 1) : 0;
    switch (rng() % 5) {
      case 0:
        if (n) b[rng() % n] = static_cast<char>(rng());
        break;
      case 1: {
        const char* t = kTokens[rng() % (sizeof kTokens / sizeof kTokens[0])];
        // The NUL token reads as an empty C string, for which strlen would insert nothing, so its
        // length is given as 1.
        b.insert(at, t, *t ? std::strlen(t) : 1);
        break;
      }
      case 2:
        if (n) b.erase(rng() % n, 1 + rng() % 16);
        break;
      case 3:
        b.resize(n ? rng() % n : 0);
        break;
      default:
        if (n > 2) {
          size_t from = rng() % n;
          b.insert(at, b.substr(from, 1 + rng() % (n - from)));
        }
        break;
    }
  }
  return b;
}

inline long Arg(int argc, char** argv, const char* name, long fallback) {
  size_t len = std::strlen(name);
  // The '=' check keeps a longer option with the same beginning from matching. The first match
  // wins, and text that is no number gives 0, not the fallback.
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], name, len) == 0 && argv[i][len] == '=') return std::atol(argv[i] + len + 1);
  return fallback;
}

// The corpus must hold at least one page, since each pick takes a remainder by its size. The
// result is 0 whatever happened, so a failed check has to stop the process from inside one.
template <typename F>
int Run(const char* name, int argc, char** argv, std::vector<std::string> corpus, F one) {
  long seconds = Arg(argc, argv, "--seconds", 5);
  long runs = Arg(argc, argv, "--runs", 200000);
  std::mt19937 rng(static_cast<uint32_t>(Arg(argc, argv, "--seed", 20240601)));
  for (const std::string& s : corpus) one(s);
  uint32_t start = plat::TickCount();
  long done = 0;
  for (; done < runs; ++done) {
    // Reading the clock only at every 256th input lets a run overshoot its time by up to 255
    // inputs. The unsigned difference stays right when the tick counter wraps.
    if ((done & 255) == 0 && plat::TickCount() - start > static_cast<uint32_t>(seconds * 1000)) break;
    std::string input = Mutate(corpus[rng() % corpus.size()], rng);
    if (input.size() > 1 << 16) input.resize(1 << 16);
    one(input);
    if (corpus.size() < 256 && rng() % 32 == 0) corpus.push_back(input);
  }
  std::printf("%s: %ld inputs, %zu in the corpus\n", name, done, corpus.size());
  return 0;
}

}  // namespace pagefuzz
