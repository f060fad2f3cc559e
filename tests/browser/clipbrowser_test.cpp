// Web clips from a real browser: headless Chromium with the clip extension
// and clipbridge as its native host, a page served on loopback, zvhost's
// dock taking the clips. Skipped where Chromium is not installed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/files.h"
#include "tests/support/child.h"
#include "tests/support/chromium.h"
#include "tests/support/httpserver.h"
#include "tests/support/testing.h"
#include "webclip/clipbridge/bridge.h"

namespace {

using nlohmann::json;

// A cast, not a conversion: under C++20 a u8 literal is char8_t, and its UTF-8 bytes are taken
// over as they stand.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Each test gets its own install, browser profile and extension worker. Clips are asked for in the
// worker's session, while selecting text needs a session on the page itself, which PageSession
// gives.
class ClipBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (zvtest::Chromium::Program().empty()) GTEST_SKIP() << "chromium is not installed: the browser test is skipped";
    m_install.CopyFromBin({"libcorehub.so", "libpageparse.so", "libsqlagent.so", "libzvplatform.so", "libclipdock.so",
                           "clipbridge"});
    // The browser starts clipbridge as a program, so the copy must be executable.
    ASSERT_EQ(::chmod((m_install.program() + "clipbridge").c_str(), 0755), 0);
    const std::string profile = m_install.install() + "profile";
    // Starts as a failure, so a command that never sets it cannot pass the check below.
    int status = -1;
    // Registers the bridge in the profile before the browser starts on it. The single quotes keep
    // a path with spaces in one piece.
    zvtest::RunCommand("'" + std::string(ZV_SOURCE_ROOT) + "/webclip/clipbridge/install-host.sh' '" +
                           m_install.program() + "' '" + profile + "' >/dev/null",
                       &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(plat::CreateFolder(m_install.install() + "config"));
    m_log = m_install.install() + "chromium.log";
    ASSERT_TRUE(m_browser.Start(profile, std::string(ZV_SOURCE_ROOT) + "/webclip/extension",
                                m_install.install() + "config", m_log));
    m_worker = m_browser.AttachExtensionWorker(clipbridge::kExtensionOrigin);
    ASSERT_FALSE(m_worker.empty()) << "no extension worker; " << BrowserLog();
  }

  std::string BrowserLog() {
    std::string log;
    plat::ReadFile(m_log, log);
    return "the browser said:\n" + log;
  }

  // Opens a tab at the address through the extension and waits for it to
  // load: the tab's id, -1 on failure.
  int OpenTab(const std::string& url) {
    // Dumping the address as JSON gives a quoted and escaped string that is also a valid
    // JavaScript literal.
    const json id = m_browser.Evaluate(m_worker, "chrome.tabs.create({url: " + json(url).dump() + "}).then(t => t.id)");
    if (!id.is_number_integer()) return -1;
    const std::string get = "chrome.tabs.get(" + id.dump() + ").then(t => t.status)";
    // Polls up to 200 times, 50 ms apart, so about ten seconds of sleeping at most.
    for (int i = 0; i < 200 && m_browser.Evaluate(m_worker, get) != "complete"; ++i) ::usleep(50000);
    return id.get<int>();
  }
  // A session on the page of a tab at the address.
  std::string PageSession(const std::string& url) {
    const std::string target = m_browser.WaitForTarget("page", url);
    return target.empty() ? "" : m_browser.Attach(target);
  }

  // Calls the extension's own clip() in its worker. The tests read "sent", "answer" and "warned"
  // from the result.
  json Clip(int tab, int kind) {
    return m_browser.Evaluate(m_worker, "clip(" + std::to_string(tab) + ", " + std::to_string(kind) + ")", 60000);
  }

  // Declared before the browser, so destroyed after it: the profile and log lie in this folder.
  zvtest::TempInstall m_install;
  zvtest::Chromium m_browser;
  std::string m_log;
  std::string m_worker;
};

