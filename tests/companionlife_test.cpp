// zvhost's life with the built companions, each host in a kernel-object
// namespace of its own: a companion killed with -9 is started again at its
// next keep-alive while the host goes on; the watchdog keeps the signed-in
// account until the sign-out; the end signs out, quits every companion and
// unloads the clip dock last; "zvhost 1" signs the kept account in again
// from its saved sign-in, or says it has none.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/hosts.h"
#include "tests/support/processwaits.h"

namespace zvtest {
namespace {

const char* const kMarkers[] = {"sns-out-there.txt", "doruvezoroz-out-there.txt", "alien-out-there.txt"};

class CompanionLifeTest : public HostsTest {
 protected:
  ~CompanionLifeTest() override {
    for (const std::string& name : m_namespaces) KobjNamespace(name).Remove();
  }

  // A namespace of the test's own for one host and what it starts.
  std::string Namespace(const std::string& name) {
    m_namespaces.push_back("t" + std::to_string(::getpid()) + "-" + name);
    return m_namespaces.back();
  }

  // An install with the built httptasks (and its agent) and sentinel, the
  // built hall with its fonts and pictures (or the link tests' program in
  // its place), the clip dock and zvhost itself; keep-alives every 300 ms.
  std::string MakeLifeInstall(const std::string& name, bool builtHall) {
    std::string program = MakeInstall(name, m_servicePort);
    for (const char* f : {"zvhost", "httptasks", "sentinel", "libhttpagent.so", "libclipdock.so"})
      EXPECT_TRUE(plat::CopyFile(BinDir() + f, program + f)) << f;
    EXPECT_TRUE(plat::CopyFile(BinDir() + (builtHall ? "socialhall" : "zvlinkpeer"), program + "socialhall"));
    for (const char* f : {"zvhost", "httptasks", "sentinel", "socialhall"})
      EXPECT_EQ(::chmod((program + f).c_str(), 0755), 0) << f;
    if (builtHall) {
      CopyPictureFoldersTo(m_install.install() + name + "/");
    }
    std::string settings;
    plat::ReadFile(program + "zvsettings.ini", settings);
    EXPECT_TRUE(plat::WriteFile(program + "zvsettings.ini", settings + "companion_keepalive_ms=300\n"));
    return program;
  }

  // Launched in its namespace; the three handshakes came.
  void LaunchLinked(Host& h, const std::string& name) {
    h.kobjNs = Namespace(name);
    ASSERT_NO_FATAL_FAILURE(Launch(h));
    for (const char* c : {"socialhall", "httptasks", "sentinel"})
      ASSERT_TRUE(Times(h.child, std::string("zvhost: ") + c + " handshake (pid ", 1)) << c << "\n" << h.child.Output();
  }

