// The Qiyi and Douban list parsers on list pages of 20 items in realistic
// markup, against an HTML5 parse of the same bytes: with every anchor, with
// every optional anchor missing (each miss scans to the end of the page),
// and each on a page ten times the size.
#include <benchmark/benchmark.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/siteentries.h"
#include "pageparse/bench_pages.h"
#include "pageparse/video_fixtures.h"
#include "tests/support/benchratio.h"

namespace {

std::string QiyiItem(int n, bool complete) {
  std::string i = std::to_string(n);
  std::string s = "<li class=\"j-listanim\"><div class=\"site-piclist_pic\"><a href=\"http://www.iqiyi.com/v_" + i +
                  ".html\" class=\"site-piclist_pic_link\"><img src=\"http://pic.iqiyi.com/" + i +
                  ".jpg\" title=\"电视剧" + i + "\" width=\"180\" height=\"236\"></a></div><div class=\"site-piclist_info\">";
  if (complete)
    s += "<p class=\"s1\">主演：<a href=\"/s/1\">张三</a><a href=\"/s/2\">李四</a></p><p class=\"s1\">更新至10集</p>"
         "<p class=\"dafen2\"><strong class=\"fred\">8<span>.5</span></strong>分</p>";
  return s + "</div></li>\n";
}

std::string DoubanItem(int n, bool complete) {
  std::string i = std::to_string(n);
  std::string s = std::string(n > 1 ? "<p class=\"ul\"></p>\n" : "") +
                  "<table width=\"100%\"><tr><td><a class=\"nbg\" href=\"http://movie.douban.com/subject/" + i +
                  "/\" title=\"电影" + i + "\"><img src=\"http://img3.douban.com/" + i + ".jpg\"></a></td><td>";
  if (complete) s += "<p class=\"pl\">2010-01-01(中国) / 甲 / 乙</p><span class=\"rating_nums\">8.5</span>";
  return s + "</td></tr></table>\n";
}

// 20 items spread over a page of about size bytes, in UTF-8.
std::string ListPage(size_t size, std::string (*item)(int, bool), bool complete, const char* head) {
  std::string page = "<html><head><title>list</title></head><body>" + std::string(head);
  size_t noisePerItem = size / 20;
  int noise = 0;
  for (int n = 1; n <= 20; ++n) {
    size_t target = page.size() + noisePerItem;
    while (page.size() < target) page += benchpage::Noise(noise++);
    page += item(n, complete);
  }
  page += "</body></html>";
  return plat::GbkToUtf8(page);
}

const std::string& Page(int which) {
  static const std::string pages[] = {
      ListPage(200 << 10, QiyiItem, true, ""),
      ListPage(200 << 10, QiyiItem, false, ""),
      ListPage(2 << 20, QiyiItem, true, ""),
      ListPage(200 << 10, DoubanItem, true, "<p class=\"ul first\"></p>"),
      ListPage(200 << 10, DoubanItem, false, "<p class=\"ul first\"></p>"),
      ListPage(2 << 20, DoubanItem, true, "<p class=\"ul first\"></p>"),
      ListPage(2 << 20, QiyiItem, false, ""),
      ListPage(2 << 20, DoubanItem, false, "<p class=\"ul first\"></p>"),
  };
  return pages[which];
}

const char* Key(int which) { return which < 3 || which == 6 ? "qiyi.list" : "douban.list"; }

void BM_List(benchmark::State& state) {
  const std::string& page = Page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    IMLParser_ExtractShortcutList(Key(static_cast<int>(state.range(0))), page.data(), static_cast<int>(page.size()));
    benchmark::DoNotOptimize(IMLParser_GetShortcutCount());
  }
  if (IMLParser_GetShortcutCount() != 20) state.SkipWithError("not 20 items");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
// 0-2 Qiyi: 200 KB, 200 KB without optional anchors, 2 MB; 3-5 the same for
// Douban; 6 and 7: Qiyi and Douban at 2 MB without optional anchors.
BENCHMARK(BM_List)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

void BM_Gumbo(benchmark::State& state) { benchpage::Gumbo(state, Page(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_Gumbo)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_List/0", "BM_Gumbo/0"},
                                 {"BM_List/1", "BM_Gumbo/0"},
                                 {"BM_List/2", "BM_List/0"},
                                 {"BM_List/3", "BM_Gumbo/3"},
                                 {"BM_List/4", "BM_Gumbo/3"},
                                 {"BM_List/5", "BM_List/3"},
                                 {"BM_List/6", "BM_List/1"},
                                 {"BM_List/7", "BM_List/4"}});
}
