// Every parser entry and every digest on its handmade page padded to two
// sizes, one ten times the other, with markup that none of them anchors on
// between the page's lines (so that each item's scans pass over it, and a
// seek that misses walks it all): the ratio of the two times shows a parser
// whose cost grows faster than its page.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "pageparse/buffers.h"
#include "pageparse/digest_fixtures.h"
#include "pageparse/digests.h"
#include "pageparse/feed_fixtures.h"
#include "pageparse/pageparse_api.h"
#include "pageparse/siteentries.h"
#include "pageparse/video_fixtures.h"
#include "tests/support/benchratio.h"

namespace {

using pageparse::SiteEntry;

constexpr size_t kBaseFiller = 32 << 10;  // the filler of the smaller page
// A short time a repetition, so that ten of each of some three hundred runs
// take a few minutes; the benchmark library names each run with it.
constexpr double kMinTime = 0.05;
constexpr const char* kNameTail = "/min_time:0.050";

// About 300 bytes of tags no parser seeks, a comment and text, in ASCII so
// that it suits a page of either encoding.
std::string Filler(int n) {
  std::string i = std::to_string(n);
  return "<section class=\"f\" data-n=\"" + i + "\"><nav id=\"f" + i + "\"><u>part " + i +
         "</u> <q>a quote</q></nav><!-- block " + i + " --><article data-x=\"1 &amp; 2\">Some words of block " + i +
         " that hold no anchor, <u>underlined</u> &amp; <q>quoted</q>.</article></section>\n";
}

// The page with `filler` bytes spread over the places after its line ends
// (after its body tag too when it has few lines) and at its end.
std::string Padded(const std::string& page, size_t filler) {
  std::vector<size_t> gaps;
  for (size_t i = 0; i < page.size(); ++i)
    if (page[i] == '\n') gaps.push_back(i + 1);
  if (gaps.size() < 4) {
    size_t body = page.find("<body>");
    if (body != std::string::npos) gaps.insert(gaps.begin(), body + 6);
  }
  gaps.push_back(page.size());
  const size_t each = filler / gaps.size();
  std::string out;
  size_t from = 0;
  int n = 0;
  for (size_t gap : gaps) {
    out.append(page, from, gap - from);
    from = gap;
    for (size_t put = 0; put < each;) {
      std::string f = Filler(n++);
      put += f.size();
      out += f;
    }
  }
  return out;
}

struct Case {
  std::string name;
  std::string page;
  void (*run)(const Case&, const std::string& page);
  SiteEntry entry = SiteEntry::kNone;
  std::string key;  // of a digest
};

void RunEntry(const Case& c, const std::string& page) {
  benchmark::DoNotOptimize(pageparse::CallSiteEntry(c.entry, page.data(), static_cast<int>(page.size())));
}

void RunFeedEntry(const Case& c, const std::string& page) {
  IMLParser_ClearBuffer();
  RunEntry(c, page);
}

void RunDigest(const Case& c, const std::string& page) {
  char out[kImageUrlBufSize];
  IMLParser_ExtractImageUrl(c.key.c_str(), page.data(), static_cast<int>(page.size()), out);
  benchmark::DoNotOptimize(out[0]);
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  std::vector<std::string> names;
  auto add = [&](std::string name, std::string page, void (*run)(const Case&, const std::string&), SiteEntry e,
                 std::string key) {
    int same = 0;
    for (const std::string& n : names) same += n == name;
    names.push_back(name);
    if (same) name += "#" + std::to_string(same + 1);
    cases.push_back({std::move(name), std::move(page), run, e, std::move(key)});
  };
  for (const videofixture::EntryPage& e : videofixture::EntryPages())
    add(pageparse::SiteEntryName(e.entry), e.page, RunEntry, e.entry, {});
  using namespace feedfixture;
  const std::pair<SiteEntry, std::string> feeds[] = {
      {SiteEntry::TSina_ExtractDoc4Portal, SinaPortal1()},   {SiteEntry::TSina_ExtractDoc4Portal2, SinaPortal2()},
      {SiteEntry::TSina_ExtractMsgRow, SinaRows()},          {SiteEntry::THexun_ExtractDoc4Portal, HexunPortal()},
      {SiteEntry::THexun_ExtractMsgRow, HexunRows()},        {SiteEntry::TSohu_ExtractDoc4Portal, SohuPortal()},
      {SiteEntry::TSohu_ExtractMsgRow, SohuRows()},          {SiteEntry::TiebaBaiduI_ExtractDoc4Portal, TiebaPortal()},
      {SiteEntry::TiebaBaiduI_ExtractMsgRow, TiebaRows()},   {SiteEntry::TQq_ExtractDoc4Portal, QqPortal()},
      {SiteEntry::TQq_ExtractDoc4Portal2, QqPortal()},       {SiteEntry::TQq_ExtractMsgRow, QqRows()},
      {SiteEntry::TQq_ExtractMsgRow2, QqRows()},             {SiteEntry::TDouban_ExtractDoc4Portal, "x"},
      {SiteEntry::TDouban_ExtractMsgRow, "x"},               {SiteEntry::UnknownRss_ExtractDoc4Portal, Rss(RssItems())},
      {SiteEntry::UnknownRss_ExtractMsgRow, Rss(RssItems())},
  };
  for (const auto& [entry, page] : feeds) add(pageparse::SiteEntryName(entry), page, RunFeedEntry, entry, {});
  for (const digestfixture::Container& site : digestfixture::SingleContainerSites())
    add(std::string("Digest:") + site.key, digestfixture::PageFor(site), RunDigest, SiteEntry::kNone, site.key);
  return cases;
}

void BM_Page(benchmark::State& state, const Case* c, const std::string* page) {
  for (auto _ : state) c->run(*c, *page);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page->size()));
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<Case> cases = Cases();
  static std::vector<std::pair<std::string, std::string>> pages;  // 1x and 10x of each case
  pages.reserve(cases.size());
  std::vector<std::pair<std::string, std::string>> ratios;
  for (const Case& c : cases) {
    pages.emplace_back(Padded(c.page, kBaseFiller), Padded(c.page, 10 * kBaseFiller));
    const std::string one = "BM_Page/" + c.name + "/1", ten = "BM_Page/" + c.name + "/10";
    benchmark::RegisterBenchmark(one.c_str(), BM_Page, &c, &pages.back().first)->MinTime(kMinTime);
    benchmark::RegisterBenchmark(ten.c_str(), BM_Page, &c, &pages.back().second)->MinTime(kMinTime);
    ratios.emplace_back(ten + kNameTail, one + kNameTail);
  }
  // Ten short repetitions of each size, shuffled among all runs', meet a
  // burst of the machine's load alike where five longer ones could meet it
  // in one size only. The command line may still ask otherwise.
  static char reps[] = "--benchmark_repetitions=10", only[] = "--benchmark_display_aggregates_only=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, {reps, only});
  // By CPU time: the larger page's runs last longer and so meet more of a
  // busy machine's waits for a CPU than the smaller's.
  return zvbench::RunWithRatios(static_cast<int>(args.size()), args.data(), ratios, true);
}