TEST_F(ClipBrowser, PagesAndSelectionsReachTheHostsDockAndNoHostIsTold) {
  zvtest::HttpServer server;
  ASSERT_NE(server.Port(), 0);
  zvtest::HttpRoute page;
  page.body = U8(u8"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>新闻</title></head>"
                 u8"<body><p>今天的新闻: 城市的新图书馆开放了。</p><p id=\"s\">选a😀b</p></body></html>");
  server.Route("/news.html", page);

  zvtest::Child host;
  // Runs on the same program folder the bridge was installed from.
  ASSERT_TRUE(host.Start(zvtest::BinDir() + "zvhost", {"--program-folder", m_install.program(), "--commands", "--quiet",
                                                      "--udp-port", std::to_string(zvtest::FreeUdpPort())}));
  ASSERT_FALSE(host.WaitFor("ready for commands").empty()) << host.Output();
  ASSERT_TRUE(host.Send("clipdock"));
  ASSERT_FALSE(host.WaitFor("clip dock registered").empty()) << host.Output();

  const std::string url = server.Url("/news.html");
  const int tab = OpenTab(url);
  ASSERT_GE(tab, 0) << BrowserLog();
  const std::string session = PageSession(url);
  ASSERT_FALSE(session.empty());
  const std::string title = U8(u8"新闻");

  json r = Clip(tab, 1);
  // A missing answer reads as null, which fails the comparison and leaves the reply to be printed.
  EXPECT_EQ(r.value("answer", json()), json({{"ok", true}})) << r.dump() << BrowserLog();
  // One page clip gives two lines, kind 2 and kind 1. The 4 matches the title's length in GBK: two
  // characters of two bytes each, where UTF-8 takes six.
  EXPECT_FALSE(host.WaitFor("zvhost: clip 2 " + std::to_string(url.size()) + " 4 ").empty()) << host.Output();
  EXPECT_FALSE(host.WaitFor("zvhost: clip 1 " + std::to_string(url.size()) + " 4 ").empty()) << host.Output();
  EXPECT_NE(host.Output().find("title \"" + title + "\""), std::string::npos) << host.Output();

  // Nothing selected: nothing sent.
  r = Clip(tab, 3);
  // The default is the opposite of what is expected, so a reply without "sent" fails too.
  EXPECT_EQ(r.value("sent", true), false) << r.dump();
  const std::string selected = U8(u8"选a😀b");  // kept out of the macros, which quote their text in GBK
  // The script's value is its last expression, the selected text, which proves the selection
  // stands before it is clipped.
  ASSERT_EQ(m_browser.Evaluate(session, "getSelection().selectAllChildren(document.getElementById('s')); "
                                        "String(getSelection())"),
            selected);
  r = Clip(tab, 3);
  EXPECT_EQ(r.value("answer", json()), json({{"ok", true}})) << r.dump();
  // The dock's GBK has no place for the emoji.
  EXPECT_FALSE(host.WaitFor("zvhost: clip 3 " + std::to_string(url.size()) + " 4 ").empty()) << host.Output();
  // The emoji is two UTF-16 units in the page but must come out as a single question mark.
  EXPECT_NE(host.Output().find("body \"" + U8(u8"选a?b") + "\""), std::string::npos) << host.Output();
  EXPECT_FALSE(host.WaitFor("zvhost: clip 1 ").empty()) << host.Output();

  const int blank = OpenTab("about:blank");
  ASSERT_GE(blank, 0);
  r = Clip(blank, 1);
  EXPECT_EQ(r.value("sent", true), false) << r.dump();

  ASSERT_TRUE(host.Send("quit"));
  // Waiting for the host's end completes its output for the count below, and leaves no host for
  // the last clip.
  EXPECT_EQ(host.Finish(), 0) << host.Output();
  const size_t clips = [&] {
    size_t n = 0;
    const std::string& out = host.Output();
    // "zvhost: clip " is 13 characters long, so this looks at what follows it: a digit is a clip's
    // kind, while a word, as in "clip dock registered", is not counted.
    for (size_t at = 0; (at = out.find("zvhost: clip ", at)) != std::string::npos; ++at) n += std::isdigit(out[at + 13]) ? 1 : 0;
    return n;
  }();
  // Two lines from the page and two from the selection (kinds 3 and 1); the empty selection and
  // the blank tab add none.
  EXPECT_EQ(clips, 4u) << host.Output();

  // Same tab and kind as the first clip, so only the host's absence can change the answer.
  r = Clip(tab, 1);
  EXPECT_EQ(r.value("answer", json()), json({{"error", "host not running"}})) << r.dump();
  EXPECT_EQ(r.value("warned", false), true) << r.dump();
}

}  // namespace
