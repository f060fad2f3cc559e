/*
 * Checks the Douban parsers for the tag list, the search results, the page count, the subject page
 * and its related films. List and search share one film reader and differ in whether separator
 * paragraphs are required, so the same pages are run through both. The subject tests change one
 * piece of a full fixture page at a time and look at what happens to the other fields. Lists are
 * read through Count and Node, while subject details land in node 0 without being counted.
 */
#include <gtest/gtest.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/video_fixtures.h"
#include "pageparse/video_testing.h"
#include "platform/clock.h"

namespace {

using namespace videofixture;
using pageparse::SiteEntry;
using namespace videotest;

TEST(MovieDouban, TwentyOfTwentyFiveFilms) {
  HeapPage p(Utf8Page(DoubanList(25)));
  ASSERT_TRUE(IMLParser_ExtractShortcutList("douban.list", p.data(), p.size()));
  ASSERT_EQ(Count(), 20);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "douban.list");
  EXPECT_EQ(Field(a.Name), "电影1");
  EXPECT_EQ(Field(a.Url), "http://movie.douban.com/subject/1/");
  EXPECT_EQ(Field(a.PhotoUrl), "http://img3.douban.com/1.jpg");
  EXPECT_EQ(Field(a.Description), "2010-01-01(中国) / 甲 / 乙");
  EXPECT_EQ(a.Body.Video.nScore, 81);
  EXPECT_EQ(Field(Node(19).Name), "电影20");
  EXPECT_EQ(Node(19).Body.Video.nScore, 80);
}

TEST(MovieDouban, ListNeedsItsSeparatorsAndTheFirstParagraph) {
  // Without separators only the first film of a list counts; the search page has none.
  Parse(SiteEntry::MovieDouban_ExtractShortcutList, Utf8Page(DoubanList(3, false)));
  EXPECT_EQ(Count(), 1);
  Parse(SiteEntry::MovieDoubanSearch_ExtractSearchResultShortcut, Utf8Page(DoubanList(3, false)));
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Field(Node(2).Provider), "douban.search");
  std::string noFirst = Utf8Page(DoubanList(3));
  // The replaced text "ul first" is 8 characters long. Both parsers look for that paragraph before
  // any film, so without it neither stores a node.
  noFirst.replace(noFirst.find("ul first"), 8, "ul");
  Parse(SiteEntry::MovieDouban_ExtractShortcutList, noFirst);
  EXPECT_EQ(Count(), 0);
  Parse(SiteEntry::MovieDoubanSearch_ExtractSearchResultShortcut, noFirst);
  EXPECT_EQ(Count(), 0);
}

// The href is stored as it stands on the page: "/s/1" is not joined to a host, unlike the links of
// the 2345 and Meilishuo lists.
TEST(MovieDouban, LinkWithoutTitleStillGivesAFilm) {
  std::string page = Utf8Page("<p class=\"ul first\"></p><a class=\"nbg\" href=\"/s/1\"><img src=\"i\"></a>"
                       "<p class=\"pl\">d</p><span class=\"rating_nums\"></span><p>e</p>");
  Parse(SiteEntry::MovieDouban_ExtractShortcutList, page);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Field(Node(0).Name), "");
  EXPECT_EQ(Field(Node(0).Url), "/s/1");
  EXPECT_EQ(Node(0).Body.Video.nScore, 0);
}

// The count is the largest number among the links and the first span. Links 2 to 10 give 10, and
// the text of the next-page link adds nothing to it. A block of another class gives 1.
TEST(MovieDouban, PageCountFromLinksThenTheFirstSpan) {
  auto paginator = [](std::string inner) { return "<div class=\"paginator\">" + inner + "</div><p>e</p>"; };
  std::string links;
  for (int i = 2; i <= 10; ++i) links += "<a>" + std::to_string(i) + "</a>";
  struct Case {
    std::string page;
    int want;
  } cases[] = {{Utf8Page(kDoubanPaginator), 3},
               {paginator(links + "<a>后页&gt;</a>"), 10},
               {paginator("<span>12</span><a>2</a>"), 12},
               {"<div class=\"page\"><a>4</a></div>", 1}};
  for (const Case& c : cases) EXPECT_EQ(Parse(SiteEntry::MovieDouban_GetShortcutListPageNo, c.page), c.want) << c.page;
}

