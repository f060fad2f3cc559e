// zvhost and its hall showing a chat window on an X display that goes away
// under them: both end as on a quit, in order, without a sanitizer's word.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/gui/x11/x11_fixture.h"
#include "tests/support/hosts.h"

namespace zvtest {
namespace {

class HostOnX : public HostsTest {
 protected:
  void SetUp() override {
    using x11test::Which;
    if (Which("Xvfb").empty() && x11test::InCi())
      FAIL() << "no Xvfb binary on PATH, and CI installs it (deps/debian-packages.txt)";
    if (Which("Xvfb").empty()) GTEST_SKIP() << "no Xvfb binary on PATH: the X display cannot go away here";
    ASSERT_TRUE(x11test::StartXvfb(m_server, m_display)) << "Xvfb did not start";
    const char* old = std::getenv("DISPLAY");
    if (old) m_oldDisplay = old;
    ::setenv("DISPLAY", m_display.c_str(), 1);  // for zvhost and so for its companions
  }
  void TearDown() override {
    if (m_server.Valid() && !m_server.Ended()) {
      m_server.Signal(SIGTERM);
      m_server.Wait(5000);
    }
    if (m_oldDisplay.empty()) ::unsetenv("DISPLAY");
    else ::setenv("DISPLAY", m_oldDisplay.c_str(), 1);
  }

  // An install whose program folder holds the built companions and every
  // library of the build (the X11 module among them), as a desktop has it.
  std::string MakeDesktopInstall(const std::string& name) {
    std::string program = MakeInstall(name, m_servicePort);
    for (const auto& f : std::filesystem::directory_iterator(BinDir())) {
      const std::string to = program + f.path().filename().string();
      if (f.path().extension() == ".so" && !plat::FileExists(to)) {
        EXPECT_TRUE(CopyForTest(f.path().string(), to)) << f.path();
      }
    }
    for (const char* p : {"zvhost", "socialhall", "httptasks", "sentinel"}) {
      EXPECT_TRUE(plat::CopyFile(BinDir() + p, program + p)) << p;
      EXPECT_EQ(::chmod((program + p).c_str(), 0755), 0);
    }
    CopyPictureFoldersTo(m_install.install() + name + "/");
    return program;
  }

  plat::Process m_server;
  std::string m_display, m_oldDisplay;
};

TEST_F(HostOnX, TheDisplayGoingAwayEndsTheHostAndItsHallAsAQuit) {
  StartService();
  Host h(kAlice);
  h.program = MakeDesktopInstall("alice");
  h.args = {"--display=x11"};
  h.child.WithStderr();  // the sanitizers' reports and Xlib's words
  ASSERT_NO_FATAL_FAILURE(Launch(h));
  ASSERT_FALSE(h.child.WaitFor("zvhost: socialhall handshake (pid ", kWaitMs).empty()) << h.child.Output();
  ASSERT_NO_FATAL_FAILURE(SignIn(h));
  // A chat window up in the hall: the hall asks for its data once it shows.
  Run(h, "companion socialhall slot 100000 1:10002 bob", "zvhost: socialhall slot 100000 written");
  ASSERT_FALSE(h.child.WaitFor("socialhall slot 200013 1:10002", kWaitMs).empty()) << h.child.Output();

  ASSERT_TRUE(m_server.Signal(SIGKILL));
  ASSERT_TRUE(m_server.Wait(kWaitMs));
  // Commands stay open: only the display's end can end it.
  ASSERT_FALSE(h.child.WaitFor("zvhost: stopped", kWaitMs).empty()) << h.child.Output();
  EXPECT_EQ(h.child.Finish(kWaitMs), 0) << h.child.Output();
  const std::string& out = h.child.Output();
  EXPECT_NE(out.find("X connection to " + m_display + " lost"), std::string::npos) << out;
  EXPECT_NE(out.find("zvhost: told to stop"), std::string::npos) << out;
  for (const char* c : {"socialhall", "httptasks", "sentinel"})
    EXPECT_NE(out.find(std::string("zvhost: ") + c + " told to quit"), std::string::npos) << c << "\n" << out;
  EXPECT_NE(out.find("zvhost: socialhall ended with 0"), std::string::npos) << out;
  for (const char* word : {"runtime error", "AddressSanitizer", "LeakSanitizer", "broken (explicit kill"})
    EXPECT_EQ(out.find(word), std::string::npos) << word << "\n" << out;
}

}  // namespace
}  // namespace zvtest
