// The blend primitives written the plain way, for the tests and the
// benchmark: extended precision, every pixel read through an accessor that
// clamps to the picture, as a device context would give it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/bitmap.h"

namespace skinref {

// Clamps the upper side alone: in a picture 20 wide, x = 25 reads column 19. A negative coordinate
// passes through, which is why the blends below return early on a negative origin.
inline uint32_t At(const plat::Bitmap& b, int x, int y) {
  return b.Pixel(std::min(x, b.Width() - 1), std::min(y, b.Height() - 1));
}

inline int Channel(uint32_t c, int i) { return static_cast<int>((c >> (8 * i)) & 0xFF); }

// The long double weight lifts the whole sum to extended precision, and the inner cast to int
// truncates it. With s = 255, d = 0 and the weight of mask value 1, the sum falls just short of
// 254 and gives 253.
inline uint8_t Mix(int s, int d, long double w) { return static_cast<uint8_t>(static_cast<int>(s + w * (d - s))); }

inline uint32_t MixColour(uint32_t s, uint32_t d, long double w) {
  return plat::Rgb(Mix(Channel(s, 0), Channel(d, 0), w), Mix(Channel(s, 1), Channel(d, 1), w),
                   Mix(Channel(s, 2), Channel(d, 2), w));
}

// Reads the blue byte alone. The quotient is narrowed to float before it widens again, because the
// blends are defined on the float weight.
inline long double Weight(uint32_t maskColour) {
  return static_cast<float>(static_cast<long double>(plat::BlueOf(maskColour)) / 255.0L);
}

inline void BlendFactor(plat::Bitmap& t, const plat::Bitmap& skin, int x, int y, float f) {
  if (x < 0 || y < 0) return;
  for (int r = 0; r < t.Height(); ++r)
    for (int j = 0; j < t.Width(); ++j) t.SetPixel(j, r, MixColour(At(skin, x + j, y + r), t.Pixel(j, r), f));
}

inline void BlendMask(plat::Bitmap& t, const plat::Bitmap& src, int x, int y, const plat::Bitmap& mask) {
  if (x < 0 || y < 0) return;
  for (int r = 0; r < t.Height(); ++r)
    for (int j = 0; j < t.Width(); ++j)
      t.SetPixel(j, r, MixColour(At(src, x + j, y + r), t.Pixel(j, r), Weight(At(mask, x + j, y + r))));
}

// The origin moves the mask alone; the source is read at the target's own position.
inline void BlendMaskAt(plat::Bitmap& t, const plat::Bitmap& src, int mx, int my, const plat::Bitmap& mask) {
  if (mx < 0 || my < 0) return;
  for (int r = 0; r < t.Height(); ++r)
    for (int j = 0; j < t.Width(); ++j)
      t.SetPixel(j, r, MixColour(At(src, j, r), t.Pixel(j, r), Weight(At(mask, mx + j, my + r))));
}

// Covers the area common to overlay and target. The target's old pixel takes no part in the mix:
// it is either replaced or left.
inline void BlendOverlay(const plat::Bitmap& o, plat::Bitmap& t, const plat::Bitmap& src, int x, int y, float f) {
  if (x < 0 || y < 0) return;
  for (int r = 0; r < std::min(o.Height(), t.Height()); ++r)
    for (int j = 0; j < std::min(o.Width(), t.Width()); ++j) {
      uint32_t oc = o.Pixel(j, r);
      if (oc == 0xFFFFFF) continue;
      t.SetPixel(j, r, MixColour(At(src, x + j, y + r), oc, f));
    }
}

}  // namespace skinref
