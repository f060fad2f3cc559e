/*
 * Checks the dy2018 list and search pages in two ways: through the public IMLParser calls with a
 * provider name, and through Parse with a SiteEntry. Pages come from fixtures or are built in the
 * test. Results are read back with Count and Node from nodes that the next parse replaces, so each
 * check has to follow its own parse.
 */
#include <gtest/gtest.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/site_fixtures.h"
#include "pageparse/Vekormlparser4so_dy2018.h"
#include "pageparse/video_testing.h"

namespace {

using namespace videofixture;
using pageparse::SiteEntry;
using namespace videotest;

std::string PageLinks(int n) {
  std::string page = "<td height=\"25\">";
  for (int i = 1; i <= n; ++i) page += "<a>[" + std::to_string(i) + "]</a>";
  return page + "</td>";
}

// The count is held between 7 and 19: five links still give 7, 25 links give 19, and a page
// without the link cell gives 7.
TEST(Dy2018List, PageCountIsTheLargestLinkAtLeastSeven) {
  struct {
    std::string page;
    int count;
  } cases[] = {{PageLinks(12), 12}, {PageLinks(5), 7}, {PageLinks(25), 19}, {"<td>[12]</td>", 7}, {kDy2018List, 12}};
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(SiteEntry::Dy2018List_GetShortcutListPageNo, c.page), c.count) << c.page;
    HeapPage p(c.page);
    // The public call answers 9 for each of these pages, whatever the entry itself counts; a
    // change that makes the two agree fails here.
    EXPECT_EQ(IMLParser_GetShortcutListPageNo("dy2018.list", p.data(), p.size()), 9);
  }
}

TEST(Dy2018List, TitlesDescriptionsAndSingleQuotedLinks) {
  HeapPage p(kDy2018List);
  ASSERT_TRUE(IMLParser_ExtractShortcutList("dy2018.list", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Field(Node(0).Provider), "dy2018.list");
  EXPECT_EQ(Field(Node(0).Url), "http://www.dy2018.com/i/1.html");
  EXPECT_EQ(Field(Node(0).Name), "美剧一");
  EXPECT_EQ(Field(Node(0).Description), "第一行  / 第二行");
  EXPECT_EQ(Field(Node(1).Url), "http://www.dy2018.com/i/2.html");
  EXPECT_EQ(Field(Node(1).Name), "片二");
}

// The scheme is in upper case and must still count as absolute, so that no base address is put
// before it.
TEST(Dy2018, AbsoluteAddressesKeepTheirOwnHost) {
  const std::string url = "HTTP://m.dy2018.com/i/3.html";
  Parse(SiteEntry::Dy2018List_ExtractShortcutList, "<td width=\"5%\"><a href=\"" + url + "\">t</a></td>");
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Field(Node(0).Url), url);
  std::string search = SoDy2018();
  // 9 is the length of "/i/9.html", so the fixture's relative address is replaced whole.
  search.replace(search.find("/i/9.html"), 9, url);
  Parse(SiteEntry::SoDy2018_ExtractSearchResultShortcut, search);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Field(Node(0).Url), url);
}

TEST(Dy2018List, ThirtySixItems) {
  std::string page;
  for (int i = 0; i < 37; ++i) page += "<td width=\"5%\"><a href=\"/" + std::to_string(i) + "\">t</a></td>";
  Parse(SiteEntry::Dy2018List_ExtractShortcutList, page);
  EXPECT_EQ(Count(), 36);
}

// A rating of 7.9 is stored as 79, one without a number as 0. A missing year gives 0 and does not
// disturb the later fields; 2035 becomes LatestYear() and 1899 becomes 0. The last region stays
// empty because no mark closes its value.
TEST(SoDy2018, LabelledDetailsAndGameResults) {
  struct {
    std::string details;
    int year, score;
    const char *region, *type;
  } cases[] = {
      {"◎年 代 2009◎国 家 美国◎类 别 剧情◎IMDB评分 7.9/10 from 100 users◎", 2009, 79, "美国", "剧情"},
      {"◎国 家 美国◎类 别 剧情◎IMDB评分 7.9/10◎", 0, 79, "美国", "剧情"},
      {"◎年 代 2035◎IMDB评分 /10◎", pageparse::LatestYear(), 0, "", ""},
      {"◎年 代 1899◎国 家 法国", 0, 0, "", ""},  // no "◎" after the value
  };
  for (const auto& c : cases) {
    HeapPage p(SoDy2018(c.details));
    ASSERT_TRUE(IMLParser_ExtractSearchResultShortcut("dy2018.search", p.data(), p.size()));
    ASSERT_EQ(Count(), 1);  // the second result is a game
    const ShortcutDocRecord& a = Node(0);
    EXPECT_EQ(Field(a.Provider), "dy2018.search");
    EXPECT_EQ(Field(a.Url), "http://www.dy2018.com/i/9.html");
    EXPECT_EQ(Field(a.Name), "搜电影");
    EXPECT_EQ(a.Body.Video.nReleaseYear, c.year) << c.details;
    EXPECT_EQ(a.Body.Video.nScore, c.score) << c.details;
    EXPECT_EQ(Field(a.Body.Video.szRegion), c.region);
    EXPECT_EQ(Field(a.Description), "");
    EXPECT_EQ(Field(a.SubType), c.type);
  }
}

TEST(SoDy2018, CleanTextKeepsFontTexts) {
  struct {
    const char *in, *out;
  } cases[] = {
      {"单机游戏<font color='red'>版</font>", "单机游戏版"},
      {"甲<b>乙</b>", "甲"},
  };
  for (const auto& c : cases) EXPECT_EQ(SoDy2018_CleanText(c.in, static_cast<int>(strlen(c.in))), c.out) << c.in;
}

}  // namespace
