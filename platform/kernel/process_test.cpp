/*
 * Tests the process functions against real children: shells, sleeps and small opener scripts
 * written to a temporary folder. The results come back through wait statuses, through files the
 * children write and through lines caught by a kernel log sink. The recorder, opener, log sink,
 * search path and environment belong to the whole test process, so tests that set the first four
 * put them back at their end. The last test relies on that, as it expects the default opener name.
 */
#include "platform/kernel/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/kernel/kobj.h"
#include "tests/support/testing.h"

namespace {

TEST(OwnPid, IsThisProcessesAndTheChildsOwnAfterAFork) {
  // This first ask also fills the kept id, so the child below starts with its parent's id in
  // memory unless the fork handler clears it.
  ASSERT_EQ(plat::OwnPid(), ::getpid());
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit leaves without running the test framework's exit work a second time in the child. The
  // verdict travels in the exit code.
  if (child == 0) _exit(plat::OwnPid() == ::getpid() && plat::OwnPid() != ::getppid() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(plat::OwnPid(), ::getpid());
}

TEST(StartProgram, ArgumentsArriveAsGivenAndNoDescriptorIsInherited) {
  zvtest::TempInstall dir;
  std::string out = dir.install() + "args.txt";
  // After -c and the script, sh takes the next argument as $0, here the output file, and the rest
  // as $1 onwards. "for a" walks those and puts each in brackets, so a split, joined or lost
  // argument shows up, the empty last one as "[]".
  std::vector<std::string> args{"-c", "for a; do printf '[%s]' \"$a\"; done > \"$0\"", out,
                                "two words", "\"quoted\" 'single'", "中文 \\ $HOME *", ""};
  plat::Process p = plat::StartProgram("/bin/sh", args);
  ASSERT_TRUE(p.Valid());
  ASSERT_TRUE(p.Wait(10000));
  EXPECT_TRUE(WIFEXITED(p.Status()) && WEXITSTATUS(p.Status()) == 0);
  std::string got;
  ASSERT_TRUE(plat::ReadFile(out, got));
  EXPECT_EQ(got, "[two words][\"quoted\" 'single'][中文 \\ $HOME *][]");

  // Opened without O_CLOEXEC, so an ordinary exec would pass it on and only the closing in
  // StartProgram keeps it from the child.
  int fd = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GE(fd, 3);
  plat::Process q = plat::StartProgram("/bin/sh", {"-c", "test -e /proc/self/fd/" + std::to_string(fd)});
  ASSERT_TRUE(q.Wait(10000));
  // test exits with 1 when the file does not exist, so 1 means the descriptor did not reach the
  // child.
  EXPECT_EQ(WEXITSTATUS(q.Status()), 1);
  ::close(fd);

  // This path has a slash, so it is not searched for on PATH; the spawn itself fails.
  EXPECT_FALSE(plat::StartProgram(dir.install() + "missing", {}).Valid());
}

TEST(PinProcess, APinnedKillSparesASameNamedDecoyAndAReusedIdIsRefused) {
  plat::Process target = plat::StartProgram("/bin/sleep", {"30"});
  plat::Process decoy = plat::StartProgram("/bin/sleep", {"30"});
  ASSERT_TRUE(target.Valid() && decoy.Valid());
  uint64_t start = plat::ProcessStartTime(target.Pid());
  ASSERT_NE(start, 0u);
  // A start time one off plays the reused id: the id is alive, but it belongs to a process of
  // another start.
  EXPECT_FALSE(plat::PinProcess(target.Pid(), start + 1).Valid());
  plat::Process pinned = plat::PinProcess(target.Pid(), start);
  ASSERT_TRUE(pinned.Valid());
  EXPECT_TRUE(pinned.Signal(SIGKILL));
  // The pinned object is not marked as holding a child, so this Wait does not reap. The zombie
  // stays for target, which reaps it in the next line and gets the status.
  EXPECT_TRUE(pinned.Wait(10000));
  ASSERT_TRUE(target.Wait(10000));
  // A death by signal has the bare signal number as its wait status, with no shift.
  EXPECT_EQ(target.Status(), SIGKILL);
  EXPECT_FALSE(target.Signal(SIGTERM));  // ended: no signal goes anywhere
  // Waiting 0 ms only looks: the decoy runs the same program and must have outlived the kill.
  EXPECT_FALSE(decoy.Wait(0));
  // Reaped: the id names nothing of that start any more.
  EXPECT_FALSE(plat::PinProcess(target.Pid(), start).Valid());
  EXPECT_TRUE(decoy.Signal(SIGTERM));
  EXPECT_TRUE(decoy.Wait(10000));
}

// Puts a recorder in place of the opener, so that no program is started and the accepted addresses
// can be compared. The recorder captures this, so TearDown has to remove it before the fixture is
// destroyed.
class ShellOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetShellOpenRecorder([this](const std::string& a) {
      m_opened.push_back(a);
      return true;
    });
  }
  void TearDown() override { plat::SetShellOpenRecorder(nullptr); }
  std::vector<std::string> m_opened;
};

