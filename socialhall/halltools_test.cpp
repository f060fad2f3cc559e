/*
 * Checks the text, time and bitmap tools against values obtained another way: cuts against a
 * prefix measured by the fixture, times against calendar texts and a round trip, bitmaps against
 * channels worked out by hand. The text tests need a canvas only to measure with its font and to
 * hold the style flags.
 */
#include "socialhall/halltools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/paint/paint_fixture.h"

namespace {

using namespace hall;
using painttest::PrefixWithin;

// Each fitting call against the prefix that the extents of the text's
// prefixes alone give.
TEST(HallTools, FittingIsTheMeasuredPrefix) {
  // Measured widths are not bounded by this 8-pixel bitmap, as the check for more than 40 shows.
  plat::Bitmap b(8, 8);
  plat::Canvas dc(b);
  dc.font.SetSize(9);
  // Single-byte and double-byte characters alternate, 12 bytes in GBK, so a cut at a wrong byte
  // would split a character.
  const std::string text = "ab中文cd汉字";
  const int w = dc.TextWidth(text);
  // Keeps the narrow cases meaningful: 25 and w / 2 must lie below the whole width, and w - 10
  // must stay positive.
  ASSERT_GT(w, 40);
  auto cut = [&](int width) { return PrefixWithin(dc, text, width); };
  const int n = static_cast<int>(text.size());
  // The out value is passed into the call, so one loop serves functions with and without such a
  // parameter.
  struct Case {
    const char* what;
    std::function<std::string(int&)> call;
    std::string want;
    int wantOut;  // used width or fit count; -1 none
  } cases[] = {
      {"dots: exactly as wide is cut", [&](int&) { return FitTextWithDots(dc, text, w); }, cut(w - 10) + "..", -1},
      {"dots: one pixel wider stays", [&](int&) { return FitTextWithDots(dc, text, w + 1); }, text, -1},
      {"dots: narrow", [&](int&) { return FitTextWithDots(dc, text, 25); }, cut(15) + "..", -1},
      {"width: half", [&](int& o) { return CutTextToWidth(dc, text, w / 2, o); }, cut(w / 2), w / 2},
      {"width: exactly as wide", [&](int& o) { return CutTextToWidth(dc, text, w, o); }, text, w},
      {"width: wider", [&](int& o) { return CutTextToWidth(dc, text, w + 3, o); }, text, w},
      {"fit: half", [&](int& o) { return CutTextToFit(dc, text, w / 2, o); }, cut(w / 2),
       static_cast<int>(cut(w / 2).size())},
      {"fit: wider", [&](int& o) { return CutTextToFit(dc, text, w + 3, o); }, text, n},
      {"fit: nothing fits", [&](int& o) { return CutTextToFit(dc, text, 0, o); }, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int out = -1;
    EXPECT_EQ(c.call(out), c.want);
    if (c.wantOut >= 0) { EXPECT_EQ(out, c.wantOut); }
  }
}

TEST(HallTools, WrapStylesAndReplace) {
  plat::Bitmap b(8, 8);
  plat::Canvas dc(b);
  plat::TextList lines;
  lines.Add("old");
  WrapTextToLines(dc, 0, "中文", lines);  // no character fits
  ASSERT_EQ(lines.Count(), 100);
  EXPECT_EQ(lines.Strings(99), "");
  const std::string text = "一二三四五六七八九十abcdefg";
  // Exactly three double-byte characters wide, so the text needs several lines.
  const int width = dc.TextWidth("一二三");
  WrapTextToLines(dc, width, text, lines);
  std::string joined;
  for (int i = 0; i < lines.Count(); ++i) {
    EXPECT_LE(dc.TextWidth(lines.Strings(i)), width);
    joined += lines.Strings(i);
  }
  // No character is lost or doubled at a break. It also proves the clearing: had the hundred
  // earlier lines stayed, the cap would have let no new piece in.
  EXPECT_EQ(joined, text);
  EXPECT_EQ(lines.Strings(0), PrefixWithin(dc, text, width));
  WrapTextToLines(dc, 500, "短", lines);
  EXPECT_EQ(lines.Count(), 1);

  // Bits 1, 2 and 4 stand for bold, italic and underline, so the eight rounds try each combination
  // and also switch styles back off; 5 is bold and underline without italic.
  for (int flags = 0; flags < 8; ++flags) {
    SetCanvasFontStyle(dc, flags & 1, flags & 2, flags & 4);
    EXPECT_EQ(dc.font.bold, bool(flags & 1));
    EXPECT_EQ(dc.font.italic, bool(flags & 2));
    EXPECT_EQ(dc.font.underline, bool(flags & 4));
  }
  EXPECT_EQ(ReplaceAllText("abXcdX", "X", "Y"), "abYcdY");
  EXPECT_EQ(ReplaceAllText("abc", "X", "Y"), "abc");
  EXPECT_EQ(GetWorkAreaRect(), (plat::Rect{0, 0, 1280, 770}));
}

TEST(HallTools, UnixSecondsAndDateTimes) {
  EXPECT_EQ(UnixTimeToDateTime(0), 25569.0);  // no time zone
  EXPECT_EQ(UnixTimeToDateTime(86400 * 2), 25571.0);
  // The rows take the first and last second of a day, the leap day of 2000 and the largest signed
  // 32-bit value.
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "1970/01/01 00:00:00"},  // midnight keeps its time
      {86399, "1970/01/01 23:59:59"},
      {951782400, "2000/02/29 00:00:00"},
      {2147483647, "2038/01/19 03:14:07"},
  };
  for (const Case& c : cases) {
    char buffer[32];
    // Filled with x, so that the zeros checked below can only come from the function itself.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_TRUE(UnixTimeToText(c.seconds, buffer));
    EXPECT_STREQ(buffer, c.text);
    for (size_t i = std::strlen(c.text); i < 32; ++i) ASSERT_EQ(buffer[i], 0) << i;
  }
  // Every whole second comes back, up to the last of 32 bits.
  for (int64_t s = 0; s <= 2147483647; s += 9973) ASSERT_EQ(DateTimeToUnixTime(UnixTimeToDateTime(s)), s);
  // The stride of 9973 need not land on the edges, so these are tried by hand.
  for (int64_t s : {int64_t{1}, int64_t{59}, int64_t{2147483646}, int64_t{2147483647}})
    EXPECT_EQ(DateTimeToUnixTime(UnixTimeToDateTime(s)), s);
  // 0.4 s and 0.6 s lie on either side of the half second: one goes down to 0, the other up to 1.
  EXPECT_EQ(DateTimeToUnixTime(25569.0 + 0.4 / 86400), 0);
  EXPECT_EQ(DateTimeToUnixTime(25569.0 + 0.6 / 86400), 1);
}

