/*
 * Checks the blend primitives at three levels: single channels, single pixels and whole pictures.
 * The channel formulas are compared with the extended-precision reference for every mask value and
 * for chosen factors. The picture tests give the same noise to a primitive and to its counterpart
 * in skinref, then compare pixel by pixel. The remaining tests pin the edge rules by hand-worked
 * values: clamped reads, negative origins, white overlay pixels and a missing skin.
 */
#include "skinkit/blend.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>

#include "skinkit/blend_reference.h"

using plat::Bitmap;

namespace {

Bitmap Solid(int w, int h, uint32_t colour) {
  Bitmap b(w, h);
  b.Fill(colour);
  return b;
}

// The generator's sequence is fixed by the seed, so a failing case shows the same pixels on the
// next run.
Bitmap Noise(int w, int h, uint32_t seed) {
  std::mt19937 gen(seed);
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, gen() & 0xFFFFFF);
  return b;
}

// A mask of random weights (blue, green and red alike).
Bitmap NoiseMask(int w, int h, uint32_t seed) {
  std::mt19937 gen(seed);
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t m = static_cast<uint8_t>(gen());
      b.SetPixel(x, y, plat::Rgb(m, m, m));
    }
  return b;
}

::testing::AssertionResult SamePixels(const Bitmap& a, const Bitmap& b) {
  // Sizes come first because the loop below uses the coordinates of a for both pictures.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return ::testing::AssertionFailure() << "sizes differ";
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << std::hex << a.Pixel(x, y)
                                             << " against " << b.Pixel(x, y);
  return ::testing::AssertionSuccess();
}

TEST(SkinBlend, FactorsAreTheFloatsOfTheirBitPatterns) {
  EXPECT_EQ(std::bit_cast<uint32_t>(kSkinFactor70), 0x3F333333u);
  EXPECT_EQ(std::bit_cast<uint32_t>(kSkinFactor85), 0x3F59999Au);
}

// One pixel through each primitive: the values the painters' arithmetic
// is known by.
TEST(SkinBlend, OnePixelGivesTheKnownTruncatedValues) {
  // Worked by hand: 0 + 0.69999999 x 10 is 6.9999999 and gives 6; 20 - 0.85000002 x 20 is
  // 2.9999995 and gives 2. Rounding to nearest would give 7 and 3, so these rows catch a lost
  // truncation.
  struct Case {
    const char* what;
    bool mask;    // through a mask of value m, else by the factor f
    float f;
    uint8_t m;
    uint8_t s, d, want;
  } cases[] = {
      {"factor 0.7 from 0 towards 10", false, kSkinFactor70, 0, 0, 10, 6},
      {"factor 0.85 from 20 towards 0", false, kSkinFactor85, 0, 20, 0, 2},
      {"factor 0 copies the skin", false, 0.0f, 0, 77, 200, 77},
      {"mask 1 over white skin", true, 0, 1, 255, 0, 253},
      {"mask 0 shows the skin only", true, 0, 0, 77, 200, 77},
      {"mask 255 keeps the own colour", true, 0, 255, 77, 200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Equal channels let one expected number check all three.
    Bitmap skin = Solid(1, 1, plat::Rgb(c.s, c.s, c.s));
    Bitmap target = Solid(1, 1, plat::Rgb(c.d, c.d, c.d));
    if (c.mask)
      SkinBlendMask(target, skin, 0, 0, Solid(1, 1, plat::Rgb(c.m, c.m, c.m)));
    else
      SkinBlendFactor(target, &skin, 0, 0, c.f);
    EXPECT_EQ(target.Pixel(0, 0), plat::Rgb(c.want, c.want, c.want));
  }
  // The float factor is what makes 6: a double 0.7 would give 7.
  EXPECT_EQ(SkinBlendChannel(0, 10, 0.7), 7);
}

TEST(SkinBlend, DoubleGivesTheExtendedPrecisionResultForEveryValue) {
  // Runs through all 256 x 256 x 256 combinations. The inner loops compare with a plain if and
  // report the first mismatch, which keeps assertion overhead out of some 16.8 million steps.
  for (int m = 0; m < 256; ++m) {
    const long double wl = static_cast<float>(static_cast<long double>(m) / 255.0L);
    ASSERT_EQ(SkinMaskWeight(static_cast<uint8_t>(m)), static_cast<double>(wl)) << "m " << m;
    const double w = SkinMaskWeight(static_cast<uint8_t>(m));
    const int64_t w32 = SkinFixedWeight(w);
    // SkinFixedWeight answers -1 for a weight without an exact fixed-point form. No mask value may
    // do so, or the fixed-point formula below would be fed a meaningless weight.
    ASSERT_GE(w32, 0) << "m " << m;
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d) {
        const uint8_t want = skinref::Mix(s, d, wl);
        if (SkinBlendChannel(s, d, w) != want || SkinBlendChannelFixed(s, d, w32) != want)
          FAIL() << "s " << s << " d " << d << " m " << m;
      }
  }
  // 0.5 is the easy case, a fixed-point weight of exactly 2^31; the two skin factors have long
  // binary fractions that must still come out whole after the multiplication by 2^32.
  for (float f : {kSkinFactor70, kSkinFactor85, 0.5f}) {
    const int64_t w32 = SkinFixedWeight(f);
    ASSERT_GE(w32, 0) << f;
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d) {
        const uint8_t want = skinref::Mix(s, d, static_cast<long double>(f));
        if (SkinBlendChannel(s, d, f) != want || SkinBlendChannelFixed(s, d, w32) != want)
          FAIL() << "s " << s << " d " << d << " f " << f;
      }
  }
  // A factor without an exact fixed-point form is blended in double.
  EXPECT_EQ(SkinFixedWeight(std::ldexp(1.0f, -40)), -1);
}

