/*
 * Checks the bitmap class, its handle table, the loaders, the drawing functions and the desktop
 * metrics. Pictures are built in memory by the fixture, then loaded from bytes or through a file
 * in a temporary folder, and their pixels are compared with values worked out from the fixture's
 * rules. Loads that must fail start from a small bitmap whose size is checked afterwards, which
 * shows that a refusal leaves it alone. The fault pointer and the desktop metrics outlive a test,
 * so the tests that set them put them back.
 */
#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/bitmap_fixture.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "tests/support/testing.h"

namespace {

using bmtest::MakeBmp;
using bmtest::MakeJpeg;
using bmtest::MakeJpegOf;

TEST(Bitmap, HandlesNameBitmapsUntilDestroyed) {
  // The table is shared by the whole process, so the count is compared with its value at the
  // start, not with 0.
  size_t before = plat::BitmapCount();
  plat::BitmapHandle h = plat::CreateBitmap(16, 20);
  ASSERT_NE(h, 0u);
  auto b = plat::FindBitmap(h);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Width(), 16);
  EXPECT_EQ(b->Height(), 20);
  EXPECT_EQ(b->Pixel(3, 3), 0u);  // black when made
  EXPECT_EQ(plat::BitmapCount(), before + 1);
  EXPECT_TRUE(plat::DestroyBitmap(h));
  EXPECT_FALSE(plat::DestroyBitmap(h));
  EXPECT_EQ(plat::FindBitmap(h), nullptr);
  EXPECT_EQ(plat::CreateBitmap(0, 5), 0u);
  // The pixel count is small here, so it is the side limit alone that refuses.
  EXPECT_EQ(plat::CreateBitmap(plat::kMaxBitmapSide + 1, 1), 0u);
  EXPECT_EQ(plat::FindBitmap(0), nullptr);
}

TEST(Bitmap, FaultSeamFailsCreation) {
  struct FailLarge : plat::BitmapFaults {
    // Decides by width, so 20 passes and 40 fails while the same seam is installed.
    bool FailCreate(int w, int) override { return w == 40; }
  } faults;
  plat::SetBitmapFaults(&faults);
  plat::BitmapHandle small = plat::CreateBitmap(20, 20);
  EXPECT_NE(small, 0u);
  EXPECT_EQ(plat::CreateBitmap(40, 40), 0u);
  // The bitmap code keeps the bare address of this local object, so it is withdrawn before the
  // test ends.
  plat::SetBitmapFaults(nullptr);
  plat::DestroyBitmap(small);
}

TEST(Bitmap, PixelsFillAndCopyClipToTheBitmaps) {
  plat::Bitmap a(4, 3), b(3, 3);
  a.Fill(plat::Rgb(1, 2, 3));
  EXPECT_EQ(a.Pixel(3, 2), plat::Rgb(1, 2, 3));
  EXPECT_EQ(a.Pixel(4, 0), 0u);
  a.SetPixel(0, 0, plat::Rgb(200, 100, 50));
  a.SetPixel(-1, 0, plat::Rgb(9, 9, 9));  // ignored
  EXPECT_EQ(plat::RedOf(a.Pixel(0, 0)), 200);
  EXPECT_EQ(plat::BlueOf(a.Pixel(0, 0)), 50);
  // From (1, 1) the target has room for two columns and two rows, so only source pixels (0, 0) to
  // (1, 1) arrive.
  plat::CopyRect(b, 1, 1, a, 0, 0, 4, 4);  // hangs over both edges
  EXPECT_EQ(b.Pixel(0, 0), 0u);
  EXPECT_EQ(b.Pixel(1, 1), plat::Rgb(200, 100, 50));
  EXPECT_EQ(b.Pixel(2, 2), plat::Rgb(1, 2, 3));
}

