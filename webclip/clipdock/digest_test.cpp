/*
 * Table-driven checks of the page digest, from single helpers up to whole pages. MakePageDigest is
 * fed small HTML texts whose line lengths sit on either side of its limits, and the exact bytes
 * kept are compared. The squeezing of spaces and the search for blocks are also called directly,
 * so a failure can be placed in one step.
 */
#include "webclip/clipdock/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clipdock {
namespace {

// 95 bytes exceed the 91-byte minimum alone, so rows using this line test something other than
// block length.
const std::string A95(95, 'x');

TEST(PageDigest, KeepsTheRunsOfText) {
  struct Case {
    const char* what;
    std::string html;
    std::string digest;
  };
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"fewer than three lines", A95 + "\nab\n", ""},
      {"a block from line 0", A95 + "\na\nb\nc\nd\n\n\n\n", A95 + "\na\nb\nc\nd\n\n"},
      {"a block from line 1", "\n" + A95 + "\na\nb\nc\nd\n\n\n\n", "\n" + A95 + "\na\nb\nc\nd\n\n"},
      {"no block long enough", std::string(80, 'y') + "\na\nb\nc\nd\n\n\n", ""},
      // Two lines of 90 bytes together are not enough; 91 are.
      {"a block of 90 bytes", std::string(89, 'y') + "\na\nb\nc\nd\n\n\n", ""},
      {"a block of 91 bytes", std::string(90, 'y') + "\na\nb\nc\nd\n\n\n", std::string(90, 'y') + "\na\nb\nc\nd\n"},
      {"two empty blocks end it", A95 + "\na\nb\nc\nd\n\n\n\nlate\nmore\n\n", A95 + "\na\nb\nc\nd\n\n"},
      {"the last line without a line feed is never kept", A95 + "\na\nb\nc\nd\nrest", ""},
      {"markup and references removed",
       "<!DOCTYPE html>\n<html><!-- a\ncomment --><script type=x>var s = '<b>';\n</script><STYLE>p{}\n</STYLE>" + A95 +
           "&amp;&#169;<b>!</b>\na\nb\nc\nd\n\n\n\n",
       "\n" + A95 + "!\na\nb\nc\nd\n\n"},
      {"lines squeezed", A95 + "\na \t\r b\n\tc\nd\ne\n\n\n\n", A95 + "\na b\n c\nd\ne\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakePageDigest(c.html), c.digest) << c.what;
}

TEST(PageDigest, LineSqueezing) {
  // Space, tab and line feed runs leave one space, even at the ends, while the control characters
  // in the third row vanish without a trace. GBK bytes above 0x7F pass through unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a \t\r b", "a b"},
      {"  a  ", " a "},
      {"\r\f\a\va", "a"},
      {"a \r\n\t b\n", "a b "},
      {"\xd6\xd0  \xce\xc4", "\xd6\xd0 \xce\xc4"},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(SqueezeLineSpaces(line), want) << line;
}

TEST(PageDigest, BlockSearches) {
  // Byte counts per line. The search from 4 skips the empty lines and finds 6; from 8 only 2+2+2
  // bytes remain, so it gives -1.
  const std::vector<size_t> b = {91, 1, 1, 1, 0, 0, 95, 2, 2, 2, 2};
  EXPECT_EQ(FindTextBlockStart(b, 0), 0);
  EXPECT_EQ(FindTextBlockEnd(b, 0), 4);
  EXPECT_EQ(FindTextBlockStart(b, 4), 6);
  EXPECT_EQ(FindTextBlockEnd(b, 6), 10);
  EXPECT_EQ(FindTextBlockStart(b, 8), -1);
  EXPECT_EQ(FindTextBlockStart({91, 1, 1}, 0), -1);
}

TEST(PageDigest, PagesTooLargeOrTooComplexGiveAnEmptyDigest) {
  const std::string page = A95 + "\na\nb\nc\nd\n\n\n\n";
  // The limit is inclusive: the page has 107 bytes, so 106 rejects it and 107 accepts it.
  EXPECT_EQ(MakePageDigest(page, static_cast<uint32_t>(page.size() - 1)), "");
  EXPECT_NE(MakePageDigest(page, static_cast<uint32_t>(page.size())), "");
  // An unclosed script element before many tags: the engine gives up.
  std::string pathological = "<script>" + page;
  // Each of the roughly 6000 closing brackets is another place where the opening script tag could
  // end, and each try scans to the end of the text.
  for (int i = 0; i < 3000; ++i) pathological += "<p>" + std::string(8, 'z') + "</p>\n";
  EXPECT_EQ(MakePageDigest(pathological), "");
}

}  // namespace
}  // namespace clipdock
