// zvhost and its companion programs, played by the link tests' program
// under the three names, each a process of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/hosts.h"

namespace zvtest {
namespace {

class CompanionsTest : public HostsTest {
 protected:
  // An install whose program folder holds the three companions.
  std::string MakeCompanionInstall(const std::string& name) {
    std::string program = MakeInstall(name, 0);
    for (const char* c : {"socialhall", "httptasks", "sentinel"}) {
      EXPECT_TRUE(plat::CopyFile(BinDir() + "zvlinkpeer", program + c));
      EXPECT_EQ(::chmod((program + c).c_str(), 0755), 0);
    }
    // The programs take only the program folder's zvhost (or the one that
    // started them) as their host.
    EXPECT_TRUE(plat::CopyFile(BinDir() + "zvhost", program + "zvhost"));
    EXPECT_EQ(::chmod((program + "zvhost").c_str(), 0755), 0);
    EXPECT_TRUE(plat::WriteFile(program + "zvsettings.ini", "companion_keepalive_ms=300\n"));
    return program;
  }

  // How often the text is in the output, after reading for a while.
  static int Count(Child& c, const std::string& text, int atLeast, int timeoutMs = kWaitMs) {
    int n = 0;
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
      n = 0;
      for (size_t at = 0; (at = c.Output().find(text, at)) != std::string::npos; at += text.size()) ++n;
      if (n >= atLeast) return n;
      c.WaitFor("\x01 nothing", 50);
    }
    return n;
  }

  // The number written after the last place of the text, 0 when none.
  static unsigned NumberAfter(Child& c, const std::string& text) {
    size_t at = c.Output().rfind(text);
    return at == std::string::npos ? 0 : unsigned(std::strtoul(c.Output().c_str() + at + text.size(), nullptr, 10));
  }

