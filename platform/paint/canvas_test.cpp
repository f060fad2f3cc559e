/*
 * Draws on small bitmaps and compares the pixels with pictures made of characters, with single
 * colours or with measured extents. The tests of shapes and pictures expect exact values, most of
 * which can be worked out by hand. The text tests depend on the fonts at hand, so they compare
 * cells, ink and slant between draws. The last test writes two PNG files for viewing and asserts
 * only that the writing succeeds.
 */
#include "platform/paint/canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paint/paint_fixture.h"
#include "platform/paint/picture.h"

namespace {

using plat::Bitmap;
using plat::Canvas;
using plat::Rgb;

constexpr uint32_t kWhite = 0xFFFFFF;

Bitmap Filled(int w, int h, uint32_t c) {
  Bitmap b(w, h);
  b.Fill(c);
  return b;
}

// Every pixel as a row of characters: '#' where it differs from the base.
std::string Diff(const Bitmap& b, uint32_t base) {
  std::string s;
  for (int y = 0; y < b.Height(); ++y) {
    // Reads through the bitmap and not a canvas, so neither origin nor clip can hide a stray
    // pixel.
    for (int x = 0; x < b.Width(); ++x) s += b.Pixel(x, y) == base ? '.' : '#';
    s += '\n';
  }
  return s;
}

TEST(Canvas, NotXorRectangleChangesThePenOnlyAndTwiceRestores) {
  // Pixels of all sorts under the band, the interior through a white brush.
  Bitmap b(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) b.SetPixel(x, y, Rgb(x * 60, y * 70, (x ^ y) * 40));
  // A copy of the pixels taken before the canvas changes b; both comparisons below are made
  // against it.
  const Bitmap before = b;
  Canvas c(b);
  c.pen = {0x808080, 1, plat::PenStyle::Solid, plat::PenMode::NotXor};
  c.brush = {kWhite, plat::BrushStyle::Solid};
  c.Rectangle({0, 0, 4, 4});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      bool border = x == 0 || y == 0 || x == 3 || y == 3;
      // NOT (p XOR 0x808080) is the same as p XOR 0x7F7F7F. The interior goes through the same
      // mode with white, where the two inversions cancel out.
      uint32_t want = border ? (before.Pixel(x, y) ^ 0x7F7F7F) : before.Pixel(x, y);
      ASSERT_EQ(b.Pixel(x, y), want) << x << "," << y;
    }
  c.Rectangle({0, 0, 4, 4});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(b.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;

  // The 2-pixel dotted band of the rubber band, drawn twice, also restores.
  Bitmap big = Filled(9, 7, Rgb(10, 200, 30));
  Canvas cb(big);
  cb.pen = {0x808080, 2, plat::PenStyle::Dot, plat::PenMode::NotXor};
  cb.Rectangle({0, 0, 9, 7});
  // With width 2, offsets 0-1, 4-5 and 8 along the top are dots, so the last dot is cut to one
  // pixel. Down the sides, rows 2 and 3 fall in a gap and row 4 in a dot.
  EXPECT_EQ(Diff(big, Rgb(10, 200, 30)),
            "##..##..#\n"
            "##..##..#\n"
            ".........\n"
            ".........\n"
            "##.....##\n"
            "##..##..#\n"
            "##..##..#\n");
  cb.Rectangle({0, 0, 9, 7});
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(big.Pixel(x, y), Rgb(10, 200, 30));
}

TEST(Canvas, LinesLeaveOutTheirEndPoint) {
  struct Case {
    const char* what;
    plat::Pen pen;
    plat::Point from, to;
    const char* picture;
  } cases[] = {
      {"across", {0, 1}, {0, 1}, {5, 1}, ".....\n#####\n.....\n.....\n"},
      {"down", {0, 1}, {2, 0}, {2, 3}, "..#..\n..#..\n..#..\n.....\n"},
      {"diagonal", {0, 1}, {0, 0}, {3, 3}, "#....\n.#...\n..#..\n.....\n"},
      {"backwards", {0, 1}, {4, 2}, {0, 2}, ".....\n.....\n.####\n.....\n"},
      {"2 px wide", {0, 2}, {0, 1}, {4, 1}, ".....\n####.\n####.\n.....\n"},
      {"2 px dotted", {0, 2, plat::PenStyle::Dot}, {0, 0}, {5, 0}, "##..#\n##..#\n.....\n.....\n"},
      {"1 px dotted", {0, 1, plat::PenStyle::Dot}, {0, 3}, {5, 3}, ".....\n.....\n.....\n#.#.#\n"},
      {"clear pen", {0, 1, plat::PenStyle::Clear}, {0, 0}, {5, 0}, ".....\n.....\n.....\n.....\n"},
  };
  // The end point is left out in either direction: the backwards line from x 4 to 0 colours 4 to
  // 1. In the 2-pixel dotted line, steps 0 and 1 are a dot, 2 and 3 a gap, and step 4 begins the
  // next dot.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bitmap b = Filled(5, 4, kWhite);
    Canvas c(b);
    c.pen = k.pen;
    c.MoveTo(k.from.x, k.from.y);
    c.LineTo(k.to.x, k.to.y);
    EXPECT_EQ(Diff(b, kWhite), k.picture);
    // Expected of the clear pen as well, which moves without drawing.
    EXPECT_EQ(c.PenPos(), k.to);
  }
}

