/*
 * Tests the 7k7k web-game readers: the two lists, the search page, and the item readers called on
 * their own. Pages come from fixtures or from Games7k7k, which builds a list with a given number
 * of games. Each parse replaces the shared nodes, and PoisonAll fills them beforehand where a test
 * has to see what a call wrote.
 */
#include <gtest/gtest.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/site_fixtures.h"
#include "pageparse/Vekormlparser4game_7k7k.h"
#include "pageparse/video_testing.h"

namespace {

using namespace videofixture;
using pageparse::SiteEntry;
using namespace videotest;

TEST(Game7k7k, PageCountsAreEightForAnyPage) {
  for (std::string page : {std::string(), Utf8Page(k7k7kList160), std::string("<div class=\"page\"><a>3</a></div>")}) {
    EXPECT_EQ(Parse(SiteEntry::Game7k7kList160_GetShortcutListPageNo, page), 8);
    EXPECT_EQ(Parse(SiteEntry::Game7k7kList140_GetShortcutListPageNo, page), 8);
  }
}

TEST(Game7k7k, List160SkipsEmptyHrefsAndEmptyTitles) {
  HeapPage p(Utf8Page(k7k7kList160));
  ASSERT_TRUE(IMLParser_ExtractShortcutList("7k7k.list.160", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(a.DocKind, 2);
  EXPECT_EQ(Field(a.Provider), "7k7k.list.160");
  EXPECT_EQ(Field(a.Url), "http://www.7k7k.com/flash/1.htm");
  EXPECT_EQ(Field(a.Name), "连连看");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.7k7k.com/1.jpg");
  const ShortcutDocRecord& b = Node(1);
  EXPECT_EQ(Field(b.Url), "HTTPS://m.7k7k.com/4.htm");  // already absolute: kept
  EXPECT_EQ(Field(b.Name), "四");
  EXPECT_EQ(Field(b.PhotoUrl), "http://img.7k7k.com/4.jpg");
}

// The title attribute counts only when the link's text is empty, as for the second game.
TEST(Game7k7k, List140TakesTheLinkTextBeforeTheTitle) {
  Parse(SiteEntry::Game7k7kList140_ExtractShortcutList, Utf8Page(k7k7kList140));
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Field(Node(0).Name), "名字");
  EXPECT_EQ(Field(Node(0).PhotoUrl), "http://img.7k7k.com/1.jpg");
  EXPECT_EQ(Field(Node(1).Name), "只有属性");
  EXPECT_EQ(Field(Node(1).Url), "http://www.7k7k.com/flash/2.htm");
  EXPECT_EQ(Field(Node(1).PhotoUrl), "http://img.7k7k.com/2.jpg");
}

// The lists get one game too many, exactly the limit, and ten too many. Games are numbered from 0,
// so the last node kept has to be game 159 or 139.
TEST(Game7k7k, ListsStopAtTheirLimits) {
  struct {
    SiteEntry entry;
    bool list140;
    int games, nodes;
  } cases[] = {
      {SiteEntry::Game7k7kList160_ExtractShortcutList, false, 161, 160},
      {SiteEntry::Game7k7kList160_ExtractShortcutList, false, 160, 160},
      {SiteEntry::Game7k7kList140_ExtractShortcutList, true, 150, 140},
  };
  for (const auto& c : cases) {
    PoisonAll();
    Parse(c.entry, Games7k7k(c.games, c.list140));
    ASSERT_EQ(Count(), c.nodes);
    const ShortcutDocRecord& last = Node(c.nodes - 1);
    EXPECT_EQ(Field(last.Url), "http://www.7k7k.com/flash/" + std::to_string(c.nodes - 1) + ".htm");
    EXPECT_EQ(Field(last.Name), "g" + std::to_string(c.nodes - 1));
    // The node after the last must still hold its poison, so neither clearing nor reading may
    // write there. A list that fills the whole buffer has no such node to look at.
    if (c.nodes < pageparse::kShortcutNodes) {
      EXPECT_TRUE(AllBytes(&Node(c.nodes), sizeof(ShortcutDocRecord), kPoison));
    }
  }
}

// The readers work on the caller's bytes from the list tag on.
TEST(Game7k7k, ReadersTakeTheRestOfThePage) {
  HeapPage p(Games7k7k(3, false));
  // A start ten bytes into the page still gives all three games. Length 0 gives none, although
  // games stand behind the pointer: the length alone bounds the reading.
  Game7k7kList160_ReadItems(p.data() + 10, p.size() - 10);
  EXPECT_EQ(Count(), 3);
  Game7k7kList140_ReadItems(p.data(), 0);
  EXPECT_EQ(Count(), 0);
}

TEST(Game7k7k, SearchStripsFontTagsAndStopsWithoutAPictureLink) {
  Parse(SiteEntry::Game7k7k_ExtractSearchResultShortcut, Utf8Page(k7k7kSearch));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "7k7k.search");
  EXPECT_EQ(Field(a.Name), "切水果");
  EXPECT_EQ(Field(a.Url), "/g/1.htm");  // stored as the page has it
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.7k7k.com/s1.jpg");
  EXPECT_EQ(Field(a.Description), "好玩标签");
  EXPECT_EQ(Field(Node(1).Name), "二");
  EXPECT_EQ(Field(Node(1).Description), "");
}

// An earlier page's games never stand for this page's.
TEST(Game7k7k, APageWithoutItsBlockGivesNoNode) {
  // The page has a well-formed item, but its block has the class "lists", which must not pass for
  // "list".
  for (SiteEntry e : {SiteEntry::Game7k7kList160_ExtractShortcutList, SiteEntry::Game7k7kList140_ExtractShortcutList,
                      SiteEntry::Game7k7k_ExtractSearchResultShortcut}) {
    // The nodes are poisoned first, so that a zeroed node 0 can only come from the call under
    // test.
    PoisonAll();
    Parse(e, "<div class=\"lists\"><ul><li><a href=\"/f/1.htm\" title=\"x\"></a></li></ul></div>");
    EXPECT_EQ(Count(), 0) << pageparse::SiteEntryName(e);
    ShortcutDocRecord zero{};
    EXPECT_EQ(std::memcmp(&Node(0), &zero, sizeof zero), 0);
  }
}

}  // namespace