  // Posts the message to the window from a process of its own; its pid.
  static int PostFromThirdProcess(unsigned window, uint32_t message) {
    Child third;
    EXPECT_TRUE(third.Start(BinDir() + "zvwindowpeer", {"post", std::to_string(window), "1", std::to_string(message)}));
    int pid = third.Pid();
    EXPECT_EQ(third.Finish(kWaitMs), 0) << third.Output();
    return pid;
  }
};

TEST_F(CompanionsTest, StartedWithOneLinkedEchoedKeptAliveAndEndedAtQuit) {
  Host h(kAlice);
  h.program = MakeCompanionInstall("companions");
  ASSERT_NO_FATAL_FAILURE(Launch(h));
  for (const char* c : {"socialhall", "httptasks", "sentinel"}) {
    EXPECT_EQ(Count(h.child, std::string(c) + ": started with 1\n", 1), 1) << c << h.child.Output();
    EXPECT_EQ(Count(h.child, std::string("zvhost: ") + c + " handshake (pid ", 1), 1) << c << h.child.Output();
  }
  Run(h, "companion socialhall slot 100002 1:10002 bob 41424344", "zvhost: socialhall slot 100002 written");
  EXPECT_EQ(Count(h.child, "socialhall: slot 100002\n", 1), 1);
  // The echo, read in the hall's slot layout, with the header's nickname.
  EXPECT_EQ(Count(h.child, "zvhost: socialhall slot 100002 1:10002 head \"bob\" status 0\n", 1), 1) << h.child.Output();
  // The echo, shown as the watchdog's state (the values at +16 and +20).
  Run(h, "companion sentinel slot 0 0000000000000000000000000000000007000000feffffff",
      "zvhost: sentinel slot 0 written");
  EXPECT_EQ(Count(h.child, "zvhost: sentinel state 7 -2\n", 1), 1) << h.child.Output();
  // Keep-alives every 300 ms to each.
  for (const char* c : {"socialhall", "httptasks", "sentinel"})
    EXPECT_GE(Count(h.child, std::string(c) + ": keep-alive", 3), 3) << c;
  Run(h, "companions", "zvhost: companion sentinel pid");
  EXPECT_EQ(Count(h.child, " linked\n", 3), 3);
  Run(h, "companion nobody quit", "zvhost: no companion nobody");
  // A quit from a third process is not the host's: httptasks stays.
  unsigned form = NumberAfter(h.child, "httptasks: form ");
  ASSERT_NE(form, 0u);
  PostFromThirdProcess(form, 2391);
  Run(h, "companion httptasks slot 100001", "zvhost: httptasks slot 100001 written");
  EXPECT_EQ(Count(h.child, "zvhost: httptasks slot 100001\n", 1), 1) << h.child.Output();
  EXPECT_EQ(h.child.Output().find("httptasks: quit"), std::string::npos);
  h.child.Send("quit");
  EXPECT_EQ(h.child.Finish(kWaitMs), 0) << h.child.Output();
  for (const char* c : {"socialhall", "httptasks", "sentinel"}) {
    EXPECT_EQ(Count(h.child, std::string(c) + ": quit\n", 1, 0), 1) << c;
    EXPECT_EQ(Count(h.child, std::string("zvhost: ") + c + " ended with 0\n", 1, 0), 1) << c << h.child.Output();
  }
  // The first quit before the last.
  EXPECT_LT(h.child.Output().find("socialhall told to quit"), h.child.Output().find("sentinel told to quit"));
}

TEST_F(CompanionsTest, AProgramKilledInsideARingDoesNotStallTheHostAndARestartLinksAgain) {
  Host h(kAlice);
  h.program = MakeCompanionInstall("killed");
  // Found dead at its keep-alive, the host would start it again itself.
  ASSERT_TRUE(plat::WriteFile(h.program + "zvsettings.ini", "companion_keepalive_ms=300\nsocialhall_keepalive_ms=600000\n"));
  ASSERT_NO_FATAL_FAILURE(Launch(h));
  ASSERT_EQ(Count(h.child, "zvhost: socialhall handshake (pid ", 1), 1) << h.child.Output();
  int pid = static_cast<int>(NumberAfter(h.child, "started socialhall (pid "));
  ASSERT_GT(pid, 0);
  Run(h, "companion socialhall slot 1", "zvhost: socialhall slot 1 written");
  ASSERT_EQ(Count(h.child, "socialhall: inside", 1), 1);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  for (int waited = 0; plat::PathExists("/proc/" + std::to_string(pid) + "/stat") && waited < kWaitMs; waited += 20) {
    std::string stat;
    plat::ReadFile("/proc/" + std::to_string(pid) + "/stat", stat);
    if (stat.find(") Z") != std::string::npos) break;
    plat::SleepMs(20);
  }
  // Not 300 waits of 1 to 10 ms on the dead program's flag: the ring is not entered.
  Run(h, "companion socialhall slot 5", "zvhost: socialhall slot 5 not written: socialhall is not linked");

  // Started again by someone else: the handshake links it again.
  Child again;
  ASSERT_TRUE(again.Start(h.program + "socialhall", {"1"}));
  ASSERT_EQ(Count(h.child, "zvhost: socialhall handshake (pid " + std::to_string(again.Pid()) + ")", 1), 1)
      << h.child.Output();
  Run(h, "companion socialhall slot 6", "zvhost: socialhall slot 6 written");
  EXPECT_EQ(Count(h.child, "zvhost: socialhall slot 6 0:0\n", 1), 1) << h.child.Output();

  // Link messages of a third process are dropped.
  unsigned form = NumberAfter(h.child, "main form ");
  ASSERT_NE(form, 0u);
  int thirdPid = PostFromThirdProcess(form, 2395);
  h.child.Send("quit");
  EXPECT_EQ(h.child.Finish(kWaitMs), 0) << h.child.Output();
  std::string log;
  plat::ReadFile(h.program + "vevevidav.log", log);
  EXPECT_NE(log.find("socialhall link message 2395 from pid " + std::to_string(thirdPid)), std::string::npos) << log;
  EXPECT_EQ(again.Finish(kWaitMs), 0);
}

TEST_F(CompanionsTest, ANewHostAfterAKilledOneLinksTheRunningProgramsWithoutAHandshake) {
  Host first(kAlice);
  first.program = MakeCompanionInstall("newhost");
  ASSERT_NO_FATAL_FAILURE(Launch(first));
  ASSERT_EQ(Count(first.child, "zvhost: httptasks handshake (pid ", 1), 1) << first.child.Output();
  int pid = static_cast<int>(NumberAfter(first.child, "started httptasks (pid "));
  ::kill(first.child.Pid(), SIGKILL);
  first.child.Finish(kWaitMs);

  Host second(kAlice);
  second.program = first.program;
  ASSERT_NO_FATAL_FAILURE(Launch(second));
  ASSERT_EQ(Count(second.child, "zvhost: httptasks runs already (pid " + std::to_string(pid) + "), linked", 1), 1)
      << second.child.Output();
  Run(second, "companion httptasks slot 100000 00", "zvhost: httptasks slot 100000 written");
  EXPECT_EQ(Count(second.child, "zvhost: httptasks slot 100000\n", 1), 1) << second.child.Output();
  second.child.Send("quit");
  EXPECT_EQ(second.child.Finish(kWaitMs), 0) << second.child.Output();
  EXPECT_EQ(Count(second.child, "zvhost: httptasks ended", 1, 0), 1) << second.child.Output();
}

TEST_F(CompanionsTest, StartedAgainWithOneItRunsOnTheFolderOfItsOwnFile) {
  std::string program = MakeInstall("again", 0);
  ASSERT_TRUE(plat::CopyFile(BinDir() + "zvhost", program + "zvhost"));
  ASSERT_EQ(::chmod((program + "zvhost").c_str(), 0755), 0);
  Child host;
  ASSERT_TRUE(host.Start(program + "zvhost", {"1"}));
  EXPECT_FALSE(host.WaitFor("zvhost: program folder " + program, kWaitMs).empty()) << host.Output();
  EXPECT_FALSE(host.WaitFor("core threads running", kWaitMs).empty()) << host.Output();
  ::kill(host.Pid(), SIGTERM);
  EXPECT_EQ(host.Finish(kWaitMs), 0) << host.Output();
}

}  // namespace
}  // namespace zvtest
