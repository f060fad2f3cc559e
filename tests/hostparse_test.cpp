// zvhost --parse: page files, each mapped read-only, through the built page
// parser's exports one after the other in one process, with what each
// export leaves.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pageparse/feed_fixtures.h"
#include "platform/gbk.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"

namespace {

// Joins a macro that must be a string literal with the slash at compile time. The result ends in a
// slash, so callers append a bare file name.
std::string Pages() { return ZV_DEMO_PAGES_DIR "/"; }

// The lines of one request's output, from its heading to the next one.
std::vector<std::string> Section(const std::string& out, const std::string& heading) {
  std::vector<std::string> lines;
  // Takes the first match, and the heading need not reach the end of its line. A request made
  // twice, such as list douban.list, is told apart by adding its file path to the heading.
  size_t at = out.find("zvhost: " + heading);
  // A request that printed no heading gives an empty list, which cannot equal an expected section.
  if (at == std::string::npos) return lines;
  at = out.find('\n', at) + 1;
  // 8 is the length of the host's own line prefix; the next line that starts with it belongs to
  // another request or to the host itself.
  while (at < out.size() && out.compare(at, 8, "zvhost: ") != 0) {
    size_t end = out.find('\n', at);
    // The newline is left out, so a section can be compared with plain strings.
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Each comparison adds 1 or 0. A line shorter than the prefix compares unequal, so it needs no
// length check.
int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
  return n;
}

// Matches whole lines, including the two leading spaces of a field. The wanted text is taken as
// GBK and converted, because the host's output is compared as UTF-8.
bool Has(const std::vector<std::string>& lines, const std::string& gbk) {
  std::string want = plat::GbkToUtf8(gbk);
  for (const std::string& l : lines)
    if (l == want) return true;
  return false;
}

void Write(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are written out
  // before a host is started on the file. Binary mode keeps them unchanged.
  std::ofstream(path, std::ios::binary) << bytes;
}

// The temporary install only holds the two input files; the program folder is the build's own, so
// the parser under test is the built one. The second page is passed twice, to two kinds of
// request.
TEST(HostParse, PrintsTheRecordsOfEachFileInOrder) {
  zvtest::TempInstall install;
  const std::string feed = install.install() + "feed.xml";
  const std::string page = install.install() + "weibo.html";
  Write(feed, feedfixture::RssOfItems(40));
  Write(page, feedfixture::SinaRows());

  zvtest::Child host;
  ASSERT_TRUE(host.Start(zvtest::BinDir() + "zvhost",
                         {"--program-folder", zvtest::BinDir(), "--parse", "rows", "unknown/rss", feed, "--parse",
                          "rows", "weibo.com", page, "--parse", "portal", "weibo.com", page}));
  // The host has to end before its output is searched; text that is expected to be absent could
  // otherwise still arrive.
  EXPECT_EQ(host.Finish(), 0);
  const std::string& out = host.Output();
  size_t feedRows = out.find("rows: 30\n");
  size_t pageRows = out.find("rows: 4\n");
  ASSERT_NE(feedRows, std::string::npos) << out;
  ASSERT_NE(pageRows, std::string::npos) << out;
  // Offsets in the one output stand for order: the feed was named first, so its total has to come
  // first.
  EXPECT_LT(feedRows, pageRows);
  // Titles count from 0, so the 30 rows kept from 40 items are 0 to 29: 29 is the last one present
  // and 30 the first one absent.
  EXPECT_NE(out.find(feedfixture::U8(u8"  title: 条目 29\n")), std::string::npos);
  EXPECT_EQ(out.find(feedfixture::U8(u8"条目 30")), std::string::npos);
  EXPECT_NE(out.find(feedfixture::U8(u8"  forwarded author: 作者\n")), std::string::npos);
  EXPECT_NE(out.find("portals: 1\n"), std::string::npos);
  EXPECT_NE(out.find(feedfixture::U8(u8"  text: 你好 @甲 link j four\n")), std::string::npos);
}

TEST(HostParse, RequestsRunInOrderInOneProcess) {
  std::string bin = zvtest::BinDir();
  // Starts as a failure, so a status that is never set cannot pass for exit 0.
  int status = -1;
  std::string out = zvtest::RunCommand(
      "'" + bin + "zvhost' --program-folder '" + bin + "' --parse list douban.list '" + Pages() +
          "douban-list.html' --parse pages qiyi.list '" + Pages() + "qiyi-list.html' --parse detail douban.detail '" +
          Pages() + "douban-subject.html' --parse list douban.list '" + Pages() + "no-list.html'",
      &status);
  ASSERT_EQ(status, 0) << out;
  // Twenty of the page's twenty-five films.
  std::vector<std::string> list = Section(out, "list douban.list " + Pages() + "douban-list.html");
  // The space after the word matters: without it the closing total, "shortcuts: 20", would be
  // counted too and give 21.
  EXPECT_EQ(Count(list, "shortcut "), 20);
  EXPECT_TRUE(Has(list, "  title: 电影20"));
  EXPECT_EQ(list.back(), "shortcuts: 20");
  // Compares the whole section, so any line besides the total fails the test.
  EXPECT_EQ(Section(out, "pages qiyi.list"), std::vector<std::string>{"pages: 40"});
  std::vector<std::string> detail = Section(out, "detail douban.detail");
  for (const char* line : {"  title: 电影名", "  director: 导演甲", "  cast: 演员丙 / 演员丁", "  type: 剧情 / 爱情",
                           "  region: 中国大陆", "  score: 85", "  year: 2010", "details: 1"})
    EXPECT_TRUE(Has(detail, line)) << line;
  // A page without the list: no node of the page before.
  EXPECT_EQ(Section(out, "list douban.list " + Pages() + "no-list.html"), std::vector<std::string>{"shortcuts: 0"});
}

// The game, shopping, picture-board and film pages: 160 of 170 games, the
// search's goods under its own key, the placeholders of the picture board,
// a fixed page count, and a single-quoted film list read from its mapping.
TEST(HostParse, GameShoppingBoardAndFilmPages) {
  std::string bin = zvtest::BinDir();
  int status = -1;
  std::string out = zvtest::RunCommand(
      "'" + bin + "zvhost' --program-folder '" + bin + "' --parse list 7k7k.list.160 '" + Pages() +
          "7k7k-list.html' --parse search meilishuo.search '" + Pages() +
          "meilishuo-search.html' --parse list huaban.list '" + Pages() + "meilishuo-search.html' --parse pages dy2018.list '" +
          Pages() + "dy2018-list.html' --parse list xso.list '" + Pages() + "xso-list.html'",
      &status);
  ASSERT_EQ(status, 0) << out;
  std::vector<std::string> games = Section(out, "list 7k7k.list.160");
  EXPECT_EQ(Count(games, "shortcut "), 160);
  EXPECT_TRUE(Has(games, "  title: 小游戏160"));
  EXPECT_EQ(games.back(), "shortcuts: 160");
  std::vector<std::string> goods = Section(out, "search meilishuo.search");
  EXPECT_EQ(Count(goods, "shortcut "), 3);
  // One key line for each of the three goods, all with the key of the search request.
  EXPECT_EQ(Count(goods, "  key: meilishuo.search"), 3);
  EXPECT_TRUE(Has(goods, "  title: 连衣裙3"));
  std::vector<std::string> board = Section(out, "list huaban.list");
  // This request was given the shopping search page, yet 18 shortcuts without a title are
  // expected, so none of that page's goods may show up here.
  EXPECT_EQ(Count(board, "shortcut "), 18);
  EXPECT_EQ(Count(board, "  title:"), 0);
  EXPECT_EQ(Section(out, "pages dy2018.list"), std::vector<std::string>{"pages: 9"});
  std::vector<std::string> films = Section(out, "list xso.list");
  EXPECT_EQ(films.back(), "shortcuts: 4");
  EXPECT_TRUE(Has(films, "  title: 电影4"));
  EXPECT_TRUE(Has(films, "  year: 2004"));
}

TEST(HostParse, UnknownRequestOrMissingFile) {
  std::string bin = zvtest::BinDir();
  int status = -1;
  // Only the exit status is checked here, so the error text is discarded.
  zvtest::RunCommand("'" + bin + "zvhost' --program-folder '" + bin + "' --parse lists douban.list x 2>/dev/null",
                     &status);
  EXPECT_NE(status, 0);
  // Standard error is merged into the captured text, so the message is found whichever stream
  // carries it.
  std::string out = zvtest::RunCommand("'" + bin + "zvhost' --program-folder '" + bin +
                                           "' --parse list douban.list /nonexistent/page.html 2>&1",
                                       &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("cannot map"), std::string::npos);
  // A request the parser does not serve fails the run, the others still run.
  out = zvtest::RunCommand("'" + bin + "zvhost' --program-folder '" + bin + "' --parse list no.such.site '" + Pages() +
                               "no-list.html' --parse pages qiyi.list '" + Pages() + "qiyi-list.html'",
                           &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("does not serve list for no.such.site"), std::string::npos) << out;
  // The refused request comes first on the command line, so this total shows that the run went on
  // after it.
  EXPECT_NE(out.find("pages: "), std::string::npos) << out;
}

}  // namespace
