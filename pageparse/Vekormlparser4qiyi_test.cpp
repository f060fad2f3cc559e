/*
 * Runs the Qiyi list, page count and search parsers through the public calls that pick a parser by
 * key, then checks the records they leave behind. A parse call fills a shared set of nodes, and
 * Count and Node read that set afterwards, so the checks belong to the latest call. Fixture pages
 * cover the usual fields. Small pages built in the tests cover item limits, pager keys, missing
 * parts and an overlong actors text.
 */
#include <gtest/gtest.h>

#include <string>

#include "pageparse/pageparse_api.h"
#include "pageparse/video_fixtures.h"
#include "pageparse/video_testing.h"

namespace {

using namespace videofixture;
using namespace videotest;

// The page is held by p for the length of the call and is gone when the nodes are checked, so the
// records must not depend on the page's memory.
bool List(const char* key, std::string_view page) {
  HeapPage p(page);
  return IMLParser_ExtractShortcutList(key, p.data(), p.size());
}
bool Search(const char* key, std::string_view page) {
  HeapPage p(page);
  return IMLParser_ExtractSearchResultShortcut(key, p.data(), p.size());
}
int Pages(const char* key, std::string_view page) {
  HeapPage p(page);
  return IMLParser_GetShortcutListPageNo(key, p.data(), p.size());
}

TEST(QiyiList, ItemsWithActorsLineAndSplitRating) {
  ASSERT_TRUE(List("qiyi.list", Utf8Page(kQiyiList)));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "qiyi.list");
  EXPECT_EQ(a.DocKind, 1);
  EXPECT_EQ(Field(a.Url), "http://www.iqiyi.com/a1.html");
  EXPECT_EQ(Field(a.PhotoUrl), "http://pic.iqiyi.com/1.jpg");
  EXPECT_EQ(Field(a.Name), "大侠 & 小侠");
  EXPECT_EQ(Field(a.Body.Video.szCastOfChar), "张三 / 李四");
  EXPECT_EQ(Field(a.Body.Video.szComment), "更新至10集");
  EXPECT_EQ(a.Body.Video.nScore, 85);
  // The list parser sets no year, so the field keeps its zero.
  EXPECT_EQ(a.Body.Video.nReleaseYear, 0);
  const ShortcutDocRecord& b = Node(1);
  EXPECT_EQ(Field(b.Name), "第二部");
  EXPECT_EQ(Field(b.Body.Video.szCastOfChar), "");
  EXPECT_EQ(b.Body.Video.nScore, 0);  // no rating paragraph, still filled
}

// Items carry just what the list parser requires, a link and a picture title. Its actors and
// rating steps therefore find nothing and must put the position back, or the following items would
// be lost.
std::string QiyiItems(int n) {
  std::string page;
  for (int i = 0; i < n; ++i)
    page += "<li class=\"j-listanim\"><a href=\"/v" + std::to_string(i) + "\"><img src=\"i\" title=\"t" +
            std::to_string(i) + "\"></a></li>";
  return page + "<p>e</p>";
}

TEST(QiyiList, TwentyOfTwentyFiveItemsInPageOrder) {
  ASSERT_TRUE(List("qiyi.list", QiyiItems(25)));
  ASSERT_EQ(Count(), 20);
  EXPECT_EQ(Field(Node(0).Url), "/v0");
  EXPECT_EQ(Field(Node(19).Url), "/v19");
}

