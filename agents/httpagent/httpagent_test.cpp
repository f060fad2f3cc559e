// The agent as the task program meets it: loaded by name from the program
// folder, its five entry points found, transfers run against the tests'
// loopback server and their files compared with what curl(1) fetches.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agents/httpagent/httpagent_api.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/module.h"
#include "tests/support/httpserver.h"
#include "tests/support/testing.h"

namespace {

using zvtest::HttpRoute;

// The tests drive the agent through the function pointers kept here, which the fixture fills from
// the loaded module. Each test sets up routes on the loopback server, starts the agent, makes
// calls, and then compares three things: the task or answer head, the files on disk, and the
// requests the server received. The callbacks record into g_seen, which has to be reset before a
// call whose callbacks are counted. A start while the agent is running changes nothing, so tests
// that need new settings stop it first.
struct Agent {
  ZvPfInitHttpDownLoad init = nullptr;
  ZvPfInitUrl initUrl = nullptr;
  ZvPfAddHttpDownload download = nullptr;
  ZvPfAddRequest request = nullptr;
  ZvPfUnInitHttpDownLoad uninit = nullptr;
};

// What the callbacks received. It is global because PFCALLBACK and PFREQUESTCALLBACK are plain
// function pointers and the agent passes no context of the caller's.
struct Seen {
  int downloads = 0;
  TZvDownloadTask task{};
  int answers = 0;
  TMorvexAnswerHead head{};
  bool bodyNull = true;
  std::string body;
};
Seen g_seen;

int OnDone(void* p) {
  ++g_seen.downloads;
  std::memcpy(&g_seen.task, p, sizeof(TZvDownloadTask));
  return 1;
}

int OnAnswer(void*, TMorvexAnswerHead* head, const void* body, int length) {
  ++g_seen.answers;
  g_seen.head = *head;
  // Kept apart from the text, because a null body and an empty one would both give an empty
  // string.
  g_seen.bodyNull = body == nullptr;
  g_seen.body = body ? std::string(static_cast<const char*>(body), static_cast<size_t>(length)) : std::string();
  return 1;
}

// i * 7 alone repeats every 256 bytes as a char; adding i / 251 shifts the pattern, so bytes
// resumed at a wrong offset are likely to show up as a difference.
std::string Content(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 251);
  return s;
}

// A loopback port with nothing listening on it.
uint16_t DeadPort() {
  // Port 0 lets the system choose a free port, getsockname tells which one, and closing the socket
  // leaves it without a listener, so a connection is refused at once.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class HttpAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_install.CopyFromBin({"libhttpagent.so"});
    // Small limits keep the tests quick: a stall takes one second, and a body of 70000 bytes is
    // already over the cap. The file must exist before init, which reads the settings.
    plat::WriteFile(m_install.program() + "zvsettings.ini",
                    "http_stall_seconds=1\nhttp_download_max_bytes=65536\nhttp_answer_max_bytes=65536\n");
    // The module is asked for as httpagent.dll although the copied file is libhttpagent.so, so the
    // load also depends on LoadModule mapping one name to the other.
    m_module = plat::LoadModule(plat::ProgramFolder() + "httpagent.dll");
    ASSERT_NE(m_module, nullptr) << plat::LastModuleError();
    m_agent.init = reinterpret_cast<ZvPfInitHttpDownLoad>(plat::FindEntry(m_module, "InitHttpDownLoad"));
    m_agent.initUrl = reinterpret_cast<ZvPfInitUrl>(plat::FindEntry(m_module, "InitUrl"));
    m_agent.download = reinterpret_cast<ZvPfAddHttpDownload>(plat::FindEntry(m_module, "AddHttpDownload"));
    m_agent.request = reinterpret_cast<ZvPfAddRequest>(plat::FindEntry(m_module, "AddRequest"));
    m_agent.uninit = reinterpret_cast<ZvPfUnInitHttpDownLoad>(plat::FindEntry(m_module, "UnInitHttpDownLoad"));
    ASSERT_TRUE(m_agent.init && m_agent.initUrl && m_agent.download && m_agent.request && m_agent.uninit);
    ASSERT_NE(m_server.Port(), 0);
    ASSERT_TRUE(plat::CreateFolder(m_install.install() + "12345"));
    m_log = m_install.program() + "doruvezoroz.log";
    g_seen = Seen();
  }
  void TearDown() override {
    // Stopping comes before unloading, while the agent's code is still mapped. A second stop
    // merely returns 0, so tests may have stopped the agent themselves.
    if (m_agent.uninit) m_agent.uninit();
    if (m_module) plat::FreeModule(m_module);
  }

  TZvDownloadTask Task(const std::string& url, const std::string& dest) {
    TZvDownloadTask t{};
    t.ui32Layout = kZvDownloadLayout;
    // A value the agent has no use for; a test checks that it comes back unchanged.
    t.ui32HostTaskId = 77;
    std::snprintf(t.strTaskKey, sizeof(t.strTaskKey), "key-%s", dest.c_str());
    std::snprintf(t.strUrl, sizeof(t.strUrl), "%s", url.c_str());
    std::snprintf(t.strDest, sizeof(t.strDest), "%s", dest.c_str());
    return t;
  }
  std::string File(const std::string& rel) {
    std::string s;
    // The marker tells a missing file from an empty one.
    return plat::ReadFile(m_install.install() + rel, s) ? s : std::string("<absent>");
  }

  zvtest::TempInstall m_install;
  zvtest::HttpServer m_server;
  plat::ModuleHandle m_module = nullptr;
  Agent m_agent;
  std::string m_log;
};