// Every primitive against the plain reference, with the target reaching
// past the source's and the mask's right and bottom edges (clamped reads)
// or lying inside them.
TEST(SkinBlend, PrimitivesMatchTheReferenceInsideAndPastTheEdges) {
  // The sizes make source and mask run out at different places. In the right-edge row the target
  // reads columns 14 to 25: the source, 20 wide, clamps from the seventh target column, the mask,
  // 25 wide, at the twelfth.
  struct Case {
    const char* what;
    int tw, th;  // target
    int sw, sh;  // source
    int mw, mh;  // mask
    int x, y;
  } cases[] = {
      {"inside", 8, 6, 40, 30, 40, 30, 5, 7},
      {"past the right edge", 12, 5, 20, 30, 25, 30, 14, 3},
      {"past the bottom edge", 6, 12, 20, 10, 20, 8, 2, 4},
      {"past both, mask smaller than source", 15, 15, 10, 10, 4, 3, 6, 6},
      {"origin beyond the source", 5, 5, 10, 10, 10, 10, 30, 40},
      {"one-pixel source", 4, 3, 1, 1, 2, 2, 0, 0},
  };
  // Counts up for each picture, so source, mask, target and overlay hold unrelated noise and a
  // mix-up between them shows.
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bitmap source = Noise(c.sw, c.sh, seed++), mask = NoiseMask(c.mw, c.mh, seed++);
    const Bitmap start = Noise(c.tw, c.th, seed++), overlay = Noise(c.tw, c.th, seed++);
    {
      // Both sides begin as copies of the same start, since the blends read the target as well as
      // write it.
      Bitmap ours = start, ref = start;
      SkinBlendMask(ours, source, c.x, c.y, mask);
      skinref::BlendMask(ref, source, c.x, c.y, mask);
      EXPECT_TRUE(SamePixels(ours, ref)) << "mask";
    }
    {
      Bitmap ours = start, ref = start;
      SkinBlendMaskAt(ours, source, c.x, c.y, mask);
      skinref::BlendMaskAt(ref, source, c.x, c.y, mask);
      EXPECT_TRUE(SamePixels(ours, ref)) << "mask at";
    }
    // 1e-7 x 2^32 is about 429.5, not a whole number, so this factor has no exact fixed-point
    // weight and must match the reference without one.
    for (float f : {0.0f, kSkinFactor70, kSkinFactor85, 1e-7f}) {
      Bitmap ours = start, ref = start;
      SkinBlendFactor(ours, &source, c.x, c.y, f);
      skinref::BlendFactor(ref, source, c.x, c.y, f);
      EXPECT_TRUE(SamePixels(ours, ref)) << "factor " << f;
      // Fresh copies are needed here because the factor blend has already changed the first pair.
      Bitmap oursO = start, refO = start;
      SkinBlendOverlay(overlay, oursO, source, c.x, c.y, f);
      skinref::BlendOverlay(overlay, refO, source, c.x, c.y, f);
      EXPECT_TRUE(SamePixels(oursO, refO)) << "overlay " << f;
    }
  }
}

