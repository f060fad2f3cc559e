#include "common/gbktext.h"

#include <gtest/gtest.h>

#include "common/fixedtext.h"

namespace {

// "\x81\x61" and "\x81\x41" are double-byte characters whose trail bytes
// are 'a' and 'A'.
TEST(GbkText, CaseChangesOnlyLettersOutsideDoubleByteCharacters) {
  const std::string text = "ab\x81\x61" "Cd\x81\x41" "e\x95\x5C" "x";
  EXPECT_EQ(zv::GbkUpper(text), "AB\x81\x61" "CD\x81\x41" "E\x95\x5C" "X");
  EXPECT_EQ(zv::GbkLower(text), "ab\x81\x61" "cd\x81\x41" "e\x95\x5C" "x");
  EXPECT_EQ(zv::GbkUpper("\x81"), "\x81");  // a lone lead byte at the end
  EXPECT_EQ(zv::GbkLower("X\x81"), "x\x81");
}

TEST(GbkText, FindMatchesOnCharacterBoundariesOnly) {
  const std::string text = "\x81\x61" "b.zv!a" "b.zv!";
  // "ab" first occurs inside the double-byte character (its trail byte is 'a').
  EXPECT_EQ(zv::GbkFind(text, "ab"), 7u);
  EXPECT_EQ(zv::GbkFind(text, "b.zv!"), 2u);
  EXPECT_EQ(zv::GbkFind(text, "b.zv!", 3), 8u);
  EXPECT_EQ(zv::GbkFind(text, "zz"), std::string::npos);
  EXPECT_EQ(zv::GbkFind("", ""), 0u);
}

// A text put into a fixed array is cut before a character it would split.
TEST(GbkText, FixedArraysTakeWholeCharactersOnly) {
  struct Case {
    std::string text, kept;
  } cases[] = {
      {"abcd", "abcd"},                            // fits with its terminator
      {"abc\xD6\xD0", "abc"},                      // the character across the end goes
      {"ab\xD6\xD0" "d", "ab\xD6\xD0"},            // a character that ends at the limit stays
      {"\xD6\xD0\xD6\xD0\xD6", "\xD6\xD0\xD6\xD0"},  // a lone lead byte past the end
  };
  for (const Case& c : cases) {
    char field[5];
    std::memset(field, 'x', sizeof field);
    zv::PutText(field, c.text);
    EXPECT_EQ(std::string(field), c.kept) << c.text;
    EXPECT_EQ(field[4], 0);
  }
}

// Control bytes go at both ends; inside they stay.
TEST(GbkText, TrimDropsBlanksAndControlBytesAtBothEnds) {
  EXPECT_EQ(zv::TrimText(" \t\r\n\x01\xD6\xD0 a\tb \x1F"), "\xD6\xD0 a\tb");
  EXPECT_EQ(zv::TrimText(" \n "), "");
  EXPECT_EQ(zv::TrimText("\xA1\xA1"), "\xA1\xA1");  // a double-byte space is text
}

}  // namespace

namespace {

TEST(GbkText, ReplaceAllTextReplacesEachOccurrenceOnce) {
  struct Case {
    const char* text;
    const char* old;
    const char* with;
    const char* want;
  } cases[] = {
      {"abXcdX", "X", "Y", "abYcdY"},
      {"abc", "X", "Y", "abc"},
      {"aaa", "a", "aa", "aaaaaa"},  // what was put in is not searched again
      {"&&<", "&", "&amp;", "&amp;&amp;<"},
      {"xyz", "", "Q", "xyz"},
      {"", "a", "b", ""},
      {"\xB0\x41\x41", "A", "B", "\xB0\x41" "B"},  // a trail byte 0x41 is no "A"
      {"中文中", "中", "", "文"},
      {"xa", "ab", "Q", "xa"},                     // a start too near the end
      {"a\xB0", "\xB0", "Z", "aZ"},                // a lone lead byte at the end
      {"\xB0\x41" "\xB0\x41", "\xB0\x41", "", ""},  // a double-byte needle
      {"x&", "&", "0123456789abcdefghij", "x0123456789abcdefghij"},  // a long replacement
      {"__123456789__12345678", "123456789", "-", "__-__12345678"},  // a long needle, cut short at the end
      {"ab&lt;&lt", "&lt;", "<", "ab<&lt"},       // fewer than eight bytes left
  };
  for (const Case& c : cases) EXPECT_EQ(zv::ReplaceAllText(c.text, c.old, c.with), c.want) << c.text;
  // A result many times longer than the text.
  std::string many(3000, '&'), want;
  for (int i = 0; i < 3000; ++i) want += "&amp;&amp;";
  EXPECT_EQ(zv::ReplaceAllText(many, "&", "&amp;&amp;"), want);
}

}  // namespace
