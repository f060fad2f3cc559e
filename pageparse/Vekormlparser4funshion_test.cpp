/*
 * Runs the Funshion list, search and subject readers over fixture pages and over small pages built
 * in the tests, by provider name through the public calls or by entry through Parse. The nodes are
 * shared between calls, so they are checked right after the parse concerned. The title clean-up is
 * called directly with unconverted text, because the search reader converts a title before
 * cleaning it.
 */
#include <gtest/gtest.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/Vekormlparser4funshion_search.h"
#include "pageparse/video_fixtures.h"
#include "pageparse/video_testing.h"
#include "platform/clock.h"

namespace {

using namespace videofixture;
using pageparse::SiteEntry;
using namespace videotest;

// The largest number counts, plus one for a dots link, and only the first 19 links are read, so 25
// links give 19. With its leading blank " ..." does not equal the dots, so that count stays 4.
TEST(FunshionList, PageCountWithTheDotsLink) {
  auto block = [](std::string links) { return "<p class=\"page-index\">" + links + "</p><p>e</p>"; };
  std::string many;
  for (int i = 1; i <= 25; ++i) many += "<a>" + std::to_string(i) + "</a>";
  struct Case {
    std::string page;
    int want;
  } cases[] = {{Utf8Page(kFunshionPages), 13},
               {block("<a>1</a><a>2</a><a>3</a><a>4</a><a>5</a>"), 5},
               {block(many), 19},
               {block("<a> ...</a><a>4</a>"), 4},
               {"<p class=\"page\"><a>4</a></p>", 1}};
  for (const Case& c : cases) EXPECT_EQ(Parse(SiteEntry::FunshionList_GetShortcutListPageNo, c.page), c.want) << c.page;
}

TEST(FunshionList, ItemsWithSplitRatingAndBaseAddress) {
  HeapPage p(Utf8Page(kFunshionList));
  ASSERT_TRUE(IMLParser_ExtractShortcutList("funshion.list", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);  // the third has no title
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "funshion.list");
  EXPECT_EQ(Field(a.Url), "http://www.funshion.com/subject/1/");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.funshion.com/1.jpg");
  EXPECT_EQ(Field(a.Name), "风行一");
  EXPECT_EQ(a.Body.Video.nScore, 85);
  EXPECT_EQ(Field(Node(1).Url), "http://www.funshion.com/subject/2/");  // already absolute: kept
  EXPECT_EQ(Node(1).Body.Video.nScore, 0);
}

// The first parse leaves two nodes that could be mistaken for the second page's. That page has an
// item but no list block, so a count of 0 shows that clearing comes before the search for the
// block.
TEST(FunshionList, PageWithoutTheListBlockGivesNoEarlierNodes) {
  Parse(SiteEntry::FunshionList_ExtractShortcutList, Utf8Page(kFunshionList));
  ASSERT_EQ(Count(), 2);
  Parse(SiteEntry::FunshionList_ExtractShortcutList, Utf8Page("<div class=\"trumb\"><img _lazysrc=\"i\"><a href=\"/1\">"));
  EXPECT_EQ(Count(), 0);
}

TEST(FunshionSearch, ResultsWithYearMarkerActorsRegionAndDescription) {
  HeapPage p(Utf8Page(kFunshionSearch));
  ASSERT_TRUE(IMLParser_ExtractSearchResultShortcut("funshion.search", p.data(), p.size()));
  ASSERT_EQ(Count(), 1);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Name), "让子弹飞");
  EXPECT_EQ(a.Body.Video.nReleaseYear, 2010);
  EXPECT_EQ(Field(a.Url), "http://www.funshion.com/subject/1/");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.funshion.com/s1.jpg");
  EXPECT_EQ(a.Body.Video.nScore, 85);
  EXPECT_EQ(Field(a.Body.Video.szGeneralType), "电影");
  EXPECT_EQ(Field(a.Body.Video.szCastOfChar), "姜文 / 葛优 / 周润发");
  EXPECT_EQ(Field(a.Body.Video.szRegion), "大陆");
  EXPECT_EQ(Field(a.Description), "一个故事");
}

// Builds one result with two title candidates: a paragraph of class cls that starts gap bytes into
// the detail block, and a "title mvhd" one after the details. The stored address tells which was
// taken.
std::string SearchResult(int gap, const char* cls, const char* actors) {
  return Utf8Page("<ul id=\"search_list\"><a class=\"list-img\"><img _lazysrc=\"i\"></a><div class=\"list-detail\">") +
         std::string(gap, ' ') + "<p class=\"" + cls + "\"><a href=\"/s\">t</a></p>" + Utf8Page(actors) +
         "<p class=\"title mvhd\"><a href=\"/mvhd\">m</a></p><p>e</p>";
}

