/*
 * Blends skin pictures into bitmaps pixel by pixel, builds a shading mask and derives edge and
 * title colours from a picture. In the blends a weight is the share of the second colour: 0 gives
 * the first, 1 the second. Weights run in 32-bit fixed point where that is exact and in double
 * otherwise, with both ways meeting in the Mix overloads. Reads beyond the right or bottom edge of
 * a source or mask repeat its last column or row.
 */
#include "skinkit/blend.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/paint/canvas.h"
#include "skinkit/skinstate.h"

using plat::Bitmap;

namespace {

// m / 255 in extended precision, kept as a float.
double FloatWeight(int m) { return static_cast<float>(static_cast<long double>(m) / 255.0L); }

// The mask weights in fixed point (all whole numbers: m / 255 >= 2^-8).
const std::array<int64_t, 256>& Weights() {
  // Filled on the first call; the language makes this initialisation safe across threads. A float
  // has 24 significant bits, so the last bit of 1/255 is worth 2^-31, and scaling by 2^32 leaves a
  // whole number. The table therefore holds no -1.
  static const std::array<int64_t, 256> table = [] {
    std::array<int64_t, 256> t{};
    for (int m = 0; m < 256; ++m) t[m] = SkinFixedWeight(FloatWeight(m));
    return t;
  }();
  return table;
}

inline int Chan(uint32_t word, int shift) { return static_cast<int>((word >> shift) & 0xFF); }

// The top byte of both inputs is ignored and the result is always opaque. The type of w picks this
// overload or the fixed-point one, so a loop written with an auto weight compiles for either.
inline uint32_t Mix(uint32_t s, uint32_t d, double w) {
  return 0xFF000000u | static_cast<uint32_t>(SkinBlendChannel(Chan(s, 16), Chan(d, 16), w)) << 16 |
         static_cast<uint32_t>(SkinBlendChannel(Chan(s, 8), Chan(d, 8), w)) << 8 |
         SkinBlendChannel(Chan(s, 0), Chan(d, 0), w);
}

inline uint32_t Mix(uint32_t s, uint32_t d, int64_t w) {
  return 0xFF000000u | static_cast<uint32_t>(SkinBlendChannelFixed(Chan(s, 16), Chan(d, 16), w)) << 16 |
         static_cast<uint32_t>(SkinBlendChannelFixed(Chan(s, 8), Chan(d, 8), w)) << 8 |
         SkinBlendChannelFixed(Chan(s, 0), Chan(d, 0), w);
}

// A factor in fixed point when that is exact, else in double.
template <typename Loop>
void WithFactor(float f, Loop loop) {
  // 0.5 becomes 2147483648 and runs in whole numbers. A factor that is negative, above 2 or has
  // bits below 2^-32 gives -1 and takes the double loop. The choice is made once per blend, not
  // per pixel.
  const int64_t fixed = SkinFixedWeight(f);
  if (fixed >= 0) loop(fixed);
  else loop(static_cast<double>(f));
}

// The rule every primitive starts with: a negative left or top is raised
// to 0, which makes the rectangle narrower or lower than the target, and
// then nothing is done.
inline bool Placed(const Bitmap& target, int x, int y) { return !target.Empty() && x >= 0 && y >= 0; }

// Columns of a clamped read: x + j up to the last column, then the last.
inline int Direct(int x, int width, int sourceWidth) {
  // With x 50, a target 100 wide and a source 120 wide, 70 columns are read directly and the other
  // 30 repeat the last one. For x at or past the source width the result is 0.
  return std::clamp(sourceWidth - x, 0, width);
}

}  // namespace

double SkinMaskWeight(uint8_t m) { return FloatWeight(m); }

int64_t SkinFixedWeight(double w) {
  const double scaled = std::ldexp(w, 32);
  // The negated comparison also catches NaN, for which every ordered comparison is false. The
  // upper limit 2^33 stands for a weight of 2.
  if (!(scaled >= 0) || scaled > 0x1p33 || scaled != std::floor(scaled)) return -1;
  return static_cast<int64_t>(scaled);
}

// Mixes the skin, read from (x, y), into the whole target; f is the share the target keeps.
// Without a skin, or with a negative offset, the target stays unchanged.
void SkinBlendFactor(Bitmap& target, const Bitmap* skin, int x, int y, float f) {
  if (!skin || skin->Empty() || !Placed(target, x, y)) return;
  const int tw = target.Width(), sw = skin->Width(), sh = skin->Height();
  const int direct = Direct(x, tw, sw);
  WithFactor(f, [&](auto w) {
    for (int r = 0; r < target.Height(); ++r) {
      const uint32_t* s = skin->Row(std::min(y + r, sh - 1));
      uint32_t* d = target.Row(r);
      // The clamp keeps the pointer inside the row when x lies past the skin. In that case direct
      // is 0 and only the last column is used.
      const uint32_t* sx = s + std::min(x, sw - 1);
      for (int j = 0; j < direct; ++j) d[j] = Mix(sx[j], d[j], w);
      const uint32_t last = s[sw - 1];
      for (int j = direct; j < tw; ++j) d[j] = Mix(last, d[j], w);
    }
  });
}

