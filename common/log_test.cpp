/*
 * Logs into a temporary install and reads vevevidav.log back to check the exact bytes, the limit
 * on repeated lines and the move to the .old file. Where the stamp or the minute matters, a
 * ManualClock put in force by ScopedClock replaces real time. ReadFile shows raw entries with
 * their stamps, LogLines the texts without them.
 */
#include "common/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/testing.h"

namespace {

TEST(Log, EntryHasLocalTimeStampTextAndLineEnd) {
  // The stamp is local time, so the zone is fixed first; tzset makes the C library take up the new
  // value.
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
  // The first term is the start of 1900 in Unix milliseconds; 3661000 adds 1 h, 1 min and 1 s, so
  // month, day and time all need a leading zero.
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

TEST(Log, BoundedLinesOfOneKindAreWrittenThriceAMinuteThenCounted) {
  zvtest::TempInstall install;
  plat::ManualClock clock(1325419505000LL);
  plat::ScopedClock use(clock);
  // A kind goes by its format, not the finished text: the 50 codes share one count, so 640000 to
  // 640002 are written and 47 held back.
  for (int i = 0; i < 50; ++i) zv::LogBoundedF("CVcoHello::Unpack() wire code %d refused", 640000 + i);
  zv::LogBoundedF("another kind %d", 1);
  zv::LogAppend("CVcoHello::Unpack() wire code 1 refused");  // not bounded
  std::vector<std::string> lines = install.LogLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "CVcoHello::Unpack() wire code 640002 refused");
  EXPECT_EQ(lines[3], "another kind 1");
  // The minute over, the next line first tells what was held back.
  clock.Advance(60000);
  // This call writes two lines, the count (50 - 3 = 47) and then its own, so five become seven.
  zv::LogBoundedF("CVcoHello::Unpack() wire code %d refused", 7);
  lines = install.LogLines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], "CVcoHello::Unpack() wire code ... written 47 more times in the last minute, not shown");
  EXPECT_EQ(lines[6], "CVcoHello::Unpack() wire code 7 refused");
}

TEST(Log, ALogAtItsSizeCapMovesToTheOldFileFirst) {
  zvtest::TempInstall install;
  ASSERT_TRUE(plat::WriteFile(install.program() + "zvsettings.ini", "log_max_bytes=300\n"));
  // An entry takes 61 bytes: 22 of stamp and space, 38 of text, 1 line end. Four fit under 300, so
  // 20 entries force several moves.
  for (int i = 0; i < 20; ++i) zv::LogAppendF("line %02d of some length to fill the log", i);
  const std::string log = install.program() + "vevevidav.log";
  EXPECT_LE(plat::FileSize(log), 300);
  EXPECT_LE(plat::FileSize(log + ".old"), 300);
  std::string old, now;
  ASSERT_TRUE(plat::ReadFile(log + ".old", old));
  ASSERT_TRUE(plat::ReadFile(log, now));
  EXPECT_NE(now.find("line 19 of"), std::string::npos);
  EXPECT_EQ(now.find("line 00 of"), std::string::npos);
  EXPECT_EQ(old.back(), '\n');
  // 0: no cap.
  ASSERT_TRUE(plat::WriteFile(install.program() + "zvsettings.ini", "log_max_bytes=0\n"));
  for (int i = 0; i < 20; ++i) zv::LogAppend("another line of some length to fill the log");
  EXPECT_GT(plat::FileSize(log), 300);
}

}  // namespace
