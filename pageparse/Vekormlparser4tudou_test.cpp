/*
 * Runs the Tudou page parsers over fixture pages and small built ones, then checks the nodes they
 * leave behind. A page goes in either through Parse with a SiteEntry, or through the IMLParser
 * functions with a site key, which also checks that the key reaches the right parser. Results are
 * read back with Count and Node from storage that outlives a single parse. That is why some tests
 * parse twice, to show that nothing of the earlier page remains.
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

// Builds a navigation list with the given number of items. The paragraph after it keeps the list
// from being the last thing on the page.
std::string PageNav(int items) {
  std::string page = "<div class=\"page_nav\"><ul>";
  for (int i = 0; i < items; ++i) page += "<li><a>" + std::to_string(i + 1) + "</a></li>";
  return page + "</ul></div><p>e</p>";
}

TEST(Tudou, PageCountIsOneMoreThanThePaginationItemsAtMostTwenty) {
  struct Case {
    std::string page;
    // Nineteen items reach the limit exactly (1 + 19 = 20) and thirty are held to it. The last
    // page has the class "page" instead of "page_nav", so its item is not counted.
    int want;
  } cases[] = {{kTudouPageNav, 7}, {PageNav(6), 7}, {PageNav(30), 20}, {PageNav(19), 20}, {PageNav(0), 1},
               {"<div class=\"page\"><ul><li>1</li></ul></div>", 1}};
  // All three entries share one count, so every page must give the same number through each.
  for (const Case& c : cases)
    for (SiteEntry e : {SiteEntry::Tudou_GetShortcutListPageNo, SiteEntry::TudouMusic_GetShortcutListPageNo,
                        SiteEntry::TudouVariety_GetShortcutListPageNo})
      EXPECT_EQ(Parse(e, c.page), c.want) << pageparse::SiteEntryName(e) << " " << c.page;
}

TEST(Tudou, ShowcaseListAndItsVarietyStamp) {
  // Both keys read the same page by the same steps, so only the provider may differ.
  for (auto [key, stamp] : {std::pair{"tudou.music", "tudou.music"}, std::pair{"tudou.variety", "tudou.variety"}}) {
    HeapPage p(kTudouShowcase);
    ASSERT_TRUE(IMLParser_ExtractShortcutList(key, p.data(), p.size()));
    ASSERT_EQ(Count(), 2) << key;
    EXPECT_EQ(Field(Node(0).Name), "音乐 &一");
    EXPECT_EQ(Field(Node(0).PhotoUrl), "http://i.tdimg.com/1.jpg");
    EXPECT_EQ(Field(Node(0).Url), "http://www.tudou.com/programs/view/1/");
    EXPECT_EQ(Field(Node(1).Name), "音乐二");
    EXPECT_EQ(Field(Node(0).Provider), stamp);
    EXPECT_EQ(Field(Node(1).Provider), stamp);
  }
}

// Item i has the title "t" plus i and the address "/" plus i, so a node's text tells which item it
// came from.
std::string Showcase(int items) {
  std::string page = "<div class=\"showcase\">";
  for (int i = 0; i < items; ++i)
    page += "<div class=\"pic\"><img src=\"i\"></div><h6 class=\"caption\"><a title=\"t" + std::to_string(i) +
            "\" href=\"/" + std::to_string(i) + "\">x</a></h6>";
  return page + "</div><p>e</p>";
}

TEST(Tudou, TwentyFiveOfThirtyShowcaseItems) {
  Parse(SiteEntry::TudouVariety_ExtractShortcutList, Showcase(30));
  ASSERT_EQ(Count(), 25);
  // Node 24 is the twenty-fifth and last one kept. Its stamp shows that the relabelled range
  // includes its upper end.
  EXPECT_EQ(Field(Node(24).Name), "t24");
  EXPECT_EQ(Field(Node(24).Provider), "tudou.variety");
}

// A variety page without its showcase neither shows nor relabels the
// nodes of the page before it.
TEST(Tudou, VarietyPageWithoutShowcaseRelabelsNoEarlierNode) {
  // Fills two nodes first, so that anything left over would show after the next parse.
  Parse(SiteEntry::TudouList_ExtractShortcutList, kTudouAlbums);
  ASSERT_EQ(Count(), 2);
  // Has a picture block but no showcase container, so the parser stops before it looks for items.
  Parse(SiteEntry::TudouVariety_ExtractShortcutList, "<div class=\"pic\"><img src=\"i\"></div>");
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Field(Node(0).Name), "");
  EXPECT_EQ(Field(Node(0).Provider), "tudou.variety");  // the stamp of an empty node, unread below the count
}

TEST(Tudou, AlbumListWithItsOptionalFields) {
  HeapPage p(kTudouAlbums);
  // The cartoon key runs the album list parser and then changes the stamp, so this covers the
  // fields of both.
  ASSERT_TRUE(IMLParser_ExtractShortcutList("tudou.cartoon", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "tudou.cartoon");
  EXPECT_EQ(Field(a.Name), "专辑一");
  EXPECT_EQ(Field(a.Url), "http://www.tudou.com/albumcover/1.html");
  EXPECT_EQ(Field(a.Body.Video.szComment), "共20集");
  EXPECT_EQ(Field(a.Body.Video.szCastOfChar), "甲乙丙");
  EXPECT_EQ(Field(a.Body.Video.szRegion), "大陆");
  EXPECT_EQ(Field(a.Body.Video.szDirector), "丁");
  EXPECT_EQ(a.Body.Video.nReleaseYear, 2008);
  EXPECT_EQ(Field(a.SubType), "动作");
  EXPECT_EQ(Field(a.Description), "简介&介绍");
  EXPECT_EQ(Node(1).Body.Video.nReleaseYear, 0);  // 1900
  EXPECT_EQ(Field(Node(1).Body.Video.szRegion), "");
  // The same page through the plain list entry keeps the list's own stamp.
  Parse(SiteEntry::TudouList_ExtractShortcutList, kTudouAlbums);
  EXPECT_EQ(Field(Node(1).Provider), "tudou.list");
}

// A detail page describes one record: it is written to node 0 without raising the count, and the
// caller's record receives the details too.
TEST(Tudou, AlbumDetailIntoNodeZero) {
  HeapPage p(kAlbumTudou);
  ShortcutDocRecord out{};
  // Set beforehand to check that the call fills in the details without losing the name the caller
  // already has.
  std::strcpy(out.Name, "专辑");
  ASSERT_TRUE(IMLParser_ExtractDoc4Shortcut("tudou.detail", p.data(), p.size(), &out));
  EXPECT_EQ(Count(), 0);
  const ShortcutDocRecord& n = Node(0);
  EXPECT_EQ(Field(n.Body.Video.szGeneralType), "电视剧");
  EXPECT_EQ(Field(n.Body.Video.szRegion), "大陆");
  EXPECT_EQ(Field(n.SubType), "古装");
  EXPECT_EQ(Field(n.Body.Video.szCastOfChar), "甲 乙");
  EXPECT_EQ(Field(n.Description), "一段详情介绍");
  EXPECT_EQ(Field(out.Name), "专辑");
  EXPECT_EQ(Field(out.Body.Video.szGeneralType), "电视剧");
}

TEST(Tudou, AlbumDetailWithoutDescriptionOrCategoryBlock) {
  std::string noDesc = kAlbumTudou;
  // Both strings are 12 characters long, so only the class changes and the rest of the page stays
  // where it was.
  noDesc.replace(noDesc.find("class=\"desc\""), 12, "class=\"more\"");
  Parse(SiteEntry::AlbumTudou_ExtractDoc4Shortcut, noDesc);
  EXPECT_EQ(Field(Node(0).Description), "");
  // The cast is still read, so a missing description does not stop the other fields.
  EXPECT_EQ(Field(Node(0).Body.Video.szCastOfChar), "甲 乙");
  // A text list alone is not enough for a record: the kind of node 0 stays 0.
  Parse(SiteEntry::AlbumTudou_ExtractDoc4Shortcut, "<ul class=\"album-txt-list\"><li>a</li></ul><p>e</p>");
  EXPECT_EQ(Node(0).DocKind, 0);
}

TEST(Tudou, SearchResultsWithLabelledTypeAndCast) {
  HeapPage p(kSoTudou);
  ASSERT_TRUE(IMLParser_ExtractSearchResultShortcut("tudou.search", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Name), "搜土一");
  EXPECT_EQ(Field(a.Url), "http://www.tudou.com/albumcover/s1.html");
  EXPECT_EQ(Field(a.PhotoUrl), "http://i.tdimg.com/s1.jpg");
  EXPECT_EQ(Field(a.Body.Video.szGeneralType), "电视剧");
  EXPECT_EQ(a.Body.Video.nReleaseYear, 2009);
  EXPECT_EQ(Field(a.Body.Video.szRegion), "大陆");
  EXPECT_EQ(Field(a.SubType), "剧情 古装");
  EXPECT_EQ(Field(a.Body.Video.szCastOfChar), "甲 乙");
  EXPECT_EQ(Field(a.Description), "简介一");
  // The second result has another type, which shows that the type is read for each item and not
  // carried over.
  EXPECT_EQ(Field(Node(1).Body.Video.szGeneralType), "动漫");
  EXPECT_EQ(Field(Node(1).Provider), "tudou.search");
}

}  // namespace
