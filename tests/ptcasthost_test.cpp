// The built host stand-in keeps portal casts across two runs on one install
// folder: the first follows a portal of each type, adds a cast of each of
// the six kinds and saves; the second follows the same portals, opens the
// six documents and prints the same casts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"

namespace {

const std::vector<std::string> kPortals = {
    "account 1:10041 erin",
    "ptres 0 0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a weibo.com owner0 http://a/",
    "ptres 1 1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b movie.douban.com owner1 http://b/",
    "ptres 2 2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c v.ku6.com owner2 http://c/",
    "ptres 3 3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d www.nuomi.com owner3 http://d/",
    "ptres 4 4e4e4e4e4e4e4e4e4e4e4e4e4e4e4e4e unknown/rss owner4 http://e/",
    "ptcast open",
};

// The host's "cast" lines (the kept fields), in order.
std::vector<std::string> CastLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("zvhost: cast ", 0) == 0) lines.push_back(l);
  return lines;
}

std::string RunHost(const zvtest::TempInstall& install, const std::vector<std::string>& commands) {
  zvtest::Child host;
  EXPECT_TRUE(host.Start(zvtest::BinDir() + "zvhost",
                         {"--program-folder", install.program(), "--commands", "--quiet", "--udp-port",
                          std::to_string(zvtest::FreeUdpPort())}));
  EXPECT_FALSE(host.WaitFor("ready for commands").empty()) << host.Output();
  for (const std::string& c : kPortals) EXPECT_TRUE(host.Send(c));
  for (const std::string& c : commands) EXPECT_TRUE(host.Send(c));
  EXPECT_TRUE(host.Send("quit"));
  EXPECT_EQ(host.Finish(), 0) << host.Output();
  return host.Output();
}

TEST(PortalCastHost, ASecondHostReadsBackWhatTheFirstSaved) {
  zvtest::TempInstall install;
  install.CopyFromBin({"libcorehub.so", "libpageparse.so", "libsqlagent.so", "libzvplatform.so"});
  const std::string text = plat::Utf8ToGbk("今天 \"引号\" & <标签>");
  std::vector<std::string> adds;
  const char* digests[] = {"0a", "1b", "1b", "2c", "3d", "4e"};
  const char* types[] = {"2", "1", "3", "5", "6", "7"};
  for (int i = 0; i < 6; ++i) {
    std::string d;
    for (int k = 0; k < 16; ++k) d += digests[i];
    adds.push_back(std::string("ptcast add ") + types[i] + " " + d + " id-" + types[i] + " " + text);
  }
  adds.push_back("ptcast show");
  adds.push_back("ptcast save");
  std::string first = RunHost(install, adds);
  EXPECT_NE(first.find("portal casts saved: 2 yes, 3 yes, 1 yes, 5 yes, 6 yes, 7 yes"), std::string::npos) << first;

  std::string second = RunHost(install, {"ptcast show"});
  EXPECT_NE(second.find("portal casts opened: 2 yes, 3 yes, 1 yes, 5 yes, 6 yes, 7 yes"), std::string::npos)
      << second;
  ASSERT_EQ(CastLines(first).size(), 6u) << first;
  EXPECT_EQ(CastLines(second), CastLines(first));
  // What a load takes from elsewhere: the film's picture size is not kept,
  // the presence type comes from the provider key.
  EXPECT_NE(first.find("picture-size=\"1280x576\""), std::string::npos);
  EXPECT_NE(second.find("picture-size=\"\""), std::string::npos) << second;
  EXPECT_NE(second.find("provider=\"www.nuomi.com\" owner=\"owner3\" presence=45/0"), std::string::npos) << second;
}

}  // namespace
