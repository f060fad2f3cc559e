/*
 * Checks the Tv189 list and search parsers on fixture pages and on pages built here to reach a
 * limit. Pages go in through Parse with a SiteEntry or through the IMLParser functions with a site
 * key, and the nodes are read back with Count and Node. Pages with Chinese text pass through
 * Utf8Page first, as the site is UTF-8; the purely ASCII ones are given as they are. PoisonAll
 * comes before the pages without a list, so that an empty result cannot be owed to nodes that were
 * empty already.
 */
#include <gtest/gtest.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/site_fixtures.h"
#include "pageparse/video_testing.h"

namespace {

using namespace videofixture;
using pageparse::SiteEntry;
using namespace videotest;

std::string Pagenu(std::string_view links) { return "<div class=\"pagenu\">" + std::string(links) + "</div>"; }

// Only the first link of a block counts, so "2" and "3" behind "first page" are ignored. In the
// third case 2 is replaced by 5, and the "next page" link ends the count before 9 is reached.
TEST(Tv189List, PageCountFromThePagenuBlocks) {
  struct {
    std::string page;
    int count;
  } cases[] = {
      {Pagenu("<a>首页</a><a>2</a><a>3</a>"), 1},  // the next iteration finds no further block
      {Pagenu("<a>3</a><a>4</a>"), 3},
      {Pagenu("<a>2</a>") + Pagenu("<a>5</a>") + Pagenu("<a>下一页</a>") + Pagenu("<a>9</a>"), 5},
      {Pagenu("<a>上一页</a>") + Pagenu("<a>7</a>"), 7},
      {Pagenu("<a>共页</a>") + Pagenu("<a>-</a>"), 1},
      {"<div class=\"pagenu\"><a>4", 1},  // no end tag
      {"", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(SiteEntry::Tv189List_GetShortcutListPageNo, Utf8Page(c.page)), c.count) << c.page;
}

TEST(Tv189List, ItemsWithActorsJoined) {
  HeapPage p(Utf8Page(kTv189List));
  ASSERT_TRUE(IMLParser_ExtractShortcutList("tv189.list", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "tv189.list");
  EXPECT_EQ(Field(a.Url), "http://www.tv189.com/v/1.html");
  EXPECT_EQ(Field(a.Name), "天翼一");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.tv189.com/1.jpg");
  EXPECT_EQ(Field(a.Body.Video.szCastOfChar), "甲 / 乙");
  const ShortcutDocRecord& b = Node(1);
  EXPECT_EQ(Field(b.Url), "HTTP://m.tv189.com/v/2.html");  // already absolute: kept
  EXPECT_EQ(Field(b.Name), "天翼二");
  // The second item has no picture and is still listed.
  EXPECT_EQ(Field(b.PhotoUrl), "");
  EXPECT_EQ(Field(b.Body.Video.szCastOfChar), "丙");
}

TEST(Tv189List, TwentyItemsAndNoneWithoutTheBlock) {
  std::string page = "<div class=\"subListBox tvmov\">";
  // Twenty-one items, numbered from 0, so the last one kept is number 19.
  for (int i = 0; i < 21; ++i)
    page += "<span class=\"img\"><a href=\"/" + std::to_string(i) + "\"></a></span><dd><a title=\"t\"></a></dd><p>x</p>";
  Parse(SiteEntry::Tv189List_ExtractShortcutList, page);
  EXPECT_EQ(Count(), 20);
  EXPECT_EQ(Field(Node(19).Url), "http://www.tv189.com/19");
  PoisonAll();
  // The cut takes away the container's opening tag but leaves later items whole, so the empty
  // result comes from the missing container.
  Parse(SiteEntry::Tv189List_ExtractShortcutList, page.substr(31));
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Field(Node(0).Url), "");
}

// The second item lacks cast, description and year; these must be empty or 0 and not repeat the
// values of the first.
TEST(SearchTv189, ItemWithAllItsTextsAndALastOneWithout) {
  HeapPage p(Utf8Page(Tv189Search()));
  ASSERT_TRUE(IMLParser_ExtractSearchResultShortcut("tv189.search", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "tv189.search");
  EXPECT_EQ(Field(a.Url), "/s/1.html");  // stored as the page has it
  EXPECT_EQ(Field(a.Name), "搜一");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.tv189.com/s1.jpg");
  EXPECT_EQ(Field(a.Body.Video.szGeneralType), "电影动作");
  EXPECT_EQ(Field(a.Body.Video.szCastOfChar), "甲 / 乙");
  EXPECT_EQ(Field(a.Description), "热 / 新");
  EXPECT_EQ(a.Body.Video.nScore, 85);
  EXPECT_EQ(a.Body.Video.nReleaseYear, 2012);
  const ShortcutDocRecord& b = Node(1);
  EXPECT_EQ(Field(b.Name), "搜二");
  EXPECT_EQ(b.Body.Video.nScore, 100);
  EXPECT_EQ(Field(b.Body.Video.szCastOfChar), "");
  EXPECT_EQ(Field(b.Description), "");
  EXPECT_EQ(b.Body.Video.nReleaseYear, 0);
}

// Scores are kept in tenths with further digits dropped: "8.5" gives 85, "8" gives 80 and "7.35"
// gives 73. A score that is not a number gives 0, as does a year that is not a number or is 1899,
// while 1920 is kept.
TEST(SearchTv189, ScoreAndYearRules) {
  struct {
    const char *score, *year;
    int tenths, released;
  } cases[] = {
      {"8.5", "1899", 85, 0},
      {"abc", "2035", 0, pageparse::LatestYear()},  // a year past next year is next year
      {"7.35", "1920", 73, 1920},
      {"8", "二千", 80, 0},
  };
  for (const auto& c : cases) {
    Parse(SiteEntry::SearchTv189_ExtractSearchResultShortcut, Utf8Page(Tv189Search(c.score, c.year)));
    // Both items must be there in each case: an unusable score or year does not cost the item its
    // place.
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Node(0).Body.Video.nScore, c.tenths) << c.score;
    EXPECT_EQ(Node(0).Body.Video.nReleaseYear, c.released) << c.year;
  }
}

TEST(SearchTv189, TenItemsAndNoneWithoutTheList) {
  std::string page = "<div class=\"so_list\">";
  // One item more than the limit of ten.
  for (int i = 0; i < 11; ++i)
    page += "<dl><img src=\"p\"><dd><a href=\"/" + std::to_string(i) + "\" title=\"t\"></a></dd></dl>";
  Parse(SiteEntry::SearchTv189_ExtractSearchResultShortcut, page);
  EXPECT_EQ(Count(), 10);
  PoisonAll();
  // 21 is the length of the opening "so_list" tag, so all eleven items remain but the list around
  // them is gone.
  Parse(SiteEntry::SearchTv189_ExtractSearchResultShortcut, page.substr(21));
  EXPECT_EQ(Count(), 0);
}

}  // namespace