void SkinBlendFactor(Bitmap& target, int x, int y, float f) { SkinBlendFactor(target, SkinMainSkin(), x, y, f); }

namespace {

// The shared loop of the two mask blends: source read from (sx, sy), mask
// from (mx, my), both clamped.
void BlendThroughMask(Bitmap& target, const Bitmap& source, int sx, int sy, const Bitmap& mask, int mx, int my) {
  if (source.Empty() || mask.Empty()) return;
  const auto& weights = Weights();
  const int tw = target.Width();
  const int sw = source.Width(), sh = source.Height(), mw = mask.Width(), mh = mask.Height();
  const int sDirect = Direct(sx, tw, sw), mDirect = Direct(mx, tw, mw);
  // Up to here both the source and the mask can be read without a clamp. Beyond it each is clamped
  // on its own, as one may end before the other.
  const int both = std::min(sDirect, mDirect);
  for (int r = 0; r < target.Height(); ++r) {
    const uint32_t* s = source.Row(std::min(sy + r, sh - 1));
    const uint32_t* m = mask.Row(std::min(my + r, mh - 1));
    uint32_t* d = target.Row(r);
    const uint32_t* sp = s + std::min(sx, sw - 1);
    const uint32_t* mp = m + std::min(mx, mw - 1);
    for (int j = 0; j < both; ++j) {
      // Weight 0 gives the source and 1 the target exactly.
      const uint32_t m8 = mp[j] & 0xFF;
      // Most of a mask may be plain 0 or 255, and neither needs a multiplication: 0 copies the
      // source made opaque, 255 leaves the target word as it is, top byte included.
      if (m8 == 0) d[j] = sp[j] | 0xFF000000u;
      else if (m8 != 255) d[j] = Mix(sp[j], d[j], weights[m8]);
    }
    for (int j = both; j < tw; ++j) {
      uint32_t sv = j < sDirect ? sp[j] : s[sw - 1];
      uint32_t mv = j < mDirect ? mp[j] : m[mw - 1];
      d[j] = Mix(sv, d[j], weights[mv & 0xFF]);
    }
  }
}

}  // namespace

void SkinBlendMask(Bitmap& target, const Bitmap& source, int x, int y, const Bitmap& mask) {
  if (!Placed(target, x, y)) return;
  BlendThroughMask(target, source, x, y, mask, x, y);
}

// Unlike SkinBlendMask, only the mask is shifted; the source is read from its own top left corner.
void SkinBlendMaskAt(Bitmap& target, const Bitmap& source, int mx, int my, const Bitmap& mask) {
  if (!Placed(target, mx, my)) return;
  BlendThroughMask(target, source, 0, 0, mask, mx, my);
}

// Mixes the source with the overlay, not with the old target, and writes the result to the target.
// Only the area common to overlay and target is touched.
void SkinBlendOverlay(const Bitmap& overlay, Bitmap& target, const Bitmap& source, int x, int y, float f) {
  if (!Placed(target, x, y) || source.Empty()) return;
  const int width = std::min(overlay.Width(), target.Width());
  const int height = std::min(overlay.Height(), target.Height());
  const int sw = source.Width(), sh = source.Height();
  WithFactor(f, [&](auto w) {
    for (int r = 0; r < height; ++r) {
      const uint32_t* o = overlay.Row(r);
      const uint32_t* s = source.Row(std::min(y + r, sh - 1));
      uint32_t* d = target.Row(r);
      for (int j = 0; j < width; ++j) {
        // A white overlay pixel means transparent: the target keeps what it has. The top byte
        // plays no part in the test.
        if ((o[j] & 0xFFFFFF) == 0xFFFFFF) continue;
        d[j] = Mix(s[std::min(x + j, sw - 1)], o[j], w);
      }
    }
  });
}

Bitmap SkinShadingMask(int width, int height, const Bitmap& right, const Bitmap& bottom, const Bitmap& corner) {
  Bitmap mask(width, height);
  // Below 100 pixels either way the strips and the corner have no room, so the mask is returned
  // without any drawing.
  if (mask.Empty() || width <= 99 || height <= 99) return mask;
  plat::Canvas canvas(mask);
  const int W = width, H = height;
  // The right strip is laid in steps of 10 rows down to the corner. For a height of 345, 24 pieces
  // cover rows 0 to 239 and a stretched one fills the 5 rows from 240 to 244.
  int n = (H - 100) / 10, k = (H - 100) % 10;
  for (int i = 0; i < n; ++i) canvas.Draw(W - 100, 10 * i, right);
  if (k > 0) canvas.StretchDraw({W - 100, 10 * n, W, 10 * n + k}, right);
  n = (W - 100) / 10;
  k = (W - 100) % 10;
  for (int i = 0; i < n; ++i) canvas.Draw(10 * i, H - 100, bottom);
  if (k > 0) canvas.StretchDraw({10 * n, H - 100, 10 * n + k, H}, bottom);
  // The corner goes in last because the large one, 300 by 300, covers the final 200 pixels of both
  // strips.
  if (W >= 300 && H >= 300)
    plat::CopyRect(mask, W - 300, H - 300, corner, 0, 0, 300, 300);
  else
    plat::CopyRect(mask, W - 100, H - 100, corner, 100, 100, 100, 100);
  return mask;
}

