// The child process helper every process test stands on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "platform/clock.h"
#include "tests/support/child.h"

namespace {

// A child that writes far more than a pipe holds while the test waits for
// none of it ends by itself, and all it wrote is there: a service whose
// lines no test reads must never stop answering on a full pipe.
TEST(ChildTest, AChildWhoseLinesNobodyWaitsForIsNeverBlocked) {
  zvtest::Child c;
  ASSERT_TRUE(c.Start("/bin/sh", {"-c", "yes 0123456789abcdef | head -c 1000000; echo; echo done"}));
  siginfo_t info{};
  const int64_t start = plat::NowMs();
  while (plat::NowMs() - start < 30000) {
    info.si_pid = 0;
    ASSERT_EQ(waitid(P_PID, id_t(c.Pid()), &info, WEXITED | WNOHANG | WNOWAIT), 0);
    if (info.si_pid == c.Pid()) break;
    plat::SleepMs(10);
  }
  ASSERT_EQ(info.si_pid, c.Pid()) << "the child still writes: its pipe is full";
  EXPECT_EQ(c.Finish(), 0);
  const std::string out = c.Output();
  EXPECT_EQ(out.size(), 1000000u + 6);
  EXPECT_EQ(out.substr(out.size() - 5), "done\n");
  EXPECT_EQ(c.WaitFor("done", 0), "done");
  EXPECT_TRUE(c.WaitFor("done", 0).empty()) << "a line is found only once";
}

// A line waited for is found whether it came before the wait or during it,
// and a wait ends at its deadline or at the end of the output.
TEST(ChildTest, WaitsFindEachLineOnceAndEndAtTheDeadlineOrTheEnd) {
  zvtest::Child c;
  ASSERT_TRUE(c.Start("/bin/sh", {"-c", "echo first; read x; echo second $x; read y || true"}));
  EXPECT_EQ(c.WaitFor("first", 30000), "first");
  EXPECT_TRUE(c.WaitFor("second", 50).empty());
  ASSERT_TRUE(c.Send("went"));
  EXPECT_EQ(c.WaitFor("second", 30000), "second went");
  // The input closed: the shell ends and so does the output.
  EXPECT_EQ(c.Finish(), 0);
  EXPECT_TRUE(c.WaitFor("third", 30000).empty());
}

}  // namespace
