/*
 * Runs the Verycd readers over small pages and checks the nodes they leave behind. A page goes in
 * either through the IMLParser functions with a site key, or straight to one reader through Parse.
 * Both ways fill the same shared nodes, which Count, Node and Field read back, so each case checks
 * its results before the next parse replaces them. Beyond the plain fields, the tests pin down the
 * limits on passes, the bounds of years and scores, and that a page without its list leaves no
 * nodes of an earlier one.
 */
#include <gtest/gtest.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/site_fixtures.h"
#include "pageparse/Vekormlparser4verycd_base.h"
#include "pageparse/video_testing.h"

namespace {

using namespace videofixture;
using pageparse::SiteEntry;
using namespace videotest;

TEST(VerycdTheater, ActorsLineDescriptionAndComment) {
  HeapPage p(Utf8Page(kVerycdTheater));
  ASSERT_TRUE(IMLParser_ExtractShortcutList("verycd.theater", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "verycd.theater");
  EXPECT_EQ(Field(a.Name), "影院一");
  EXPECT_EQ(Field(a.Url), "http://www.verycd.com/entries/1/");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.verycd.com/1.jpg");
  EXPECT_EQ(Field(a.Body.Video.szComment), "短评");
  EXPECT_EQ(Field(a.Body.Video.szCastOfChar), "甲 乙");
  // Two sources joined: the text before the span in the actors paragraph, with its two spaces, and
  // then the detial_con paragraph.
  EXPECT_EQ(Field(a.Description), "剧情说明  详情");
  const ShortcutDocRecord& b = Node(1);
  EXPECT_EQ(Field(b.Url), "http://www.verycd.com/entries/2/");  // already absolute: kept
  // A box without actors or description still gives a node; only the title and the href are
  // required.
  EXPECT_EQ(Field(b.Body.Video.szCastOfChar), "");
  EXPECT_EQ(Field(b.Description), "");
}

TEST(VerycdList, ItemsAndYearBounds) {
  // The year text is the only thing that changes between the cases. A year that is too early or no
  // number gives 0, while one too far ahead is lowered to LatestYear().
  struct {
    const char* year;
    int released;
  } cases[] = {{"(2009)", 2009}, {"(1899)", 0}, {"(2035)", pageparse::LatestYear()}, {"(新片)", 0}};
  for (const auto& c : cases) {
    Parse(SiteEntry::VerycdList_ExtractShortcutList, Utf8Page(VerycdList(c.year, 2)));
    ASSERT_EQ(Count(), 2);
    // The second node is checked, to show that the reader moves on from one item to the next; the
    // fixture numbers its items from 0, hence the 1 in the name and address.
    const ShortcutDocRecord& a = Node(1);
    EXPECT_EQ(Field(a.Provider), "verycd.list");
    EXPECT_EQ(Field(a.Url), "http://www.verycd.com/entries/1/");
    EXPECT_EQ(Field(a.Name), "资源1");
    EXPECT_EQ(Field(a.PhotoUrl), "http://img.verycd.com/l.jpg");
    EXPECT_EQ(Field(a.Description), "简述");
    EXPECT_EQ(a.Body.Video.nReleaseYear, c.released) << c.year;
  }
}

TEST(VerycdList, TwentyItemsAndNoneWithoutTheList) {
  // One item more than the reader has passes, so the last one must be left out.
  Parse(SiteEntry::VerycdList_ExtractShortcutList, Utf8Page(VerycdList("(2009)", 21)));
  EXPECT_EQ(Count(), 20);
  PoisonAll();
  // The class lacks the leading "ul", so the list is not found although a block item follows. The
  // 20 nodes of the parse before must be gone all the same.
  Parse(SiteEntry::VerycdList_ExtractShortcutList, "<ul class=\"list_div\"><li class=\"block\"><a href=\"/a\"></a></li></ul>");
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Field(Node(0).Url), "");
}

// Gives each text an li and a link of its own, so the number of texts is also the number of passes
// that the page-link scan needs.
std::string Pages(std::initializer_list<const char*> links) {
  std::string page = "<ul class=\"page\">";
  for (const char* l : links) page += std::string("<li><a href=\"/p\">") + l + "</a></li>";
  return page + "</ul>";
}

// The cases cover an arrow at either end, numbers that fall, more links than the 15 passes, a
// class that is "pages" and not "page", and an empty page. The last two find no block and give 1.
TEST(VerycdList, PageCountIsTheLastNumberBeforeAnArrow) {
  struct {
    std::string page;
    int count;
  } cases[] = {
      {Pages({"1", "2", "3", "&hellip;", "9", "下一页"}), 9},
      {Pages({"上一页", "1", "2"}), 1},
      {Pages({"5", "3"}), 3},  // the last, not the largest
      {Pages({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17"}), 15},
      {"<ul class=\"pages\"><li><a>4</a></li></ul>", 1},
      {"", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(SiteEntry::VerycdBase_GetShortcutListPageNo, Utf8Page(c.page)), c.count) << c.page;
    HeapPage p(Utf8Page(c.page));
    // The same bytes asked for by site key must give the same count as the direct call.
    EXPECT_EQ(IMLParser_GetShortcutListPageNo("verycd.list", p.data(), p.size()), c.count);
  }
}

TEST(VerycdEntries, OneEmptyNodePerCoverUpToThirtySix) {
  Parse(SiteEntry::VerycdEntries_ExtractRecommShortcut, Utf8Page(kVerycdRelated));
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Field(Node(0).Provider), "verycd.detail");
  EXPECT_EQ(Field(Node(0).Name), "");
  EXPECT_EQ(Field(Node(0).Url), "");
  std::string page = "<ul class=\"ul entry_ul_2\">";
  // Four covers more than the limit of 36, so it is the loop's bound that ends the reading and not
  // the end of the page.
  for (int i = 0; i < 40; ++i) page += "<div class=\"cover-1\"></div>";
  Parse(SiteEntry::VerycdEntries_ExtractRecommShortcut, page);
  EXPECT_EQ(Count(), 36);
  EXPECT_EQ(Node(35).Body.Video.nScore, 0);
}

TEST(VerycdSearch, ItemWithEveryTextAndALastWithoutCover) {
  HeapPage p(Utf8Page(VerycdSearch()));
  ASSERT_TRUE(IMLParser_ExtractSearchResultShortcut("verycd.search", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "verycd.search");
  EXPECT_EQ(Field(a.Name), "搜索片");
  EXPECT_EQ(Field(a.Url), "http://www.verycd.com/entries/9/");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.verycd.com/s.jpg");
  EXPECT_EQ(Field(a.Body.Video.szGeneralType), "电视剧");
  EXPECT_EQ(Field(a.Body.Video.szCastOfChar), "甲 / 乙");
  EXPECT_EQ(Field(a.Description), "很好");
  EXPECT_EQ(a.Body.Video.nScore, 87);
  EXPECT_EQ(a.Body.Video.nReleaseYear, 2009);
  const ShortcutDocRecord& b = Node(1);
  EXPECT_EQ(Field(b.Body.Video.szGeneralType), "");
  // ReadCover returns before the rating when it finds no picture, so the photo and the score are
  // empty together.
  EXPECT_EQ(Field(b.PhotoUrl), "");
  EXPECT_EQ(b.Body.Video.nScore, 0);
  EXPECT_EQ(b.Body.Video.nReleaseYear, 0);
}

TEST(VerycdSearch, RatingAndTitleYear) {
  // Ratings are scaled by ten and capped: "7" gives 70 and "10.5" gives 100, not 105. The second
  // title is one byte short of the six that the year needs; the third is long enough, but 1899 is
  // too early.
  struct {
    const char *rating, *title;
    int score, year;
  } cases[] = {
      {"10.5", "片名(2035)", 100, pageparse::LatestYear()},
      {"abc", "(209)", 0, 0},  // five characters: no year
      {"7", "名(1899)", 70, 0},
  };
  for (const auto& c : cases) {
    Parse(SiteEntry::VerycdSearch_ExtractSearchResultShortcut, Utf8Page(VerycdSearch(c.rating, c.title)));
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Node(0).Body.Video.nScore, c.score) << c.rating;
    EXPECT_EQ(Node(0).Body.Video.nReleaseYear, c.year) << c.title;
  }
}

TEST(VerycdSearch, FifteenPasses) {
  std::string page = "<ul id=\"resultsContainer\">";
  // Each item needs two titled links, as the first is taken for the kind and only the second gives
  // the name and the address.
  for (int i = 0; i < 16; ++i) page += "<div class=\"item_title\"><a title=\"c\"></a><a href=\"/e\" title=\"t\">t</a></div>";
  Parse(SiteEntry::VerycdSearch_ExtractSearchResultShortcut, page);
  EXPECT_EQ(Count(), 15);
}

}  // namespace
