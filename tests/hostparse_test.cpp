// The host stand-in hands page files to the built page parser: a feed of
// 40 items and a microblog page, each mapped read-only, in one process.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pageparse/feed_fixtures.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"

namespace {

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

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
  EXPECT_EQ(host.Finish(), 0);
  const std::string& out = host.Output();
  size_t feedRows = out.find("rows: 30\n");
  size_t pageRows = out.find("rows: 4\n");
  ASSERT_NE(feedRows, std::string::npos) << out;
  ASSERT_NE(pageRows, std::string::npos) << out;
  EXPECT_LT(feedRows, pageRows);
  EXPECT_NE(out.find(feedfixture::U8(u8"  title: 条目 29\n")), std::string::npos);
  EXPECT_EQ(out.find(feedfixture::U8(u8"条目 30")), std::string::npos);
  EXPECT_NE(out.find(feedfixture::U8(u8"  forwarded author: 作者\n")), std::string::npos);
  EXPECT_NE(out.find("portals: 1\n"), std::string::npos);
  EXPECT_NE(out.find(feedfixture::U8(u8"  text: 你好 @甲 link j four\n")), std::string::npos);
}

}  // namespace