TEST(Canvas, OriginAndClipPlaceAndBoundEveryCall) {
  Bitmap b = Filled(6, 5, kWhite);
  Canvas c(b);
  c.SetOrigin(2, 1);
  c.SetClip({0, 0, 3, 3});  // pixels 2..4, 1..3
  c.brush.color = 0;
  // Far larger than the clip on all sides, so what is painted shows the clip's exact bounds.
  c.FillRect({-5, -5, 10, 10});
  EXPECT_EQ(Diff(b, kWhite),
            "......\n"
            "..###.\n"
            "..###.\n"
            "..###.\n"
            "......\n");
  // The clip is reported in canvas coordinates, with the origin taken off again.
  EXPECT_EQ(c.Clip(), (plat::Rect{0, 0, 3, 3}));
  c.ResetClip();
  c.brush.color = Rgb(255, 0, 0);
  // With the origin (2, 1) this becomes 0 to 6 across and 0 to 5 down.
  c.FrameRect({-2, -1, 4, 4});  // the whole bitmap's edge
  EXPECT_EQ(b.Pixel(0, 0), Rgb(255, 0, 0));
  EXPECT_EQ(b.Pixel(5, 4), Rgb(255, 0, 0));
  // Still black from the earlier fill, so the frame left the interior alone.
  EXPECT_EQ(b.Pixel(2, 2), 0u);
  // Canvas (0, 0) is bitmap (2, 1), also inside the black square.
  EXPECT_EQ(c.Pixel(0, 0), 0u);
  c.SetPixel(-2, -1, Rgb(1, 2, 3));
  EXPECT_EQ(b.Pixel(0, 0), Rgb(1, 2, 3));
  // Moving the origin leaves the clip on the bitmap where it was.
  Canvas moved(b);
  moved.SetOrigin(3, 3);
  // Reaches bitmap (0, 0) only because the clip did not follow the origin; otherwise it would
  // begin at (3, 3).
  moved.SetPixel(-3, -3, Rgb(4, 5, 6));
  EXPECT_EQ(b.Pixel(0, 0), Rgb(4, 5, 6));
}

