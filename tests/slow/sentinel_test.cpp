// zvhost with the hall, httptasks and sentinel, each a process of its own, on
// the real clock: a host that hangs is killed by the watchdog with the
// companions a minute later and started again, back with all three. About
// 75 s. The watchdog counts timer ticks, which a loaded machine makes late,
// so the waits bound only from below what must take its time and give the
// rest room.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/hosts.h"

namespace zvtest {
namespace {

std::string Stat(pid_t pid) {
  std::string s;
  plat::ReadFile("/proc/" + std::to_string(pid) + "/stat", s);
  return s;
}
pid_t ParentOf(pid_t pid) {
  std::string s = Stat(pid);
  size_t close = s.rfind(')');
  return close == std::string::npos ? 0 : std::atoi(s.c_str() + close + 4);
}
// The child of parent whose file is the program's.
pid_t ChildRunning(pid_t parent, const std::string& program) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    pid_t pid = std::atoi(it->path().filename().c_str());
    if (pid <= 0 || ParentOf(pid) != parent) continue;
    std::error_code e;
    if (std::filesystem::read_symlink(it->path() / "exe", e).string() == program) return pid;
  }
  return 0;
}
// Reaps a child of the test (its own or an orphan that came back to it);
// true when it ended by then.
bool Reaped(pid_t pid, uint32_t untilTick, int* status = nullptr) {
  for (;;) {
    int s = 0;
    if (::waitpid(pid, &s, WNOHANG) == pid) {
      if (status) *status = s;
      return true;
    }
    if (static_cast<int32_t>(plat::TickCount() - untilTick) >= 0) return false;
    plat::SleepMs(20);
  }
}
unsigned NumberAfter(const Child& c, const std::string& text) {
  size_t at = c.Output().rfind(text);
  return at == std::string::npos ? 0 : unsigned(std::strtoul(c.Output().c_str() + at + text.size(), nullptr, 10));
}

// Waits until the text is in the output that often; whether it came.
bool Times(Child& c, const std::string& text, int times, int timeoutMs) {
  for (uint32_t until = plat::TickCount() + uint32_t(timeoutMs);;) {
    int n = 0;
    for (size_t at = 0; (at = c.Output().find(text, at)) != std::string::npos; at += text.size()) ++n;
    if (n >= times) return true;
    if (static_cast<int32_t>(plat::TickCount() - until) >= 0) return false;
    c.WaitFor("\x01 nothing", 50);
  }
}

// The minute of silence in timer ticks of a loaded machine, and the kill.
constexpr int kKillWaitMs = 150000;

class SentinelTest : public HostsTest {};

