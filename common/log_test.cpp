#include "common/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/testing.h"

namespace {

TEST(Log, EntryHasLocalTimeStampTextAndLineEnd) {
  setenv("TZ", "UTC", 1);
  tzset();
  zvtest::TempInstall install;
  plat::ManualClock clock(1325419505000LL);  // 2012-01-01 12:05:05 UTC
  plat::ScopedClock use(clock);
  zv::LogAppend("VekorBigBang() g_hSqliteModule == NULL");
  zv::LogAppendF("CVcoMain::VcoProc() m_ui32ServiceNo=%d out of range.", 130100);
  zv::LogAppend("未找到对应的消息");
  std::string data;
  ASSERT_TRUE(plat::ReadFile(install.program() + "vevevidav.log", data));
  EXPECT_EQ(data,
            "[2012-01-01 12:05:05] VekorBigBang() g_hSqliteModule == NULL\n"
            "[2012-01-01 12:05:05] CVcoMain::VcoProc() m_ui32ServiceNo=130100 out of range.\n"
            "[2012-01-01 12:05:05] 未找到对应的消息\n");
  EXPECT_EQ(install.LogLines().back(), "未找到对应的消息");
  unsetenv("TZ");
  tzset();
}

TEST(Log, SingleDigitFieldsArePaddedButYearIsNot) {
  setenv("TZ", "UTC", 1);
  tzset();
  zvtest::TempInstall install;
  plat::ManualClock clock(-2208988800000LL + 3661000);  // 1900-01-01 01:01:01
  plat::ScopedClock use(clock);
  zv::LogAppend("x");
  std::string data;
  ASSERT_TRUE(plat::ReadFile(install.program() + "vevevidav.log", data));
  EXPECT_EQ(data, "[1900-01-01 01:01:01] x\n");
  unsetenv("TZ");
  tzset();
}

TEST(Log, UnwritableLogLosesTheEntrySilently) {
  zvtest::TempInstall install;
  plat::SetProgramFolder(install.program() + "missing/");
  zv::LogAppend("lost");
  EXPECT_FALSE(plat::FileExists(install.program() + "missing/vevevidav.log"));
}

}  // namespace
