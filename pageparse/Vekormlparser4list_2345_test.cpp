/*
 * Checks the 2345 parsers for the page count, the movie and teleplay lists and the search results.
 * Small pages are built in place where one rule is tested, and fixtures serve for whole items. The
 * parsers write to one shared node buffer, so several tests depend on a new parse clearing what an
 * earlier one left. 2345 is a GBK site, so its pages go in without the Utf8Page step used for the
 * UTF-8 sites.
 */
#include <gtest/gtest.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/video_fixtures.h"
#include "pageparse/video_testing.h"

namespace {

using namespace videofixture;
using pageparse::SiteEntry;
using namespace videotest;

// Builds a pager block of class "page" with one link per text, in the given order, since the page
// count depends on that order.
std::string Links(std::initializer_list<const char*> texts) {
  std::string page = "<div class=\"page\">";
  for (const char* t : texts) page += std::string("<a href=\"#\">") + t + "</a>";
  return page + "</div><p>e</p>";
}

// The parser keeps the last number read, not the largest: "3", "2" gives 2. A next or last-page
// link ends the reading and turns a result of 6 or more into 9, so 1 to 7 gives 9 but 1 to 5 gives
// 5. With ten number links and no such link the loop runs out and 12 comes back as it is. " 4 " is
// trimmed to a number, while "第五" is not one and leaves 4 in place.
TEST(List2345, PageCountIsTheLastNumberBeforeTheNextLink) {
  struct Case {
    std::string page;
    int want;
  } cases[] = {
      {k2345Page, 9},
      {Links({"1", "2", "3", "4", "5", "6", "7", "下一页"}), 9},
      {Links({"1", "2", "3", "4", "5", "下一页"}), 5},
      {Links({"1", "2", "3", "4", "5", "6", "尾页"}), 9},
      {Links({"1", "2", "3", "4", "5", "6", "7", "8", "9", "12"}), 12},
      {Links({"首页", "上一页", "3", "2", "下一页"}), 2},
      {Links({" 4 ", "第五", "下一页"}), 4},
      {"<div class=\"pages\"><a>3</a></div>", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(SiteEntry::List2345_GetShortcutListPageNo, c.page), c.want) << c.page;
    HeapPage p(c.page);
    // The page count is shared by both lists, so the teleplay key must give the same number as the
    // direct entry.
    EXPECT_EQ(IMLParser_GetShortcutListPageNo("2345.list.teleplay", p.data(), p.size()), c.want);
  }
}

TEST(List2345, MovieItemsWithRatingYearAndIntroduction) {
  HeapPage p(k2345Movies);
  ASSERT_TRUE(IMLParser_ExtractShortcutList("2345.list.movie", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "2345.list.movie");
  EXPECT_EQ(Field(a.Url), "http://dianying.2345.com/m/1.html");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.2345.com/1.jpg");
  EXPECT_EQ(a.Body.Video.nScore, 85);
  EXPECT_EQ(Field(a.Name), "电影甲");
  EXPECT_EQ(a.Body.Video.nReleaseYear, 2011);
  EXPECT_EQ(Field(a.Description), "简介甲");
  const ShortcutDocRecord& b = Node(1);
  EXPECT_EQ(Field(b.Url), "http://other.2345.com/m/2.html");  // absolute links keep their own host
  EXPECT_EQ(b.Body.Video.nScore, 70);
  EXPECT_EQ(b.Body.Video.nReleaseYear, 0);  // "(2011)"
  EXPECT_EQ(Field(b.Description), "");
}

// An item whose name is empty is left before AddVideoNode, and the loop goes on to the next "li".
// The second film therefore takes node 0, with its relative link joined to the movie host.
TEST(List2345, MovieItemWithoutTitleGivesNoNode) {
  std::string page = "<div class=\"section update_film\"><li><a href=\"/1\"></a><a title=\"\">x</a></li>"
                     "<li><a href=\"/2\"></a><a title=\"二\">二</a></li><p>e</p>";
  Parse(SiteEntry::List2345Movie_ExtractShortcutList, page);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Field(Node(0).Url), "http://dianying.2345.com/2");
}

// The loop makes up to 26 passes, but the teleplay parser hands AddVideoNode a limit of 20, and
// that limit ends the list here.
TEST(List2345, TeleplayListWritesTwentyOfTwentySix) {
  HeapPage p(Teleplays2345(26));
  ASSERT_TRUE(IMLParser_ExtractShortcutList("2345.list.teleplay", p.data(), p.size()));
  ASSERT_EQ(Count(), 20);
  EXPECT_EQ(Field(Node(0).Name), "剧1");
  EXPECT_EQ(Field(Node(0).Url), "http://tv.2345.com/tv/1.html");
  EXPECT_EQ(Field(Node(0).PhotoUrl), "http://img.2345.com/t1.jpg");
  EXPECT_EQ(Field(Node(0).Description), "简介1");
  EXPECT_EQ(Field(Node(19).Name), "剧20");
  EXPECT_EQ(Field(Node(19).Provider), "2345.list.teleplay");
}

// A page without its container gives no node, never the page before's.
TEST(List2345, PagesWithoutTheirContainerGiveNoEarlierNodes) {
  const std::pair<SiteEntry, std::string> cases[] = {
      {SiteEntry::List2345Movie_ExtractShortcutList, "<div class=\"section\"><li><a href=\"/1\" title=\"t\">"},
      {SiteEntry::List2345Teleplay_ExtractShortcutList, "<div class=\"right_box\"><li><div class=\"name\">"},
      {SiteEntry::Search2345_ExtractSearchResultShortcut, "<div class=\"m_txt_list\"><a>t</a></div>"},
  };
  for (const auto& [entry, page] : cases) {
    // Three nodes are stored first, so that a count of 0 afterwards proves the parser cleared the
    // buffer before it looked for its container.
    Parse(SiteEntry::List2345Teleplay_ExtractShortcutList, Teleplays2345(3));
    ASSERT_EQ(Count(), 3);
    Parse(entry, page + "<p>e</p>");
    EXPECT_EQ(Count(), 0) << pageparse::SiteEntryName(entry);
    EXPECT_EQ(Field(Node(0).Name), "");
  }
}

TEST(Search2345, ResultsWithClassTitleYearActorsAndDescription) {
  HeapPage p(kSearch2345);
  ASSERT_TRUE(IMLParser_ExtractSearchResultShortcut("2345.search", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Body.Video.szGeneralType), "电影");
  EXPECT_EQ(Field(a.Name), "让子弹飞");
  EXPECT_EQ(a.Body.Video.nReleaseYear, 2010);
  EXPECT_EQ(Field(a.Body.Video.szCastOfChar), "姜文·葛优");
  EXPECT_EQ(Field(a.Description), "简介一");
  EXPECT_EQ(Field(a.Url), "");
  // Without the name line the title is the next link after the class.
  EXPECT_EQ(Field(Node(1).Name), "第二个");
  EXPECT_EQ(Field(Node(1).Body.Video.szGeneralType), "电视剧");
}

TEST(Search2345, SixResultsAtMost) {
  std::string page = "<div class=\"moive_list\">";
  for (int i = 0; i < 8; ++i) page += "<div class=\"m_txt_list\"><a>t</a></div>";
  Parse(SiteEntry::Search2345_ExtractSearchResultShortcut, page + "<p>e</p>");
  EXPECT_EQ(Count(), 6);
}

}  // namespace