TEST(Bitmap, HalftoneStretchAveragesTheCoveredArea) {
  plat::Bitmap src(2, 2), one(1, 1);
  src.SetPixel(0, 0, plat::Rgb(0, 0, 0));
  src.SetPixel(1, 0, plat::Rgb(100, 0, 0));
  src.SetPixel(0, 1, plat::Rgb(200, 0, 0));
  src.SetPixel(1, 1, plat::Rgb(100, 40, 0));
  // The one target pixel covers all four source pixels equally: red (0 + 100 + 200 + 100) / 4 =
  // 100, green 40 / 4 = 10.
  plat::StretchHalftone(one, 0, 0, 1, 1, src, 0, 0, 2, 2);
  EXPECT_EQ(one.Pixel(0, 0), plat::Rgb(100, 10, 0));

  plat::Bitmap big(40, 40), small(16, 16);
  big.Fill(plat::Rgb(246, 250, 253));
  // Each target pixel spans 40 / 16 = 2.5 source pixels, so its edges cut through pixels; the
  // partial weights must still give back the even colour.
  plat::StretchHalftone(small, 0, 0, 16, 16, big, 0, 0, 40, 40);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(small.Pixel(x, y), plat::Rgb(246, 250, 253));

  plat::Bitmap up(4, 4);
  plat::StretchHalftone(up, 0, 0, 4, 4, src, 0, 0, 2, 2);  // enlarging repeats pixels
  // The scale is 0.5, so target column 3 covers source 1.5 to 2.0, which lies in column 1 alone.
  EXPECT_EQ(up.Pixel(3, 3), plat::Rgb(100, 40, 0));
  EXPECT_EQ(up.Pixel(0, 3), plat::Rgb(200, 0, 0));
}

TEST(Bitmap, LoadsBmpFilesOfTheirSize) {
  zvtest::TempInstall install;
  auto colour = [](int x, int y) { return plat::Rgb(x * 10, y * 20, 7); };
  struct Case {
    int bpp;
    bool topDown;
  } cases[] = {{24, false}, {24, true}, {32, false}, {8, false}};
  // Five pixels fill 15 bytes at 24 bits and 5 bytes at 8 bits, so these cases also depend on the
  // row padding being skipped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    std::string path = install.program() + "p.bmp";
    ASSERT_TRUE(plat::WriteFile(path, MakeBmp(5, 3, c.bpp, c.topDown, colour)));
    plat::Bitmap b(1, 1);
    ASSERT_TRUE(b.LoadFile(path));
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Height(), 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        // At 8 bits the fixture stores the red value as palette index, and entry i is (i, 255 - i,
        // i / 2): index 20 reads back as (20, 235, 10).
        uint32_t want = c.bpp == 8 ? plat::Rgb(x * 10, 255 - x * 10, x * 5) : colour(x, y);
        ASSERT_EQ(b.Pixel(x, y), want) << x << "," << y;
      }
  }
}

TEST(Bitmap, LoadsJpegFilesOfTheirSize) {
  zvtest::TempInstall install;
  std::string path = install.program() + "p.jpg";
  ASSERT_TRUE(plat::WriteFile(path, MakeJpeg(60, 45, plat::Rgb(200, 120, 40))));
  plat::Bitmap b(40, 40);
  ASSERT_TRUE(b.LoadFile(path));
  EXPECT_EQ(b.Width(), 60);
  EXPECT_EQ(b.Height(), 45);
  uint32_t c = b.Pixel(30, 20);
  // JPEG is lossy, so the colour is only required to be near.
  EXPECT_NEAR(plat::RedOf(c), 200, 4);
  EXPECT_NEAR(plat::GreenOf(c), 120, 4);
  EXPECT_NEAR(plat::BlueOf(c), 40, 4);
}

