// zvhost with the HTTP task program and its agent, each a process of its
// own, downloading from the tests' loopback server into an account folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/files.h"
#include "tests/support/hosts.h"
#include "tests/support/httpserver.h"

namespace zvtest {
namespace {

class HttpTasksTest : public HostsTest {};

TEST_F(HttpTasksTest, DownloadsLandInTheAccountFolderAndQuitEndsTheProgram) {
  HttpServer server;
  ASSERT_NE(server.Port(), 0);
  const char* keys[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    HttpRoute r;
    r.body = std::string(1000 * (i + 1), static_cast<char>('x' + i));
    r.etag = "\"" + std::string(keys[i]) + "\"";
    server.Route(std::string("/") + keys[i], r);
  }
  Host h(kAlice);
  h.program = MakeInstall("http", 0);
  for (const char* f : {"httptasks", "libhttpagent.so"})
    ASSERT_TRUE(plat::CopyFile(BinDir() + f, h.program + f)) << f;
  ASSERT_EQ(::chmod((h.program + "httptasks").c_str(), 0755), 0);
  const std::string install = plat::ParentFolder(h.program);
  ASSERT_TRUE(plat::CreateFolder(install + "12345"));
  ASSERT_NO_FATAL_FAILURE(Launch(h));
  ASSERT_FALSE(h.child.WaitFor("zvhost: httptasks handshake", kWaitMs).empty()) << h.child.Output();
  const std::string marker = h.program + "doruvezoroz-out-there.txt";
  EXPECT_TRUE(plat::FileExists(marker));

  for (const char* k : keys)
    Run(h, std::string("download ") + k + " " + server.Url(std::string("/") + k) + " 12345/" + k + ".bin",
        std::string("zvhost: download ") + k + " sent");
  for (int i = 0; i < 3; ++i) {
    std::string line = std::string("zvhost: httptasks 200000 download ") + keys[i] + " result 0 status 200 bytes " +
                       std::to_string(1000 * (i + 1));
    EXPECT_FALSE(h.child.WaitFor(line, kWaitMs).empty()) << line << "\n" << h.child.Output();
    std::string body;
    ASSERT_TRUE(plat::ReadFile(install + "12345/" + keys[i] + ".bin", body));
    EXPECT_EQ(body, std::string(1000 * (i + 1), static_cast<char>('x' + i)));
  }
  Run(h, "httpclear", "zvhost: httptasks told to clear");

  h.child.Send("quit");
  EXPECT_EQ(h.child.Finish(kWaitMs), 0) << h.child.Output();
  EXPECT_NE(h.child.Output().find("zvhost: httptasks ended with 0"), std::string::npos) << h.child.Output();
  EXPECT_FALSE(plat::FileExists(marker));
}

}  // namespace
}  // namespace zvtest
