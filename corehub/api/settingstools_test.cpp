#include "corehub/api/settingstools.h"
#include "corehub/runtime/coretools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "corehub/api/sysenv_exports.h"
#include "corehub/signin/testrecords.h"
#include "platform/files.h"
#include "tests/support/testing.h"

namespace {

class SettingsTools : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_records.ok); }

  zvtest::TempInstall m_install;
  zvtest::ScopedCoreRecords m_records{m_install.install()};
};

TEST_F(SettingsTools, FilterKeywordsInListOrder) {
  for (const char* k : {"bad", "坏蛋", "x", "", "abc", "*d"}) ISysEnv_AddCCFilterKeyword(k);
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a bad bad day", "a * * day"},  // three bytes: one asterisk
      {"你是坏蛋吗", "你是**吗"},        // four bytes: two
      {"xx-x", "**-*"},                // one byte: one
      {"abcd", "*"},                   // "abc" first, then "*d" in what it left
      {"nothing here", "nothing here"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(VekorFilterKeywords(c.in), c.out) << c.in;
}

TEST_F(SettingsTools, FilterNeverSplitsADoubleByteCharacter) {
  // "测试" is B2 E2 CA D4; the keyword E2 CA sits across its two characters.
  ISysEnv_AddCCFilterKeyword("\xE2\xCA");
  // 0x81 0x41 is one character whose second byte is the letter A.
  ISysEnv_AddCCFilterKeyword("A");
  // A keyword cut inside a character matches nothing.
  ISysEnv_AddCCFilterKeyword("q\xB2");
  EXPECT_EQ(VekorFilterKeywords("测试"), "测试");
  EXPECT_EQ(VekorFilterKeywords("\xE2\xCA"), "*");
  EXPECT_EQ(VekorFilterKeywords("\x81" "AA"), "\x81" "A*");
  EXPECT_EQ(VekorFilterKeywords("测A试"), "测*试");
  EXPECT_EQ(VekorFilterKeywords("q测"), "q测");
}

class ClearFolder : public SettingsTools {
 protected:
  void SetUp() override {
    SettingsTools::SetUp();
    m_temp = m_install.install() + "10001/Temp/";
    ASSERT_TRUE(plat::CreateFolders(m_temp + "sub.zi/"));
    for (const char* f : {"a.zi", "b.ZI", "c.zo", "keep.txt"}) ASSERT_TRUE(plat::WriteFile(m_temp + f, "x"));
    char pattern[] = "/tmp/zvoutsideXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_outside = std::string(pattern) + "/";
    ASSERT_TRUE(plat::WriteFile(m_outside + "victim.zi", "x"));
  }
  void TearDown() override { zvtest::RemoveTree(m_outside); }
  bool Exists(const std::string& p) { return plat::FileExists(p); }

  std::string m_temp, m_outside;
};

TEST_F(ClearFolder, DeletesTheMatchingFilesOnly) {
  // The system's form of the path, with backslashes.
  EXPECT_EQ(VekorClearFolder(m_install.install() + "10001\\Temp\\", "*.zi"), 1);
  EXPECT_FALSE(Exists(m_temp + "a.zi"));
  EXPECT_FALSE(Exists(m_temp + "b.ZI"));
  EXPECT_TRUE(Exists(m_temp + "c.zo"));
  EXPECT_TRUE(Exists(m_temp + "keep.txt"));
  EXPECT_TRUE(plat::FolderExists(m_temp + "sub.zi/"));
  EXPECT_EQ(VekorClearFolder("  " + m_temp + "  ", "*.zo"), 1);
  EXPECT_FALSE(Exists(m_temp + "c.zo"));
  // A folder inside that does not exist has nothing to clear.
  EXPECT_EQ(VekorClearFolder(m_install.install() + "10002/Temp/", "*.zi"), 1);
  EXPECT_TRUE(m_install.LogLines().empty());
}

TEST_F(ClearFolder, RefusesEverythingOutsideTheInstallFolder) {
  ASSERT_EQ(symlink(m_outside.c_str(), (m_install.install() + "jump").c_str()), 0);
  ASSERT_EQ(symlink((m_outside + "victim.zi").c_str(), (m_temp + "evil.zi").c_str()), 0);
  const std::string refused[][2] = {
      {m_outside, "*.zi"},
      // Climbs to the root and down to the folder outside.
      {m_temp + "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\.." + m_outside, "*.zi"},
      {m_install.install() + "jump/", "*.zi"},                  // a link that leads out
      {m_temp, "../*.zi"},
      {m_temp, "..\\*.zi"},
      {m_temp, ""},
      {"10001/Temp/", "*.zi"},  // not a full path
  };
  for (const auto& r : refused) EXPECT_EQ(VekorClearFolder(r[0], r[1]), 0) << r[0] << " " << r[1];
  EXPECT_TRUE(Exists(m_outside + "victim.zi"));
  EXPECT_TRUE(Exists(m_temp + "a.zi"));
  std::vector<std::string> lines = m_install.LogLines();
  ASSERT_EQ(lines.size(), std::size(refused));
  EXPECT_EQ(lines[0], "调试期错误：非法清空文件夹");

  // Inside, a link to a file outside is skipped and its target stays.
  EXPECT_EQ(VekorClearFolder(m_temp, "*.zi"), 1);
  EXPECT_FALSE(Exists(m_temp + "a.zi"));
  EXPECT_TRUE(Exists(m_outside + "victim.zi"));
}

}  // namespace
