/*
 * Checks the text tools on a small off-screen canvas: hexadecimal digits, cutting, wrapping, font
 * style, blending and rectangle sizes. Expected widths are measured on the same canvas at run
 * time, so the cutting cases do not depend on the pixel widths of an installed font. Expected cuts
 * come from a separate prefix search in the paint fixture.
 */
#include "players/shared/vekortexttools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/paint/paint_fixture.h"

namespace {

using painttest::PrefixWithin;

TEST(VekorTextTools, HexIsLowercase) {
  const uint8_t bytes[] = {0x00, 0x9F, 0xA0, 0xFF, 0x5A};
  char out[11] = {};
  // Ten marks and a last zero: the function writes no terminator, so the eleventh byte has to end
  // the string for the comparison.
  std::memset(out, '#', 10);
  VekorTextBin2Hex(bytes, 5, out);
  EXPECT_STREQ(out, "009fa0ff5a");
  VekorTextBin2Hex(bytes, 0, out);  // writes nothing
  // Still the first digit of the call before, which shows that a count of 0 left the buffer alone.
  EXPECT_EQ(out[0], '0');
}

// Each fitting call against the prefix that the extents of the text's
// prefixes alone give.
TEST(VekorTextTools, FittingIsTheMeasuredPrefix) {
  plat::Bitmap b(8, 8);
  plat::Canvas dc(b);
  dc.font.face = "Tahoma";
  dc.font.SetSize(8);
  const std::string text = "Tahoma 中文 mixed 汉字";
  const int w = dc.TextWidth(text);
  // Keeps w - 10 and w / 2 well above zero, so that the cut cases have room for some text.
  ASSERT_GT(w, 60);
  auto cut = [&](int width) { return PrefixWithin(dc, text, width); };
  struct Case {
    const char* what;
    std::function<std::string(int&)> call;
    std::string want;
    int wantOut;  // used width or fit count; -1 none
  } cases[] = {
      {"dots: exactly as wide is cut", [&](int&) { return VekorTextCutWithDots(dc, text, w); }, cut(w - 10) + "..",
       -1},
      {"dots: narrower stays", [&](int&) { return VekorTextCutWithDots(dc, text, w + 1); }, text, -1},
      {"width: half", [&](int& o) { return VekorTextCutToWidth(dc, text, w / 2, o); }, cut(w / 2), w / 2},
      {"width: wider", [&](int& o) { return VekorTextCutToWidth(dc, text, w + 9, o); }, text, w},
      {"fit: half", [&](int& o) { return VekorTextFitToWidth(dc, text, w / 2, o); }, cut(w / 2),
       static_cast<int>(cut(w / 2).size())},
      {"fit: exactly as wide", [&](int& o) { return VekorTextFitToWidth(dc, text, w, o); }, text,
       static_cast<int>(text.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A value no call should produce, so an output left unset shows up in the cases that check it.
    int out = -1;
    EXPECT_EQ(c.call(out), c.want);
    if (c.wantOut >= 0) { EXPECT_EQ(out, c.wantOut); }
  }
  int width = -1, height = -1;
  // The limit of 5 is far below the text's width, yet the extent must be that of the whole text.
  EXPECT_TRUE(VekorTextExtent(dc, text, 5, width, height));
  EXPECT_EQ(width, w);
  EXPECT_EQ(height, dc.TextHeight(text));
}

TEST(VekorTextTools, WrapStyleBlendAndRectangles) {
  plat::Bitmap b(8, 8);
  plat::Canvas dc(b);
  plat::TextList lines;
  VekorTextWrapLines(dc, 1, "中文", lines);  // no character fits
  ASSERT_EQ(lines.Count(), 100);
  EXPECT_EQ(lines.Strings(0), "");
  const std::string text = "一二三四五六七八";
  VekorTextWrapLines(dc, dc.TextWidth("一二三"), text, lines);
  // Eight characters at three to a line make 3 + 3 + 2.
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.Strings(0), "一二三");
  EXPECT_EQ(lines.Strings(2), "七八");

  dc.font.bold = dc.font.italic = dc.font.underline = true;
  VekorTextSetFontStyle(dc, false, false, false);
  EXPECT_FALSE(dc.font.bold || dc.font.italic || dc.font.underline);
  VekorTextSetFontStyle(dc, false, true, false);
  EXPECT_TRUE(dc.font.italic && !dc.font.bold && !dc.font.underline);

  // The single-precision factor: 0.65f is a little below 0.65, so
  // 100 + 100 x 0.65f truncates to 164.
  plat::Bitmap src(1, 1), dst(2, 2);
  src.Fill(plat::Rgb(200, 0, 100));
  for (float f : {0.0f, 1.0f, 0.65f}) {
    dst.Fill(plat::Rgb(100, 100, 100));
    // The rectangle reaches past the 2 x 2 target, so this also covers clipping: (1, 1) is blended
    // and (0, 0), outside it, keeps its grey.
    VekorBitmapBlendRect(src, dst, {1, 1, 9, 9}, f);
    uint32_t want = f == 0 ? plat::Rgb(100, 100, 100) : f == 1 ? plat::Rgb(200, 0, 100) : plat::Rgb(164, 35, 100);
    EXPECT_EQ(dst.Pixel(1, 1), want) << f;
    EXPECT_EQ(dst.Pixel(0, 0), plat::Rgb(100, 100, 100));
  }
  EXPECT_EQ(VekorRectWidth({3, 4, 10, 20}), 7);
  EXPECT_EQ(VekorRectHeight({3, 4, 10, 20}), 16);
  EXPECT_EQ(VekorGetWorkArea(), (plat::Rect{0, 0, 1280, 770}));
}

}  // namespace
