// The blend primitives every painter rests on, the shading mask that lets a
// skin continue past its right and bottom edges, and the colours read from
// a skin. Pixels are plain bitmaps (the fourth byte ignored); a read past
// the right or bottom edge of a source or mask takes its last column or
// row. A channel is s + w (d - s) with w a 32-bit float, exact in double,
// truncated toward zero.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"
#include "platform/geometry.h"

// The factors the painters use: 0.7 and 0.85 as the 32-bit floats
// 0x3F333333 and 0x3F59999A (70 % and 85 % own colour).
constexpr float kSkinFactor70 = 0.699999988079071044921875f;
constexpr float kSkinFactor85 = 0.85000002384185791015625f;

// The weight of a mask value m: m / 255 rounded to a float.
double SkinMaskWeight(uint8_t m);

// One channel: s + w (d - s), truncated.
inline uint8_t SkinBlendChannel(int s, int d, double w) {
  return static_cast<uint8_t>(static_cast<int>(s + w * (d - s)));
}
// The same in fixed point, w32 = w x 2^32: exact, and so equal to the
// above, whenever w32 is a whole number (every mask weight, and any float
// factor of at least 2^-8 or 0).
inline uint8_t SkinBlendChannelFixed(int s, int d, int64_t w32) {
  return static_cast<uint8_t>(((static_cast<int64_t>(s) << 32) + w32 * (d - s)) >> 32);
}
// w x 2^32 when that is a whole number, else -1.
int64_t SkinFixedWeight(double w);

// Each target pixel d at (j, r) becomes s + f (d - s) with s the skin at
// (x + j, y + r); nothing without a skin. The one-argument-shorter form
// reads the loaded main skin.
void SkinBlendFactor(plat::Bitmap& target, const plat::Bitmap* skin, int x, int y, float f);
void SkinBlendFactor(plat::Bitmap& target, int x, int y, float f);
// Each target pixel d at (j, r) becomes s + w (d - s) with s the source and
// w the mask's weight, both at (x + j, y + r).
void SkinBlendMask(plat::Bitmap& target, const plat::Bitmap& source, int x, int y, const plat::Bitmap& mask);
// As SkinBlendMask, the source read at (j, r) and the mask at (mx + j, my + r).
void SkinBlendMaskAt(plat::Bitmap& target, const plat::Bitmap& source, int mx, int my, const plat::Bitmap& mask);
// Each overlay pixel o at (j, r) that is not pure white makes the target's
// pixel s + f (o - s), s the source at (x + j, y + r); white ones leave it.
void SkinBlendOverlay(const plat::Bitmap& overlay, plat::Bitmap& target, const plat::Bitmap& source, int x, int y,
                      float f);

// The shading mask of a W x H skin from the three shading pieces (right
// strip 100 x 10, bottom strip 10 x 100, corner 300 x 300): black, then the
// strips tiled along the right and bottom edges (a remainder scaled), then
// the corner, or its middle square below 300. Black below 100 either way.
plat::Bitmap SkinShadingMask(int width, int height, const plat::Bitmap& right, const plat::Bitmap& bottom,
                             const plat::Bitmap& corner);
// The mean colour of the bottom four rows and the right four columns (the
// rows and columns the picture has), 0x808080 without a picture.
uint32_t SkinEdgeColour(const plat::Bitmap* picture);
// White (0xFFFFFF) when the mean brightness of the area (clipped to the
// picture) is below 100, else black; 0 without a picture or area.
uint32_t SkinTitleColour(const plat::Bitmap* picture, plat::Rect area);
// The areas sampled for the main and the scene skin's title colour.
plat::Rect SkinMainTitleArea(const plat::Bitmap& picture);
plat::Rect SkinSceneTitleArea(const plat::Bitmap& picture);
// The picture faded into its edge colour through the mask (read clamped).
void SkinPreShade(plat::Bitmap& picture, const plat::Bitmap& mask);