TEST_F(HttpAgentTest, ExportsExactlyTheFiveEntryPoints) {
  std::set<std::string> names;
  ASSERT_TRUE(zvtest::DefinedExports(zvtest::BinDir() + "/libhttpagent.so", names));
  // Comparing whole sets also catches a symbol exported by accident, not just a missing one.
  EXPECT_EQ(names, (std::set<std::string>{"InitHttpDownLoad", "InitUrl", "AddHttpDownload", "AddRequest",
                                          "UnInitHttpDownLoad"}));
}

TEST_F(HttpAgentTest, DownloadsByTheirRules) {
  const std::string body = Content(10000, 'a');
  const std::string big = Content(70000, 'b');
  const std::string other = Content(4000, 'z');
  HttpRoute plain;
  plain.body = body;
  plain.etag = "\"v1\"";
  HttpRoute stall = plain;
  // Only the first answer is faulty: it sends 4000 bytes and then hangs, so the second try can
  // finish the file.
  stall.faultyAnswers = 1;
  stall.faultAfter = 4000;
  stall.stall = true;
  HttpRoute ignoresRange = plain;
  // The first answer is cut after 4000 bytes, and the next returns the whole body with 200
  // although a range was asked for; the part must be started over, not appended to.
  ignoresRange.honourRange = false;
  ignoresRange.faultyAnswers = 1;
  ignoresRange.faultAfter = 4000;  // cut
  HttpRoute capped;
  capped.body = big;
  HttpRoute cappedNoLength = capped;
  // Without a length StartPart cannot refuse the body up front, so the cap has to be found by
  // OnBody while the bytes arrive.
  cappedNoLength.sendLength = false;
  HttpRoute moved;
  moved.status = 302;
  moved.location = m_server.Url("/plain");
  HttpRoute toFile;
  toFile.status = 302;
  toFile.location = "file:///etc/hostname";
  HttpRoute drip = plain;
  drip.etag.clear();  // nothing to resume: each try starts over
  // 100 bytes every 200 ms would take about 20 seconds for 10000 bytes. That breaks the one-second
  // limit of its case, while the gaps stay well below the stall limit, so the result is a timeout
  // and not a stall.
  drip.dripBytes = 100;
  drip.dripMs = 200;
  for (auto& [path, route] : std::vector<std::pair<std::string, HttpRoute>>{
           {"/plain", plain}, {"/stall", stall}, {"/ignores", ignoresRange}, {"/big", capped},
           {"/bignolength", cappedNoLength}, {"/moved", moved}, {"/tofile", toFile}, {"/drip", drip}})
    m_server.Route(path, route);
  // A real folder behind a link: the destination could be written if the agent followed it.
  ASSERT_EQ(::symlink("/tmp", (m_install.install() + "12345/link").c_str()), 0);

  struct Case {
    const char* name;
    std::string url;
    std::string dest = "12345/f.bin";
    int seconds = 30;
    std::string oldFile;  // in place before the call
    std::string oldPart, oldEtag;
    int returned = 1;
    int result = ZV_HTTP_OK;
    int status = 200;
    std::string file;  // the destination afterwards, or "<absent>"
    // Counted at the server, so a followed redirect makes two requests out of one try.
    size_t requests = 1;
    std::string lastRange, lastIfRange;
    bool compareWithCurl = false;
  };
  const std::string dead = "http://127.0.0.1:" + std::to_string(DeadPort()) + "/x";
  // In the stall case the first try leaves 4000 bytes and the second asks for "bytes=4000-" with
  // the tag "v1", hence two requests and status 206. In the changed tag case the planted part
  // carries "v0" while the server has "v1", so a single request brings the whole body with 200.
  const std::vector<Case> cases = {
      {"plain", m_server.Url("/plain"), "12345/f.bin", 30, "old", "", "", 1, ZV_HTTP_OK, 200, body, 1, "", "", true},
      {"cap with a length", m_server.Url("/big"), "12345/f.bin", 30, "old", "", "", 1, ZV_HTTP_ERR_TOO_BIG, 200, "old", 1, "", "", false},
      {"cap without a length", m_server.Url("/bignolength"), "12345/f.bin", 30, "old", "", "", 1, ZV_HTTP_ERR_TOO_BIG, 200, "old", 1, "", "", false},
      {"stall, then resumed", m_server.Url("/stall"), "12345/f.bin", 30, "", "", "", 1, ZV_HTTP_OK, 206, body, 2, "bytes=4000-", "\"v1\"", true},
      {"a server ignoring Range", m_server.Url("/ignores"), "12345/f.bin", 30, "", "", "", 1, ZV_HTTP_OK, 200, body, 2, "bytes=4000-", "\"v1\"", true},
      {"a changed ETag", m_server.Url("/plain"), "12345/f.bin", 30, "", other, "\"v0\"", 1, ZV_HTTP_OK, 200, body, 1, "bytes=4000-", "\"v0\"", false},
      {"404, no retry", m_server.Url("/none"), "12345/f.bin", 30, "", "", "", 1, ZV_HTTP_ERR_STATUS, 404, "<absent>", 1, "", "", false},
      {"redirect", m_server.Url("/moved"), "12345/f.bin", 30, "", "", "", 1, ZV_HTTP_OK, 200, body, 2, "", "", true},
      {"redirect to file", m_server.Url("/tofile"), "12345/f.bin", 30, "", "", "", 1, ZV_HTTP_ERR_SCHEME, 302, "<absent>", 1, "", "", false},
      {"nothing listening", dead, "12345/f.bin", 30, "", "", "", 1, ZV_HTTP_ERR_TRANSFER, 0, "<absent>", 0, "", "", false},
      {"file scheme", "file:///etc/hostname", "12345/f.bin", 30, "", "", "", 0, ZV_HTTP_ERR_SCHEME, 0, "<absent>", 0, "", "", false},
      {"time limit", m_server.Url("/drip"), "12345/f.bin", 1, "", "", "", 1, ZV_HTTP_ERR_TIMEOUT, 200, "<absent>", 3, "", "", false},
      {"outside an account", m_server.Url("/plain"), "f.bin", 30, "", "", "", 0, ZV_HTTP_ERR_DEST, 0, "<absent>", 0, "", "", false},
      {"not digits", m_server.Url("/plain"), "abc/f.bin", 30, "", "", "", 0, ZV_HTTP_ERR_DEST, 0, "<absent>", 0, "", "", false},
      {"dot dot", m_server.Url("/plain"), "12345/../f.bin", 30, "", "", "", 0, ZV_HTTP_ERR_DEST, 0, "<absent>", 0, "", "", false},
      {"absolute", m_server.Url("/plain"), "/tmp/f.bin", 30, "", "", "", 0, ZV_HTTP_ERR_DEST, 0, "<absent>", 0, "", "", false},
      {"through a link", m_server.Url("/plain"), "12345/link/zv-agent-f.bin", 30, "", "", "", 0, ZV_HTTP_ERR_DEST, 0, "<absent>", 0, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dest = m_install.install() + c.dest;
    // The cases share one destination, and a file left by the last case would hide a download that
    // wrote nothing.
    plat::DeleteFile(m_install.install() + "12345/f.bin");
    if (!c.oldFile.empty()) plat::WriteFile(dest, c.oldFile);
    if (!c.oldPart.empty()) plat::WriteFile(dest + ".part", c.oldPart);
    if (!c.oldEtag.empty()) plat::WriteFile(dest + ".part.etag", c.oldEtag);
    // The time limit differs between cases and is taken only by a start from the stopped state,
    // which is why the loop ends with uninit.
    ASSERT_EQ(m_agent.init(3, c.seconds, m_log.c_str()), 1);
    m_server.ForgetRequests();
    g_seen = Seen();
    TZvDownloadTask task = Task(c.url, c.dest);

    EXPECT_EQ(m_agent.download(&task, OnDone), c.returned);
    // Refused tasks are reported through the callback as well, once like the others.
    EXPECT_EQ(g_seen.downloads, 1);
    EXPECT_EQ(task.i32Result, c.result);
    EXPECT_EQ(task.i32HttpStatus, c.status);
    EXPECT_EQ(task.ui32HostTaskId, 77u);
    EXPECT_EQ(File(c.dest), c.file);
    // No case here may leave a part: the successes rename it, and the failures either cannot be
    // resumed or never had bytes and a tag to keep.
    EXPECT_FALSE(plat::PathExists(dest + ".part"));
    EXPECT_FALSE(plat::PathExists(dest + ".part.etag"));
    if (c.result == ZV_HTTP_OK) {
      // The count covers the whole file, kept bytes included: 10000 after a resume at 4000, not
      // 6000.
      EXPECT_EQ(task.ui64Bytes, c.file.size());
    }
    auto seen = m_server.Requests();
    ASSERT_EQ(seen.size(), c.requests);
    if (!seen.empty()) {
      // The last request is the telling one, as the first try of a fresh download has nothing to
      // resume.
      EXPECT_EQ(seen.back().Header("range"), c.lastRange);
      EXPECT_EQ(seen.back().Header("if-range"), c.lastIfRange);
    }
    if (c.compareWithCurl) {
      int status = -1;
      // An independent client fetches the same address, so the comparison does not rest on the
      // test's own idea of the body.
      zvtest::RunCommand("curl -sS -L -o '" + dest + ".curl' '" + c.url + "'", &status);
      ASSERT_EQ(status, 0);
      zvtest::RunCommand("cmp '" + dest + "' '" + dest + ".curl'", &status);
      EXPECT_EQ(status, 0);
      plat::DeleteFile(dest + ".curl");
    }
    m_agent.uninit();
  }
  // The folder behind the link must have stayed untouched.
  EXPECT_FALSE(plat::PathExists("/tmp/zv-agent-f.bin"));
  // One line per download, never the address.
  std::string log;
  ASSERT_TRUE(plat::ReadFile(m_log, log));
  EXPECT_NE(log.find("result=-5 status=200"), std::string::npos);
  EXPECT_NE(log.find("key=key-12345/f.bin"), std::string::npos);
  EXPECT_EQ(log.find("127.0.0.1"), std::string::npos);
}

TEST_F(HttpAgentTest, AStalledTryKeepsItsPartForALaterCall) {
  HttpRoute route;
  route.body = Content(10000, 'c');
  route.etag = "\"k\"";
  route.faultyAnswers = 1;
  route.faultAfter = 3000;
  route.stall = true;
  m_server.Route("/f", route);
  // With a single try the stall ends the call, so the part has to wait for the next call instead
  // of a second try.
  ASSERT_EQ(m_agent.init(1, 30, m_log.c_str()), 1);
  TZvDownloadTask task = Task(m_server.Url("/f"), "12345/f.bin");
  EXPECT_EQ(m_agent.download(&task, OnDone), 1);
  EXPECT_EQ(task.i32Result, ZV_HTTP_ERR_STALLED);
  EXPECT_EQ(File("12345/f.bin.part"), route.body.substr(0, 3000));
  EXPECT_EQ(File("12345/f.bin.part.etag"), "\"k\"");

  // The agent keeps running in between; all the second call knows about the first is the part and
  // tag on disk.
  task = Task(m_server.Url("/f"), "12345/f.bin");
  EXPECT_EQ(m_agent.download(&task, OnDone), 1);
  EXPECT_EQ(task.i32Result, ZV_HTTP_OK);
  // 206 shows that the 7000 missing bytes were appended and the first 3000 not fetched again.
  EXPECT_EQ(task.i32HttpStatus, 206);
  EXPECT_EQ(File("12345/f.bin"), route.body);
  EXPECT_EQ(m_server.Requests().back().Header("range"), "bytes=3000-");
}

// A cut answer is resumed only with a strong ETag of printable bytes; one
// holding a CR, LF or another control byte, from the server or from the kept
// file, is never sent back in If-Range: the download starts whole.
TEST_F(HttpAgentTest, OnlyAPrintableEtagIsSentBackToResume) {
  const std::string body = Content(10000, 'e');
  struct Case {
    const char* name;
    std::string served;  // the server's ETag
    std::string kept;    // a part's kept ETag file before the call, when set
    bool resumed;
  } cases[] = {
      {"fine", "\"ab-1\"", "", true},
      {"bare CR", "\"a\rX-Injected: 1\"", "", false},
      {"bare LF", "\"a\nX-Injected: 1\"", "", false},
      {"another control byte", "\"a\x01\"", "", false},
      {"fine kept", "\"ab-1\"", "\"ab-1\"", true},
      {"kept with a bare CR", "\"ab-1\"", "\"ab-1\"\rX-Injected: 1", false},
      {"kept with a bare LF", "\"ab-1\"", "\"ab-1\"\nX-Injected: 1", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh path keeps one case's cut answer from being used up by another.
    const std::string path = "/e" + std::to_string(n++);  // each with its own count of cut answers
    HttpRoute route;
    route.body = body;
    route.etag = c.served;
    // A tag from the server is tested by cutting its first answer, so that the second try has to
    // decide about it. A kept tag is tested by planting a part of 4000 bytes, so that the first
    // try decides.
    if (c.kept.empty()) {
      route.faultyAnswers = 1;  // cut after 4000 bytes, then tried again
      route.faultAfter = 4000;
    } else {
      plat::WriteFile(m_install.install() + "12345/f.bin.part", body.substr(0, 4000));
      plat::WriteFile(m_install.install() + "12345/f.bin.part.etag", c.kept);
    }
    m_server.Route(path, route);
    m_server.ForgetRequests();
    ASSERT_EQ(m_agent.init(3, 30, m_log.c_str()), 1);
    TZvDownloadTask task = Task(m_server.Url(path), "12345/f.bin");
    EXPECT_EQ(m_agent.download(&task, OnDone), 1);
    EXPECT_EQ(task.i32Result, ZV_HTTP_OK);
    // The file ends up the same either way; the status and the request headers tell a resume from
    // a fresh start.
    EXPECT_EQ(task.i32HttpStatus, c.resumed ? 206 : 200);
    EXPECT_EQ(File("12345/f.bin"), body);
    const auto seen = m_server.Requests();
    ASSERT_EQ(seen.size(), c.kept.empty() ? 2u : 1u);
    EXPECT_EQ(seen.back().Header("range"), c.resumed ? "bytes=4000-" : "");
    EXPECT_EQ(seen.back().Header("if-range"), c.resumed ? "\"ab-1\"" : "");
    // Had a tag's line break gone out unchanged, the server would have read the text behind it as
    // a header of its own.
    for (const auto& r : seen) EXPECT_EQ(r.headers.count("x-injected"), 0u);
    m_agent.uninit();
    plat::DeleteFile(m_install.install() + "12345/f.bin");
  }
}

TEST_F(HttpAgentTest, UnterminatedFieldsAreRefused) {
  ASSERT_EQ(m_agent.init(3, 30, m_log.c_str()), 1);
  // The route exists, so a request sent by mistake would be answered and recorded.
  m_server.Route("/f", [] { HttpRoute r; r.body = "x"; return r; }());
  for (int field = 0; field < 4; ++field) {
    SCOPED_TRACE(field);
    TZvDownloadTask task = Task(m_server.Url("/f"), "12345/f.bin");
    // Filling a field to its full size leaves no room for the closing zero, and each round spoils
    // one field while the rest stay valid.
    if (field == 0) std::memset(task.strTaskKey, 'k', sizeof(task.strTaskKey));
    if (field == 1) std::memset(task.strUrl, 'u', sizeof(task.strUrl));
    if (field == 2) std::memset(task.strDest, '1', sizeof(task.strDest));
    if (field == 3) task.ui32Layout = 2;
    g_seen = Seen();
    EXPECT_EQ(m_agent.download(&task, OnDone), 0);
    EXPECT_EQ(g_seen.downloads, 1);
    EXPECT_EQ(task.i32Result, ZV_HTTP_ERR_TASK);
  }
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(HttpAgentTest, UnInitEndsATransferUnderWayAndRefusesLaterCalls) {
  // A stall far longer than the test, so only the stop can end the try.
  plat::WriteFile(m_install.program() + "zvsettings.ini", "http_stall_seconds=600\n");
  // The answer stops after 100 bytes, which leaves the worker's call waiting with a part already
  // begun.
  HttpRoute route;
  route.body = Content(10000, 'd');
  route.faultyAnswers = 1;
  route.faultAfter = 100;
  route.stall = true;
  m_server.Route("/f", route);
  ASSERT_EQ(m_agent.init(3, 600, m_log.c_str()), 1);
  TZvDownloadTask task = Task(m_server.Url("/f"), "12345/f.bin");
  int returned = -1;
  std::thread worker([&] { returned = m_agent.download(&task, OnDone); });
  // Waits up to ten seconds for the request to arrive, so that the stop meets a transfer that is
  // really under way.
  for (int i = 0; i < 1000 && m_server.Requests().empty(); ++i) plat::SleepMs(10);
  ASSERT_EQ(m_server.Requests().size(), 1u);
  EXPECT_EQ(m_agent.uninit(), 1);  // returns once the call has
  // This can be checked before the join because uninit waits for the call to end, and the callback
  // runs within it.
  EXPECT_EQ(g_seen.downloads, 1);
  worker.join();
  // The worker stores this after the agent's call has returned, so it is read only after the join.
  EXPECT_EQ(returned, 1);
  EXPECT_EQ(task.i32Result, ZV_HTTP_ERR_ABORTED);
  // Three tries were allowed, so a single request shows that an aborted one is not repeated.
  EXPECT_EQ(m_server.Requests().size(), 1u);

  g_seen = Seen();
  task = Task(m_server.Url("/f"), "12345/f.bin");
  EXPECT_EQ(m_agent.download(&task, OnDone), 0);
  TMorvexRequest head{};
  EXPECT_EQ(m_agent.request(&head, nullptr, OnAnswer), 0);
  EXPECT_EQ(g_seen.downloads + g_seen.answers, 0);
}

// The head as the service reads it, byte by byte.
TMorvexRequest GoldenHead() {
  TMorvexRequest h{};
  h.ui32ServiceNo = 300100;
  h.ui32Ref = 0x11223344;
  h.ui16ServiceClass = 0x5566;
  h.ui64ZVID = 0x0102030405060708ull;
  std::memcpy(h.strHeadText, "head", 4);
  h.ui16Extra = 0x7788;
  h.i32CheckValue = static_cast<int32_t>(0x99AABBCCu);
  h.ui32Extra = 0xDDEEFF00u;
  return h;
}
// The numbers are in little-endian order: 300100 is 0x00049444 and becomes 44 94 04 00. The pieces
// add up to 20 + 66 + 10 = 96 bytes, and the explicit lengths are needed because the literals
// contain zeros.
std::string GoldenBytes() {
  std::string b("\x44\x94\x04\x00" "\x44\x33\x22\x11" "\x66\x55\x00\x00" "\x08\x07\x06\x05\x04\x03\x02\x01", 20);
  b += std::string("head") + std::string(62, '\0');
  b += std::string("\x88\x77" "\xCC\xBB\xAA\x99" "\x00\xFF\xEE\xDD", 10);
  return b;
}

TEST_F(HttpAgentTest, RequestsPostTheHeadAndCallBackOnce) {
  std::string answerHead("\x93\x36\x0C\x00" "\x01\x00\x00\x00" "\x02\x00\x00\x00" "\x03\x00\x00\x00"
                         "\x04\x00\x00\x00" "\x05\x00\x00\x00", 24);  // 800403, 1, 2, 3, 4, status 5
  auto answer = [](int status, const std::string& body) {
    HttpRoute r;
    r.status = status;
    r.body = body;
    return r;
  };
  HttpRoute ok = answer(200, answerHead + "TABLE");
  HttpRoute shortAnswer = answer(200, "short");
  // A complete head does not help here: with status 500 the agent must discard it and report its
  // own.
  HttpRoute failing = answer(500, answerHead);
  // 24 + 70000 bytes exceed the 65536 set for answers, so the collected beginning must not be
  // delivered.
  HttpRoute tooLong = answer(200, answerHead + std::string(70000, 'x'));
  struct Case {
    const char* name;
    std::string base;
    HttpRoute route;
    const char* text;
    bool answered;  // else the failure head
    std::string body;
  };
  const std::string dead = "http://127.0.0.1:" + std::to_string(DeadPort()) + "/compress_sns/";
  const std::vector<Case> cases = {
      {"an answer", m_server.Url("/compress_sns/"), ok, "a=1&b=2", true, "TABLE"},
      {"no parameter", m_server.Url("/compress_sns/"), ok, nullptr, true, "TABLE"},
      {"shorter than a head", m_server.Url("/compress_sns/"), shortAnswer, "a=1", false, ""},
      {"a failing status", m_server.Url("/compress_sns/"), failing, "a=1", false, ""},
      {"above the cap", m_server.Url("/compress_sns/"), tooLong, "a=1", false, ""},
      {"nothing listening", dead, ok, "a=1", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_server.Route("/compress_sns/", c.route);
    ASSERT_EQ(m_agent.init(3, 30, m_log.c_str()), 1);
    // Needed in each round, since the start before it has cleared the base.
    ASSERT_EQ(m_agent.initUrl(c.base.c_str()), 1);
    m_server.ForgetRequests();
    g_seen = Seen();
    TMorvexRequest head = GoldenHead();

    EXPECT_EQ(m_agent.request(&head, c.text, OnAnswer), 1);
    ASSERT_EQ(g_seen.answers, 1);
    if (c.answered) {
      EXPECT_EQ(g_seen.head.i32AnswerNo, 800403);
      EXPECT_EQ(g_seen.head.ui32Ref, 1u);
      EXPECT_EQ(g_seen.head.ui16ServiceClass, 2);
      EXPECT_EQ(g_seen.head.ui32ZVIDLow, 3u);
      EXPECT_EQ(g_seen.head.ui32ZVIDHigh, 4u);
      EXPECT_EQ(g_seen.head.i16Status, 5);
      EXPECT_EQ(g_seen.body, c.body);
    } else {
      // The failure head is built from the request, so a caller can match the failure to what it
      // asked; the id returns as two halves.
      EXPECT_EQ(g_seen.head.i32AnswerNo, 300100);
      EXPECT_EQ(g_seen.head.ui32Ref, 0x11223344u);
      EXPECT_EQ(g_seen.head.ui16ServiceClass, 0x5566);
      EXPECT_EQ(g_seen.head.ui32ZVIDLow, 0x05060708u);
      EXPECT_EQ(g_seen.head.ui32ZVIDHigh, 0x01020304u);
      EXPECT_EQ(g_seen.head.i16Status, -1);
      EXPECT_TRUE(g_seen.bodyNull);
    }
    auto seen = m_server.Requests();
    if (c.base != dead) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].method, "POST");
      EXPECT_EQ(seen[0].path, "/compress_sns/");
      // The text follows the head directly and its closing zero is not sent; a null text leaves
      // the 96 bytes alone.
      EXPECT_EQ(seen[0].body, GoldenBytes() + (c.text ? c.text : ""));
    }
    m_agent.uninit();
  }
}

TEST_F(HttpAgentTest, ARequestWithoutABaseIsRefusedWithoutACallback) {
  ASSERT_EQ(m_agent.init(3, 30, m_log.c_str()), 1);
  TMorvexRequest head = GoldenHead();
  EXPECT_EQ(m_agent.request(&head, "a=1", OnAnswer), 0);
  EXPECT_EQ(m_agent.initUrl("ftp://127.0.0.1/"), 0);
  // The refused ftp address must not have been stored, so the request still finds no base.
  EXPECT_EQ(m_agent.request(&head, "a=1", OnAnswer), 0);
  EXPECT_EQ(m_agent.request(nullptr, "a=1", OnAnswer), 0);
  EXPECT_EQ(g_seen.answers, 0);
}

}  // namespace