TEST(Canvas, KeyedAndTransparentDrawsLeaveOutTheKey) {
  const uint32_t kKey = Rgb(255, 0, 255), kInk = Rgb(0, 0, 200);
  // A 2 x 2 picture: key at the lower left and top right.
  Bitmap src(2, 2);
  src.SetPixel(0, 0, kInk);
  src.SetPixel(1, 0, kKey);
  src.SetPixel(0, 1, kKey);
  src.SetPixel(1, 1, kInk);
  struct Case {
    const char* what;
    bool transparent;
    int mode;  // 0 lower-left pixel, 1 fixed colour ink, 2 keyed call with kKey
    const char* picture;
  } cases[] = {
      {"opaque", false, 0, "##.\n##.\n...\n"},
      {"lower-left pixel", true, 0, "#..\n.#.\n...\n"},
      {"fixed colour", true, 1, ".#.\n#..\n...\n"},
      {"keyed", false, 2, "#..\n.#.\n...\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bitmap pic = src;
    // The keyed case leaves this flag off, which shows that DrawKeyed goes by its own argument.
    pic.SetTransparent(k.transparent);
    // With the ink as key the picture is reversed: the former key pixels are drawn and the ink is
    // left out. Without this call the lower-left pixel, here kKey, decides.
    if (k.mode == 1) pic.SetTransparentColor(kInk);
    Bitmap b = Filled(3, 3, kWhite);
    Canvas c(b);
    if (k.mode == 2)
      c.DrawKeyed(0, 0, pic, kKey);
    else
      c.Draw(0, 0, pic);
    EXPECT_EQ(Diff(b, kWhite), k.picture);
  }
  // Drawn over the edge, clipped.
  Bitmap b = Filled(3, 3, kWhite);
  Canvas c(b);
  // Only the source's top-left pixel lands on the bitmap; the other three fall beyond its edge.
  c.Draw(2, 2, src);
  EXPECT_EQ(b.Pixel(2, 2), kInk);
}

TEST(Canvas, CheckerStretchedPlainAndHalftone) {
  Bitmap checker(2, 2);
  checker.SetPixel(0, 0, 0);
  checker.SetPixel(1, 0, kWhite);
  checker.SetPixel(0, 1, kWhite);
  checker.SetPixel(1, 1, 0);
  Bitmap big = Filled(4, 4, Rgb(9, 9, 9));
  Canvas c(big);
  // Doubling sends target columns 0 and 1 to source column 0, and 2 and 3 to column 1: 1*2/8 and
  // 3*2/8 round down to 0, 5*2/8 and 7*2/8 to 1.
  c.StretchDraw({0, 0, 4, 4}, checker);
  EXPECT_EQ(Diff(big, kWhite),
            "##..\n"
            "##..\n"
            "..##\n"
            "..##\n");
  // Nearest by the centre: of 3 columns from 2 the first takes column 0,
  // the others column 1; the one row from 2 takes row 1.
  Bitmap three = Filled(3, 1, Rgb(9, 9, 9));
  Canvas c3(three);
  c3.StretchDraw({0, 0, 3, 1}, checker);
  EXPECT_EQ(Diff(three, kWhite), ".##\n");

  Bitmap one = Filled(1, 1, Rgb(9, 9, 9));
  Canvas c1(one);
  // Two black and two white pixels average 127.5, which is expected as 128.
  c1.StretchHalftone({0, 0, 1, 1}, checker, {0, 0, 2, 2});
  EXPECT_EQ(one.Pixel(0, 0), Rgb(128, 128, 128));
}

TEST(Canvas, ArgbIsDrawnPremultipliedOver) {
  Bitmap src(2, 1, plat::PixelFormat::Argb);
  // Written as a raw word through Row, so the alpha and the premultiplied channels are stored
  // exactly as given.
  src.Row(0)[0] = 0x80400000;  // red 0x40 at half alpha (premultiplied)
  src.Row(0)[1] = 0x00000000;  // transparent
  Bitmap b = Filled(2, 1, Rgb(100, 200, 50));
  Canvas c(b);
  c.Draw(0, 0, src);
  // 0x40 + 100 x 127 / 255 = 64 + 50, 200 x 127 / 255 = 100, 50 -> 25
  EXPECT_EQ(b.Pixel(0, 0), Rgb(114, 100, 25));
  // With alpha 0 the target's weight is 255 of 255, so the rounding must give back each channel
  // unchanged.
  EXPECT_EQ(b.Pixel(1, 0), Rgb(100, 200, 50));

  // Scaled bilinearly: an opaque picture of one colour stays that colour.
  Bitmap solid(2, 2, plat::PixelFormat::Argb);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) solid.Row(y)[x] = 0xFF102030;
  Bitmap big = Filled(6, 6, kWhite);
  Canvas cb(big);
  // Two pixels stretched to four take the scaling path; equal sizes would be copied over without
  // cairo.
  cb.DrawArgb({1, 1, 5, 5}, solid);
  // The corner pixels are where blending with transparency past the picture's edge would show
  // first. The two white checks after them prove that nothing is painted outside the rectangle.
  EXPECT_EQ(big.Pixel(1, 1), Rgb(0x10, 0x20, 0x30));
  EXPECT_EQ(big.Pixel(4, 4), Rgb(0x10, 0x20, 0x30));
  EXPECT_EQ(big.Pixel(0, 0), kWhite);
  EXPECT_EQ(big.Pixel(5, 5), kWhite);
}

