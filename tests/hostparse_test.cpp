// zvhost --parse: pages from files through the page parser's exports, one
// after the other in one process, with what each export leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gbk.h"
#include "tests/support/testing.h"

namespace {

std::string Pages() { return ZV_HOST_PAGES_DIR "/"; }

// The lines of one request's output, from its heading to the next one.
std::vector<std::string> Section(const std::string& out, const std::string& heading) {
  std::vector<std::string> lines;
  size_t at = out.find("zvhost: " + heading);
  if (at == std::string::npos) return lines;
  at = out.find('\n', at) + 1;
  while (at < out.size() && out.compare(at, 8, "zvhost: ") != 0) {
    size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
  return n;
}

bool Has(const std::vector<std::string>& lines, const std::string& gbk) {
  std::string want = plat::GbkToUtf8(gbk);
  for (const std::string& l : lines)
    if (l == want) return true;
  return false;
}

TEST(HostParse, RequestsRunInOrderInOneProcess) {
  std::string bin = zvtest::BinDir();
  int status = -1;
  std::string out = zvtest::RunCommand(
      "'" + bin + "zvhost' --program-folder '" + bin + "' --parse list douban.list '" + Pages() +
          "douban-list.html' --parse pages qiyi.list '" + Pages() + "qiyi-list.html' --parse detail douban.detail '" +
          Pages() + "douban-subject.html' --parse list douban.list '" + Pages() + "no-list.html'",
      &status);
  ASSERT_EQ(status, 0) << out;
  // Twenty of the page's twenty-five films.
  std::vector<std::string> list = Section(out, "list douban.list " + Pages() + "douban-list.html");
  EXPECT_EQ(Count(list, "node "), 20);
  EXPECT_TRUE(Has(list, "  title: 电影20"));
  EXPECT_EQ(list.back(), "count 20");
  EXPECT_EQ(Section(out, "pages qiyi.list"), std::vector<std::string>{"pages 40"});
  std::vector<std::string> detail = Section(out, "detail douban.detail");
  for (const char* line : {"  title: 电影名", "  director: 导演甲", "  actors: 演员丙 / 演员丁", "  type: 剧情 / 爱情",
                           "  region: 中国大陆", "  score: 85", "  year: 2010", "count 0"})
    EXPECT_TRUE(Has(detail, line)) << line;
  // A page without the list: no node of the page before.
  EXPECT_EQ(Section(out, "list douban.list " + Pages() + "no-list.html"), std::vector<std::string>{"count 0"});
}

TEST(HostParse, UnknownRequestOrMissingFile) {
  std::string bin = zvtest::BinDir();
  int status = -1;
  zvtest::RunCommand("'" + bin + "zvhost' --program-folder '" + bin + "' --parse lists douban.list x 2>/dev/null",
                     &status);
  EXPECT_NE(status, 0);
  std::string out = zvtest::RunCommand("'" + bin + "zvhost' --program-folder '" + bin +
                                           "' --parse list douban.list /nonexistent/page.html 2>&1",
                                       &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("cannot read"), std::string::npos);
}

}  // namespace
