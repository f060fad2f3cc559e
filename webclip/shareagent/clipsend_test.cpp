#include "webclip/shareagent/clipsend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shareagent {
namespace {

// The text through the in-memory message, checked against the same text
// written in place into a buffer of exactly the room a clip asks for.
std::u16string Decoded(const std::string& utf8) {
  ShareAgentMsg m;
  AddUtf8Text(m, utf8.data(), utf8.size());
  std::u16string out;
  EXPECT_TRUE(m.ReadText(out));
  EXPECT_EQ(static_cast<size_t>(m.cursor), m.payload.size());
  ClipTexts clip(1);
  clip.AddUtf8(utf8.data(), utf8.size());
  clip.AddUtf16(u"tail");
  std::vector<uint8_t> room(clip.Capacity());
  const uint32_t written = clip.WriteTo(room.data());
  EXPECT_EQ(std::string(room.begin(), room.begin() + written), clip.Message().payload);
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
      {"long runs up to the end", std::string(64, 'a'), std::u16string(64, u'a')},
      {"a sequence across a long run's edge", std::string(31, 'a') + "\xE4\xB8\xAD" + std::string(40, 'b'),
       std::u16string(31, u'a') + u"\x4E2D" + std::u16string(40, u'b')},
      {"a cut sequence inside a long run", std::string(20, 'a') + "\xE4\xB8" + std::string(40, 'b'),
       std::u16string(20, u'a') + u"\xFFFD\xFFFD" + std::u16string(40, u'b')},
      // Chinese is taken two characters from one 8-byte load.
      {"a pair whose second is a surrogate", "\xE4\xB8\xAD\xED\xA0\x80xy", u"\x4E2D\xFFFD\xFFFD\xFFFDxy"},
      {"a pair whose second is overlong", "\xE0\xA0\x80\xE0\x9F\xBFxy", u"\x0800\xFFFD\xFFFD\xFFFDxy"},
      {"a pair whose second is cut", "\xE4\xB8\xAD\xE4\xB8xyz", u"\x4E2D\xFFFD\xFFFDxyz"},
      {"a pair around the surrogates", "\xED\x9F\xBF\xEE\x80\x80xy", u"\xD7FF\xE000xy"},
      {"a pair with fewer than 8 bytes left", std::string(16, 'a') + "\xE4\xB8\xAD\xE6\x96\x87",
       std::u16string(16, u'a') + u"\x4E2D\x6587"},
      {"Chinese across a long run's edge", std::string(30, 'a') + "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD" + std::string(20, 'b'),
       std::u16string(30, u'a') + u"\x4E2D\x6587\x4E2D" + std::u16string(20, u'b')},
      {"a long page", longAscii + "\xE4\xB8\xAD", std::u16string(5000, u'a') + u"\x4E2D"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.utf8), c.utf16) << c.what;
}

TEST(ClipText, MixedTextOfEveryWidthRoundTrips) {
  std::string utf8;
  std::u16string utf16;
  for (int i = 0; i < 3000; ++i) {
    utf8 += i % 3 == 0 ? "\xF0\x9F\x98\x80" : "x";
    utf16 += i % 3 == 0 ? u"\xD83D\xDE00" : u"x";
  }
  EXPECT_EQ(Decoded(utf8), utf16);
}

// Good and bad sequences at every offset from a block's edge, with every
// length of input left after them.
TEST(ClipText, SequencesAtEveryOffsetOfABlock) {
  const std::string run = "\xE4\xB8\xAD\xE6\x96\x87\xED\xA0\x80\xEF\xBC\x8C\xC3\xA9\xF0\x9F\x98\x80\xE4\xB8";
  const std::u16string wide = u"\x4E2D\x6587\xFFFD\xFFFD\xFFFD\xFF0C\xE9\xD83D\xDE00\xFFFD\xFFFD";
  for (size_t front = 0; front <= 40; ++front) {
    for (size_t back = 0; back <= 20; ++back) {
      const std::u16string want = std::u16string(front, u'a') + wide + std::u16string(back, u'b');
      ASSERT_EQ(Decoded(std::string(front, 'a') + run + std::string(back, 'b')), want) << front << " " << back;
    }
  }
}

// Long runs of Chinese go five or ten characters a step: one sequence that
// is bad, or not three bytes, at every place of such a run leaves the rest
// as it is.
TEST(ClipText, ALongChineseRunWithOneOddSequenceAnywhere) {
  struct Odd {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  } odds[] = {
      {"a surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
      {"an overlong form", "\xE0\x9F\xBF", u"\xFFFD\xFFFD\xFFFD"},
      {"a cut sequence", "\xE4\xB8", u"\xFFFD\xFFFD"},
      {"a lone continuation byte", "\x80", u"\xFFFD"},
      {"the lowest three-byte character", "\xE0\xA0\x80", u"\x0800"},
      {"the highest", "\xEF\xBF\xBF", u"\xFFFF"},
      {"two bytes", "\xC3\xA9", u"\xE9"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"ASCII", "x", u"x"},
  };
  const std::string zhong = "\xE4\xB8\xAD";  // U+4E2D
  for (const Odd& odd : odds) {
    for (size_t before = 0; before <= 22; ++before) {
      for (size_t after : {0, 1, 4, 5, 6, 10, 11, 21}) {
        std::string utf8;
        for (size_t i = 0; i < before; ++i) utf8 += zhong;
        utf8 += odd.utf8;
        for (size_t i = 0; i < after; ++i) utf8 += zhong;
        const std::u16string want = std::u16string(before, u'\x4E2D') + odd.utf16 + std::u16string(after, u'\x4E2D');
        ASSERT_EQ(Decoded(utf8), want) << odd.what << " after " << before << ", before " << after;
      }
    }
  }
}

}  // namespace
}  // namespace shareagent
