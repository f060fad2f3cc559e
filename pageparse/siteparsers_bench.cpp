// The 7k7k game list on a page of 160 games and the Sohu video search on a
// GBK page of 16 covers whose optional anchors are all missing (each miss
// scans to the end of the page), against an HTML5 parse of the same bytes,
// and each on a page ten times the size.
#include <benchmark/benchmark.h>

#include <string>

#include "pageparse/bench_pages.h"
#include "pageparse/pageparse_api.h"
#include "platform/gbk.h"
#include "tests/support/benchratio.h"

namespace {

std::string Game(int n) {
  std::string i = std::to_string(n);
  return "<li class=\"game-item\"><a href=\"/flash/" + i + ".htm\" title=\"小游戏" + i +
         "\" target=\"_blank\" class=\"pic\"><img lz_src=\"http://img1.7k7k.com/game/" + i +
         ".jpg\" src=\"http://img1.7k7k.com/blank.gif\" width=\"120\" height=\"90\" alt=\"小游戏" + i +
         "\"></a><p class=\"name\"><a href=\"/flash/" + i + ".htm\" target=\"_blank\">小游戏" + i +
         "</a></p><p class=\"info\"><span class=\"type\">益智</span><span class=\"hot\">人气：" + i +
         "</span></p></li>\n";
}

// The list between a head and a foot of portal markup, in UTF-8.
std::string GamePage(size_t size) {
  std::string games = "<div class=\"list\"><ul>\n";
  for (int n = 1; n <= 160; ++n) games += Game(n);
  games += "</ul></div>\n";
  std::string page = "<html><head><title>games</title></head><body>";
  int noise = 0;
  size_t half = size > games.size() ? (size - games.size()) / 2 : 0;
  while (page.size() < half) page += benchpage::Noise(noise++);
  page += games;
  while (page.size() < size) page += benchpage::Noise(noise++);
  return plat::GbkToUtf8(page + "</body></html>");
}

// A cover with its link and picture only.
std::string Cover(int n) {
  std::string i = std::to_string(n);
  return "<div class=\"cover\"><a class=\"img\" href=\"/v/" + i + ".shtml\" target=\"_blank\"><img src=\"http://img.sohu.com/" +
         i + ".jpg\" alt=\"视频" + i + "\" width=\"120\" height=\"160\"></a></div>\n";
}

// The portal markup without paragraphs, which the search reads from
// anywhere after a cover.
std::string PlainNoise(int n) {
  std::string s = benchpage::Noise(n);
  for (size_t at; (at = s.find("<p ")) != std::string::npos;) s.replace(at, 3, "<em ");
  for (size_t at; (at = s.find("</p>")) != std::string::npos;) s.replace(at, 4, "</em>");
  return s;
}

// 16 covers spread over a page of about size bytes, in GBK.
std::string CoverPage(size_t size) {
  std::string page = "<html><head><title>search</title></head><body>";
  int noise = 0;
  for (int n = 1; n <= 16; ++n) {
    size_t target = page.size() + size / 16;
    while (page.size() < target) page += PlainNoise(noise++);
    page += Cover(n);
  }
  return page + "</body></html>";
}

const std::string& Page(int which) {
  static const std::string pages[] = {GamePage(200 << 10), GamePage(2 << 20), CoverPage(200 << 10),
                                      CoverPage(2 << 20)};
  return pages[which];
}

void BM_Games(benchmark::State& state) {
  const std::string& page = Page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    IMLParser_ExtractShortcutList("7k7k.list.160", page.data(), static_cast<int>(page.size()));
    benchmark::DoNotOptimize(IMLParser_GetShortcutCount());
  }
  if (IMLParser_GetShortcutCount() != 160) state.SkipWithError("not 160 games");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
// 0: 200 KB, 1: 2 MB.
BENCHMARK(BM_Games)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Covers(benchmark::State& state) {
  const std::string& page = Page(2 + static_cast<int>(state.range(0)));
  for (auto _ : state) {
    IMLParser_ExtractSearchResultShortcut("sohu.search", page.data(), static_cast<int>(page.size()));
    benchmark::DoNotOptimize(IMLParser_GetShortcutCount());
  }
  if (IMLParser_GetShortcutCount() != 16) state.SkipWithError("not 16 covers");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Covers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Gumbo(benchmark::State& state) { benchpage::Gumbo(state, Page(static_cast<int>(state.range(0)))); }
// 0: the game page, 2: the cover page, both of 200 KB.
BENCHMARK(BM_Gumbo)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_Games/0", "BM_Gumbo/0"},
                                 {"BM_Games/1", "BM_Games/0"},
                                 {"BM_Covers/0", "BM_Gumbo/2"},
                                 {"BM_Covers/1", "BM_Covers/0"}});
}