// The paragraph's start tag is 17 bytes long and counts towards the distance: a gap of 133 gives
// 150, still within the window, while 134 gives 151 and the reader turns to the "title mvhd"
// paragraph.
TEST(FunshionSearch, TitleParagraphWithinOneHundredFiftyBytes) {
  struct Case {
    int gap;
    const char* want;
  } cases[] = {{0, "http://www.funshion.com/s"}, {150 - 17, "http://www.funshion.com/s"},
               {151 - 17, "http://www.funshion.com/mvhd"}};
  for (const Case& c : cases) {
    Parse(SiteEntry::FunshionSearch_ExtractSearchResultShortcut, SearchResult(c.gap, "title", ""));
    ASSERT_EQ(Count(), 1) << c.gap;
    EXPECT_EQ(Field(Node(0).Url), c.want) << c.gap;
  }
}

// Three links are tried, so a fourth name is left out. An empty link uses up a try as well, and a
// name after the first try brings its separator along, hence " / 乙".
TEST(FunshionSearch, ActorsAreTheFirstThreeNonEmptyLinks) {
  struct Case {
    const char* links;
    const char* want;
  } cases[] = {
      {"<a>甲</a><a>乙</a><a>丙</a><a>丁</a>", "甲 / 乙 / 丙"},
      {"<a></a><a>乙</a>", " / 乙"},
      {"<a>甲</a>", "甲"},
  };
  for (const Case& c : cases) {
    std::string actors = std::string("<b class=\"b\">7</b><span class=\"dtyp\">d</span><span class=\"h\">主演：</span>") +
                         c.links + "<span class=\"h\">产地：</span><a>R</a>";
    Parse(SiteEntry::FunshionSearch_ExtractSearchResultShortcut, SearchResult(0, "title", actors.c_str()));
    EXPECT_EQ(Field(Node(0).Body.Video.szCastOfChar), c.want) << c.links;
    EXPECT_EQ(Field(Node(0).Body.Video.szRegion), "R");
  }
  // The first label not being the actors' leaves actors, region and description empty.
  Parse(SiteEntry::FunshionSearch_ExtractSearchResultShortcut,
        SearchResult(0, "title", "<b class=\"b\">7</b><span class=\"dtyp\">d</span><span class=\"h\">导演：</span><a>x</a>"
                                 "<span class=\"h\">产地：</span><a>R</a><p>desc</p>"));
  EXPECT_EQ(Field(Node(0).Body.Video.szCastOfChar), "");
  EXPECT_EQ(Field(Node(0).Body.Video.szRegion), "");
  EXPECT_EQ(Field(Node(0).Description), "");
  // The score is read before the labels, so it survives the missing one: "7" becomes 70.
  EXPECT_EQ(Node(0).Body.Video.nScore, 70);
}

// The clock is fixed because the highest year allowed moves with it: in 2026 it is 2027, so 2031
// becomes 2027, while 1899 becomes 0. The year starts at -1 to tell one left alone from a stored
// 0. An i tag ends the title just as the marker does.
TEST(FunshionSearch, TitleCleanUpAndItsYearMarker) {
  plat::ManualClock clock(1780000000000LL);  // 2026
  plat::ScopedClock use(clock);
  struct Case {
    const char* fragment;
    const char* text;
    int year;
  } cases[] = {
      {"<span class=\"keyword\">让子弹</span>飞<b class=\"y\">(2012)</b>尾巴", "让子弹飞", 2012},
      {"标题<b class=\"y\">(1899)</b>", "标题", 0},
      {"标题<b class=\"y\">(2031)</b>", "标题", 2027},
      {"标题<b class=\"y\">2008</b>", "标题", 2008},
      {"标题<b class=\"y\">（年）</b>", "标题", -1},
      {"标题<i>斜</i>后面", "标题", -1},
      {"纯文本 &amp; 实体", "纯文本 & 实体", -1},
  };
  for (const Case& c : cases) {
    int year = -1;
    std::string f = c.fragment;
    EXPECT_EQ(FunshionSearch_CleanText(f.data(), static_cast<int>(f.size()), year), c.text) << c.fragment;
    EXPECT_EQ(year, c.year) << c.fragment;
  }
}

