/*
 * Checks the PPTV list parser: its fixed page count, the fields of its items, and its limit and
 * container rule. Pages go in by key or by SiteEntry, and the stored nodes are read back from the
 * shared buffer.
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

TEST(PptvList, PageCountIsNineForAnyPage) {
  // An empty page, a real list and a pager showing 3 all give 9, because the function returns its
  // number without reading the page.
  for (std::string page : {std::string(), Utf8Page(kPptvList), std::string("<div class=\"page\"><a>3</a></div>")}) {
    HeapPage p(page);
    EXPECT_EQ(IMLParser_GetShortcutListPageNo("pptv.list", p.data(), p.size()), 9);
    EXPECT_EQ(Parse(SiteEntry::PptvList_GetShortcutListPageNo, page), 9);
  }
}

TEST(PptvList, ItemsWithActorsAndTheFourthNameRating) {
  HeapPage p(Utf8Page(kPptvList));
  ASSERT_TRUE(IMLParser_ExtractShortcutList("pptv.list", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "pptv.list");
  EXPECT_EQ(Field(a.Url), "http://v.pptv.com/show/1.html");
  EXPECT_EQ(Field(a.Name), "聚力一");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.pptv.com/p1.jpg");
  EXPECT_EQ(Field(a.Body.Video.szCastOfChar), "甲 / 乙");
  EXPECT_EQ(a.Body.Video.nScore, 85);
  const ShortcutDocRecord& b = Node(1);
  EXPECT_EQ(Field(b.Name), "");  // no title, still written
  EXPECT_EQ(Field(b.PhotoUrl), "");
  EXPECT_EQ(Field(b.Body.Video.szCastOfChar), "丙");
  EXPECT_EQ(b.Body.Video.nScore, 0);  // fewer than four "name" elements
}

TEST(PptvList, TwentyFiveItemsAndNoneWithoutTheBlock) {
  std::string page = "<div class=\"img_txt\">";
  for (int i = 0; i < 26; ++i) page += "<dt><a href=\"/" + std::to_string(i) + "\" title=\"t\"></a></dt>";
  Parse(SiteEntry::PptvList_ExtractShortcutList, page + "<p>e</p>");
  EXPECT_EQ(Count(), 25);
  EXPECT_EQ(Field(Node(24).Url), "/24");
  // substr(21) takes off exactly the opening "img_txt" tag and leaves the 26 items. The empty Url
  // shows that node 0 of the parse before was wiped, and not only the count reset.
  Parse(SiteEntry::PptvList_ExtractShortcutList, page.substr(21) + "<p>e</p>");
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Field(Node(0).Url), "");
}

}  // namespace