// Drives the pager reading through its stops. The link after down is not reached, so 99 does not
// count. An up link in front stops the loop before 50 and leaves the answer to the span: 7 with a
// data-key, 1 without. The keys x3 and the empty one do not raise the 2 found before them. Of 25
// numbered links the loop reads 19. The class pages does not pass for page, so that row falls back
// to 1.
TEST(QiyiList, PageCountFromDataKeys) {
  auto block = [](std::string links, std::string span = "") {
    return "<div class=\"page\">" + links + span + "</div><p>e</p>";
  };
  auto a = [](const char* key) { return std::string("<a data-key=\"") + key + "\">x</a>"; };
  std::string many;
  for (int i = 1; i <= 25; ++i) many += a(std::to_string(i).c_str());
  struct Case {
    std::string page;
    int want;
  } cases[] = {
      {Utf8Page(kQiyiList), 40},
      {block(a("1") + a("2") + a("3") + a("dotdown") + a("40") + a("down") + a("99")), 40},
      {block(a("up") + a("50"), "<span data-key=\"7\">7</span>"), 7},
      {block(a("up") + a("50"), "<span>7</span>"), 1},
      {block(a("2") + a("x3") + a(""), ""), 2},
      {block(many), 19},
      {"<div class=\"pages\"><a data-key=\"5\">5</a></div>", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Pages("qiyi.list", c.page), c.want) << c.page;
}

TEST(SoQiyi, ResultsWithCategoryYearActorsAndDescription) {
  ASSERT_TRUE(Search("qiyi.search", Utf8Page(kSoQiyi)));
  ASSERT_EQ(Count(), 2);
  const ShortcutDocRecord& a = Node(0);
  EXPECT_EQ(Field(a.Provider), "qiyi.search");
  EXPECT_EQ(Field(a.Url), "http://www.iqiyi.com/v1.html");
  EXPECT_EQ(Field(a.Name), "搜索一");
  EXPECT_EQ(Field(a.Body.Video.szGeneralType), "电影");
  EXPECT_EQ(a.Body.Video.nReleaseYear, 2010);  // "2010-05-01"
  EXPECT_EQ(Field(a.Body.Video.szCastOfChar), "王五 赵六");
  EXPECT_EQ(Field(a.Description), "一个故事");
  // The search parser reads no rating, so the score stays zero.
  EXPECT_EQ(a.Body.Video.nScore, 0);
  EXPECT_EQ(Node(1).Body.Video.nReleaseYear, 0);  // 1899
  EXPECT_EQ(Field(Node(1).Description), "");
}

TEST(SoQiyi, ResultWithoutCategoryGivesNoNode) {
  std::string page = "<div class=\"recom\"><a href=\"/1\"><img src=\"i\" title=\"t\"></a></div>"
                     "<div class=\"recom\"><a href=\"/2\"><img src=\"i\" title=\"u\"></a><em>x</em></div><p>e</p>";
  ASSERT_TRUE(Search("qiyi.search", page));
  // The first result's category is taken from the second block, which is then used up.
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Field(Node(0).Url), "/1");
}

TEST(SoQiyi, LongActorsFragmentIsDroppedButTheDescriptionKept) {
  // 2100 bytes exceed the parser's limit of 2048 for the actors fragment. The text is dropped
  // whole instead of being cut, and the position goes back in front of it, from where the
  // description is still found.
  std::string actors(2100, 'x');
  std::string page = Utf8Page("<div class=\"recom\"><a href=\"/1\"><img src=\"i\" title=\"t\"></a><em>电影</em><a>2010</a>"
                       "<span class=\"ni_txt\"><span>主演：</span></span>") +
                     actors + "<div><div id=\"j-descMini-0\">d</div><p>e</p>";
  ASSERT_TRUE(Search("qiyi.search", page));
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Field(Node(0).Body.Video.szCastOfChar), "");
  EXPECT_EQ(Field(Node(0).Description), "d");
}

TEST(SoQiyi, SixteenOfTwentyResults) {
  std::string page;
  // Without any span on the page the cast step fails for each result and must return to where it
  // began, so that the next result is still ahead. The count of 16 is then the parser's own limit.
  for (int i = 0; i < 20; ++i) page += "<div class=\"recom\"><a href=\"/1\"><img src=\"i\" title=\"t\"></a><em>c</em><a>2010</a>";
  ASSERT_TRUE(Search("qiyi.search", page + "<p>e</p>"));
  EXPECT_EQ(Count(), 16);
}

}  // namespace
