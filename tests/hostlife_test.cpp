// The built host stand-in runs the core's life on a fresh program folder:
// start, dispatch passes on its main thread, and a clean end, by its run
// time or by a signal.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"

extern char** environ;

namespace {

struct HostRun {
  int exitCode = -1;
  std::string out;
};

// Runs zvhost with the arguments; when stopOnLine is given, sends SIGTERM
// once a line of the output contains it. out: standard output and error.
HostRun RunHost(const std::vector<std::string>& args, const std::string& stopOnLine = {}) {
  HostRun r;
  std::string host = zvtest::BinDir() + "zvhost";
  std::vector<char*> argv;
  argv.push_back(host.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return r;
  }
  bool signalled = false;
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1) {
    r.out.push_back(c);
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    if (!signalled && !stopOnLine.empty() && line.find(stopOnLine) != std::string::npos) {
      kill(pid, SIGTERM);
      signalled = true;
    }
    line.clear();
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

class HostLifeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_install.CopyFromBin({"libcorehub.so", "libpageparse.so", "libsqlagent.so", "libzvplatform.so"});
  }

  bool Logged(const std::string& prefix) const {
    for (const std::string& l : m_install.LogLines())
      if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }

  // The number in the host's closing log line.
  long PassesLogged() const {
    const std::string prefix = "zvhost: ";
    for (const std::string& l : m_install.LogLines())
      if (l.find(" dispatch passes in ") != std::string::npos) return std::strtol(l.c_str() + prefix.size(), nullptr, 10);
    return -1;
  }

  void ExpectCleanLife(const HostRun& run) {
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("zvhost: core started"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("zvhost: core stopped after "), std::string::npos) << run.out;
    EXPECT_TRUE(Logged("zvhost: VekorBigBang() returned 1"));
    EXPECT_TRUE(Logged("zvhost: VekorStartupThreads() returned true"));
    EXPECT_TRUE(Logged("zvhost: VekorCool() done"));
    // The first pass comes within about 180 ms of the start.
    EXPECT_GT(PassesLogged(), 0);
    // The core itself had nothing to complain about.
    for (const std::string& l : m_install.LogLines()) EXPECT_EQ(l.rfind("Vekor", 0), std::string::npos) << l;
    EXPECT_TRUE(plat::FileExists(m_install.install() + "SysEnv.db"));
  }

  zvtest::TempInstall m_install;
};

TEST_F(HostLifeTest, RunsTheCoreForItsRunTimeAndStopsIt) {
  HostRun run = RunHost({"--program-folder", m_install.program(), "--run-ms", "2000"});
  ExpectCleanLife(run);
  EXPECT_NE(run.out.find("run time over"), std::string::npos) << run.out;
}

TEST_F(HostLifeTest, StopsCleanlyOnASignal) {
  HostRun run = RunHost({"--program-folder", m_install.program()}, "passes in the last second");
  ExpectCleanLife(run);
  EXPECT_NE(run.out.find("told to stop"), std::string::npos) << run.out;
}

