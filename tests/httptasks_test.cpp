// zvhost with the HTTP task program and its agent, each a process of its
// own, downloading from the tests' loopback server into an account folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

#include "platform/files.h"
#include "tests/support/hosts.h"
#include "tests/support/httpserver.h"

namespace zvtest {
namespace {

class HttpTasksTest : public HostsTest {
 protected:
  // A host with httptasks and the agent in its own install; the agent posts
  // to base.
  void StartWithHttpTasks(Host& h, const std::string& base) {
    h.program = MakeInstall("http", 0);
    for (const char* f : {"httptasks", "libhttpagent.so"})
      ASSERT_TRUE(plat::CopyFile(BinDir() + f, h.program + f)) << f;
    ASSERT_EQ(::chmod((h.program + "httptasks").c_str(), 0755), 0);
    if (!base.empty()) {
      ASSERT_TRUE(plat::WriteFile(h.program + "zvsettings.ini", "sns_web_base_url=" + base + "\n"));
    }
    ASSERT_NO_FATAL_FAILURE(Launch(h));
    ASSERT_FALSE(h.child.WaitFor("zvhost: httptasks handshake", kWaitMs).empty()) << h.child.Output();
  }
  // Output lines containing text.
  static size_t Lines(Host& h, const std::string& text) {
    size_t n = 0;
    for (size_t at = h.child.Output().find(text); at != std::string::npos; at = h.child.Output().find(text, at + 1))
      ++n;
    return n;
  }
  // Sends a request and waits for a line of its answer.
  static void Ask(Host& h, const std::string& request, const std::string& answer) {
    ASSERT_TRUE(h.child.Send("request " + request));
    ASSERT_FALSE(h.child.WaitFor(answer, kWaitMs).empty()) << request << "\n" << h.child.Output();
  }
};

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

TEST_F(HttpTasksTest, ServiceRequestsTravelToTheServiceAndBack) {
  const std::string files = m_install.install() + "files/";
  ASSERT_TRUE(plat::CreateFolder(files));
  ASSERT_TRUE(plat::WriteFile(files + "f.bin", std::string(5000, 'f')));
  ASSERT_NO_FATAL_FAILURE(StartService(true, files));
  const std::string base = "http://127.0.0.1:" + std::to_string(m_httpPort);
  Host h(kAlice);
  ASSERT_NO_FATAL_FAILURE(StartWithHttpTasks(h, base + "/compress_sns/"));
  const std::string record = "zvhost: httptasks 200002 ";

  Ask(h, "300100 a", record + "800100 status 0: DownloadUserSpace_Success strNickname=alice ui16PhotoID=1");
  Ask(h, "300200 b count=4", record + "800200 status 0: count 4");
  const std::string album = record + "800200 status 0: DownloadGeneralClassAlbum_AlbumSerial ui16AlbumID=";
  ASSERT_FALSE(h.child.WaitFor(album + "4 ", kWaitMs).empty()) << h.child.Output();
  EXPECT_EQ(Lines(h, album), 4u);
  // The row cut short is marked; the parsed rows leave it out.
  Ask(h, "300200 c count=4&omit=nCollectionCount@2",
      record + "800200 status 1: DownloadGeneralClassAlbum_AlbumSerial ui16AlbumID=3 strName=Name3");
  Ask(h, "300411 d count=4&omit=ui16AlbumID@1", record + "800411 status 0: count 4");
  const std::string fresh = record + "800411 status 0: DownloadCollectionNew_Serial";
  ASSERT_FALSE(h.child.WaitFor(fresh + " ui16ServiceClass=1 ui64ZVID=10001 ui16AlbumID=4", kWaitMs).empty());
  EXPECT_EQ(Lines(h, fresh), 3u);
  Ask(h, "300302 e answer=800404",
      record + "800404 status 0: DownloadCollectionFamily_Success ui16ServiceClass=1 ui64ZVID=10001 ui16AlbumID=1");
  EXPECT_EQ(Lines(h, record + "800302"), 0u);
  Ask(h, "300304 f", record + "800304 status 0");
  // The security question is shown by its length only.
  Ask(h, "301103 s", record + "801103 status 0: SafeInfoFetchPswRequest_Return strSelfSafeQuestion=(17 bytes)");
  // Requests are handled in order: once the next one is answered, 300911
  // and the numbers without a request have had their turn.
  ASSERT_TRUE(h.child.Send("request 300911 g"));
  ASSERT_TRUE(h.child.Send("request 300101 h"));
  ASSERT_TRUE(h.child.Send("request 300102 i"));
  Ask(h, "300605 j", record + "800605 status 0: DownloadCircle_Success");
  EXPECT_EQ(Lines(h, record + "800911"), 0u);
  std::string log;
  ASSERT_TRUE(plat::ReadFile(h.program + "vevevidav.log", log));
  const std::string failure =
      "CHttpMvTaskDispatch::HttpRequestMorvex() error: g_pfAddHttpRequest() failure. stcMorvexTask.ui32ServiceNo = ";
  EXPECT_NE(log.find(failure + "300101"), std::string::npos) << log;
  EXPECT_NE(log.find("CHttpMvTaskDispatch::HttpRequestMorvex() error: ServiceNo out of range"), std::string::npos);
  EXPECT_NE(log.find(failure + "300102"), std::string::npos) << log;

  // 1000 rows pass the 500 slots of the ring while the host drains.
  const std::string hot = record + "800203 status 0: DownloadGeneralClassAlbumNew_AlbumSerial";
  Ask(h, "300203 k count=1000", record + "800205 status 0: count 1000");
  ASSERT_FALSE(h.child.WaitFor(hot + " ui16ServiceClass=1 ui64ZVID=10001 strNickname=alice", kWaitMs).empty());
  for (int waited = 0; Lines(h, hot) < 1000 && waited < kWaitMs; waited += 100) h.child.WaitFor("\x01", 100);
  EXPECT_EQ(Lines(h, hot), 1000u);

  // A file of the service's folder into the account's folder.
  const std::string install = plat::ParentFolder(h.program);
  ASSERT_TRUE(plat::CreateFolder(install + "10001"));
  Run(h, "download f " + base + "/files/f.bin 10001/f.bin", "zvhost: httptasks 200000 download f result 0 status 200 bytes 5000");
  std::string got;
  ASSERT_TRUE(plat::ReadFile(install + "10001/f.bin", got));
  EXPECT_EQ(got, std::string(5000, 'f'));

  // Without the service a request gets one record, marked.
  ::kill(m_service.Pid(), SIGTERM);
  m_service.Finish(kWaitMs);
  Ask(h, "300100 l", record + "300100 status 1");
  // What the rows hold reaches no log.
  ASSERT_TRUE(plat::ReadFile(h.program + "vevevidav.log", log));
  EXPECT_EQ(log.find("alice"), std::string::npos) << log;
  EXPECT_EQ(log.find("Name3"), std::string::npos) << log;
  h.child.Send("quit");
  EXPECT_EQ(h.child.Finish(kWaitMs), 0) << h.child.Output();
}

}  // namespace
}  // namespace zvtest