TEST(FunshionSubject, DetailLinesIntoNodeZero) {
  HeapPage p(Utf8Page(kFunshionSubject));
  ShortcutDocRecord out{};
  ASSERT_TRUE(IMLParser_ExtractDoc4Shortcut("funshion.detail", p.data(), p.size(), &out));
  // The details go into node 0 without being counted, so the count stays 0 although the node is
  // filled.
  EXPECT_EQ(Count(), 0);
  const ShortcutDocRecord& n = Node(0);
  EXPECT_EQ(Field(n.Provider), "funshion.detail");
  EXPECT_EQ(Field(n.Body.Video.szDirector), "姜文");
  EXPECT_EQ(Field(n.Body.Video.szCastOfChar), "姜文 葛优");
  EXPECT_EQ(Field(n.SubType), "剧情");
  EXPECT_EQ(n.Body.Video.nReleaseYear, 2010);
  EXPECT_EQ(Field(n.Body.Video.szRegion), "（中国");  // the wide closing bracket goes whole
  EXPECT_EQ(Field(n.Description), "一个故事");
}

// With a blank at byte 4 or later, the first four bytes are the year and the region is the rest
// less its last character, bracket or not: "2012 美国" leaves "美". In "201 美国" the blank comes too
// early, so the whole text is the region.
TEST(FunshionSubject, PremiereLinesAndThePlotAfterAReview) {
  auto subject = [](std::string premiere, std::string plots) {
    return Utf8Page("<div class=\"subject mdear\"><ul id=\"info_list\"><li class=\"c n\">导演：x</li><li class=\"c n\">a</li>"
             "<li class=\"c n\">t</li><li class=\"c n\">首映：" + premiere + "</li>" + plots + "</ul><p>e</p>");
  };
  struct Case {
    std::string premiere;
    int year;
    const char* region;
  } cases[] = {{"2012-01-01 (美国)", 2012, "(美国"}, {"201 美国", 0, "201 美国"}, {"2012 美国", 2012, "美"}, {"美国", 0, "美国"}};
  for (const Case& c : cases) {
    Parse(SiteEntry::FunshionSubject_ExtractDoc4Shortcut, subject(c.premiere, ""));
    EXPECT_EQ(Node(0).Body.Video.nReleaseYear, c.year) << c.premiere;
    EXPECT_EQ(Field(Node(0).Body.Video.szRegion), c.region) << c.premiere;
  }
  Parse(SiteEntry::FunshionSubject_ExtractDoc4Shortcut,
        subject("x", "<li class=\"c m d\">点评：好</li><li class=\"c m d\">剧情：故事</li>"));
  EXPECT_EQ(Field(Node(0).Description), "故事");
  Parse(SiteEntry::FunshionSubject_ExtractDoc4Shortcut,
        Utf8Page("<div class=\"subject mdear\"><ul id=\"info_list\"><li class=\"c m d\">剧情：故事</li></ul><p>e</p>"));
  // Without a "c n" line the reader returns before storing anything, so the plot on this page is
  // not kept either.
  EXPECT_EQ(Node(0).DocKind, 0);
  ShortcutDocRecord out{};
  std::strcpy(out.Name, "片名");
  HeapPage p(Utf8Page("<div class=\"subject\"></div><p>e</p>"));
  // The call still reports success without the subject block and leaves the caller's name as it
  // was.
  ASSERT_TRUE(IMLParser_ExtractDoc4Shortcut("funshion.detail", p.data(), p.size(), &out));
  EXPECT_EQ(Field(out.Name), "片名");
}

// The first group gives five videos. The second is read only after three later blocks have been
// found in turn, so three blocks make ten nodes, while two or none leave five.
TEST(FunshionSubject, RelatedVideosOfTheGroups) {
  struct Case {
    int laterBlocks;
    int count;
  } cases[] = {{3, 10}, {2, 5}, {0, 5}};
  for (const Case& c : cases) {
    HeapPage p(Utf8Page(FunshionRelated(c.laterBlocks)));
    ASSERT_TRUE(IMLParser_ExtractRecommShortcut("funshion.detail", p.data(), p.size()));
    EXPECT_EQ(Count(), c.count) << c.laterBlocks;
  }
  Parse(SiteEntry::FunshionSubject_ExtractRecommShortcut, Utf8Page(FunshionRelated(3)));
  EXPECT_EQ(Field(Node(0).Name), "相关1");
  EXPECT_EQ(Field(Node(0).Url), "http://www.funshion.com/subject/1/");
  EXPECT_EQ(Field(Node(0).PhotoUrl), "http://img.funshion.com/r1.jpg");
  EXPECT_EQ(Field(Node(9).Name), "相关10");
}

}  // namespace