TEST_F(HostLifeTest, WithoutTheAgentTheCoreRefusesToStart) {
  ASSERT_TRUE(plat::DeleteFile(m_install.program() + "libsqlagent.so"));
  HostRun run = RunHost({"--program-folder", m_install.program(), "--run-ms", "2000"});
  EXPECT_EQ(run.exitCode, 1) << run.out;
  // One story: what failed and the core's reason, and no stop of a core
  // that never ran.
  EXPECT_NE(run.out.find("zvhost: the core did not start: VekorBigBang() returned 0: VekorBigBang() "
                         "g_hSqliteModule == NULL; VekorBigBang() sqlagent.dll failure.\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("core stopped after"), std::string::npos) << run.out;
  std::vector<std::string> lines = m_install.LogLines();
  std::vector<std::string> expected = {"VekorBigBang() g_hSqliteModule == NULL", "VekorBigBang() sqlagent.dll failure.",
                                       "zvhost: VekorBigBang() returned 0", "zvhost: VekorCool() done"};
  EXPECT_EQ(lines, expected);
}

// Every refused option says which and what it takes, then the usage.
TEST_F(HostLifeTest, BadOptionsNameThemselves) {
  const std::string folder = m_install.program();
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{}, "zvhost: no program folder: --program-folder DIR names the folder of the core"},
      {{"--run-ms", "2000"}, "zvhost: no program folder"},
      {{"--program-folder", folder, "--udp-port", "80"}, "zvhost: --udp-port 80: a port from 1025 to 65534"},
      {{"--program-folder", folder, "--run-ms", "-5"}, "zvhost: --run-ms -5: milliseconds from 1 to 4294967295"},
      {{"--program-folder", folder, "--run-ms", "4294967296"}, "zvhost: --run-ms 4294967296: milliseconds"},
      {{"--program-folder", folder, "--run-ms"}, "zvhost: --run-ms needs a value"},
      {{"--program-folder", folder, "--fast"}, "zvhost: unknown option --fast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    HostRun run = RunHost(c.args);
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_EQ(run.out.rfind(c.line, 0), 0u) << run.out;
    EXPECT_NE(run.out.find("[--commands] [--quiet]"), std::string::npos) << run.out;
  }
}

// --help (and -h) is an answer, not a refusal: the usage on standard
// output and exit 0, the core not started.
TEST_F(HostLifeTest, HelpPrintsTheUsage) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    HostRun run = RunHost({option});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out.rfind("usage: zvhost --program-folder DIR", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("signin local|server PASSWORD"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("unknown option"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("core started"), std::string::npos) << run.out;
  }
}

// A --udp-port another program holds: the host says so, and which port
// the core took instead, where a contact that knows the one asked would
// reach whoever holds it.
TEST_F(HostLifeTest, ATakenUdpPortIsTold) {
  const int taken = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(taken, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  socklen_t len = sizeof(a);
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const unsigned port = ntohs(a.sin_port);
  if (port < 1025 || port > 65534) GTEST_SKIP() << "the system gave port " << port;
  HostRun run = RunHost({"--program-folder", m_install.program(), "--udp-port", std::to_string(port), "--run-ms", "1500"});
  ::close(taken);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const std::string told = "zvhost: --udp-port " + std::to_string(port) + " is taken by another program: the core took UDP port ";
  const size_t at = run.out.find(told);
  ASSERT_NE(at, std::string::npos) << run.out;
  unsigned took = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str() + at + told.size(), "%u", &took), 1) << run.out;
  EXPECT_NE(took, port);
  EXPECT_NE(run.out.find("core threads running, UDP port " + std::to_string(took)), std::string::npos) << run.out;
}

// A FIFO in place of the log is never opened: the host runs and ends.
TEST_F(HostLifeTest, AFifoInPlaceOfTheLogHoldsNothingUp) {
  ASSERT_EQ(::mkfifo((m_install.program() + "vevevidav.log").c_str(), 0644), 0);
  HostRun run = RunHost({"--program-folder", m_install.program(), "--run-ms", "1000"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("zvhost: stopped"), std::string::npos) << run.out;
}

// A hello server name that does not resolve is looked up with its tries
// and pauses (seconds) off the main thread: the passes go on meanwhile.
TEST_F(HostLifeTest, AnUnknownHelloServerNameKeepsThePassesGoing) {
  ASSERT_TRUE(plat::WriteFile(m_install.program() + "zvsettings.ini",
                              "hello_server_host0=no-such-host.invalid\nhello_server_port=8001\n"));
  zvtest::Child host;
  ASSERT_TRUE(host.Start(zvtest::BinDir() + "zvhost", {"--program-folder", m_install.program(), "--commands"}));
  ASSERT_FALSE(host.WaitFor("ready for commands").empty()) << host.Output();
  ASSERT_TRUE(host.Send("account 1:10001 alice"));
  ASSERT_TRUE(host.Send("signin server 00112233445566778899aabbccddeeff"));
  ASSERT_FALSE(host.WaitFor("looking up the hello server").empty()) << host.Output();
  const size_t from = host.Output().find("looking up the hello server");
  ASSERT_FALSE(host.WaitFor("the hello server's address is unknown").empty()) << host.Output();
  std::string during = host.Output().substr(from);
  during.erase(during.find("the hello server's address is unknown"));
  int reports = 0;
  for (size_t at = 0; (at = during.find("zvhost: ", at)) != std::string::npos; ++at) {
    long passes = 0;
    if (std::sscanf(during.c_str() + at, "zvhost: %ld passes in the last second", &passes) == 1 && passes > 0)
      ++reports;
  }
  EXPECT_GE(reports, 2) << during;
  ASSERT_TRUE(host.Send("quit"));
  EXPECT_EQ(host.Finish(), 0) << host.Output();
}

}  // namespace