// A progressive JPEG is read up to a hundred scans; one with its smallest
// scan repeated past that is refused with a line, whatever its size.
TEST(Bitmap, ProgressiveJpegsOfMoreThanAHundredScansAreRefused) {
  const std::string plain = MakeJpegOf(
      48, 40, [](int x, int y) { return plat::Rgb(x * 5, y * 6, 90); }, 90, true);
  // The repeat counts below build on exactly 10 scans, so the test stops if the encoder writes
  // another number.
  ASSERT_EQ(bmtest::JpegScans(plain).size(), 10u);
  // 10 + 90 = 100 scans is the last count that loads; 91 repeats make 101.
  const struct {
    int repeats;
    bool loads;
  } cases[] = {{0, true}, {90, true}, {91, false}, {5000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repeats);
    const std::string jpeg = bmtest::RepeatSmallestScan(plain, c.repeats);
    ASSERT_EQ(bmtest::JpegScans(jpeg).size(), 10u + c.repeats);
    plat::Bitmap b(3, 3);
    // The message is captured to tell a refusal by the scan limit from a decoding failure of
    // another kind.
    testing::internal::CaptureStderr();
    EXPECT_EQ(b.LoadBytes(jpeg), c.loads);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.Width(), c.loads ? 48 : 3);
    EXPECT_EQ(said.find("a JPEG of more than 100 scans refused") != std::string::npos, !c.loads) << said;
    if (c.repeats == 0) {
      // The picture's red is x * 5, so about 100 at column 20.
      EXPECT_NEAR(plat::RedOf(b.Pixel(20, 10)), 100, 8);
    }
  }
}

// A few hundred bytes claiming a huge picture are refused before the
// pixels are allocated; data that ends early is refused, not filled in.
TEST(Bitmap, HugeClaimsAndCutDataAreRefused) {
  std::string jpeg = MakeJpeg(64, 48, plat::Rgb(9, 90, 200));
  std::string huge = jpeg;
  // The marker that opens a baseline frame header. After it come two length bytes and one
  // precision byte, then the height at +5 and the width at +7, high byte first.
  size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge[sof + 5] = '\x10', huge[sof + 6] = '\x00';  // height 4096
  huge[sof + 7] = '\x40', huge[sof + 8] = '\x00';  // width 16384
  std::string hugeBmp = MakeBmp(8, 8, 24, false, [](int, int) { return plat::Rgb(1, 1, 1); });
  // 16384 x 4096 is exactly kMaxBitmapPixels and passes the general size check, so only this limit
  // of 4194304 refuses the huge claim.
  const int64_t limit = 4 << 20;
  struct Case {
    const char* what;
    std::string data;
    int64_t maxPixels;
  } cases[] = {
      {"jpeg claiming 16384 x 4096", huge, limit},
      {"jpeg over the caller's limit", jpeg, 64 * 48 - 1},
      {"bmp over the caller's limit", hugeBmp, 63},
      {"jpeg without its end", jpeg.substr(0, jpeg.size() - 2), plat::kMaxBitmapPixels},
      {"jpeg cut in its data", jpeg.substr(0, jpeg.size() * 2 / 3), plat::kMaxBitmapPixels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::Bitmap b(2, 2);
    EXPECT_FALSE(b.LoadBytes(c.data, c.maxPixels));
    EXPECT_EQ(b.Width(), 2);
  }
  plat::Bitmap b(2, 2);
  // The limit is inclusive: 64 * 48 pixels load here, while one less was refused above.
  EXPECT_TRUE(b.LoadBytes(jpeg, 64 * 48));
  EXPECT_TRUE(b.LoadBytes(hugeBmp, 64));
}

// A whole picture just over 16 megapixels decodes only for a caller that
// allows more.
TEST(Bitmap, PicturesOverSixteenMegapixelsNeedTheLimitOfTheirUse) {
  // 4097 x 4096 = 16781312 pixels, 4096 more than the default limit of 16777216.
  std::string big = MakeBmp(4097, 4096, 8, false, [](int, int) { return plat::Rgb(7, 0, 0); });
  plat::Bitmap b(2, 2);
  EXPECT_FALSE(b.LoadBytes(big));
  EXPECT_EQ(b.Width(), 2);
  EXPECT_TRUE(b.LoadBytes(big, plat::kMaxBitmapPixels));
  EXPECT_EQ(b.Width(), 4097);
  // Index 7 of the fixture's palette, whose blue is 7 / 2 = 3.
  EXPECT_EQ(b.Pixel(4096, 4095), plat::Rgb(7, 255 - 7, 3));
}

TEST(Bitmap, BadFilesAreRefusedAndLeaveTheBitmapAsItWas) {
  std::string bmp = MakeBmp(8, 8, 24, false, [](int, int) { return plat::Rgb(1, 1, 1); });
  std::string jpeg = MakeJpeg(8, 8, plat::Rgb(9, 9, 9));
  std::string hugeBmp = bmp;
  // Offset 18 is the low byte of the width. At 255 pixels a row takes 768 bytes, so eight rows run
  // past the end of the data.
  hugeBmp[18] = '\xFF';  // width 255 with the data of 8
  const std::string cases[] = {
      "",
      "BM",
      bmp.substr(0, bmp.size() - 10),   // pixel data cut short
      hugeBmp,
      jpeg.substr(0, 40),               // header cut short
      "\xFF\xD8\xFF garbage",
      "GIF89a",
  };
  for (const std::string& data : cases) {
    plat::Bitmap b(2, 2);
    // A known colour shows that the pixels survive a refusal, not just the size.
    b.Fill(plat::Rgb(5, 6, 7));
    EXPECT_FALSE(b.LoadBytes(data)) << data.size();
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(1, 1), plat::Rgb(5, 6, 7));
  }
  plat::Bitmap b(2, 2);
  EXPECT_FALSE(b.LoadFile("/nonexistent/x.bmp"));
}

}  // namespace

