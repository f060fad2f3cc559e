/*
 * Runs three page parsers, for lists, details and search results, on fixture pages and small
 * inline ones, and compares what they leave behind. A parse is started either through the
 * IMLParser_ calls with a provider text such as "youku.list", or through videotest::Parse with a
 * SiteEntry value. The results are then read from shared nodes with Count() and Node(i), so a
 * check belongs to the latest parse before it. Some tests parse twice to show that nothing of the
 * first page survives.
 */
#include <gtest/gtest.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/shortcutsteps.h"
#include "pageparse/video_fixtures.h"
#include "pageparse/video_testing.h"

namespace {

using namespace videofixture;
using pageparse::SiteEntry;
using namespace videotest;

TEST(YoukuList, ItemsSkipAnEmptyTitleAndKeepEmptyActors) {
  HeapPage p(Utf8Page(kYoukuList));
  ASSERT_TRUE(IMLParser_ExtractShortcutList("youku.list", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Field(Node(0).Name), "优酷一");
  EXPECT_EQ(Field(Node(0).Url), "http://v.youku.com/v_show/id_1.html");
  EXPECT_EQ(Field(Node(0).PhotoUrl), "http://g.ykimg.com/1.jpg");
  EXPECT_EQ(Field(Node(0).Body.Video.szCastOfChar), "甲 乙");
  EXPECT_EQ(Field(Node(1).Name), "优酷三");
  EXPECT_EQ(Field(Node(1).Body.Video.szCastOfChar), "");
  EXPECT_EQ(Field(Node(1).Provider), "youku.list");
}

TEST(YoukuList, PageWithoutItemsBlockGivesNoEarlierPagesNodes) {
  // Fills the shared nodes first; without this parse the empty results below would prove nothing
  // about clearing.
  videotest::Parse(SiteEntry::YoukuList_ExtractShortcutList, Utf8Page(kYoukuList));
  ASSERT_EQ(Count(), 2);
  // Has a list item with an image but no "items" block, so the item must not be taken.
  videotest::Parse(SiteEntry::YoukuList_ExtractShortcutList, "<ul class=\"p pv\"><li><img src=\"i\"></li></ul>");
  EXPECT_EQ(Count(), 0);
  // Node(0) is read although the count is 0: the old text must be gone from the node itself, not
  // just hidden by the count.
  EXPECT_EQ(Field(Node(0).Name), "");
}

// The second case has 3, 5 and 4, so the answer 5 is neither the first nor the last link, and
// blanks around a number do no harm. A page without a numbered link, or without the "pages" list,
// counts as one page.
TEST(YoukuList, PageCountIsTheLargestLinkNumber) {
  struct Case {
    std::string page;
    int want;
  } cases[] = {
      {Utf8Page(kYoukuList), 12},
      {"<ul class=\"pages\"><li><a>3</a></li><li><a> 5</a></li><li><a>4 </a></li></ul><p>e</p>", 5},
      {"<ul class=\"pages\"><li><a>下一页</a></li></ul><p>e</p>", 1},
      {"<div class=\"items\"></div>", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(videotest::Parse(SiteEntry::YoukuList_GetShortcutListPageNo, c.page), c.want);
}

TEST(YoukuDetail, LabelledLinesAndIntroductionIntoNodeZero) {
  HeapPage p(Utf8Page(kYoukuDetail));
  ShortcutDocRecord out{};
  // Texts set before the call show which fields the parse may replace in the caller's record.
  std::strcpy(out.Name, "caller's title");
  std::strcpy(out.Url, "http://v.youku.com/caller");
  ASSERT_TRUE(IMLParser_ExtractDoc4Shortcut("youku.detail", p.data(), p.size(), &out));
  // A detail parse fills node 0 without counting it, so the count stays 0 while the node holds
  // data.
  EXPECT_EQ(Count(), 0);
  const ShortcutDocRecord& n = Node(0);
  EXPECT_EQ(Field(n.Provider), "youku.detail");
  // The caller's title must not leak into node 0, which holds only what came from the page.
  EXPECT_EQ(Field(n.Name), "");
  EXPECT_EQ(Field(n.Url), "");
  EXPECT_EQ(Field(n.Body.Video.szCastOfChar), "甲 / 乙");
  EXPECT_EQ(Field(n.Body.Video.szRegion), "大陆");
  EXPECT_EQ(Field(n.SubType), "剧情");
  EXPECT_EQ(Field(n.Description), "很长的简介");
  // The caller keeps its own texts where node 0 has none.
  EXPECT_EQ(Field(out.Name), "caller's title");
  EXPECT_EQ(Field(out.Url), "http://v.youku.com/caller");
  // A field that node 0 does have is copied out to the caller.
  EXPECT_EQ(Field(out.Body.Video.szRegion), "大陆");
}

TEST(YoukuDetail, TypeLabelInTheFirstShortItemGivesNoRegion) {
  // The region stands in the second "short" item here, and the type label in the first. The region
  // must stay empty, and the type text must land in SubType and not in the region.
  std::string page = Utf8Page("<div class=\"detail\"><ul class=\"params\"><li class=\"short\"><label>类型:</label>"
                       "<span>喜剧</span></li><li class=\"short\"><label>地区:</label><span>香港</span></li></ul><p>e");
  videotest::Parse(SiteEntry::YoukuDetail_ExtractDoc4Shortcut, page);
  EXPECT_EQ(Field(Node(0).Body.Video.szRegion), "");
  EXPECT_EQ(Field(Node(0).SubType), "喜剧");
}

TEST(YoukuDetail, PageWithoutParamsLeavesNodeZeroEmpty) {
  // Leaves a named node 0 behind, so the empty name checked below comes from the detail parse
  // clearing it.
  videotest::Parse(SiteEntry::YoukuList_ExtractShortcutList, Utf8Page(kYoukuList));
  videotest::Parse(SiteEntry::YoukuDetail_ExtractDoc4Shortcut, Utf8Page("<div class=\"detail\"><div class=\"intro\">x</div>"));
  EXPECT_EQ(Node(0).DocKind, 0);
  EXPECT_EQ(Field(Node(0).Name), "");
  EXPECT_EQ(Count(), 0);
}

TEST(SokuSearch, ResultsWithTheChainOfDetails) {
  HeapPage p(Utf8Page(kSokuSearch));
  ASSERT_TRUE(IMLParser_ExtractSearchResultShortcut("youku.search", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Name), "搜酷一");
  EXPECT_EQ(Field(a.Url), "http://www.soku.com/detail/show/1");
  EXPECT_EQ(Field(a.PhotoUrl), "http://g.ykimg.com/s1.jpg");
  EXPECT_EQ(a.Body.Video.nReleaseYear, 2009);
  EXPECT_EQ(Field(a.Body.Video.szGeneralType), "电视剧");
  EXPECT_EQ(Field(a.Body.Video.szRegion), "大陆");
  EXPECT_EQ(Field(a.SubType), "剧情/爱情");
  EXPECT_EQ(Field(a.Description), "简介一");
  // An empty title comes from the name link; a link with the scheme in any
  // case is kept; no "base_pub" leaves the rest empty.
  const ShortcutDocRecord& b = Node(1);
  EXPECT_EQ(Field(b.Name), "第二部");
  EXPECT_EQ(Field(b.Url), "HTTPS://www.soku.com/x2");
  EXPECT_EQ(b.Body.Video.nReleaseYear, 0);
  EXPECT_EQ(Field(b.Body.Video.szGeneralType), "");
  EXPECT_EQ(Field(b.Description), "");
}

TEST(SokuSearch, SixteenOfTwentyResultsAndNoneWithoutTheDirectBlock) {
  std::string page = "<div class=\"direct\">";
  // Twenty complete results, four more than the 16 that are kept; the link number makes their
  // addresses differ.
  for (int i = 0; i < 20; ++i)
    page += "<div class=\"item\"><li class=\"p_link\"><a title=\"t\"></a></li><li class=\"p_thumb\"></li>"
            "<li class=\"base_name\"><a href=\"http://x/" + std::to_string(i) + "\">n</a></li></div>";
  page += "<p>e</p>";
  videotest::Parse(SiteEntry::SokuSearch_ExtractSearchResultShortcut, page);
  EXPECT_EQ(Count(), 16);
  // The opening tag of the "direct" block is exactly 20 bytes long, so this cuts off that tag and
  // keeps the twenty items. The count of 0 also shows that the 16 earlier results are dropped.
  videotest::Parse(SiteEntry::SokuSearch_ExtractSearchResultShortcut, page.substr(20));
  EXPECT_EQ(Count(), 0);
}

}  // namespace