TEST(HallTools, GreyAndBlendOfBitmaps) {
  plat::Bitmap src(2, 2), dst(2, 2), other(3, 2);
  src.Fill(plat::Rgb(30, 60, 91));  // 181 / 3 = 60
  other.Fill(plat::Rgb(1, 2, 3));
  hall::GreyCopy(src, other);  // unequal sizes: nothing
  EXPECT_EQ(other.Pixel(0, 0), plat::Rgb(1, 2, 3));
  hall::GreyCopy(src, dst);
  EXPECT_EQ(dst.Pixel(1, 1), plat::Rgb(60, 60, 60));
  hall::GreyInPlace(other);
  // (1 + 2 + 3) / 3 = 2, read at the last pixel to show that the whole bitmap was covered.
  EXPECT_EQ(other.Pixel(2, 1), plat::Rgb(2, 2, 2));

  struct Case {
    double factor;
    uint32_t want;  // target 100, 100, 100; source 30, 60, 91
  } cases[] = {{0, plat::Rgb(100, 100, 100)}, {1, plat::Rgb(30, 60, 91)}, {0.65, plat::Rgb(54, 74, 94)}};
  // 100 - 70 x 0.65 = 54.5, 100 - 40 x 0.65 = 74, 100 - 9 x 0.65 = 94.15
  for (const Case& c : cases) {
    plat::Bitmap t(4, 4);
    t.Fill(plat::Rgb(100, 100, 100));
    // The rectangle reaches further than the 2 x 2 source, which laid at 1, 1 ends at 2, 2; the
    // blend has to stop there.
    BlendIntoRect(src, t, {1, 1, 4, 4}, c.factor);
    // The fraction is dropped: 54.5 is expected as 54 and 94.15 as 94.
    EXPECT_EQ(t.Pixel(1, 1), c.want) << c.factor;
    EXPECT_EQ(t.Pixel(3, 3), plat::Rgb(100, 100, 100)) << c.factor;  // beyond the source
  }
}

}  // namespace
