/*
 * Checks PNG writing and loading, GIF decoding and image lists against results from outside the
 * code under test: ImageMagick's raw bytes, or pixels worked out by hand. Bitmap words hold alpha,
 * red, green and blue from the top byte down, with the colours premultiplied in Argb bitmaps, so
 * Straight converts them before they are compared with what MagickRgba returns. Tests that need
 * files put them in a TempInstall folder, and those that use ImageMagick need its convert command
 * on the path. The refusal tests also check what a failed load leaves in the caller's output.
 */
#include "platform/paint/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paint/canvas.h"
#include "platform/paint/imagelist.h"
#include "platform/paint/paint_fixture.h"
#include "platform/paint/picture_fixture.h"

namespace {

using plat::Bitmap;
using plat::PixelFormat;

// ImageMagick's straight RGBA bytes of a picture file.
std::string MagickRgba(const std::string& path, const std::string& options = "") {
  int status = 0;
  // The rgba output has no header: four bytes a pixel, row after row, and frame after frame for an
  // animation, so callers index it directly.
  std::string out = zvtest::RunCommand("convert '" + path + "' " + options + " rgba:- 2>/dev/null", &status);
  // EXPECT, not ASSERT, because gtest's ASSERT macros return void and this function returns a
  // string.
  EXPECT_EQ(status, 0) << path;
  return out;
}

// What a premultiplied pixel is as straight RGBA, as the PNG writer makes it.
std::string Straight(uint32_t word) {
  uint32_t a = word >> 24;
  std::string s;
  for (int shift : {16, 8, 0}) {
    uint32_t c = (word >> shift) & 0xFF;
    // Divides the alpha back out, rounding to nearest: 0x40 at alpha 0x80 gives (64 * 255 + 64) /
    // 128 = 128. A clear pixel has no colour to recover and would divide by zero, so it becomes 0.
    s.push_back(static_cast<char>(a == 0 ? 0 : (c * 255 + a / 2) / a));
  }
  s.push_back(static_cast<char>(a));
  return s;
}

TEST(Picture, MagickReadsWrittenPngsToTheSamePixels) {
  zvtest::TempInstall install;
  Bitmap plain(3, 2);
  // Red runs 0, 100, 200, green 7, 207 and blue 255, 205, 155: all fit a byte, and they differ
  // enough that swapped channels or rows show up.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) plain.SetPixel(x, y, plat::Rgb(x * 100, y * 200 + 7, 255 - x * 50));
  plain.Row(0)[0] &= 0x00FFFFFF;  // the ignored byte does not come through
  Bitmap argb(4, 1, PixelFormat::Argb);
  // An opaque, a clear and a half transparent pixel, then 0x33333333, which is white at alpha 51:
  // each colour equals the alpha and comes back as 255.
  argb.Row(0)[0] = 0xFF102030;
  argb.Row(0)[1] = 0x00000000;
  argb.Row(0)[2] = 0x80400020;
  argb.Row(0)[3] = 0x33333333;
  for (const Bitmap* b : {&plain, &argb}) {
    std::string path = install.program() + "p.png";
    ASSERT_TRUE(plat::WritePng(*b, path));
    std::string want;
    for (int y = 0; y < b->Height(); ++y)
      for (int x = 0; x < b->Width(); ++x)
        want += Straight(b->Format() == PixelFormat::Argb ? b->Row(y)[x] : b->Row(y)[x] | 0xFF000000u);
    EXPECT_EQ(MagickRgba(path), want);
    // And they come back as written (the opaque and the clear exactly).
    Bitmap back(1, 1);
    ASSERT_TRUE(plat::LoadPngFile(path, back));
    // Asserted because the checks below read the second pixel of the row.
    ASSERT_EQ(back.Width(), b->Width());
    EXPECT_EQ(back.Format(), PixelFormat::Argb);
    // The second pixel is the clear one in argb; in plain it must load as opaque although Bgrx
    // carries no alpha.
    EXPECT_EQ(back.Row(0)[1] >> 24, b->Format() == PixelFormat::Argb ? 0u : 0xFFu);
    EXPECT_EQ(back.Pixel(0, 0), b->Pixel(0, 0));
  }
}

TEST(Picture, PngsOfMagickLoadPremultiplied) {
  zvtest::TempInstall install;
  std::string path = install.program() + "m.png";
  zvtest::RunCommand("convert -size 2x1 xc:'rgba(255,0,0,0.5)' -fill 'rgb(200,100,0)' -draw 'point 0,0' "
                     "png32:'" + path + "'");
  Bitmap b(1, 1);
  ASSERT_TRUE(plat::LoadPngFile(path, b));
  // The point painted over the left pixel is opaque, so premultiplying leaves 200, 100, 0 as C8,
  // 64, 00.
  EXPECT_EQ(b.Row(0)[0], 0xFFC86400u);
  uint32_t half = b.Row(0)[1];
  // Half of 255 is 127.5, so either rounding is accepted.
  EXPECT_NEAR(double(half >> 24), 128, 1);
  EXPECT_NEAR(double((half >> 16) & 0xFF), 128, 1);  // 255 at half alpha
  EXPECT_EQ(half & 0xFFFF, 0u);
}

TEST(Picture, BadAndHugePngsAreRefusedBeforeTheirPixels) {
  zvtest::TempInstall install;
  Bitmap small(3, 3);
  std::string png;
  ASSERT_TRUE(plat::EncodePng(small, png));
  std::string huge = png;
  // Width and height are big-endian words at offsets 16 and 20, after the 8-byte signature and the
  // length and type of the first chunk.
  huge[16] = 0, huge[17] = 0, huge[18] = 0x40, huge[19] = 0;  // width 16384
  huge[20] = 0, huge[21] = 0, huge[22] = 0x40, huge[23] = 0;  // height 16384
  // The 3 x 3 picture has 9 pixels, so a limit of 8 refuses it and the limit of 9 further down
  // accepts it. The 33 bytes of the last case are the signature and the 25-byte IHDR chunk.
  struct Case {
    const char* what;
    std::string data;
    int64_t maxPixels;
  } cases[] = {
      {"empty", "", plat::kMaxBitmapPixels},
      {"not a PNG", "GIF89a and more bytes than a header needs...", plat::kMaxBitmapPixels},
      {"header claims 16384 x 16384", huge, plat::kMaxBitmapPixels},
      {"over the caller's limit", png, 8},
      {"cut in its data", png.substr(0, png.size() - 20), plat::kMaxBitmapPixels},
      {"header only", png.substr(0, 33), plat::kMaxBitmapPixels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Bgrx bitmap for each case: a refused load must leave its size and format alone, while
    // a successful one would make it Argb.
    Bitmap b(2, 2);
    EXPECT_FALSE(plat::LoadPngBytes(c.data, b, c.maxPixels));
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Format(), PixelFormat::Bgrx);
  }
  Bitmap b(2, 2);
  EXPECT_TRUE(plat::LoadPngBytes(png, b, 9));
  plat::CreateFolder(install.program() + "dir.png");
  EXPECT_FALSE(plat::LoadPngFile(install.program() + "dir.png", b));
  EXPECT_FALSE(plat::LoadPngFile(install.program() + "none.png", b));
}

// A GIF made by ImageMagick with every disposal, a transparent index and
// frames smaller than the screen decodes to its own coalesced frames.
TEST(Picture, GifFramesAreComposedAsMagickCoalescesThem) {
  zvtest::TempInstall install;
  std::string path = install.program() + "anim.gif";
  int status = 0;
  zvtest::RunCommand(
      "convert -dispose none -delay 20 -page 8x6+0+0 -size 8x6 xc:red "
      "-dispose background -delay 0 -page 8x6+2+1 -size 4x3 xc:blue "
      "-dispose previous -delay 1 -page 8x6+1+2 \\( -size 3x3 xc:lime -fill none -draw 'color 1,1 point' \\) "
      "-dispose none -delay 30 -page 8x6+5+3 -size 3x3 xc:yellow "
      "-dispose none -delay 7 -page 8x6+0+0 -size 1x1 xc:white '" + path + "'",
      &status);
  ASSERT_EQ(status, 0);
  std::vector<plat::GifFrame> frames;
  ASSERT_TRUE(plat::LoadGifFile(path, frames));
  ASSERT_EQ(frames.size(), 5u);
  std::string coalesced = MagickRgba(path, "-coalesce");
  ASSERT_EQ(coalesced.size(), 5u * 8 * 6 * 4);
  // GIF delays count hundredths of a second. The 0 and 1 given above are expected as 100 ms, while
  // 7 stays 70 ms.
  const int delays[] = {200, 100, 100, 300, 70};
  for (size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE(f);
    const Bitmap& p = frames[f].picture;
    EXPECT_EQ(frames[f].delayMs, delays[f]);
    ASSERT_EQ(p.Width(), 8);
    ASSERT_EQ(p.Height(), 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        // Frames are stacked as blocks of 6 rows: pixel 2,1 of frame 1 starts at byte ((6 + 1) * 8
        // + 2) * 4 = 232.
        const char* m = coalesced.data() + ((f * 6 + y) * 8 + x) * 4;
        uint32_t word = p.Row(y)[x];
        // Only the alpha of a clear pixel is compared, since its colour is never seen.
        if (static_cast<uint8_t>(m[3]) == 0) {
          ASSERT_EQ(word >> 24, 0u) << x << "," << y;
          continue;
        }
        ASSERT_EQ(Straight(word), std::string(m, 4)) << x << "," << y;
      }
  }
}

TEST(Picture, GifLimitsAreKeptBeforeAllocation) {
  using picturetest::GifFrameSpec;
  using picturetest::MakeGif;
  std::vector<plat::GifFrame> frames;
  // Our own bytes first: a transparent index over the frame before.
  ASSERT_TRUE(plat::DecodeGif(MakeGif(2, 1, {{0, 0, 2, 1}, {1, 0, 1, 1, 0, 5, 1}}), frames));
  ASSERT_EQ(frames.size(), 2u);
  // The second frame covers only the right pixel, so the left one must be carried over from the
  // first.
  EXPECT_EQ(frames[1].picture.Row(0)[0], 0xFFFF0000u);
  EXPECT_EQ(frames[1].picture.Row(0)[1], 0xFFFF0000u);  // index 1 transparent: red stays
  EXPECT_EQ(frames[1].delayMs, 50);

  std::vector<GifFrameSpec> many(plat::kMaxGifFrames + 5);
  ASSERT_TRUE(plat::DecodeGif(MakeGif(2, 2, many), frames));
  // Frames past the limit are dropped and the decode still succeeds.
  EXPECT_EQ(frames.size(), size_t(plat::kMaxGifFrames));

  std::string gif = MakeGif(4, 4, {{0, 0, 4, 4}});
  struct Case {
    const char* what;
    std::string data;
  } cases[] = {
      {"screen wider than the limit", MakeGif(plat::kMaxGifSide + 1, 4, {{0, 0, 1, 1}})},
      {"frame taller than the limit", MakeGif(4, 4, {{0, 0, 1, plat::kMaxGifSide + 1}})},
      {"cut inside the first frame", gif.substr(0, gif.size() - 4)},
      {"header only", gif.substr(0, 13)},
      {"not a GIF", "PNG is not GIF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(plat::DecodeGif(c.data, frames));
    // The first case starts with the frames of the decode above still in the vector, so this shows
    // that a failure empties it.
    EXPECT_TRUE(frames.empty());
  }
}

TEST(ImageList, CellsAreCutFromStripsWithTheirMasks) {
  const uint32_t kMagenta = plat::Rgb(255, 0, 255), kInk = plat::Rgb(0, 0, 99), kWhite = 0xFFFFFF;
  // Three 2 x 2 cells and a narrower rest: cell 0 keyed by magenta, cell 1
  // by ink at its lower left, cell 2 by white.
  Bitmap strip(7, 2);
  // Each row lists one cell as upper left, upper right, lower left, lower right; the third value
  // is the one that becomes the cell's key.
  const uint32_t cells[3][4] = {{kInk, kMagenta, kMagenta, kInk},
                                {kMagenta, kMagenta, kInk, kMagenta},
                                {kInk, kInk, kWhite, kInk}};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 4; ++i) strip.SetPixel(c * 2 + i % 2, i / 2, cells[c][i]);
  plat::ImageList list(2, 2);
  EXPECT_EQ(list.Add(strip), 0);
  EXPECT_EQ(list.Count(), 3);
  // One column is less than a whole cell, so nothing is added.
  EXPECT_EQ(list.Add(Bitmap(1, 2)), -1);
  struct Case {
    int cell;
    uint32_t want[4];
  } cases[] = {
      {0, {kInk, 1, 1, kInk}},  // 1: the background shows
      {1, {kMagenta, kMagenta, 1, kMagenta}},
      {2, {kInk, kInk, 1, kInk}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cell);
    Bitmap b(2, 2);
    b.Fill(plat::Rgb(1, 1, 1));
    plat::Canvas canvas(b);
    list.Draw(canvas, 0, 0, k.cell);
    // The 1 in the table is only a marker, which no cell uses as a colour; it stands for the grey
    // the bitmap was filled with.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.Pixel(i % 2, i / 2), k.want[i] == 1 ? plat::Rgb(1, 1, 1) : k.want[i]);
  }
  Bitmap out(9, 9);
  ASSERT_TRUE(list.GetBitmap(1, out));
  EXPECT_EQ(out.Width(), 2);
  EXPECT_TRUE(out.Transparent());
  EXPECT_EQ(out.TransparentColor(), kInk);
  EXPECT_EQ(out.Pixel(0, 0), kMagenta);
  EXPECT_FALSE(list.GetBitmap(3, out));

  // A key given for the strip; an unmasked list draws every pixel.
  plat::ImageList keyed(2, 2);
  // One key now serves all cells: cell 2 loses its ink and keeps the white that was its own key
  // before.
  keyed.Add(strip, kInk);
  Bitmap b(2, 2);
  plat::Canvas canvas(b);
  keyed.Draw(canvas, 0, 0, 2);
  EXPECT_EQ(b.Pixel(0, 1), kWhite);
  EXPECT_EQ(b.Pixel(0, 0), 0u);
  plat::ImageList plain(2, 2, false);
  plain.Add(strip);
  plain.Draw(canvas, 0, 0, 0);
  EXPECT_EQ(b.Pixel(1, 0), kMagenta);
  // Nothing is checked afterwards: a negative index just has to return.
  plain.Draw(canvas, 0, 0, -1);
}

}  // namespace