// Ink: the count of pixels darker than the background, and where it is.
struct Ink {
  int count = 0;
  double topX = 0, bottomX = 0;
};

Ink InkOf(const Bitmap& b) {
  Ink ink;
  int top = 0, bottom = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      // Green stands in for brightness: on a white ground with dark text, anything above 128
      // counts as background, faint edge pixels included.
      if (plat::GreenOf(b.Pixel(x, y)) > 128) continue;
      ++ink.count;
      // The mean column of the upper half against that of the lower half measures the slant:
      // leaning right makes topX the larger.
      if (y < b.Height() / 2) {
        ink.topX += x;
        ++top;
      } else {
        ink.bottomX += x;
        ++bottom;
      }
    }
  // A half without ink keeps its 0 and is not divided by a count of zero.
  if (top) ink.topX /= top;
  if (bottom) ink.bottomX /= bottom;
  return ink;
}

TEST(Canvas, TextSitsInItsCellAndTheStylesShow) {
  Bitmap b = Filled(80, 30, kWhite);
  Canvas c(b);
  c.font.SetSize(9);
  // A clear brush leaves the cell unfilled, so every pixel that is not white below belongs to a
  // glyph.
  c.brush.style = plat::BrushStyle::Clear;
  c.TextOut(10, 5, "宋体");
  plat::Size e = c.TextExtent("宋体");
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x)
      if (b.Pixel(x, y) != kWhite) {
        ASSERT_TRUE(x >= 10 && x < 10 + e.width && y >= 5 && y < 5 + e.height) << x << "," << y;
      }
  // A solid brush fills exactly the cell.
  Bitmap o = Filled(80, 30, kWhite);
  Canvas co(o);
  co.font.SetSize(9);
  co.brush.color = Rgb(0, 255, 0);
  co.TextOut(10, 5, "宋体");
  EXPECT_EQ(o.Pixel(10, 5), Rgb(0, 255, 0));
  // The last pixel inside the cell, followed by the first one to its right: the cell's right edge
  // is exclusive.
  EXPECT_EQ(o.Pixel(10 + e.width - 1, 5 + e.height - 1), Rgb(0, 255, 0));
  EXPECT_EQ(o.Pixel(10 + e.width, 5), kWhite);
  EXPECT_EQ(o.Pixel(9, 5), kWhite);

  // Bold has more ink at the same advance; italic leans right.
  auto draw = [](bool bold, bool italic) {
    Bitmap t = Filled(60, 24, kWhite);
    Canvas ct(t);
    ct.font.SetSize(12);
    ct.font.bold = bold;
    ct.font.italic = italic;
    ct.brush.style = plat::BrushStyle::Clear;
    ct.TextOut(4, 2, "宋体");
    return t;
  };
  Ink plain = InkOf(draw(false, false)), bold = InkOf(draw(true, false)), italic = InkOf(draw(false, true));
  // Asks for more than ten percent extra ink, so that a small difference in smoothing does not
  // pass for bold.
  EXPECT_GT(bold.count, plain.count * 11 / 10);
  // The glyphs are not symmetrical themselves, so the plain text's own difference is the base, and
  // italic must exceed it by half a pixel.
  EXPECT_GT(italic.topX - italic.bottomX, plain.topX - plain.bottomX + 0.5);
  // Both extents are measured on this canvas with its initial font, so boldness is the only
  // difference between them.
  Canvas m(b);
  plat::Size regular = m.TextExtent("宋体");
  m.font.bold = true;
  EXPECT_EQ(m.TextExtent("宋体").width, regular.width);
}