  std::vector<std::string> m_namespaces;
};

TEST_F(CompanionLifeTest, ACompanionKilledIsStartedAgainAtItsNextKeepAliveWhileTheHostGoesOn) {
  Host h(kAlice);
  h.program = MakeLifeInstall("revive", false);
  ASSERT_NO_FATAL_FAILURE(LaunchLinked(h, "revive"));
  for (const char* program : {"httptasks", "sentinel"}) {
    SCOPED_TRACE(program);
    const std::string name = program;
    pid_t old = pid_t(NumberAfter(h.child, "zvhost: " + name + " handshake (pid "));
    ASSERT_GT(old, 0);
    unsigned passesBefore = PassesSoFar(h.child);
    // Marked before the kill: the host may find the companion dead before
    // the test sees it gone.
    h.child.WaitFor("\x01 nothing", 0);
    const size_t killedAt = h.child.Output().size();
    ASSERT_EQ(::kill(old, SIGKILL), 0);
    ASSERT_TRUE(WaitGone(old));

    const std::string found = "zvhost: " + name + " found dead (pid " + std::to_string(old) + "): started again (pid ";
    ASSERT_FALSE(h.child.WaitFor(found, kWaitMs).empty()) << h.child.Output();
    pid_t again = pid_t(NumberAfter(h.child, found));
    ASSERT_GT(again, 0);
    // At its next keep-alive: the hall's run on a timer of the same period,
    // so one of them came between, with one posted before the end was seen
    // and one the hall told late.
    size_t foundAt = h.child.Output().find(found, killedAt);
    ASSERT_NE(foundAt, std::string::npos);
    EXPECT_LE(CountIn(h.child.Output().substr(killedAt, foundAt - killedAt), "socialhall: keep-alive"), 3)
        << h.child.Output();
    ASSERT_FALSE(h.child.WaitFor("zvhost: " + name + " handshake (pid " + std::to_string(again) + ")", kWaitMs).empty())
        << h.child.Output();
    EXPECT_GT(PassesSoFar(h.child), passesBefore);
  }
  // The new ones are linked: the clear reaches httptasks, the state sentinel.
  Run(h, "httpclear", "zvhost: httptasks told to clear");
  Run(h, "alienstate set 3 4", "zvhost: sentinel state set");
  Run(h, "alienstate get", "zvhost: sentinel state 3 4");
  Quit(h);
}

TEST_F(CompanionLifeTest, TheWatchdogKeepsTheSignedInAccountUntilItsSignOut) {
  StartService();
  Host h(kAlice);
  h.program = MakeLifeInstall("state", false);
  ASSERT_NO_FATAL_FAILURE(LaunchLinked(h, "state"));
  Run(h, "alienstate get", "zvhost: sentinel asked to get the state");  // nothing kept yet: no answer
  ASSERT_NO_FATAL_FAILURE(SignIn(h));
  ASSERT_TRUE(Times(h.child, "zvhost: sentinel keeps the account 1:10001", 1)) << h.child.Output();
  Run(h, "alienstate get", "zvhost: sentinel state 10001 0");

  // A watchdog started again after a kill is told the account at its handshake.
  pid_t old = pid_t(NumberAfter(h.child, "zvhost: sentinel handshake (pid "));
  ASSERT_EQ(::kill(old, SIGKILL), 0);
  ASSERT_FALSE(h.child.WaitFor("zvhost: sentinel found dead (pid " + std::to_string(old) + ")", kWaitMs).empty())
      << h.child.Output();
  ASSERT_TRUE(Times(h.child, "zvhost: sentinel keeps the account 1:10001", 2)) << h.child.Output();
  // The first ask may have been answered late, once the account was kept:
  // the restarted watchdog's answer is the one after those so far.
  const int answers = CountIn(h.child.Output(), "zvhost: sentinel state 10001 0");
  Run(h, "alienstate get", "zvhost: sentinel asked to get the state");
  ASSERT_TRUE(Times(h.child, "zvhost: sentinel state 10001 0", answers + 1)) << h.child.Output();

  // Signed out, the state is cleared: the ask before the next set gets nothing.
  Run(h, "signout", "zvhost: sentinel told to clear the state");
  const size_t signedOutAt = h.child.Output().size();
  Run(h, "alienstate get", "zvhost: sentinel asked to get the state");
  Run(h, "alienstate set 7 8", "zvhost: sentinel state set");
  Run(h, "alienstate get", "zvhost: sentinel state 7 8");
  EXPECT_EQ(h.child.Output().find("sentinel state 10001", signedOutAt), std::string::npos) << h.child.Output();
  for (const char* told : {"zvhost: socialhall told to close all chats", "zvhost: httptasks told to clear"})
    EXPECT_NE(h.child.Output().find(told), std::string::npos) << told;
  Quit(h);
}

TEST_F(CompanionLifeTest, TheEndSignsOutQuitsEveryCompanionAndUnloadsTheDockLast) {
  Host h(kAlice);
  h.program = MakeLifeInstall("end", true);
  ASSERT_NO_FATAL_FAILURE(LaunchLinked(h, "end"));
  EXPECT_TRUE(Times(h.child, "zvhost: clip dock registered (InitWebDigestDock gave 1)", 1)) << h.child.Output();
  // The command tells the dock's one registration again.
  Run(h, "clipdock", "zvhost: clip dock registered (InitWebDigestDock gave 1)");
  std::vector<pid_t> pids;
  for (const char* c : {"socialhall", "httptasks", "sentinel"}) {
    pids.push_back(pid_t(NumberAfter(h.child, std::string("zvhost: started ") + c + " (pid ")));
    ASSERT_GT(pids.back(), 0) << c;
  }
  for (const char* m : kMarkers) EXPECT_TRUE(plat::FileExists(h.program + m)) << m;

  Quit(h);
  const std::string& out = h.child.Output();
  const std::vector<std::string> order{
      "zvhost: socialhall told to close all chats", "zvhost: httptasks told to clear",
      "zvhost: sentinel told to clear the state",   "zvhost: socialhall told to quit",
      "zvhost: httptasks told to quit",             "zvhost: sentinel told to quit",
      "zvhost: socialhall ended with 0",            "zvhost: httptasks ended with 0",
      "zvhost: sentinel ended with 0",              "zvhost: clip dock unloaded",
      "zvhost: core stopped"};
  size_t at = 0;
  for (const std::string& line : order) {
    size_t next = out.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << "\n" << out;
    at = next;
  }
  EXPECT_EQ(out.find("did not end in time"), std::string::npos) << out;
  for (pid_t p : pids) EXPECT_TRUE(Gone(p)) << p;
  for (const char* m : kMarkers) EXPECT_FALSE(plat::FileExists(h.program + m)) << m;
}

// Started again by the watchdog, after the host and two companions were
// killed as it kills them: signed in again from a saved sign-in, or told
// that there is none.
TEST_F(CompanionLifeTest, StartedWithOneItSignsTheKeptAccountInAgainFromItsSavedSignInOnly) {
  StartService();
  const struct {
    const char* name;
    bool remember;
    const char* then;
  } cases[] = {
      {"saved", true, "zvhost: signing 1:10001 in again from its saved sign-in"},
      {"unsaved", false, "zvhost: 1:10001 was not saved with its sign-in: waiting for a sign-in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h(kAlice);
    h.program = MakeLifeInstall(c.name, false);
    ASSERT_NO_FATAL_FAILURE(LaunchLinked(h, c.name));
    ASSERT_NO_FATAL_FAILURE(SignIn(h, c.remember));
    ASSERT_TRUE(Times(h.child, "zvhost: sentinel keeps the account 1:10001", 1)) << h.child.Output();
    Run(h, "passes", "passes so far");
    pid_t sentinel = pid_t(NumberAfter(h.child, "zvhost: started sentinel (pid "));
    std::vector<pid_t> killed{h.child.Pid(), pid_t(NumberAfter(h.child, "zvhost: started httptasks (pid ")),
                              pid_t(NumberAfter(h.child, "zvhost: started socialhall (pid "))};
    for (pid_t p : killed) ASSERT_EQ(::kill(p, SIGKILL), 0) << p;
    for (pid_t p : killed) ASSERT_TRUE(WaitGone(p)) << p;
    h.child.Finish(kWaitMs);

    Child again;
    {
      KobjNamespace ns(h.kobjNs);
      ASSERT_TRUE(again.Start(h.program + "zvhost", {"1"}));
    }
    for (const std::string& line :
         {std::string("zvhost: started again by the watchdog; display headless (ZV_DISPLAY)"),
          "zvhost: sentinel runs already (pid " + std::to_string(sentinel) + "), linked", std::string("zvhost: started socialhall"),
          std::string("zvhost: started httptasks"), std::string("zvhost: sentinel asked for the account it keeps"),
          std::string("zvhost: sentinel state 10001 0"), std::string("zvhost: the account before the restart: 1:10001"),
          std::string(c.then)})
      ASSERT_TRUE(Times(again, line, 1)) << line << "\n" << again.Output();
    if (c.remember) {
      EXPECT_TRUE(Times(again, "zvhost: signed in at the server as 1:10001", 1)) << again.Output();
      EXPECT_TRUE(Times(again, "zvhost: sentinel keeps the account 1:10001", 1)) << again.Output();
    } else {
      EXPECT_EQ(again.Output().find("looking up the hello server"), std::string::npos) << again.Output();
    }
    EXPECT_EQ(again.Output().find(kAlice.password), std::string::npos);
    // Back with all three; its quit on SIGTERM ends them.
    for (const char* p : {"socialhall", "httptasks"})
      ASSERT_TRUE(Times(again, std::string("zvhost: ") + p + " handshake (pid ", 1)) << p << again.Output();
    ASSERT_EQ(::kill(again.Pid(), SIGTERM), 0);
    EXPECT_EQ(again.Finish(kWaitMs), 0) << again.Output();
    for (const char* ended : {"zvhost: socialhall ended with 0", "zvhost: httptasks ended with 0", "zvhost: sentinel ended"})
      EXPECT_NE(again.Output().find(ended), std::string::npos) << ended << "\n" << again.Output();
    EXPECT_TRUE(WaitGone(sentinel));
    for (const char* m : kMarkers) EXPECT_FALSE(plat::FileExists(h.program + m)) << m;
  }
}

}  // namespace
}  // namespace zvtest