// Averages the four bottom rows and the four right columns. The corner where they meet counts
// twice: a picture of 100 by 50 gives 400 + 200 = 600 samples. Without a picture the answer is a
// middle grey.
uint32_t SkinEdgeColour(const Bitmap* picture) {
  if (!picture || picture->Empty()) return 0x808080;
  const int W = picture->Width(), H = picture->Height();
  // A picture under four rows or columns gives what it has.
  const int top = std::max(0, H - 4), left = std::max(0, W - 4);
  uint64_t sum[3] = {0, 0, 0};
  uint64_t count = 0;
  auto add = [&](uint32_t word) {
    sum[0] += Chan(word, 16);
    sum[1] += Chan(word, 8);
    sum[2] += Chan(word, 0);
    ++count;
  };
  for (int y = top; y < H; ++y) {
    const uint32_t* row = picture->Row(y);
    for (int x = 0; x < W; ++x) add(row[x]);
  }
  for (int y = 0; y < H; ++y) {
    const uint32_t* row = picture->Row(y);
    for (int x = left; x < W; ++x) add(row[x]);
  }
  return plat::Rgb(static_cast<uint8_t>(sum[0] / count), static_cast<uint8_t>(sum[1] / count),
                   static_cast<uint8_t>(sum[2] / count));
}

// The right and bottom edges are exclusive, hence the + 1: a wide picture gives columns 0 to 220,
// one 100 wide gives 0 to 99.
plat::Rect SkinMainTitleArea(const Bitmap& picture) {
  return {0, 0, std::min(220, picture.Width() - 1) + 1, std::min(80, picture.Height() - 1) + 1};
}

// For a picture no wider than 95 or no higher than 40 the rectangle is empty or inverted.
// SkinTitleColour answers that with 0.
plat::Rect SkinSceneTitleArea(const Bitmap& picture) {
  return {95, 40, std::min(405, picture.Width() - 1) + 1, std::min(105, picture.Height() - 1) + 1};
}

// Picks white text for a dark area and black for a bright one. An area that is empty after
// clipping gives black too.
uint32_t SkinTitleColour(const Bitmap* picture, plat::Rect area) {
  if (!picture || picture->Empty()) return 0;
  area.left = std::max(area.left, 0);
  area.top = std::max(area.top, 0);
  area.right = std::min(area.right, picture->Width());
  area.bottom = std::min(area.bottom, picture->Height());
  if (area.right <= area.left || area.bottom <= area.top) return 0;
  uint64_t sum[3] = {0, 0, 0};
  for (int y = area.top; y < area.bottom; ++y) {
    const uint32_t* row = picture->Row(y);
    for (int x = area.left; x < area.right; ++x) {
      sum[0] += Chan(row[x], 16);
      sum[1] += Chan(row[x], 8);
      sum[2] += Chan(row[x], 0);
    }
  }
  const uint64_t count = static_cast<uint64_t>(area.right - area.left) * (area.bottom - area.top);
  // Each division cuts off the fraction, so channel means of 100, 100 and 99 give 299 / 3 = 99,
  // which still counts as dark.
  const uint64_t brightness = (sum[0] / count + sum[1] / count + sum[2] / count) / 3;
  return brightness < 100 ? 0xFFFFFFu : 0u;
}

void SkinPreShade(Bitmap& picture, const Bitmap& mask) {
  // As SkinBlendMask of the picture over a fill in the edge colour, in
  // place: where the mask is 0 the picture stays as it is.
  if (picture.Empty() || mask.Empty()) return;
  // The edge colour has to be taken before the loop, which overwrites the very rows and columns it
  // is averaged from.
  const uint32_t edge = plat::WordOf(SkinEdgeColour(&picture));
  const auto& weights = Weights();
  const int W = picture.Width(), mw = mask.Width(), mh = mask.Height();
  const int direct = std::min(W, mw);
  for (int y = 0; y < picture.Height(); ++y) {
    uint32_t* p = picture.Row(y);
    const uint32_t* m = mask.Row(std::min(y, mh - 1));
    for (int x = 0; x < direct; ++x)
      if (const uint32_t m8 = m[x] & 0xFF) p[x] = Mix(p[x], edge, weights[m8]);
    // Where the picture is wider than the mask, the last mask column serves the rest of the row.
    // If it is 0, those pixels need no work.
    const uint32_t last = m[mw - 1] & 0xFF;
    if (last)
      for (int x = direct; x < W; ++x) p[x] = Mix(p[x], edge, weights[last]);
  }
}
