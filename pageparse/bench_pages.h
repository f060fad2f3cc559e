// Markup that the parsers' benchmark pages are padded with, and the HTML5
// parse they are measured against.
#pragma once

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <string>

namespace benchpage {

// About 1 KB of a portal's surroundings: navigation, a script, a comment
// and a module of links, none of them an anchor of the parsers.
inline std::string Noise(int n) {
  std::string i = std::to_string(n);
  return "<div class=\"nav-item\" id=\"nav" + i + "\"><a href=\"/channel/" + i +
         "\" class=\"nav-link\" data-pb=\"a=1&amp;b=2\">频道" + i + "</a><span class=\"sep\">|</span></div>\n"
         "<script type=\"text/javascript\">var conf" + i + " = {\"a\":1,\"b\":\"x\",\"list\":[1,2,3]};</script>\n"
         "<!-- module " + i + " -->\n<div class=\"mod\"><div class=\"mod-hd\"><h3 class=\"title\">热门推荐</h3></div>"
         "<div class=\"mod-bd\"><ul class=\"mod-list\">"
         "<li class=\"item\"><a href=\"/x/" + i + "1.html\" title=\"推荐一\" target=\"_blank\">推荐一的文字</a></li>"
         "<li class=\"item\"><a href=\"/x/" + i + "2.html\" title=\"推荐二\" target=\"_blank\">推荐二的文字</a></li>"
         "<li class=\"item\"><a href=\"/x/" + i + "3.html\" title=\"推荐三\" target=\"_blank\">推荐三的文字</a></li>"
         "</ul><p class=\"more\"><a href=\"/more\">更多 &gt;&gt;</a></p></div></div>\n"
         "<div class=\"ad\" style=\"width:300px;height:250px\"><iframe src=\"about:blank\" frameborder=\"0\"></iframe>"
         "</div><div class=\"clear\"></div>\n";
}

// The benchmark loop of an HTML5 parse of the page.
inline void Gumbo(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    GumboOutput* doc = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(doc->root);
    gumbo_destroy_output(&kGumboDefaultOptions, doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

}  // namespace benchpage
