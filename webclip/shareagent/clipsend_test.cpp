#include "webclip/shareagent/clipsend.h"

#include <gtest/gtest.h>

#include <string>

namespace shareagent {
namespace {

std::u16string Decoded(const std::string& utf8) {
  ShareAgentMsg m;
  AddUtf8Text(m, utf8.data(), utf8.size());
  std::u16string out;
  EXPECT_TRUE(m.ReadText(out));
  EXPECT_EQ(static_cast<size_t>(m.cursor), m.payload.size());
  return out;
}

TEST(ClipText, Utf8BecomesTheUtf16ValueOfItsBytes) {
  const std::string longAscii(5000, 'a');
  struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"empty", "", u""},
      {"two, three and four bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", u"\xE9\x4E2D\xD83D\xDE00"},
      {"a zero byte inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"a lone continuation byte", "a\x80" "b", u"a\xFFFD" u"b"},
      {"a cut sequence at the end", "ab\xE4\xB8", u"ab\xFFFD\xFFFD"},
      {"an overlong form", "\xC0\xAF", u"\xFFFD\xFFFD"},
      {"an encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      // Runs of ASCII are taken 16 at a time: sequences across their edges.
      {"a sequence across a run's edge", std::string(15, 'a') + "\xF0\x9F\x98\x80" + std::string(17, 'b'),
       std::u16string(15, u'a') + u"\xD83D\xDE00" + std::u16string(17, u'b')},
      {"more than one chunk", longAscii + "\xE4\xB8\xAD", std::u16string(5000, u'a') + u"\x4E2D"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.utf8), c.utf16) << c.what;
}

TEST(ClipText, ManyFourByteCharactersFillChunksExactly) {
  std::string utf8;
  std::u16string utf16;
  for (int i = 0; i < 3000; ++i) {
    utf8 += i % 3 == 0 ? "\xF0\x9F\x98\x80" : "x";
    utf16 += i % 3 == 0 ? u"\xD83D\xDE00" : u"x";
  }
  EXPECT_EQ(Decoded(utf8), utf16);
}

}  // namespace
}  // namespace shareagent
