/*
 * Checks the application store parser on built pages: the page count, the fields of each stored
 * item, the limit of ten and the search page's new provider stamp. Pages go in either through the
 * public calls with a site key or straight to a parser entry, and the tests then read the shared
 * node buffer, so each test parses its own page before it looks at a node.
 */
#include <gtest/gtest.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/site_fixtures.h"
#include "pageparse/video_testing.h"

namespace {

using namespace videofixture;
using pageparse::SiteEntry;
using namespace videotest;

// One link per label, for page rows that the ready-made fixture does not have.
std::string Pagination(std::initializer_list<const char*> links) {
  std::string page = "<div class=\"pagination clearfix\">";
  for (const char* l : links) page += std::string("<a href=\"/p\">") + l + "</a>";
  return page + "</div>";
}

// Of fifteen links the parser looks at twelve, hence 12. A label that is no number is passed over
// and leaves the 2 before it standing, and a block with another class counts as one page.
TEST(AppBaidu, PageCountIsTheLastLinkBeforeNextPage) {
  struct {
    std::string page;
    int count;
  } cases[] = {
      {kAppBaiduPages, 3},
      {Pagination({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"}), 12},
      {Pagination({"2", "页"}), 2},
      {"<div class=\"pagination\"><a>4</a></div>", 1},
      {"", 1},
  };
  for (const auto& c : cases) {
    HeapPage p(Utf8Page(c.page));
    EXPECT_EQ(IMLParser_GetShortcutListPageNo("baidu.app.list", p.data(), p.size()), c.count) << c.page;
    EXPECT_EQ(IMLParser_GetShortcutListPageNo("baidu.app.search", p.data(), p.size()), c.count) << c.page;
  }
}

TEST(AppBaidu, ItemsWithTypeUseCountAndUnit) {
  HeapPage p(Utf8Page(AppBaiduList()));
  ASSERT_TRUE(IMLParser_ExtractShortcutList("baidu.app.list", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(a.DocKind, 0);
  EXPECT_EQ(Field(a.Provider), "baidu.app.list");
  EXPECT_EQ(Field(a.Url), "http://as.baidu.com/a/item?docid=0");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.baidu.com/a0.png");
  EXPECT_EQ(Field(a.Name), "应用0");
  EXPECT_EQ(Field(a.SubType), "游戏");
  EXPECT_EQ(Field(a.Description), "好用的应用");
  EXPECT_EQ(a.Body.Tool.nScore, 0);
  EXPECT_EQ(a.Body.Tool.nUseCount, 25);
  EXPECT_EQ(Field(a.Body.Tool.szUseCountUnit), "万次下载");
  EXPECT_EQ(Field(Node(1).PhotoUrl), "");  // no picture: the title still found
  EXPECT_EQ(Field(Node(1).Name), "应用1");
}

// The count stays 0 when the text does not parse, yet the unit after it is still read.
TEST(AppBaidu, UseCountThatIsNoNumberStillStoresTheUnit) {
  Parse(SiteEntry::AppBaidu_ExtractShortcutList, Utf8Page(AppBaiduList(1, "多")));
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Node(0).Body.Tool.nUseCount, 0);
  EXPECT_EQ(Field(Node(0).Body.Tool.szUseCountUnit), "万次下载");
}

TEST(AppBaidu, TenItemsAndALastWithoutTitleUnwritten) {
  Parse(SiteEntry::AppBaidu_ExtractShortcutList, Utf8Page(AppBaiduList(11)));
  EXPECT_EQ(Count(), 10);
  std::string page = AppBaiduList(1);
  // Stepping back six characters, the length of a closing div tag, puts the extra item inside the
  // list. It has a link and a picture but no title, so the count stays at 1.
  page.insert(page.size() - 6, "<dl class=\"app-single-item app-single-item-details\"><a href=\"/x\"><img src=\"p\"></a></dl>");
  Parse(SiteEntry::AppBaidu_ExtractShortcutList, Utf8Page(page));
  EXPECT_EQ(Count(), 1);
}

// The search page re-stamps twenty nodes; a page without the list gives no
// node of an earlier page.
TEST(AppBaidu, SearchRestampsTwentyNodesAndClearsFirst) {
  for (bool withList : {true, false}) {
    // The pattern makes untouched memory visible: node 20 reads empty because it was cleared but
    // not stamped, while node 36 still holds the pattern because clearing does not reach it.
    PoisonAll();
    std::string page = withList ? AppBaiduList(4) : "<div id=\"List\"></div>";
    HeapPage p(Utf8Page(page));
    ASSERT_TRUE(IMLParser_ExtractSearchResultShortcut("baidu.app.search", p.data(), p.size()));
    EXPECT_EQ(Count(), withList ? 4 : 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Field(Node(i).Provider), "baidu.app.search") << i;
    EXPECT_EQ(Field(Node(4).Name), "");
    EXPECT_EQ(Field(Node(20).Provider), "");
    EXPECT_TRUE(AllBytes(&Node(36), sizeof(ShortcutDocRecord), kPoison));
  }
}

}  // namespace