namespace {

// cairo and the painters read the words directly: the layout is a format.
TEST(Bitmap, RowsAreWordsOfBlueGreenRedInMemory) {
  plat::Bitmap b(3, 2);
  EXPECT_EQ(b.Stride(), 12);
  // The pointers count in words, so rows of three pixels lie 3 apart, which is 12 bytes.
  EXPECT_EQ(b.Row(1) - b.Row(0), 3);
  b.SetPixel(2, 1, plat::Rgb(0x11, 0x22, 0x33));
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(b.Row(1) + 2);
  EXPECT_EQ(bytes[0], 0x33);  // blue
  EXPECT_EQ(bytes[1], 0x22);
  EXPECT_EQ(bytes[2], 0x11);  // red
  EXPECT_EQ(b.Row(1)[2] & 0xFFFFFF, 0x112233u);
  b.Row(0)[0] = 0x00445566;  // the fourth byte is ignored
  EXPECT_EQ(b.Pixel(0, 0), plat::Rgb(0x44, 0x55, 0x66));

  plat::Bitmap a(2, 2, plat::PixelFormat::Argb);
  EXPECT_EQ(a.Format(), plat::PixelFormat::Argb);
  EXPECT_EQ(a.Row(0)[0], 0u);  // made transparent
  a.SetPixel(1, 1, plat::Rgb(1, 2, 3));
  EXPECT_EQ(a.Row(1)[1], 0xFF010203u);  // opaque
  EXPECT_FALSE(a.SetSize(0, 3, plat::PixelFormat::Bgrx));
  EXPECT_EQ(a.Width(), 2);
  EXPECT_TRUE(a.SetSize(5, 1, plat::PixelFormat::Bgrx));
  EXPECT_EQ(a.Format(), plat::PixelFormat::Bgrx);
  EXPECT_EQ(a.Pixel(4, 0), 0u);
}

TEST(Bitmap, TransparentColorIsFixedOrTheLowerLeftPixel) {
  plat::Bitmap b(3, 3);
  b.Fill(plat::Rgb(9, 9, 9));
  b.SetPixel(0, 2, plat::Rgb(255, 0, 255));
  EXPECT_FALSE(b.Transparent());
  EXPECT_EQ(b.TransparentColor(), plat::Rgb(255, 0, 255));
  // Without a fixed key nothing is stored: the pixel is read again at each call.
  b.SetPixel(0, 2, plat::Rgb(1, 2, 3));  // follows the pixel
  EXPECT_EQ(b.TransparentColor(), plat::Rgb(1, 2, 3));
  b.SetTransparentColor(plat::Rgb(255, 255, 255));
  EXPECT_TRUE(b.FixedTransparentColor());
  EXPECT_EQ(b.TransparentColor(), plat::Rgb(255, 255, 255));
  b.SetTransparentAuto();
  EXPECT_EQ(b.TransparentColor(), plat::Rgb(1, 2, 3));
}

TEST(Bitmap, GreyKeepsOnlySameSizedCopies) {
  plat::Bitmap src(2, 1), dst(2, 1), other(3, 1);
  src.SetPixel(0, 0, plat::Rgb(10, 20, 31));  // 61 / 3 = 20
  // (255 + 255 + 254) / 3 = 254.67, cut to 254.
  src.SetPixel(1, 0, plat::Rgb(255, 255, 254));
  other.Fill(plat::Rgb(7, 7, 7));
  plat::GreyCopy(src, other);
  EXPECT_EQ(other.Pixel(0, 0), plat::Rgb(7, 7, 7));
  plat::GreyCopy(src, dst);
  EXPECT_EQ(dst.Pixel(0, 0), plat::Rgb(20, 20, 20));
  EXPECT_EQ(dst.Pixel(1, 0), plat::Rgb(254, 254, 254));
  EXPECT_EQ(src.Pixel(0, 0), plat::Rgb(10, 20, 31));
  plat::GreyInPlace(src);
  EXPECT_EQ(src.Pixel(0, 0), plat::Rgb(20, 20, 20));
}

TEST(Bitmap, BlendRectMixesTheSourceIntoTheClampedRectangle) {
  plat::Bitmap src(2, 2);
  src.Fill(plat::Rgb(200, 0, 101));
  struct Case {
    const char* what;
    plat::Rect rect;
    double factor;
    uint32_t at11, at33;  // target pixels (1, 1) and (3, 3), target 100, 100, 100
  } cases[] = {
      {"factor 0 leaves the target", {1, 1, 3, 3}, 0.0, plat::Rgb(100, 100, 100), plat::Rgb(100, 100, 100)},
      {"factor 1 copies the source", {1, 1, 3, 3}, 1.0, plat::Rgb(200, 0, 101), plat::Rgb(100, 100, 100)},
      // 100 + 100 x 0.65 = 165; 100 - 100 x 0.65 = 35; 100 + 0.65 = 100.65
      {"a fraction truncates toward zero", {1, 1, 3, 3}, 0.65, plat::Rgb(165, 35, 100), plat::Rgb(100, 100, 100)},
      {"a larger rectangle reads no pixel beyond the source", {1, 1, 4, 4}, 1.0, plat::Rgb(200, 0, 101),
       plat::Rgb(100, 100, 100)},
      {"a rectangle clamped smaller than the source", {3, 3, 9, 9}, 1.0, plat::Rgb(100, 100, 100),
       plat::Rgb(100, 100, 100)},
      {"a negative corner clamped to 0", {-1, -1, 2, 2}, 1.0, plat::Rgb(200, 0, 101), plat::Rgb(100, 100, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::Bitmap dst(4, 4);
    dst.Fill(plat::Rgb(100, 100, 100));
    // {-1, -1, 2, 2} is clamped to {0, 0, 2, 2}, so target (1, 1) takes source (1, 1). {3, 3, 9,
    // 9} shrinks to one pixel, less than the source, and nothing is mixed.
    plat::BlendRect(src, dst, c.rect, c.factor);
    EXPECT_EQ(dst.Pixel(1, 1), c.at11);
    EXPECT_EQ(dst.Pixel(3, 3), c.at33);
  }
  plat::Bitmap tiny(1, 1);
  tiny.Fill(plat::Rgb(1, 1, 1));
  plat::BlendRect(src, tiny, {0, 0, 1, 1}, 1.0);  // target smaller than the source
  EXPECT_EQ(tiny.Pixel(0, 0), plat::Rgb(1, 1, 1));
}

TEST(Desktop, MetricsDefaultUntilABackEndSetsThem) {
  EXPECT_EQ(plat::GetScreenSize(), (plat::Size{1280, 800}));
  EXPECT_EQ(plat::GetWorkArea(), (plat::Rect{0, 0, 1280, 770}));
  plat::SetDesktopMetrics({800, 600}, {0, 30, 900, 600});
  // The right edge of 900 is cut to the screen's width of 800.
  EXPECT_EQ(plat::GetWorkArea(), (plat::Rect{0, 30, 800, 600}));
  // Puts back the defaults checked at the top, as the metrics would otherwise stay changed for
  // later tests.
  plat::SetDesktopMetrics({1280, 800}, {0, 0, 1280, 770});
}

}  // namespace
