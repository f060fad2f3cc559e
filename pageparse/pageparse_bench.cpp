// The page digest on a large page against an HTML5 parse of the same bytes,
// and the provider-code lookup against a hash map of the same keys.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "pageparse/pageparse_api.h"
#include "pageparse/providers.h"
#include "tests/support/benchratio.h"

namespace {

// About 1 MB of article markup with the picture's container near the end.
const std::string& LargePage() {
  // Built once on first use, so both page benchmarks read the same bytes and neither times the
  // building.
  static const std::string page = [] {
    std::string p = "<html><head><title>news</title></head><body>";
    // The 400 bytes held back cover the last 179-byte paragraph's overshoot and the 95-byte
    // ending, so the page stays below 1048576 bytes. Each paragraph has an image of its own
    // outside the container, which the digest must pass over.
    while (p.size() < (1u << 20) - 400)
      p += "<div class=\"para\"><p>Some text of the article <a href=\"/more/1.html\" target=\"_blank\">a link"
           "</a>, <span class=\"em\">more</span> and <img src=\"/icons/s.gif\" alt=\"\"> words.</p></div>\n";
    p += "<div class=\"img_wrapper\"><img src=\"http://pic.example.com/1.jpg\" alt=\"pic\"></div></body></html>";
    return p;
  }();
  return page;
}

void BM_DigestLargePage(benchmark::State& state) {
  const std::string& page = LargePage();
  char out[kImageUrlBufSize];
  for (auto _ : state) {
    IMLParser_ExtractImageUrl("news.sina.com.cn", page.data(), static_cast<int>(page.size()), out);
    benchmark::DoNotOptimize(out[0]);
  }
  // Checks the last result outside the timed loop, so that a digest that finds nothing is reported
  // as an error and not as a fast time.
  if (out[0] == 0) state.SkipWithError("no picture found");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_DigestLargePage);

void BM_GumboParseLargePage(benchmark::State& state) {
  const std::string& page = LargePage();
  for (auto _ : state) {
    GumboOutput* doc = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(doc->root);
    // Freeing the tree is part of the measured cost, and without it every iteration would leak a
    // whole document.
    gumbo_destroy_output(&kGumboDefaultOptions, doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_GumboParseLargePage);

std::vector<std::string> AllKeys() {
  std::vector<std::string> keys;
  for (const auto& row : pageparse::kProviderRows) keys.emplace_back(row.key);
  return keys;
}

// If no key was looked up before, the first pass also pays for building the lookup index.
void BM_ProviderCode(benchmark::State& state) {
  std::vector<std::string> keys = AllKeys();
  for (auto _ : state)
    for (const std::string& k : keys) benchmark::DoNotOptimize(IMLParser_GetProviderCode(k.c_str()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_ProviderCode);

// With is_transparent here and std::equal_to<>, find accepts a string_view without building a
// std::string for each lookup.
struct ViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

void BM_UnorderedMapCode(benchmark::State& state) {
  std::vector<std::string> keys = AllKeys();
  std::unordered_map<std::string, int, ViewHash, std::equal_to<>> map;
  for (const auto& row : pageparse::kProviderRows) map.emplace(std::string(row.key), row.code);
  for (auto _ : state)
    for (const std::string& k : keys) {
      // Going through c_str makes the map measure the key's length again, as the export must do
      // with its plain pointer, so both sides carry that cost.
      auto it = map.find(std::string_view(k.c_str()));
      benchmark::DoNotOptimize(it == map.end() ? -1 : it->second);
    }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_UnorderedMapCode);

}  // namespace

int main(int argc, char** argv) {
  // The pairs name benchmarks by their registered text, so renaming a function above means
  // changing it here too.
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_DigestLargePage", "BM_GumboParseLargePage"},
                                 {"BM_ProviderCode", "BM_UnorderedMapCode"}});
}
