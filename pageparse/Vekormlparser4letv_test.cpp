/*
 * Runs pages through the letv list, search and detail parsers and checks the records they leave in
 * the shared node buffer. A page goes in either through a public IMLParser_ function, which picks
 * the site by a key such as "letv.list", or through Parse with the SiteEntry of one parser.
 * Results are then read back with Count and Node, so a check refers to the latest parse and must
 * come before the next one.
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

TEST(SoLetvList, VideosWithActorsAndRatingInItalics) {
  HeapPage p(Utf8Page(kLetvList));
  ASSERT_TRUE(IMLParser_ExtractShortcutList("letv.list", p.data(), p.size()));
  // An ASSERT ends the test on failure, so the node checks below run only when both records exist.
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "letv.list");
  EXPECT_EQ(Field(a.Name), "乐视一");
  EXPECT_EQ(Field(a.Url), "http://www.letv.com/ptv/vplay/1.html");
  EXPECT_EQ(Field(a.PhotoUrl), "http://i3.letvimg.com/1.jpg");
  EXPECT_EQ(Field(a.Body.Video.szCastOfChar), "甲 乙");  // line breaks and tabs folded
  EXPECT_EQ(a.Body.Video.nScore, 85);
  EXPECT_EQ(Field(Node(1).Body.Video.szCastOfChar), "");  // a single "dd"
  EXPECT_EQ(Node(1).Body.Video.nScore, 0);
}

TEST(SoLetvList, FifteenVideosAndThePageCount) {
  std::string page;
  // 18 complete items against a limit of 15, so the count below shows where the parser stops and
  // not where the page ends.
  for (int i = 0; i < 18; ++i) page += "<dl class=\"m_dl\"><a title=\"t\" href=\"/h\"><img src=\"i\"></a></dl>";
  Parse(SiteEntry::SoLetvList_ExtractShortcutList, page + "<p>e</p>");
  EXPECT_EQ(Count(), 15);
  EXPECT_EQ(Parse(SiteEntry::SoLetvList_GetShortcutListPageNo, Utf8Page(kLetvPage)), 5);
  EXPECT_EQ(Parse(SiteEntry::SoLetvList_GetShortcutListPageNo, "<div class=\"pages\"><a>5</a></div>"), 1);
}

TEST(SoLetv, SearchResultsWithTheirLines) {
  HeapPage p(Utf8Page(kSoLetv));
  ASSERT_TRUE(IMLParser_ExtractSearchResultShortcut("letv.search", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Name), "搜乐一");
  EXPECT_EQ(Field(a.Body.Video.szGeneralType), "电影");
  EXPECT_EQ(Field(a.Body.Video.szDirector), "");  // read past, not kept
  EXPECT_EQ(Field(a.Body.Video.szCastOfChar), "甲 乙");
  EXPECT_EQ(a.Body.Video.nReleaseYear, 2008);
  EXPECT_EQ(Field(a.Description), "简介文字");
  const ShortcutDocRecord& b = Node(1);
  EXPECT_EQ(Field(b.Body.Video.szGeneralType), "电视剧");
  EXPECT_EQ(Field(b.Body.Video.szCastOfChar), "");  // no "主演："
  EXPECT_EQ(b.Body.Video.nReleaseYear, 0);
}

TEST(SoLetv, SixteenResultsAndNoneWithoutTheBlock) {
  std::string page = "<div class=\"allcont\">";
  for (int i = 0; i < 17; ++i) page += "<div class=\"info2_box\"><a title=\"t\" href=\"/h\"><img src=\"i\"></a></div>";
  Parse(SiteEntry::SoLetv_ExtractSearchResultShortcut, page + "<p>e</p>");
  EXPECT_EQ(Count(), 16);
  // The opening tag of the "allcont" block is 21 characters long, so substr(21) removes just that
  // tag and keeps all 17 results. A count of 0 then shows two things: results outside the block
  // are ignored, and the 16 nodes of the parse before are gone.
  Parse(SiteEntry::SoLetv_ExtractSearchResultShortcut, page.substr(21) + "<p>e</p>");
  EXPECT_EQ(Count(), 0);
}

// A detail page fills node 0 without counting it, which is why Count stays 0 while Node(0) holds
// the year and region.
TEST(LetvPtv, DetailLinesIntoNodeZero) {
  struct Case {
    std::string details;
    int year;
    const char* region;
  } cases[] = {
      // A linked value gives what follows its link's start tag.
      {kLetvDetail, 2012, "内地"},
      {"<div id=\"j-details\"><b>年份：</b> 2010</a><b>地区：</b> 香港</a></div>", 2010, "香港"},
      // A region line first: no year, and the region step looks at the next label.
      {"<div id=\"j-details\"><b>地区：</b> 香港</a><b>导演：</b> x</a></div>", 0, ""},
      {"<div id=\"j-details\"><b>年份：</b> 二〇一〇</a></div>", 0, ""},
  };
  for (const Case& c : cases) {
    HeapPage p(Utf8Page(c.details + "<p>e</p>"));
    ShortcutDocRecord out{};
    ASSERT_TRUE(IMLParser_ExtractDoc4Shortcut("letv.detail", p.data(), p.size(), &out));
    EXPECT_EQ(Node(0).Body.Video.nReleaseYear, c.year) << c.details;
    EXPECT_EQ(Field(Node(0).Body.Video.szRegion), c.region) << c.details;
    EXPECT_EQ(Count(), 0);
  }
  Parse(SiteEntry::LetvPtv_ExtractDoc4Shortcut, Utf8Page(kLetvDetail));
  EXPECT_EQ(Field(Node(0).Description), "描述");
  EXPECT_EQ(Field(Node(0).Provider), "letv.detail");
  // This page has the description block but no "j-details" block. DocKind 0 shows that nothing was
  // stored for it, and that the record of the parse just before was cleared.
  Parse(SiteEntry::LetvPtv_ExtractDoc4Shortcut, Utf8Page("<div id=\"j-descript\">d</div><p>e</p>"));
  EXPECT_EQ(Node(0).DocKind, 0);
}

}  // namespace
