/*
 * Checks the Xso page count, list and search readers on small pages whose attributes are mostly in
 * single quotes. Pages go in by site key through the IMLParser functions or straight to a reader
 * through Parse, and the results are read back from the shared nodes. Since each parse replaces
 * those nodes, every case is checked before the next one starts. The tests also hold the readers
 * to their item limits, to leaving the caller's bytes alone, and to cutting long text to the field
 * without splitting a character.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/site_fixtures.h"
#include "pageparse/video_testing.h"

namespace {

using namespace videofixture;
using pageparse::SiteEntry;
using namespace videotest;

TEST(XsoList, PageCountReadsUpToTheNextPageLink) {
  // In the second case the links give 7 and the span 3 is smaller, so 7 stays. In the third, "x"
  // is no number but still moves the end forward, and the span 40 lies behind it. In the last, the
  // class is not mains_page, so the count is 1 without a look at the link.
  struct {
    std::string page;
    int count;
  } cases[] = {
      {XsoList(), 4},  // the span 9 after the next-page link is not looked at
      {"<div class=\"mains_page\"><a>上一页</a><a>6</a><a>7</a><span>3</span><a>下一页</a></div>", 7},
      {"<div class=\"mains_page\"><a>1</a><a>x</a></div><span>40</span>", 1},
      {"<div class=\"mains_page\"><span>5</span></div>", 1},  // no link: nothing lies before the end
      {"<div class=\"pages\"><a>8</a></div>", 1},
  };
  for (const auto& c : cases) {
    std::string page = Utf8Page(c.page);
    EXPECT_EQ(Parse(SiteEntry::XsoList_GetShortcutListPageNo, page), c.count) << c.page;
    HeapPage p(page);
    // Asked for by site key, each of these pages gives 9, whatever the reader itself counts; the
    // two results are therefore checked apart.
    EXPECT_EQ(IMLParser_GetShortcutListPageNo("xso.list", p.data(), p.size()), 9);
  }
}

TEST(XsoList, SingleQuotedItemsWithYearScoreAndIntroduction) {
  HeapPage p(Utf8Page(XsoList()));
  ASSERT_TRUE(IMLParser_ExtractShortcutList("xso.list", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "xso.list");
  EXPECT_EQ(Field(a.Url), "http://www.xso.com/movie/1.html");
  EXPECT_EQ(Field(a.Name), "迅一");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.xso.com/1.jpg");
  EXPECT_EQ(Field(a.Description), "简介一");
  EXPECT_EQ(a.Body.Video.nReleaseYear, 2010);
  EXPECT_EQ(a.Body.Video.nScore, 75);
  const ShortcutDocRecord& b = Node(1);
  // The scheme is in capitals here, so the test for an absolute address must not depend on case.
  EXPECT_EQ(Field(b.Url), "HTTPS://m.xso.com/2.html");  // an absolute address keeps its own host
  EXPECT_EQ(Field(b.Name), "迅二");
  EXPECT_EQ(Field(b.Description), "简介二");
  // An item without a usable year or score is still added, with 0 in both.
  EXPECT_EQ(b.Body.Video.nReleaseYear, 0);
  EXPECT_EQ(b.Body.Video.nScore, 0);
}

TEST(XsoList, YearsAndScores) {
  // Taken once, so that the page text and the expected year are built from the same value.
  const int next = pageparse::LatestYear();
  // Scores are cut and not rounded: "8.35" gives 83, where rounding would give 84. A year four
  // past the latest is lowered to the latest, while 1899 and "2011年", which is not a bare number,
  // both give 0.
  struct {
    std::string year, score;
    int wantYear, wantScore;
  } cases[] = {
      {"(2010)", "7.5", 2010, 75},
      {"(1899)", "10", 0, 100},
      {"(" + std::to_string(next + 4) + ")", "x", next, 0},
      {"(" + std::to_string(next) + ")", "8.35", next, 83},
      {"2011年", "", 0, 0},
  };
  for (const auto& c : cases) {
    Parse(SiteEntry::XsoList_ExtractShortcutList, Utf8Page(XsoList(c.year, c.score)));
    ASSERT_EQ(Count(), 2) << c.year;
    EXPECT_EQ(Node(0).Body.Video.nReleaseYear, c.wantYear) << c.year;
    EXPECT_EQ(Node(0).Body.Video.nScore, c.wantScore) << c.score;
  }
}

// The caller's page is never written: it parses from a read-only mapping.
TEST(XsoList, ParsesFromAReadOnlyMappingAndLeavesItsQuotes) {
  std::string page = Utf8Page(XsoList());
  // A mapping of its own is needed because protection works on whole memory pages, and a string on
  // the heap shares its pages with other data. It starts out writable so that the page can be
  // copied in.
  void* m = ::mmap(nullptr, page.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  std::memcpy(m, page.data(), page.size());
  // From here on any store into the page faults, even one that writes back the same value, which
  // the compare at the end could not show.
  ASSERT_EQ(::mprotect(m, page.size(), PROT_READ), 0);
  ASSERT_TRUE(IMLParser_ExtractShortcutList("xso.list", static_cast<const char*>(m), static_cast<int>(page.size())));
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(std::memcmp(m, page.data(), page.size()), 0);
  ::munmap(m, page.size());
}

TEST(XsoList, SixteenItemsAndAPageWithoutThemClears) {
  std::string page;
  // One box more than the 16 passes. The number in each href shows that the first 16 are kept and
  // in page order, so node 15 ends in /15.
  for (int i = 0; i < 17; ++i) page += "<div class='listbox listbox1'><a href='/" + std::to_string(i) + "' title='t'></a></div>";
  Parse(SiteEntry::XsoList_ExtractShortcutList, page);
  ASSERT_EQ(Count(), 16);
  EXPECT_EQ(Field(Node(15).Url), "http://www.xso.com/15");
  PoisonAll();
  // A box with only one of the two class words is no list item, and the nodes from before must
  // still be cleared.
  Parse(SiteEntry::XsoList_ExtractShortcutList, "<div class='listbox'><a href='/1' title='t'></a></div>");
  EXPECT_EQ(Count(), 0);
}

TEST(SearchXso, ItemsWithDownloadKindAndOneLineIntroduction) {
  HeapPage p(Utf8Page(SearchXso()));
  ASSERT_TRUE(IMLParser_ExtractSearchResultShortcut("xso.search", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "xso.search");
  EXPECT_EQ(Field(a.Url), "http://www.xso.com/m/1.html");
  EXPECT_EQ(Field(a.Name), "迅搜一");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.xso.com/s1.jpg");
  EXPECT_EQ(Field(a.SubType), "快播QVOD资源");
  EXPECT_EQ(Field(a.Description), "第一行 第二行 & 更多");
  EXPECT_EQ(a.Body.Video.nScore, 0);
  const ShortcutDocRecord& b = Node(1);
  EXPECT_EQ(Field(b.Url), "http://www.xso.com/m/2.html");
  EXPECT_EQ(Field(b.PhotoUrl), "http://img.xso.com/s2.jpg");
  EXPECT_EQ(Field(b.SubType), "");
  EXPECT_EQ(Field(b.Description), "");
}

// The last case holds two icon names and expects the kind of the second, so the result does not
// simply follow whichever name comes first in the address.
TEST(SearchXso, DownloadKindByIcon) {
  struct {
    const char *icon, *kind;
  } cases[] = {
      {"icon_bfhd.gif", "暴风影音资源"}, {"icon_qvod.gif", "快播QVOD资源"}, {"icon_bdhd.gif", "百度影音资源"},
      {"icon_thunder.gif", "迅雷资源"},  {"icon_other.gif", ""},         {"a/icon_thunder.gif?icon_bfhd.gif", "暴风影音资源"},
  };
  for (const auto& c : cases) {
    Parse(SiteEntry::SearchXso_ExtractSearchResultShortcut, Utf8Page(SearchXso(c.icon)));
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Field(Node(0).SubType), c.kind) << c.icon;
  }
}

std::string Repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// Introductions far longer than the field, with blanks, entities and
// characters wherever a part of the text would be cut off.
TEST(SearchXso, LongIntroductionKeepsTheFieldsFirstBytes) {
  // Nine characters of two bytes each, in the encoding of the stored field, and a one-byte comma.
  const std::string unit = "一二三四五六七八九,";  // 19 bytes
  // The field keeps 255 bytes. Thirteen units are 247, and four more characters fill it exactly.
  // With "a" in front the count is 248, three characters reach 254, and a fourth would need 256,
  // so it is left out whole. "&amp;lt;" becomes "&lt;" and then "<". In the last case 250 letters
  // leave room for five of the blanks, which are neither joined nor trimmed.
  const struct {
    const char* name;
    std::string intro, description;
  } cases[] = {
      {"whole characters", Repeat(unit, 300), Repeat(unit, 13) + "一二三四"},
      {"a character cut at the end", "a" + Repeat(unit, 300), "a" + Repeat(unit, 13) + "一二三"},
      {"blanks and spaces ahead", Repeat("&nbsp;\r\n\t ", 2000) + Repeat("word, ", 400),
       Repeat("word, ", 43).substr(0, 255)},
      {"entities decoded twice", Repeat("&amp;lt;,", 600), Repeat("<,", 128).substr(0, 255)},
      {"blanks inside at the end", Repeat("x", 250) + Repeat(" ", 3000) + Repeat("y,", 500),
       Repeat("x", 250) + "     "},
  };
  for (const auto& c : cases) {
    // The related paragraph stands ahead of the introduction, and its "r" must not turn up in the
    // description.
    const std::string box = "<div class='listbox'><a title='t' href='/1'></a><p class='related'>r</p><p>";
    Parse(SiteEntry::SearchXso_ExtractSearchResultShortcut, Utf8Page(box + c.intro + "</p></div>"));
    ASSERT_EQ(Count(), 1) << c.name;
    EXPECT_EQ(Field(Node(0).Description), c.description) << c.name;
  }
}

TEST(SearchXso, FifteenItemsAndADoubleQuotedClassIsNoItem) {
  std::string page;
  // One box more than the 15 that the search reader takes.
  for (int i = 0; i < 16; ++i) page += "<div class='listbox'><a title='t' href='/" + std::to_string(i) + "'></a></div>";
  Parse(SiteEntry::SearchXso_ExtractSearchResultShortcut, page);
  ASSERT_EQ(Count(), 15);
  EXPECT_EQ(Field(Node(14).Url), "http://www.xso.com/14");
  PoisonAll();
  // The search reader matches the class in single quotes as written, unlike the list reader, which
  // turns them into double quotes first.
  Parse(SiteEntry::SearchXso_ExtractSearchResultShortcut, "<div class=\"listbox\"><a title='t' href='/1'></a></div>");
  EXPECT_EQ(Count(), 0);
}

}  // namespace
