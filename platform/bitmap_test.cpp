#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

#include "platform/files.h"
#include "tests/support/testing.h"

namespace {

void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A BMP file with an info header; pixel(x, y) gives the colour.
template <typename F>
std::string MakeBmp(int w, int h, int bpp, bool topDown, F pixel) {
  std::vector<uint32_t> palette;
  if (bpp == 8)
    for (int i = 0; i < 256; ++i) palette.push_back(plat::Rgb(i, 255 - i, i / 2));
  int stride = ((w * bpp + 31) / 32) * 4;
  uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size()) * 4;
  std::string s = "BM";
  Put32(s, offset + stride * h);
  Put32(s, 0);
  Put32(s, offset);
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(w));
  Put32(s, static_cast<uint32_t>(topDown ? -h : h));
  Put16(s, 1);
  Put16(s, bpp);
  Put32(s, 0);
  Put32(s, stride * h);
  Put32(s, 2835);
  Put32(s, 2835);
  Put32(s, 0);
  Put32(s, 0);
  for (uint32_t c : palette) {
    s.push_back(static_cast<char>(plat::BlueOf(c)));
    s.push_back(static_cast<char>(plat::GreenOf(c)));
    s.push_back(static_cast<char>(plat::RedOf(c)));
    s.push_back(0);
  }
  for (int r = 0; r < h; ++r) {
    int y = topDown ? r : h - 1 - r;
    std::string row;
    for (int x = 0; x < w; ++x) {
      uint32_t c = pixel(x, y);
      if (bpp == 8) {
        row.push_back(static_cast<char>(plat::RedOf(c)));  // palette index = red
        continue;
      }
      row.push_back(static_cast<char>(plat::BlueOf(c)));
      row.push_back(static_cast<char>(plat::GreenOf(c)));
      row.push_back(static_cast<char>(plat::RedOf(c)));
      if (bpp == 32) row.push_back(0);
    }
    row.resize(stride, '\0');
    s += row;
  }
  return s;
}

// A JPEG file of one colour, written with libjpeg.
std::string MakeJpeg(int w, int h, uint32_t color) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(w * 3);
  for (int x = 0; x < w; ++x) {
    row[x * 3] = plat::RedOf(color);
    row[x * 3 + 1] = plat::GreenOf(color);
    row[x * 3 + 2] = plat::BlueOf(color);
  }
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

TEST(Bitmap, HandlesNameBitmapsUntilDestroyed) {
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
  EXPECT_EQ(plat::CreateBitmap(plat::kMaxBitmapSide + 1, 1), 0u);
  EXPECT_EQ(plat::FindBitmap(0), nullptr);
}

TEST(Bitmap, FaultSeamFailsCreation) {
  struct FailLarge : plat::BitmapFaults {
    bool FailCreate(int w, int) override { return w == 40; }
  } faults;
  plat::SetBitmapFaults(&faults);
  plat::BitmapHandle small = plat::CreateBitmap(20, 20);
  EXPECT_NE(small, 0u);
  EXPECT_EQ(plat::CreateBitmap(40, 40), 0u);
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
  plat::StretchHalftone(one, 0, 0, 1, 1, src, 0, 0, 2, 2);
  EXPECT_EQ(one.Pixel(0, 0), plat::Rgb(100, 10, 0));

  plat::Bitmap big(40, 40), small(16, 16);
  big.Fill(plat::Rgb(246, 250, 253));
  plat::StretchHalftone(small, 0, 0, 16, 16, big, 0, 0, 40, 40);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(small.Pixel(x, y), plat::Rgb(246, 250, 253));

  plat::Bitmap up(4, 4);
  plat::StretchHalftone(up, 0, 0, 4, 4, src, 0, 0, 2, 2);  // enlarging repeats pixels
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
  EXPECT_NEAR(plat::RedOf(c), 200, 4);
  EXPECT_NEAR(plat::GreenOf(c), 120, 4);
  EXPECT_NEAR(plat::BlueOf(c), 40, 4);
}

TEST(Bitmap, BadFilesAreRefusedAndLeaveTheBitmapAsItWas) {
  std::string bmp = MakeBmp(8, 8, 24, false, [](int, int) { return plat::Rgb(1, 1, 1); });
  std::string jpeg = MakeJpeg(8, 8, plat::Rgb(9, 9, 9));
  std::string hugeBmp = bmp;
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
    b.Fill(plat::Rgb(5, 6, 7));
    EXPECT_FALSE(b.LoadBytes(data)) << data.size();
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(1, 1), plat::Rgb(5, 6, 7));
  }
  plat::Bitmap b(2, 2);
  EXPECT_FALSE(b.LoadFile("/nonexistent/x.bmp"));
}

}  // namespace
