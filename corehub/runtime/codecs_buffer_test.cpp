// Texts decoded into one reused buffer, as the row readers decode field
// after field: each result ends where its own bytes end.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "corehub/runtime/codecs.h"

namespace {

TEST(TextBase64Buffer, EachDecodeEndsAtItsOwnBytes) {
  struct Case {
    const char* text;
    std::string_view decoded;
  } cases[] = {
      {"QUI=", "AB"},
      {"QUJ=", "AB@"},  // a cut group writes the bits of its last digit too
      {"QQ==", "A"},
      {"QR==", "A\x10"},
      {" 1tDOxA==\n", "\xD6\xD0\xCE\xC4"},
      {"QUJD", "ABC"},
      {"QUIAQ0Q=", "AB"},  // up to the first zero byte
      {"!!!!", ""},
      {"", ""},
  };
  zv::TextBase64Buffer out;
  // A long text first, so that what it left in the buffer would show.
  const std::string longText(680, 'Q');
  ASSERT_EQ(zv::DecodeTextByBase64(longText, out), 510u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t n = zv::DecodeTextByBase64(c.text, out);
    EXPECT_EQ(std::string_view(out, n), c.decoded);
    EXPECT_EQ(out[n], 0);
    ASSERT_EQ(zv::DecodeTextByBase64(longText, out), 510u);
  }
  EXPECT_EQ(zv::DecodeTextByBase64(std::string(690, 'Q'), out), 0u);
  EXPECT_EQ(out[0], 0);
}

}  // namespace