TEST(MovieDoubanSubject, DetailsIntoNodeZero) {
  HeapPage p(Utf8Page(kDoubanSubject));
  ShortcutDocRecord out{};
  // The caller's record starts with its own Url. Node 0 has no Url for a subject page, and the
  // checks at the end show that the caller's stays while the name and director are filled in.
  std::strcpy(out.Url, "http://movie.douban.com/subject/1/");
  ASSERT_TRUE(IMLParser_ExtractDoc4Shortcut("douban.detail", p.data(), p.size(), &out));
  EXPECT_EQ(Count(), 0);
  const ShortcutDocRecord& n = Node(0);
  EXPECT_EQ(Field(n.Name), "电影名");
  EXPECT_EQ(Field(n.Url), "");
  EXPECT_EQ(Field(n.PhotoUrl), "http://img3.douban.com/lpic/s1.jpg");
  EXPECT_EQ(n.Body.Video.nReleaseYear, 2010);
  EXPECT_EQ(Field(n.Body.Video.szDirector), "导演甲");
  EXPECT_EQ(Field(n.Body.Video.szCastOfChar), "演员丙 / 演员丁");
  EXPECT_EQ(Field(n.SubType), "剧情 / 爱情");
  EXPECT_EQ(Field(n.Body.Video.szRegion), "中国大陆");
  EXPECT_EQ(n.Body.Video.nScore, 85);
  EXPECT_EQ(Field(n.Description), "一个故事。");
  EXPECT_EQ(Field(out.Url), "http://movie.douban.com/subject/1/");  // kept: node 0 has none
  EXPECT_EQ(Field(out.Name), "电影名");
  EXPECT_EQ(Field(out.Body.Video.szDirector), "导演甲");
}

// Swaps the first occurrence of a piece of the fixture before the page is converted. If the piece
// is not found the page stays unchanged without any error, so the strings passed here must be kept
// in step with kDoubanSubject.
std::string Subject(std::string replaceFrom, std::string replaceBy) {
  std::string page = kDoubanSubject;
  size_t at = page.find(replaceFrom);
  if (at != std::string::npos) page.replace(at, replaceFrom.size(), replaceBy);
  return Utf8Page(page);
}

TEST(MovieDoubanSubject, YearsOfTheYearSpan) {
  // The latest accepted year depends on the current date. With the clock held in 2026, "(2031)" is
  // lowered to 2027; on the real clock this expected value would change with time.
  plat::ManualClock clock(1780000000000LL);  // 2026
  plat::ScopedClock use(clock);
  struct Case {
    const char* span;
    int want;
  } cases[] = {{"(2010)", 2010}, {"(1900)", 0}, {"(2031)", 2027}, {"(二〇一〇)", 0}};
  for (const Case& c : cases) {
    Parse(SiteEntry::MovieDoubanSubject_ExtractDoc4Shortcut, Subject("(2010)", c.span));
    EXPECT_EQ(Node(0).Body.Video.nReleaseYear, c.want) << c.span;
  }
}