TEST(Canvas, WrappedLabelStaysInItsRectangle) {
  Bitmap b = Filled(100, 80, kWhite);
  Canvas c(b);
  c.brush.style = plat::BrushStyle::Clear;
  int h = c.WrapText({10, 10, 60, 70}, "一段会被折成几行的中文标签 with words");
  // Taller than two lines of one letter, so the text was really broken up and the bounds check
  // below covers several lines.
  EXPECT_GT(h, c.TextHeight("x") * 2);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x)
      if (b.Pixel(x, y) != kWhite) {
        ASSERT_TRUE(x >= 10 && x < 60 && y >= 10 && y < 70) << x << "," << y;
      }
}

// Pictures for a person to look at: the faces at 9 points in the four
// styles, mixed text, and the primitives.
TEST(Canvas, WritesPicturesOfFacesAndPrimitives) {
  const char* faces[] = {"宋体", "黑体", "楷体_GB2312", "Arial", "Tahoma", "Times New Roman", "Courier New"};
  // Eight rows of 24 pixels, seven faces and the mixed line, with 8 more for the margins.
  Bitmap b = Filled(720, 24 * 8 + 8, kWhite);
  Canvas c(b);
  c.brush.style = plat::BrushStyle::Clear;
  int y = 4;
  for (const char* face : faces) {
    c.font = plat::Font{};
    c.font.face = face;
    c.font.SetSize(9);
    int x = 4;
    for (int style = 0; style < 4; ++style) {
      // The two low bits of style give plain, bold, italic and both together; the last is
      // underlined too.
      c.font.bold = style & 1;
      c.font.italic = style & 2;
      c.font.underline = style == 3;
      std::string text = std::string(face) + " 中文Abc";
      c.TextOut(x, y, text);
      // Advances by the measured width in the current style, so neighbouring samples do not
      // overlap.
      x += c.TextWidth(text) + 12;
    }
    y += 24;
  }
  // Drops the face and the bold, italic and underlined style left by the last sample.
  c.font = plat::Font{};
  c.font.color = Rgb(22, 112, 235);
  c.TextOut(4, y, "混合文字 mixed text 12345, 标点：“引号”！");
  ASSERT_TRUE(plat::WritePng(b, zvtest::PicturePath("canvas-faces.png")));

  Bitmap p = Filled(160, 100, Rgb(240, 240, 240));
  Canvas cp(p);
  cp.pen = {Rgb(200, 0, 0), 1};
  cp.brush = {Rgb(255, 255, 200)};
  cp.Rectangle({5, 5, 50, 40});
  cp.pen = {0x808080, 2, plat::PenStyle::Dot, plat::PenMode::NotXor};
  // Only the colour is given, so the style is the default solid one; white under not-xor leaves
  // the grey inside the band as it is.
  cp.brush = {kWhite};
  cp.Rectangle({60, 5, 150, 40});
  cp.pen = {Rgb(0, 0, 160), 1};
  cp.MoveTo(5, 50);
  cp.LineTo(150, 95);
  cp.pen = {Rgb(0, 120, 0), 2, plat::PenStyle::Dot};
  cp.MoveTo(5, 95);
  cp.LineTo(150, 50);
  // FrameRect takes its colour from the brush, so the green dotted pen still set here has no
  // effect on it.
  cp.brush = {Rgb(0, 0, 0)};
  cp.FrameRect({2, 2, 158, 98});
  ASSERT_TRUE(plat::WritePng(p, zvtest::PicturePath("canvas-primitives.png")));
}

}  // namespace
