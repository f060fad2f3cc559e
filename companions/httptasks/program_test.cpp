// The built program as the host starts it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "companions/httptasks/panel.h"
#include "platform/files.h"
#include "tests/support/child.h"
#include "tests/support/testing.h"

namespace {

// Runs the built program in a temporary install, with the fake agent copied in under the real
// agent's file name.
TEST(HttpTasksProgram, ASecondCopyEndsAtOnceAndLeavesTheFirstRunning) {
  zvtest::TempInstall install;
  install.CopyFromBin({"httptasks", "libzvplatform.so"});
  ASSERT_TRUE(plat::CopyFile(zvtest::BinDir() + "/libfakehttpagent.so", install.program() + "libhttpagent.so"));
  ASSERT_EQ(::chmod((install.program() + "httptasks").c_str(), 0755), 0);
  const std::string marker = install.program() + "doruvezoroz-out-there.txt";

  zvtest::Child first;
  ASSERT_TRUE(first.Start(install.program() + "httptasks", {"5"}));
  // Waits up to 1000 × 10 ms = 10 s for the marker, so that the first copy is surely up before the
  // second starts.
  for (int i = 0; i < 1000 && !plat::FileExists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(plat::FileExists(marker));

  zvtest::Child second;
  ASSERT_TRUE(second.Start(install.program() + "httptasks", {"5"}));
  EXPECT_EQ(second.Finish(), 0);
  EXPECT_TRUE(plat::FileExists(marker));  // only the owner of the mark removes it
  // An argument that is no number also ends with 0, so the exit code alone does not tell a refusal
  // from a normal end.
  zvtest::Child none;
  ASSERT_TRUE(none.Start(install.program() + "httptasks", {"abc"}));
  EXPECT_EQ(none.Finish(), 0);
}

}  // namespace
