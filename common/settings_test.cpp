#include "common/settings.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/support/testing.h"

namespace {

TEST(Settings, ReadsKeysCommentsAndNumbersWithFallbacks) {
  zvtest::TempInstall install;
  EXPECT_EQ(zv::SettingText("missing", "dflt"), "dflt");  // no file at all
  ASSERT_TRUE(plat::WriteFile(zv::SettingsPath(),
                              "# comment=1\n"
                              "  name = value with blanks  \r\n"
                              "dec=4096\n"
                              "hex=0x1F\n"
                              "big=4294967296\n"
                              "bad=12z\n"
                              "noequals\n"
                              "dec=17\n"));
  EXPECT_EQ(zv::SettingText("name", "x"), "value with blanks");
  EXPECT_EQ(zv::SettingText("# comment", "none"), "none");
  EXPECT_EQ(zv::SettingText("unknown", "fb"), "fb");
  EXPECT_EQ(zv::SettingU32("dec", 1), 17u);  // the later line wins
  EXPECT_EQ(zv::SettingU32("hex", 1), 31u);
  EXPECT_EQ(zv::SettingU32("big", 7), 7u);
  EXPECT_EQ(zv::SettingU32("bad", 7), 7u);
  EXPECT_EQ(zv::SettingU32("name", 9), 9u);
}

TEST(Settings, SeesTheFileChangeAndGo) {
  zvtest::TempInstall install;
  ASSERT_TRUE(plat::WriteFile(zv::SettingsPath(), "k=first\n"));
  EXPECT_EQ(zv::SettingText("k", ""), "first");
  ASSERT_TRUE(plat::WriteFile(zv::SettingsPath(), "k=second, longer\n"));
  EXPECT_EQ(zv::SettingText("k", ""), "second, longer");
  ASSERT_TRUE(plat::DeleteFile(zv::SettingsPath()));
  EXPECT_EQ(zv::SettingText("k", "gone"), "gone");
}

}  // namespace