TEST_F(SentinelTest, AHungHostIsKilledWithItsCompanionsAndStartedAgain) {
  // Orphaned companions come back to the test, which then sees them end.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  Host h(kAlice);
  h.program = MakeInstall("watchdog", 0);
  for (const char* f : {"zvhost", "httptasks", "sentinel", "libhttpagent.so"})
    ASSERT_TRUE(plat::CopyFile(BinDir() + f, h.program + f)) << f;
  // socialhall played by the link tests' program, which the host starts and
  // links as the hall: its running mapping, and the marker it would keep.
  ASSERT_TRUE(plat::CopyFile(BinDir() + "zvlinkpeer", h.program + "socialhall"));
  for (const char* f : {"zvhost", "httptasks", "sentinel", "socialhall"})
    ASSERT_EQ(::chmod((h.program + f).c_str(), 0755), 0);
  const std::string httpMarker = h.program + "doruvezoroz-out-there.txt", snsMarker = h.program + "sns-out-there.txt",
                    alienMarker = h.program + "alien-out-there.txt";

  // Stopped, it must not be hung up by the end of another process of ours.
  h.child.OwnProcessGroup();
  ASSERT_NO_FATAL_FAILURE(Launch(h));
  ASSERT_TRUE(Times(h.child, "zvhost: sentinel handshake (pid ", 1, kWaitMs)) << h.child.Output();
  ASSERT_TRUE(Times(h.child, "zvhost: httptasks handshake (pid ", 1, kWaitMs)) << h.child.Output();
  ASSERT_TRUE(Times(h.child, "zvhost: socialhall handshake (pid ", 1, kWaitMs)) << h.child.Output();
  ASSERT_TRUE(plat::WriteFile(snsMarker, "socialhall Start ...\n"));
  pid_t host = h.child.Pid(), sentinel = pid_t(NumberAfter(h.child, "started sentinel (pid ")),
        http = pid_t(NumberAfter(h.child, "started httptasks (pid ")),
        socialPid = pid_t(NumberAfter(h.child, "started socialhall (pid "));
  // A failed step must not leave the stopped host holding the test's output.
  struct KillLeftovers {
    std::vector<pid_t> pids;
    ~KillLeftovers() {
      for (pid_t p : pids)
        if (p > 0) ::kill(p, SIGKILL);
    }
  } leftovers{{host, http, sentinel, socialPid}};
  ASSERT_GT(sentinel, 0);
  ASSERT_GT(http, 0);
  Run(h, "alienstate get", "zvhost: sentinel asked to get the state");  // all zero: nothing comes
  Run(h, "alienstate set 5 -6", "zvhost: sentinel state set");
  Run(h, "alienstate get", "zvhost: sentinel asked to get the state");
  ASSERT_FALSE(h.child.WaitFor("zvhost: sentinel state 5 -6", kWaitMs).empty()) << h.child.Output();
  EXPECT_EQ(h.child.Output().find("zvhost: sentinel state 0 0"), std::string::npos);
  for (const std::string& m : {httpMarker, snsMarker, alienMarker}) EXPECT_TRUE(plat::FileExists(m)) << m;

  // Hung: it answers nothing any more, and sends no keep-alive.
  ASSERT_EQ(::kill(host, SIGSTOP), 0);
  uint32_t stopped = plat::TickCount();
  ASSERT_EQ(h.child.Finish(kKillWaitMs), 128 + SIGKILL) << h.child.Output();
  EXPECT_GE(plat::TickCount() - stopped, 55000u);  // a minute after the last keep-alive
  EXPECT_TRUE(Reaped(http, stopped + kKillWaitMs));  // an orphan now
  int socialStatus = 0;
  EXPECT_TRUE(Reaped(socialPid, stopped + kKillWaitMs, &socialStatus));  // an orphan too
  EXPECT_TRUE(WIFSIGNALED(socialStatus) && WTERMSIG(socialStatus) == SIGKILL) << socialStatus;
  for (pid_t p : {host, http, socialPid}) EXPECT_FALSE(plat::PathExists("/proc/" + std::to_string(p))) << p;
  EXPECT_FALSE(plat::FileExists(httpMarker));
  EXPECT_FALSE(plat::FileExists(snsMarker));
  EXPECT_TRUE(plat::FileExists(alienMarker));

  // The program folder's zvhost with "1", a child of sentinel, links the
  // watchdog that runs and takes its handshake.
  ASSERT_TRUE(Times(h.child, "zvhost: sentinel handshake (pid " + std::to_string(sentinel) + ")", 2, kWaitMs))
      << h.child.Output();
  EXPECT_NE(h.child.Output().find("zvhost: sentinel runs already (pid " + std::to_string(sentinel) + "), linked"),
            std::string::npos);
  pid_t restarted = ChildRunning(sentinel, h.program + "zvhost");
  ASSERT_GT(restarted, 0) << h.child.Output();
  leftovers.pids.push_back(restarted);
  std::string cmdline;
  plat::ReadFile("/proc/" + std::to_string(restarted) + "/cmdline", cmdline);
  EXPECT_EQ(cmdline, h.program + "zvhost" + std::string("\0" "1\0", 3));

  // Back with all three companions; its quit ends the watchdog (after the
  // hall and httptasks, which it started again).
  ASSERT_TRUE(Times(h.child, "zvhost: httptasks handshake (pid ", 2, kWaitMs)) << h.child.Output();
  ASSERT_TRUE(Times(h.child, "zvhost: socialhall handshake (pid ", 2, kWaitMs)) << h.child.Output();
  const pid_t socialAgain = pid_t(NumberAfter(h.child, "started socialhall (pid "));
  EXPECT_NE(socialAgain, socialPid);
  leftovers.pids.push_back(socialAgain);
  ASSERT_EQ(::kill(restarted, SIGTERM), 0);
  ASSERT_TRUE(Times(h.child, "zvhost: sentinel ended", 1, kWaitMs)) << h.child.Output();
  int status = -1;
  EXPECT_TRUE(Reaped(sentinel, plat::TickCount() + kWaitMs, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(Reaped(restarted, plat::TickCount() + kWaitMs, &status));  // sentinel's orphan
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (pid_t p : {sentinel, restarted, socialAgain}) EXPECT_FALSE(plat::PathExists("/proc/" + std::to_string(p))) << p;
  EXPECT_FALSE(plat::FileExists(alienMarker));
  EXPECT_FALSE(plat::FileExists(httpMarker));
  EXPECT_FALSE(plat::FileExists(snsMarker));
}

}  // namespace
}  // namespace zvtest
