#include <gtest/gtest.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/site_fixtures.h"
#include "pageparse/video_testing.h"

namespace {

using namespace videofixture;
using pageparse::SiteEntry;
using namespace videotest;

TEST(SoTvSohu, CoverWithEveryLineAndCoverWithTheLinkOnly) {
  HeapPage p(SoTvSohu());
  ASSERT_TRUE(IMLParser_ExtractSearchResultShortcut("sohu.search", p.data(), p.size()));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  const auto& v = a.Body.Video;
  EXPECT_EQ(Field(a.Provider), "sohu.search");
  EXPECT_EQ(Field(a.Url), "http://so.tv.sohu.com/v/1.shtml");
  EXPECT_EQ(Field(a.Name), "搜狐一");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img.sohu.com/1.jpg");
  EXPECT_EQ(Field(a.Description), "一个故事");
  EXPECT_EQ(Field(a.SubType), "剧情");
  EXPECT_EQ(Field(v.szGeneralType), "电影");
  EXPECT_EQ(Field(v.szRegion), "美国");
  EXPECT_EQ(Field(v.szDirector), "导一");
  EXPECT_EQ(Field(v.szCastOfChar), "甲 乙");
  EXPECT_EQ(v.nScore, 90);  // the grade span replaces the 8.5 of the "d" span
  EXPECT_EQ(v.nReleaseYear, 2009);
  const ShortcutDocRecord& b = Node(1);
  EXPECT_EQ(Field(b.Url), "http://tv.sohu.com/2.shtml");  // an absolute address keeps its own host
  EXPECT_EQ(Field(b.Name), "搜狐二");
  EXPECT_EQ(Field(b.PhotoUrl), "i2");
  EXPECT_EQ(b.Body.Video.nScore, 0);
  EXPECT_EQ(Field(b.Body.Video.szDirector), "");
}

TEST(SoTvSohu, ScoreOfTheDSpanAlone) {
  std::string page = SoTvSohu();
  page.replace(page.find(" 9.0分 "), 7, "x");
  Parse(SiteEntry::SoTvSohu_ExtractSearchResultShortcut, page);
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Node(0).Body.Video.nScore, 85);
}

TEST(SoTvSohu, YearLine) {
  const int next = pageparse::LatestYear();
  struct {
    std::string year;
    int want;
  } cases[] = {{"2009-10-01", 2009}, {"1899", 0}, {std::to_string(next + 5), next}, {"九九年", 0}, {"20", 0}};
  for (const auto& c : cases) {
    Parse(SiteEntry::SoTvSohu_ExtractSearchResultShortcut, SoTvSohu(c.year));
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Node(0).Body.Video.nReleaseYear, c.want) << c.year;
  }
}

// The link's stretch runs from where the seek of the cover link began to
// one byte past its picture's tag: 1024 bytes are taken, 1025 refused.
TEST(SoTvSohu, LinkFragmentOfAtMost1024Bytes) {
  const std::string head = "<div class=\"cover\">";
  const std::string link = "<a class=\"img\" href=\"/v\"><img src=\"I\" alt=\"T\">";
  for (int size : {1023, 1024, 1025, 4000}) {
    // head.size() is where the seek begins; the stretch ends on the byte
    // after the picture's ">".
    std::string pad(size - static_cast<int>(link.size()) - 1, ' ');
    std::string page = head + pad + link + "x";
    Parse(SiteEntry::SoTvSohu_ExtractSearchResultShortcut, page);
    EXPECT_EQ(Count(), size <= 1024 ? 1 : 0) << size;
    if (size <= 1024) {
      EXPECT_EQ(Field(Node(0).Url), "http://so.tv.sohu.com/v");
    }
  }
}

TEST(SoTvSohu, PictureTagEndingOnTheLastByteIsAFailedRead) {
  const std::string page = "<div class=\"cover\"><a class=\"img\" href=\"/v\"><img src=\"I\" alt=\"T\">";
  Parse(SiteEntry::SoTvSohu_ExtractSearchResultShortcut, page);
  EXPECT_EQ(Count(), 0);
  Parse(SiteEntry::SoTvSohu_ExtractSearchResultShortcut, page + " ");
  EXPECT_EQ(Count(), 1);
}

TEST(SoTvSohu, LinkNeedsADoubleQuotedHref) {
  for (const char* a : {"<a class=\"img\" href=/v>", "<a class=\"img\" href='/v'>", "<a href=/v class=\"img\">"}) {
    Parse(SiteEntry::SoTvSohu_ExtractSearchResultShortcut,
          std::string("<div class=\"cover\">") + a + "<img src=\"I\" alt=\"T\"></a></div>");
    EXPECT_EQ(Count(), 0) << a;
  }
}

// A "show" font without the actors' label sends the scan on: the next span
// is read as a director line again, and the actors come from the next
// "show" font that has the label, here the next cover's.
TEST(SoTvSohu, DirectorAndActorLoop) {
  std::string first = SoTvSohu();
  const std::string actors = "主演：<a>甲</a> <a>乙</a>";
  first.replace(first.find(actors), actors.size(), "更新至10集");
  std::string page = first.substr(0, first.find("<div class=\"cover\"><a class")) + SoTvSohu();
  Parse(SiteEntry::SoTvSohu_ExtractSearchResultShortcut, page);
  // The second cover's lines went to the first node; the scan went past
  // the second cover, and the third gives the second node.
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Field(Node(0).Body.Video.szCastOfChar), "甲 乙");
  EXPECT_EQ(Field(Node(0).Body.Video.szDirector), "导一");
  EXPECT_EQ(Field(Node(0).Name), "搜狐一");
  EXPECT_EQ(Field(Node(1).Name), "搜狐二");
}

TEST(SoTvSohu, SixteenCoversAndAPageWithoutThemClears) {
  std::string page;
  for (int i = 0; i < 17; ++i)
    page += "<div class=\"cover\"><a class=\"img\" href=\"/" + std::to_string(i) + "\"><img src=\"I\" alt=\"T\"></a></div>";
  Parse(SiteEntry::SoTvSohu_ExtractSearchResultShortcut, page);
  ASSERT_EQ(Count(), 16);
  EXPECT_EQ(Field(Node(15).Url), "http://so.tv.sohu.com/15");
  PoisonAll();
  Parse(SiteEntry::SoTvSohu_ExtractSearchResultShortcut, "<div class=\"box\"><a class=\"img\" href=\"/1\"></a></div>");
  EXPECT_EQ(Count(), 0);
}

}  // namespace