TEST(SkinBlend, ClampedReadsTakeTheLastColumnAndRow) {
  // Mask 0 shows the source alone: the target becomes the source as read.
  Bitmap source(2, 2);
  source.SetPixel(0, 0, 0x000011);
  source.SetPixel(1, 0, 0x000022);
  source.SetPixel(0, 1, 0x000033);
  source.SetPixel(1, 1, 0x000044);
  Bitmap target = Solid(3, 3, 0xFFFFFF);
  // The origin (1, 0) puts target column 0 on source column 1, so every column reads column 1. Row
  // 0 gives 0x22, and rows 1 and 2 both give 0x44 from the last row.
  SkinBlendMask(target, source, 1, 0, Solid(1, 1, 0));
  const uint32_t want[3][3] = {{0x22, 0x22, 0x22}, {0x44, 0x44, 0x44}, {0x44, 0x44, 0x44}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(target.Pixel(x, y), want[y][x]) << x << ", " << y;
}

TEST(SkinBlend, ANegativeOriginLeavesTheTargetUntouched) {
  const Bitmap source = Noise(20, 20, 7), mask = NoiseMask(20, 20, 8), start = Noise(5, 4, 9);
  // Covers each coordinate negative alone and then both together.
  for (auto [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{-30, -2}}) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    Bitmap t = start;
    // The four primitives share one target, so a change made by any of them fails the comparison
    // at the end.
    SkinBlendMask(t, source, x, y, mask);
    SkinBlendMaskAt(t, source, x, y, mask);
    SkinBlendFactor(t, &source, x, y, kSkinFactor70);
    SkinBlendOverlay(Noise(5, 4, 10), t, source, x, y, kSkinFactor70);
    EXPECT_TRUE(SamePixels(t, start));
  }
}

TEST(SkinBlend, WhiteOverlayPixelsKeepTheTarget) {
  Bitmap overlay = Solid(2, 1, 0xFFFFFF);
  overlay.SetPixel(1, 0, 0xFEFFFF);  // one step off white is drawn
  Bitmap target = Solid(2, 1, 0x123456);
  // Over a black source at factor 0.5 the channels are 0.5 x 255 = 127.5 and 0.5 x 254 = 127, both
  // 127 once truncated. The target's 0x123456 leaves no trace in the drawn pixel.
  SkinBlendOverlay(overlay, target, Solid(1, 1, 0), 0, 0, 0.5f);
  EXPECT_EQ(target.Pixel(0, 0), 0x123456u);
  EXPECT_EQ(target.Pixel(1, 0), plat::Rgb(127, 127, 127));
}

TEST(SkinBlend, FactorWithoutASkinChangesNothing) {
  Bitmap t = Noise(3, 3, 3);
  const Bitmap start = t;
  SkinBlendFactor(t, nullptr, 0, 0, kSkinFactor70);
  EXPECT_TRUE(SamePixels(t, start));
}

}  // namespace
