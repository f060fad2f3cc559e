#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(Gbk, RoundTripsThroughUtf8) {
  // Literals are GBK bytes in this build; u8 literals stay UTF-8.
  struct Case {
    std::string gbk;
    std::string utf8;
  } cases[] = {
      {"错误", reinterpret_cast<const char*>(u8"错误")},
      {"请勿独立运行本程序", reinterpret_cast<const char*>(u8"请勿独立运行本程序")},
      {"abc 123", "abc 123"},
      {"", ""},
      {"\x95\x5C", "\xE6\x98\x9E"},  // a character whose trail byte is '\'
  };
  for (const Case& c : cases) {
    bool ok = false;
    EXPECT_EQ(plat::GbkToUtf8(c.gbk, &ok), c.utf8);
    EXPECT_TRUE(ok);
    EXPECT_EQ(plat::Utf8ToGbk(c.utf8, &ok), c.gbk);
    EXPECT_TRUE(ok);
  }
}

TEST(Gbk, InvalidBytesAreMarked) {
  bool ok = true;
  EXPECT_EQ(plat::GbkToUtf8("a\xFF", &ok), "a?");
  EXPECT_FALSE(ok);
  // A character GBK lacks is one '?', whatever its length in UTF-8.
  EXPECT_EQ(plat::Utf8ToGbk("a\xF0\x9F\x98\x80" "b\xC8\x80", &ok), "a?b?");
  EXPECT_FALSE(ok);
  EXPECT_EQ(plat::Utf16ToGbk(u"x\U0001F600y"), "x?y");
}

// The converters are kept per thread: what one conversion leaves behind
// (a cut sequence at its end) never reaches the next, and threads never
// share one.
TEST(Gbk, ConversionsStartFresh) {
  const std::string zhong = reinterpret_cast<const char*>(u8"中");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(plat::Utf8ToGbk(zhong.substr(0, 2)), "??");
    EXPECT_EQ(plat::Utf8ToGbk(zhong), "中");
    EXPECT_EQ(plat::GbkToUtf8("\xD6"), "?");
    EXPECT_EQ(plat::GbkToUtf8("中"), zhong);
  }
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &wrong, &zhong] {
      const std::string gbk = t % 2 ? "错误" : "请勿独立运行本程序";
      for (int i = 0; i < 2000; ++i)
        if (plat::Utf8ToGbk(plat::GbkToUtf8(gbk)) != gbk || plat::GbkToUtf8("中") != zhong) ++wrong[t];
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(Gbk, CutNeverSplitsADoubleByteCharacter) {
  std::string s = "a错误";  // 61 B4 ED CE F3
  struct Case {
    size_t max, cut;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}, {9, 5}};
  for (const Case& c : cases) EXPECT_EQ(plat::GbkCutLength(s, c.max), c.cut) << c.max;
}

}  // namespace

TEST(Gbk, WideTextsRoundTrip) {
  bool ok = false;
  EXPECT_EQ(plat::GbkToUtf16("〔被屏蔽广告〕x", &ok), u"〔被屏蔽广告〕x");
  EXPECT_TRUE(ok);
  EXPECT_EQ(plat::Utf16ToGbk(u"〔被屏蔽广告〕x", &ok), "〔被屏蔽广告〕x");
  EXPECT_TRUE(ok);
  // A bad byte or a lone surrogate becomes one '?' character.
  EXPECT_EQ(plat::GbkToUtf16("a\xFF" "b", &ok), u"a?b");
  EXPECT_FALSE(ok);
  EXPECT_EQ(plat::Utf16ToGbk(std::u16string(u"a") + char16_t(0xD800) + u"b", &ok), "a?b");
  EXPECT_FALSE(ok);
}