TEST_F(ShellOpenTest, OnlyWebAddressesAreOpened) {
  struct Case {
    const char* address;
    bool opened;
  } cases[] = {
      {"http://example.com/a b", true}, {"HTTPS://example.com/?q=中文", true}, {"https://", false},
      {"file:///etc/passwd", false},    {"javascript:alert(1)", false},        {"--help", false},
      {"http://a\nb", false},           {"ftp://example.com", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::ShellOpen(c.address), c.opened ? plat::OpenResult::kOpened : plat::OpenResult::kRefused)
        << c.address;
  // Accepted addresses arrive unchanged: the upper case scheme is folded for the comparison only.
  EXPECT_EQ(m_opened, (std::vector<std::string>{"http://example.com/a b", "HTTPS://example.com/?q=中文"}));
}

TEST(ShellOpen, WithoutADisplayTheAddressIsOnlyTold) {
  const char* old = std::getenv("DISPLAY");
  // Copied, because the pointer from getenv may not survive the changes to the environment.
  std::string saved = old ? old : "";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  std::vector<std::string> lines;
  plat::SetKernelLogSink([&](const std::string& l) { lines.push_back(l); });
  // If ShellOpen did try to start something, this opener would fail and the result would be
  // kNotStarted instead of kOpened.
  plat::SetUrlOpener("/nonexistent-opener");
  EXPECT_EQ(plat::ShellOpen("http://example.com/"), plat::OpenResult::kOpened);
  plat::SetKernelLogSink(nullptr);
  plat::SetUrlOpener("");
  if (old) ::setenv("DISPLAY", saved.c_str(), 1);
  // Exactly one line, the one with the address; a line about a failed opener would make it two.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("http://example.com/"), std::string::npos);
}

// The opener is named as users name programs: found on PATH (as the
// program took it at its start; the test hands it over). One that is
// missing or fails says so rather than passing for a refused address.
TEST(ShellOpen, TheOpenerIsFoundOnPathAndItsFailureIsTold) {
  zvtest::TempInstall dir;
  const std::string bin = dir.install() + "bin/";
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  const std::string opened = dir.install() + "opened.txt";
  // It takes the address, then fails as an opener without a browser does.
  ASSERT_TRUE(plat::WriteFile(bin + "zvtest-opener", "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + opened + "'\nexit 3\n"));
  ASSERT_EQ(::chmod((bin + "zvtest-opener").c_str(), 0755), 0);

  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  const char* oldDisplay = std::getenv("DISPLAY");
  const std::string savedDisplay = oldDisplay ? oldDisplay : "";
  ::setenv("PATH", (bin.substr(0, bin.size() - 1) + ":" + savedPath).c_str(), 1);
  // Changing the variable alone has no effect, as the search path was taken when the program
  // started.
  plat::SetProgramSearchPath(std::getenv("PATH"));
  ::setenv("DISPLAY", ":987", 1);
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> lines;
  // The failure line comes from the detached thread that waits for the opener, so the list needs
  // the mutex, and the condition variable wakes the check below.
  plat::SetKernelLogSink([&](const std::string& l) {
    std::lock_guard<std::mutex> g(m);
    lines.push_back(l);
    cv.notify_all();
  });
  // Looks through all lines so far, then sleeps until a new one comes or 1000 ms pass, and gives
  // up after 20000. The unsigned difference stays right when the tick count wraps.
  auto told = [&](const std::string& part) {
    std::unique_lock<std::mutex> g(m);
    const uint32_t start = plat::TickCount();
    for (;;) {
      for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) return true;
      if (plat::TickCount() - start > 20000) return false;
      plat::CurrentClock().WaitFor(g, cv, 1000);
    }
  };

  // Nothing on the path has this name, so it resolves to an empty file name and the start fails
  // within the call itself.
  plat::SetUrlOpener("zvtest-not-installed");
  EXPECT_EQ(plat::ShellOpen("http://example.com/q"), plat::OpenResult::kNotStarted);
  EXPECT_TRUE(told("the opener zvtest-not-installed could not be started"));
  plat::SetUrlOpener("zvtest-opener");
  EXPECT_EQ(plat::ShellOpen("http://example.com/p"), plat::OpenResult::kOpened);
  // The script exits with 3, and 3 << 8 is 768. This line is logged after the opener has ended, so
  // its output file is complete and can be read below without waiting.
  EXPECT_TRUE(told("the opener zvtest-opener failed (wait status 768)"));
  std::string got;
  EXPECT_TRUE(plat::ReadFile(opened, got));
  EXPECT_EQ(got, "http://example.com/p\n");

  // The sink refers to the locals of this test, so it is removed before they go out of scope.
  plat::SetKernelLogSink(nullptr);
  plat::SetUrlOpener("");
  ::setenv("PATH", savedPath.c_str(), 1);
  plat::SetProgramSearchPath(oldPath ? savedPath.c_str() : nullptr);
  if (oldDisplay) ::setenv("DISPLAY", savedDisplay.c_str(), 1);
  else ::unsetenv("DISPLAY");
}

// An empty PATH entry means the working folder and a relative one a folder
// under it: an opener planted there never runs; the one of the absolute
// entry does, and the skipped entry is logged.
TEST(ShellOpen, AnOpenerInTheWorkingFolderNeverRuns) {
  zvtest::TempInstall dir;
  const std::string bin = dir.install() + "bin", work = dir.install() + "work";
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((work + "/sub").c_str(), 0755), 0);
  const std::string good = dir.install() + "good.txt", planted = dir.install() + "planted.txt";
  auto opener = [](const std::string& path, const std::string& marker) {
    return plat::WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + marker + "'\n") &&
           ::chmod(path.c_str(), 0755) == 0;
  };
  // One good opener in the absolute folder and two planted ones, where an empty or "." entry and
  // the entry "sub" would lead from the working folder. They carry the default opener's name,
  // since this test sets none.
  ASSERT_TRUE(opener(bin + "/xdg-open", good));
  ASSERT_TRUE(opener(work + "/xdg-open", planted));
  ASSERT_TRUE(opener(work + "/sub/xdg-open", planted));

  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // The planted files are reachable through such entries only while work is the working folder.
  ASSERT_EQ(::chdir(work.c_str()), 0);
  const char* oldDisplay = std::getenv("DISPLAY");
  const std::string savedDisplay = oldDisplay ? oldDisplay : "";
  ::setenv("DISPLAY", ":987", 1);
  std::mutex m;
  std::vector<std::string> lines;
  plat::SetKernelLogSink([&](const std::string& l) {
    std::lock_guard<std::mutex> g(m);
    lines.push_back(l);
  });
  // The absolute folder comes last in each path, so a lookup that honoured the entry before it
  // would find the planted opener first. "/nonexistent::" has its empty entry in the middle.
  struct Case {
    std::string path;
    const char* told;
  } cases[] = {
      {":" + bin, "PATH: an empty entry (the working folder) is skipped"},
      {"/nonexistent::" + bin, "PATH: an empty entry (the working folder) is skipped"},
      {".:" + bin, "PATH: the relative entry . is skipped"},
      {"sub:" + bin, "PATH: the relative entry sub is skipped"},
  };
  for (const Case& c : cases) {
    // Removed before each round, so that the file seen further down was written by this round's
    // opener.
    plat::DeleteFile(good);
    {
      std::lock_guard<std::mutex> g(m);
      lines.clear();
    }
    plat::SetProgramSearchPath(c.path.c_str());
    // The first lookup after the path is set, so it is the one that logs the skipped entry.
    // ShellOpen then gets the kept result.
    EXPECT_EQ(plat::ResolveProgram("xdg-open"), bin + "/xdg-open") << c.path;
    EXPECT_EQ(plat::ShellOpen("http://example.com/w"), plat::OpenResult::kOpened) << c.path;
    // The absolute entry's opener writes its file; a planted one would have
    // run in its place.
    const uint32_t start = plat::TickCount();
    while (!plat::FileExists(good) && plat::TickCount() - start < 20000) {
      // A pause of 5 ms between looks, as the opener runs on its own after ShellOpen has returned.
      struct timespec t{0, 5000000};
      ::nanosleep(&t, nullptr);
    }
    std::string got;
    EXPECT_TRUE(plat::ReadFile(good, got)) << c.path << ": the opener of " << bin << " did not run within 20 s";
    EXPECT_FALSE(plat::PathExists(planted)) << c.path;
    // Held until the end of the round, while the list is searched for the exact line.
    std::lock_guard<std::mutex> g(m);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.told), lines.end()) << c.path;
  }
  plat::SetKernelLogSink(nullptr);
  const char* path = std::getenv("PATH");
  // PATH itself was not changed here, so taking it again undoes the test paths.
  plat::SetProgramSearchPath(path);
  if (oldDisplay) ::setenv("DISPLAY", savedDisplay.c_str(), 1);
  else ::unsetenv("DISPLAY");
  ASSERT_EQ(::chdir(cwd), 0);
}

}  // namespace