// When a label does not match, the parser goes back to where that step began, so the next label is
// tried against the same span. That is why a missing line costs only its own field.
TEST(MovieDoubanSubject, MissingLinesLeaveTheOthersInOrder) {
  // No screenwriter line: director and actors still found.
  Parse(SiteEntry::MovieDoubanSubject_ExtractDoc4Shortcut, Subject("<span class=\"pl\">编剧</span>", "<span>x</span>"));
  EXPECT_EQ(Field(Node(0).Body.Video.szDirector), "导演甲");
  EXPECT_EQ(Field(Node(0).Body.Video.szCastOfChar), "演员丙 / 演员丁");
  // The first label is not the director's: no director, the rest found.
  std::string director = "<span><span class=\"pl\">导演</span>: <span class=\"attrs\"><a href=\"/celebrity/1/\" "
                         "rel=\"v:directedBy\">导演甲</a></span></span><br/>";
  Parse(SiteEntry::MovieDoubanSubject_ExtractDoc4Shortcut, Subject(director, ""));
  EXPECT_EQ(Field(Node(0).Body.Video.szDirector), "");
  EXPECT_EQ(Field(Node(0).Body.Video.szCastOfChar), "演员丙 / 演员丁");
  EXPECT_EQ(Field(Node(0).SubType), "剧情 / 爱情");
  // A region followed only by "<br/>" tags stays empty.
  Parse(SiteEntry::MovieDoubanSubject_ExtractDoc4Shortcut, Subject("中国大陆<br>", "中国大陆<br/>"));
  EXPECT_EQ(Field(Node(0).Body.Video.szRegion), "");
  // Without the title span nothing is written.
  Parse(SiteEntry::MovieDoubanSubject_ExtractDoc4Shortcut, Subject("v:itemreviewed", "v:name"));
  EXPECT_EQ(Node(0).DocKind, 0);
  EXPECT_EQ(Field(Node(0).PhotoUrl), "");
}

TEST(MovieDoubanSubject, AtMostFourGenresInThirtyTwoBytes) {
  std::string genres;
  // Five genres go in. The four expected ones take 25 bytes in GBK, which fits the field, so it is
  // the parser's limit of four passes that drops "科幻".
  for (const char* g : {"剧情", "爱情", "喜剧", "动作", "科幻"}) genres += std::string("<span property=\"v:genre\">") + g + "</span> / ";
  Parse(SiteEntry::MovieDoubanSubject_ExtractDoc4Shortcut,
      Subject("<span property=\"v:genre\">剧情</span> / <span property=\"v:genre\">爱情</span>", genres));
  EXPECT_EQ(Field(Node(0).SubType), "剧情 / 爱情 / 喜剧 / 动作");
  // At two bytes a character the joined text is 18 + 3 + 16 = 37 bytes. Five characters of the
  // second genre bring it to 31, and a sixth would end at byte 33, so the text is cut before it.
  std::string wide = "<span property=\"v:genre\">纪录片纪录片纪录片</span><span property=\"v:genre\">纪录片纪录片纪录</span>";
  Parse(SiteEntry::MovieDoubanSubject_ExtractDoc4Shortcut,
      Subject("<span property=\"v:genre\">剧情</span> / <span property=\"v:genre\">爱情</span>", wide));
  EXPECT_EQ(Field(Node(0).SubType), "纪录片纪录片纪录片 / 纪录片纪录");  // cut to 32 bytes on a character
}

TEST(MovieDoubanSubject, SummaryKeepsItsTextBeforeALineBreak) {
  Parse(SiteEntry::MovieDoubanSubject_ExtractDoc4Shortcut, Subject("一个故事。", "第一段<br/>第二段"));
  EXPECT_EQ(Field(Node(0).Description), "第一段");
}

// Related films are counted nodes, unlike the subject's own details, and the parser makes at most
// ten passes over the "dl" items.
TEST(MovieDoubanSubject, TenOfTwelveRelatedFilms) {
  HeapPage p(Utf8Page(DoubanRelated(12)));
  ASSERT_TRUE(IMLParser_ExtractRecommShortcut("douban.detail", p.data(), p.size()));
  ASSERT_EQ(Count(), 10);
  EXPECT_EQ(Field(Node(0).Name), "相关1");
  EXPECT_EQ(Field(Node(0).Url), "http://movie.douban.com/subject/11/");
  EXPECT_EQ(Field(Node(9).PhotoUrl), "http://img3.douban.com/110.jpg");
  EXPECT_EQ(Field(Node(9).Provider), "douban.detail");
}

}  // namespace
