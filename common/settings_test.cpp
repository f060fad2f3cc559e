#include "common/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/clock.h"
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

// Bad values and lines are logged once per key and reading, by key only,
// and their defaults used; a byte-order mark is no part of the first key.
TEST(Settings, RefusedValuesAreLoggedOnceByKey) {
  zvtest::TempInstall install;
  ASSERT_TRUE(plat::WriteFile(zv::SettingsPath(),
                              "\xEF\xBB\xBFhello_server_port=abc\n"
                              "range=99999\n"
                              "udp_fixed_passphrase=s3cr3t-\x01\x02\n"
                              "\x7F\x45LF\x02\x01\n"
                              "=no key\n"
                              "name=0123456789abcdef\n"));
  struct Case {
    uint32_t got, want;
  } cases[] = {
      {zv::SettingU32("hello_server_port", 8001, 1, 65535), 8001},
      {zv::SettingU32("hello_server_port", 8001, 1, 65535), 8001},
      {zv::SettingU32("range", 8001, 1, 65535), 8001},
      {zv::SettingU32("udp_fixed_passphrase", 5), 5},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(zv::SettingText("name", "fb", 8), "fb");
  EXPECT_EQ(zv::SettingText("name", "fb", 16), "0123456789abcdef");
  const std::vector<std::string> want = {
      "zvsettings.ini error: 2 line(s) are no key=value lines, the first is line 4; passed over",
      "zvsettings.ini error: the value of hello_server_port is no number from 1 to 65535; its default is used",
      "zvsettings.ini error: the value of range is no number from 1 to 65535; its default is used",
      "zvsettings.ini error: the value of udp_fixed_passphrase is no number from 0 to 4294967295; its default is used",
      "zvsettings.ini error: the value of name is longer than 8 bytes; its default is used",
  };
  EXPECT_EQ(install.LogLines(), want);
  // A new reading logs again.
  ASSERT_TRUE(plat::WriteFile(zv::SettingsPath(), "hello_server_port=18001\nrange=x\n"));
  EXPECT_EQ(zv::SettingU32("hello_server_port", 8001, 1, 65535), 18001u);
  EXPECT_EQ(zv::SettingU32("range", 3), 3u);
  EXPECT_EQ(install.LogLines().size(), want.size() + 1);
}

// What kept the file from being read whole, for the user: the file named
// on a line of its own, keys but never values; nothing for a whole file.
TEST(Settings, TroubleNamesTheFileAndTheRefusedKeys) {
  zvtest::TempInstall install;
  const std::string path = zv::SettingsPath();
  EXPECT_EQ(zv::SettingsTrouble(), "");  // no file: the defaults
  struct Case {
    const char* name;
    std::string bytes;  // empty: a folder in the file's place
    const char* cause;  // "" no trouble
  } cases[] = {
      {"whole", "hello_server_port=18001\n", ""},
      {"a folder", "", nullptr},
      {"a line cut", "hello_server_host0=127.0.0.1\nhello_ser", "从第 2 行起有 1 行不是 key=value 的形式"},
      {"a bad number", "hello_server_port=12abc\n", "无效的值: hello_server_port"},
      {"a key given twice", "hello_server_port=18001\n# a comment\nhello_server_port=18002\n",
       "键 hello_server_port 在第 1 行和第 3 行重复"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.cause) {
      ASSERT_TRUE(plat::DeleteFile(path) && plat::CreateFolder(path));
      EXPECT_NE(zv::SettingsTrouble().find("在其位置上的不是文件"), std::string::npos);
      ASSERT_EQ(::rmdir(path.c_str()), 0);
      continue;
    }
    ASSERT_TRUE(plat::WriteFile(path, c.bytes));
    // A refused key is told by the reading it was looked up in; the folder's
    // watch may report the write late and bring a new reading, so the lookup
    // is made again (a poll with a bound) until the reading tells it.
    std::string told;
    for (int i = 0; i < 50; ++i) {
      zv::SettingU32("hello_server_port", 8001, 1, 65535);
      told = zv::SettingsTrouble();
      if (!*c.cause || told.find(c.cause) != std::string::npos) break;
      plat::SleepMs(20);
    }
    if (!*c.cause) {
      EXPECT_EQ(told, "");
      continue;
    }
    EXPECT_NE(told.find(c.cause), std::string::npos) << told;
    EXPECT_NE(told.find("\n" + path + "\n"), std::string::npos) << told;
    EXPECT_EQ(told.find("12abc"), std::string::npos) << told;
  }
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

TEST(Settings, FollowsTheProgramFolder) {
  zvtest::TempInstall outer;
  ASSERT_TRUE(plat::WriteFile(zv::SettingsPath(), "k=outer\n"));
  EXPECT_EQ(zv::SettingText("k", ""), "outer");
  {
    zvtest::TempInstall inner;
    EXPECT_EQ(zv::SettingText("k", "none"), "none");
    ASSERT_TRUE(plat::WriteFile(zv::SettingsPath(), "k=inner\n"));
    EXPECT_EQ(zv::SettingText("k", ""), "inner");
  }
  EXPECT_EQ(zv::SettingText("k", ""), "outer");
}

// A change the file layer did not make (another program, an editor) is
// seen a moment later.
TEST(Settings, SeesAChangeMadeByAnotherProgram) {
  zvtest::TempInstall install;
  ASSERT_TRUE(plat::WriteFile(zv::SettingsPath(), "k=1\n"));
  ASSERT_EQ(zv::SettingU32("k", 0), 1u);
  auto waitFor = [](uint32_t want) {
    for (int i = 0; i < 5000 && zv::SettingU32("k", 0) != want; ++i) plat::SleepMs(1);
    return zv::SettingU32("k", 0);
  };
  const std::string path = plat::NativePath(zv::SettingsPath());
  int rc = -1;
  zvtest::RunCommand("printf 'k=2\\n' > '" + path + "'", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(waitFor(2), 2u);
  zvtest::RunCommand("printf 'k=3\\n' > '" + path + ".new' && mv '" + path + ".new' '" + path + "'", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(waitFor(3), 3u);
  zvtest::RunCommand("rm '" + path + "'", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(waitFor(0), 0u);
}

}  // namespace
