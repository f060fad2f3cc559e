// The feed parsers on large pages against tree parsers of the same bytes:
// the Sina rows on pagelet scripts against gumbo (the rows at the page's
// start, and spread over all of it), the RSS rows against
// libxml2, each at 200 KB and 2 MB; and a field's UTF-8 conversion against
// iconv with a descriptor opened once.
#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <iconv.h>
#include <libxml/parser.h>

#include <map>
#include <string>

#include "pageparse/bench_pages.h"
#include "pageparse/buffers.h"
#include "pageparse/feed_fixtures.h"
#include "pageparse/siteentries.h"
#include "platform/gbk.h"
#include "tests/support/benchratio.h"

namespace {

using feedfixture::U8;

// The large size is 10.24 times the small one, so a reader whose time grows with the page shows a
// large-to-small ratio near 10.
constexpr size_t kSmall = 200 * 1024;
constexpr size_t kLarge = 2 * 1024 * 1024;

// Pagelet scripts of escaped feed items, one script every few items.
const std::string& SinaPage(size_t size) {
  static std::map<size_t, std::string> pages;
  // Each size is built once and kept. References into a std::map stay valid when other sizes are
  // added, so the returned page can be held across benchmarks.
  std::string& page = pages[size];
  if (!page.empty()) return page;
  page = U8(u8"<html><head><title>微博</title></head><body><div>页面</div></body>\n");
  const std::string item =
      U8(u8"<dl mid=\"3520001\"><dd><p node-type=\"feed_list_content\">周末去西湖看了荷花，天气很好 "
         u8"<a href=\"/n/someone\">@小明</a> <a href=\"http://t.cn/demo1\">http://t.cn/demo1</a></p>\n"
         u8"<div class=\"media\"><img src=\"http://ww1.example.cn/thumb/1.jpg\" alt=\"\"></div>"
         u8"<a node-type=\"feed_list_item_date\" href=\"/1001/3520001\">今天 09:12</a></dd></dl>\n");
  // Four items per script mean that the first eight scripts already hold the 30 rows; the rest of
  // the page is more of the same.
  const std::string script = "<script>STK && STK.pageletM && STK.pageletM.view({\"pid\":\"pl_content\",\"html\":\"" +
                             feedfixture::ScriptString(U8(u8"<div class=\"feed_lists\">") + item + item + item + item) +
                             "\"})</script>\n";
  while (page.size() + script.size() < size) page += script;
  page += "</html>";
  return page;
}

// The same 30 items, one pagelet each, spread over the page between
// pagelets of portal markup: the rows are read from the whole page.
const std::string& SpreadSinaPage(size_t size) {
  static std::map<size_t, std::string> pages;
  std::string& page = pages[size];
  if (!page.empty()) return page;
  page = U8(u8"<html><head><title>微博</title></head><body><div>页面</div></body>\n");
  auto pagelet = [](const std::string& html) {
    return "<script>STK && STK.pageletM && STK.pageletM.view({\"pid\":\"pl_content\",\"html\":\"" +
           feedfixture::ScriptString(html) + "\"})</script>\n";
  };
  int noise = 0;
  for (int i = 0; i < 30; ++i) {
    // Each round first fills the page up by a thirtieth of the size and then adds one item, so the
    // last item lies near the end and a reader that wants all 30 has to go through nearly
    // everything.
    const size_t target = page.size() + size / 30;
    std::string filler;
    while (page.size() + filler.size() < target) filler += pagelet(plat::GbkToUtf8(benchpage::Noise(noise++)));
    std::string k = std::to_string(3520001 + i);
    // Only the first pagelet opens the list element; the later ones carry a bare item with its own
    // mid, from 3520001 to 3520030.
    page += filler + pagelet(U8(i == 0 ? u8"<div class=\"feed_lists\">" : u8"") + U8(u8"<dl mid=\"") + k +
                             U8(u8"\"><dd><p node-type=\"feed_list_content\">周末去西湖看了荷花</p>"
                                u8"<a node-type=\"feed_list_item_date\" href=\"/1001/") +
                             k + U8(u8"\">今天 09:12</a></dd></dl>\n"));
  }
  page += "</html>";
  return page;
}

const std::string& RssPage(size_t size) {
  static std::map<size_t, std::string> pages;
  std::string& page = pages[size];
  if (!page.empty()) return page;
  std::string items;
  const std::string head = feedfixture::Rss("");
  // The empty feed's length counts towards the size, and 600 bytes are left for the last item. The
  // subtraction is unsigned, so size must be above 600.
  for (int i = 0; head.size() + items.size() < size - 600; ++i) {
    std::string k = std::to_string(i);
    items += U8(u8"<item><title><![CDATA[第 ") + k + U8(u8" 篇：城市夜跑记录]]></title><link>http://blog.example.cn/p/") +
             k + ".html</link><guid>http://blog.example.cn/p/" + k +
             ".html</guid><pubDate>Mon, 04 Nov 2024 08:30:00 GMT</pubDate><description><![CDATA[" +
             U8(u8"今晚沿江跑了十公里，<a href=\"http://blog.example.cn/route\">路线在这里</a>，下次再约。") +
             "]]></description></item>\n";
  }
  page = feedfixture::Rss(items);
  return page;
}

void SinaRows(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    TSina_ExtractMsgRow(page.data(), static_cast<int>(page.size()));
    benchmark::DoNotOptimize(pageparse::Buffers().msgCount);
  }
  // A parser that found nothing would look very fast; a count other than 30 turns the run into an
  // error. The count is that of the last iteration.
  if (pageparse::Buffers().msgCount != 30) state.SkipWithError("not 30 rows");
  // The rate counts the whole page, whether or not the reader had to go through all of it to fill
  // its rows.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void BM_SinaRows(benchmark::State& state) { SinaRows(state, SinaPage(static_cast<size_t>(state.range(0)))); }
BENCHMARK(BM_SinaRows)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

void BM_SpreadSinaRows(benchmark::State& state) {
  SinaRows(state, SpreadSinaPage(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_SpreadSinaRows)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

void BM_GumboSpreadSina(benchmark::State& state) {
  benchpage::Gumbo(state, SpreadSinaPage(static_cast<size_t>(state.range(0))));
}
// Run at the small size only, so the ratio list in main has no large pair for it.
BENCHMARK(BM_GumboSpreadSina)->Arg(kSmall)->Unit(benchmark::kMicrosecond);

void BM_GumboSina(benchmark::State& state) { benchpage::Gumbo(state, SinaPage(static_cast<size_t>(state.range(0)))); }
BENCHMARK(BM_GumboSina)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

void BM_RssRows(benchmark::State& state) {
  const std::string& page = RssPage(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    UnknownRss_ExtractMsgRow(page.data(), static_cast<int>(page.size()));
    benchmark::DoNotOptimize(pageparse::Buffers().msgCount);
  }
  if (pageparse::Buffers().msgCount != 30) state.SkipWithError("not 30 rows");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_RssRows)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

void BM_XmlReadRss(benchmark::State& state) {
  const std::string& page = RssPage(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // XML_PARSE_HUGE lifts libxml2's built-in size limits, and XML_PARSE_NONET keeps it from
    // fetching anything over the network during a timed run.
    xmlDocPtr doc = xmlReadMemory(page.data(), static_cast<int>(page.size()), "feed.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_HUGE);
    benchmark::DoNotOptimize(doc);
    // Freed inside the loop, as the trees would otherwise pile up; the measured time therefore
    // includes taking the tree down.
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_XmlReadRss)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

const std::string kField = U8(u8"今晚沿江跑了十公里，路线在这里，下次再约。Tonight 10 km");

void BM_FieldToGbk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plat::Utf8ToGbk(kField));
}
BENCHMARK(BM_FieldToGbk);

void BM_FieldCachedIconv(benchmark::State& state) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  for (auto _ : state) {
    // A call without buffers puts the descriptor back into its initial state, so that one opened
    // once can serve every iteration.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(kField.size() * 2);
    // iconv moves the pointers and counts it is given, so they are set anew each time. Its
    // signature wants a non-const source, though it only reads from it.
    char* src = const_cast<char*>(kField.data());
    size_t srcLeft = kField.size();
    // Ample for one call: the field is 76 bytes of UTF-8 and 55 of GBK, 21 double-byte characters
    // and 13 ASCII ones.
    char buf[1024];
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    benchmark::DoNotOptimize(out);
  }
  iconv_close(cd);
}
BENCHMARK(BM_FieldCachedIconv);

// Builds the name under which the library registers a benchmark with an argument, such as
// "BM_SinaRows/204800". A pair in main has to use exactly this form to find its result.
std::string Name(const char* bm, size_t size) { return std::string(bm) + "/" + std::to_string(size); }

}  // namespace

int main(int argc, char** argv) {
  // The pairs are of two kinds: a parser or converter against the library doing comparable work on
  // the same input, and a parser at the large size against itself at the small one, which shows
  // how its time grows. The last pair has no size suffix because those benchmarks take no
  // argument.
  return zvbench::RunWithRatios(
      argc, argv,
      {{Name("BM_SinaRows", kSmall), Name("BM_GumboSina", kSmall)},
       {Name("BM_SinaRows", kLarge), Name("BM_GumboSina", kLarge)},
       {Name("BM_SinaRows", kLarge), Name("BM_SinaRows", kSmall)},
       {Name("BM_SpreadSinaRows", kSmall), Name("BM_GumboSpreadSina", kSmall)},
       {Name("BM_SpreadSinaRows", kLarge), Name("BM_SpreadSinaRows", kSmall)},
       {Name("BM_RssRows", kSmall), Name("BM_XmlReadRss", kSmall)},
       {Name("BM_RssRows", kLarge), Name("BM_XmlReadRss", kLarge)},
       {Name("BM_RssRows", kLarge), Name("BM_RssRows", kSmall)},
       {"BM_FieldToGbk", "BM_FieldCachedIconv"}});
}
