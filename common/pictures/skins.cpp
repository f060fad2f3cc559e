// The 25 skin pictures, 1024x768: a diagonal gradient between two colours
// of a theme and a soft pattern over it. Some have a dark top left and some
// a light one, so that both title text colours are used.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/pictures/pictures.h"
#include "common/pictures/shapes.h"

namespace zv::pictures {

// Names and kThemes pair by position: entry 7 goes with Pattern::Moon, entry 13 with
// Pattern::Balls. Reorder both together.
const char* const kSkinNames[kSkinCount] = {
    "猎豹.jpg", "情人节.jpg", "人生指南针.jpg", "爱你.jpg",   "海盗.jpg",     "彩虹之恋.jpg", "美食.jpg",
    "月光.jpg", "花之舞.jpg", "假日之旅.jpg",   "猛犸象.jpg", "小鸟.jpg",     "暖意.jpg",     "桌球.jpg",
    "新城古韵.jpg", "天堂之源.jpg", "抽象.jpg", "兰博基尼.jpg", "兔宝宝.jpg", "魔法.jpg",     "卵石.jpg",
    "海女.jpg", "鱼.jpg",     "紫韵.jpg",       "海石.jpg"};

namespace {

constexpr int kW = 1024, kH = 768;

// PaintPattern needs a case for each of these; its switch has no default, so a value without one
// would leave the plain gradient.
enum class Pattern { Spots, Bokeh, Rays, Bands, Waves, Stripes, Pebbles, Moon, Petals, Balls };

struct Theme {
  // The first two colours span the gradient. Bands and Balls compute their own hues and do not
  // read accent.
  uint32_t topLeft, bottomRight, accent;  // 0xRRGGBB
  Pattern pattern;
};

// The position also seeds the pattern's random series, so moving a theme changes where its shapes
// fall.
const Theme kThemes[kSkinCount] = {
    {0xD2A452, 0x8A5A20, 0x3A2410, Pattern::Spots},    {0xF6B8C8, 0xD0406A, 0xFFFFFF, Pattern::Bokeh},
    {0x1C2E4A, 0x40688E, 0xC8D8F0, Pattern::Rays},     {0x8E1028, 0xE0506A, 0xFFC0D0, Pattern::Bokeh},
    {0x22201C, 0x5A4A34, 0xB09060, Pattern::Waves},    {0xE8F0FF, 0xB0D0F0, 0xFFFFFF, Pattern::Bands},
    {0xF2C080, 0xC06020, 0xFFF0D0, Pattern::Bokeh},    {0x0C1430, 0x28386A, 0xF0F0D8, Pattern::Moon},
    {0xFCE4EC, 0xE890B0, 0xC04070, Pattern::Petals},   {0x7EC8F0, 0xF0E0B0, 0xFFFFFF, Pattern::Waves},
    {0x4A5058, 0xB8C4CC, 0xE8F0F4, Pattern::Stripes},  {0xD8F0C0, 0x70A848, 0xFFFFF0, Pattern::Bokeh},
    {0xF8D8B0, 0xE89060, 0xFFF4E0, Pattern::Waves},    {0x0E4A2A, 0x1E7A44, 0xFFFFFF, Pattern::Balls},
    {0xC8B490, 0x7A6448, 0x5A4430, Pattern::Stripes},  {0xF4F8FF, 0xA8C8F0, 0xFFFFFF, Pattern::Rays},
    {0x1E5A78, 0x70C0C8, 0xB0F0F0, Pattern::Waves},    {0x181818, 0xF0C020, 0xF0C020, Pattern::Stripes},
    {0xFFF4F8, 0xF8C8D8, 0xFFFFFF, Pattern::Bokeh},    {0x2A0E4A, 0x7A3AA8, 0xFFE0FF, Pattern::Moon},
    {0xA89E8E, 0x605850, 0xE0D8CC, Pattern::Pebbles},  {0x06283E, 0x2A7EA0, 0x90E0F0, Pattern::Waves},
    {0x60C0D8, 0x1E6E90, 0xFFFFFF, Pattern::Bokeh},    {0xC8B4E0, 0x6A4A98, 0xF4ECFF, Pattern::Waves},
    {0x1A3438, 0x4A7470, 0x90B0A8, Pattern::Pebbles},
};

// Channels run 0..255 but keep fractions, so that many faint layers add up: a weight of 0.002 on a
// difference of 200 is 0.4, which a byte would round away.
struct Rgbf {
  double r, g, b;
};
Rgbf Of(uint32_t rgb) { return {double((rgb >> 16) & 0xFF), double((rgb >> 8) & 0xFF), double(rgb & 0xFF)}; }
Rgbf Lerp(Rgbf a, Rgbf b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// The picture being made, one colour of doubles a pixel.
class Picture {
 public:
  // Row by row, starting black; at 24 bytes a pixel this takes 18 MiB, hence a vector on the heap.
  Picture() : m_px(size_t(kW) * kH) {}
  // Does not check the range, unlike Over.
  Rgbf& At(int x, int y) { return m_px[size_t(y) * kW + x]; }
  void Over(int x, int y, Rgbf c, double a) {
    if (x < 0 || y < 0 || x >= kW || y >= kH || a <= 0) return;
    Rgbf& p = At(x, y);
    p = Lerp(p, c, std::min(a, 1.0));
  }
  // An ellipse of radii rx, ry turned by angle, opacity a, its edge soft
  // over the given share of the radius; lit towards the top left by shade.
  void Ellipse(double cx, double cy, double rx, double ry, double angle, Rgbf c, double a, double soft,
               double shade = 0) {
    // The larger radius bounds the ellipse at any angle; the extra 1 makes up for the truncation
    // to int below.
    double r = std::max(rx, ry) + 1;
    double ca = std::cos(angle), sa = std::sin(angle);
    for (int y = std::max(0, int(cy - r)); y <= std::min(kH - 1, int(cy + r)); ++y)
      for (int x = std::max(0, int(cx - r)); x <= std::min(kW - 1, int(cx + r)); ++x) {
        double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        // The offset is turned into the ellipse's own axes and divided by its radii, so d is 1 on
        // the outline in every direction.
        double u = (dx * ca + dy * sa) / rx, v = (-dx * sa + dy * ca) / ry;
        double d = std::sqrt(u * u + v * v);
        if (d >= 1) continue;
        // With soft = 0.25 the opacity is full up to d = 0.75 and half at 0.875; soft = 1 falls
        // off from the very centre.
        double edge = std::clamp((1 - d) / soft, 0.0, 1.0);
        Rgbf col = c;
        if (shade != 0) {
          // Light is 0.5 at the centre and grows to the top left: on a radius of 30, a point 15
          // left and 15 up gets 0.75. A negative shade darkens that side instead.
          double light = std::clamp(0.5 - 0.5 * (dx + dy) / (rx + ry), 0.0, 1.0);
          col = Lerp(c, shade > 0 ? Rgbf{255, 255, 255} : Rgbf{0, 0, 0}, std::abs(shade) * light);
        }
        Over(x, y, col, a * edge);
      }
  }
  plat::Bitmap Bitmap() {
    plat::Bitmap b(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // The one place where colours are rounded to bytes, so it has to come after all painting.
        const Rgbf& p = At(x, y);
        b.SetPixel(x, y, plat::Rgb(uint8_t(shapes::Clamp255(p.r)), uint8_t(shapes::Clamp255(p.g)),
                                   uint8_t(shapes::Clamp255(p.b))));
      }
    return b;
  }

 private:
  std::vector<Rgbf> m_px;
};

void PaintPattern(Picture& pic, const Theme& t, int index) {
  // A fresh series on each call, so a skin's pattern does not depend on which skins were made
  // before.
  shapes::Series rnd(uint32_t(index) + 1);
  Rgbf accent = Of(t.accent), dark = Of(t.bottomRight), light = Of(t.topLeft);
  switch (t.pattern) {
    case Pattern::Spots:
      for (int i = 0; i < 320; ++i) {
        double r = rnd.Range(6, 20);
        pic.Ellipse(rnd.Range(0, kW), rnd.Range(0, kH), r, r * rnd.Range(0.7, 1.0), rnd.Range(0, 3.14), accent,
                    0.8, 0.25);
      }
      break;
    case Pattern::Bokeh:
      for (int i = 0; i < 48; ++i) {
        double r = rnd.Range(20, 95);
        // Centres stay out of the top fifth, and the low opacity lets overlapping discs build up.
        pic.Ellipse(rnd.Range(0, kW), rnd.Range(kH * 0.2, kH), r, r, 0, accent, rnd.Range(0.08, 0.26), 0.35);
      }
      break;
    case Pattern::Rays:
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          // The rays meet below the picture, at row 844.8, so the first argument is negative on
          // every row and the angle never jumps from pi to -pi.
          double a = std::atan2(y - kH * 1.1, x - kW * 0.8);
          double s = 0.5 + 0.5 * std::sin(a * 22);
          // Squaring s narrows the bright beams; the factor y / kH fades them out towards the top
          // row.
          pic.Over(x, y, accent, 0.16 * s * s * y / kH);
        }
      break;
    case Pattern::Bands:
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          double d = std::hypot(x - kW * 0.5, y - kH * 1.35);
          // u runs from 0 to 1 between radii 640 and 900 around a point below the picture, so only
          // the arc's upper part shows. The hue goes from red inside to magenta outside, and the
          // sine fades both rims to nothing.
          double u = (d - 640) / 260;
          if (u <= 0 || u >= 1) continue;
          uint32_t h = shapes::Hsv(300 * u, 0.55, 1.0);
          pic.Over(x, y, Rgbf{double(plat::RedOf(h)), double(plat::GreenOf(h)), double(plat::BlueOf(h))},
                   0.45 * std::sin(u * 3.14159265358979));
        }
      break;
    case Pattern::Waves: {
      // f1 makes the waves 524 to 1047 pixels long across.
      double f1 = rnd.Range(0.006, 0.012), f2 = rnd.Range(0.004, 0.009), ph = rnd.Range(0, 6.28);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          // The inner sine shifts the phase from row to row, which bends the waves.
          double v = std::sin(x * f1 + 2.6 * std::sin(y * f2 + ph) + y * 0.004);
          double w = std::sin(x * f1 * 1.7 - y * f2 * 1.3 + ph * 2);
          pic.Over(x, y, accent, 0.26 * (0.5 + 0.5 * v) * (0.25 + 0.75 * y / kH));
          pic.Over(x, y, dark, 0.14 * (0.5 + 0.5 * w));
        }
      break;
    }
    case Pattern::Stripes:
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          double s = std::fmod(x + y * 0.7, 110.0) / 110;
          // The stripe fills the first 0.4 of each 110 pixel period, 44 pixels, with edges ramping
          // over 1/30 of it, about 3.7 pixels.
          double band = std::clamp(std::min(s, 0.4 - s) * 30, 0.0, 1.0);
          pic.Over(x, y, accent, 0.32 * band * (0.3 + 0.7 * x / kW));
        }
      break;
    case Pattern::Pebbles:
      for (int i = 0; i < 170; ++i) {
        double r = rnd.Range(16, 46);
        // A random mix of the theme's two ground colours, moved at most halfway to the accent.
        Rgbf c = Lerp(Lerp(light, dark, rnd.Unit()), accent, rnd.Range(0, 0.5));
        double y = rnd.Range(kH * 0.15, kH + 20);
        pic.Ellipse(rnd.Range(-20, kW + 20), y, r, r * rnd.Range(0.6, 0.85), rnd.Range(0, 3.14), c, 0.95, 0.15,
                    0.35);
      }
      break;
    case Pattern::Moon:
      for (int i = 0; i < 220; ++i) {
        double r = rnd.Range(0.8, 2.2);
        pic.Ellipse(rnd.Range(0, kW), rnd.Range(0, kH), r, r, 0, accent, rnd.Range(0.4, 0.9), 0.6);
      }
      // Stars, halo, then disc: each covers what was drawn before, so no star shines through the
      // moon at more than a trace.
      pic.Ellipse(kW * 0.78, kH * 0.26, 190, 190, 0, accent, 0.12, 1.0);
      pic.Ellipse(kW * 0.78, kH * 0.26, 88, 88, 0, accent, 0.95, 0.06, 0.2);
      break;
    case Pattern::Petals:
      for (int i = 0; i < 90; ++i) {
        double cx = rnd.Range(0, kW), cy = rnd.Range(kH * 0.1, kH), r = rnd.Range(10, 30), a0 = rnd.Range(0, 1.3);
        for (int k = 0; k < 5; ++k) {
          // 1.2566 is a fifth of a full turn. Each petal points outwards and reaches from 0.1 r to
          // 1.9 r; the yellow centre comes last to cover the inner ends.
          double a = a0 + k * 1.2566;
          pic.Ellipse(cx + std::cos(a) * r, cy + std::sin(a) * r, r * 0.9, r * 0.45, a, accent, 0.35, 0.4);
        }
        pic.Ellipse(cx, cy, r * 0.3, r * 0.3, 0, Rgbf{250, 220, 120}, 0.8, 0.3);
      }
      break;
    case Pattern::Balls:
      for (int i = 0; i < 16; ++i) {
        // Steps of 47 degrees keep neighbouring numbers apart in hue; ball 15 gets 705, which Hsv
        // wraps to 345.
        uint32_t h = shapes::Hsv(i * 47.0, 0.8, 0.9);
        Rgbf c{double(plat::RedOf(h)), double(plat::GreenOf(h)), double(plat::BlueOf(h))};
        double cx = rnd.Range(260, kW - 40), cy = rnd.Range(200, kH - 40);
        // The shadow goes before its own ball and to the lower right, matching the light from the
        // top left.
        pic.Ellipse(cx + 6, cy + 8, 32, 30, 0, Rgbf{0, 0, 0}, 0.35, 0.5);
        pic.Ellipse(cx, cy, 30, 30, 0, i == 0 ? Rgbf{250, 250, 245} : c, 1.0, 0.08, 0.45);
      }
      break;
  }
}

}  // namespace

plat::Bitmap Skin(int index) {
  // A bad index yields an empty 0 x 0 bitmap.
  if (index < 0 || index >= kSkinCount) return plat::Bitmap(0, 0);
  const Theme& t = kThemes[index];
  Picture pic;
  Rgbf a = Of(t.topLeft), b = Of(t.bottomRight);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Dividing by the size less 1 makes s exactly 0 at the first pixel and 1 at the last. The
      // cubic below eases both ends: 0.25 becomes about 0.156.
      double s = 0.6 * x / (kW - 1) + 0.4 * y / (kH - 1);
      pic.At(x, y) = Lerp(a, b, s * s * (3 - 2 * s));
    }
  // Needs the gradient in place, since patterns blend over it, and precedes the shading so that
  // they darken too.
  PaintPattern(pic, t, index);
  // A slight shade towards the edges.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double dx = (x - kW / 2.0) / (kW / 2.0), dy = (y - kH / 2.0) / (kH / 2.0);
      // f is 1 at the centre, 0.96 at the middle of a side and 0.92 in a corner.
      double f = 1 - 0.08 * (dx * dx + dy * dy) / 2;
      Rgbf& p = pic.At(x, y);
      p = {p.r * f, p.g * f, p.b * f};
    }
  return pic.Bitmap();
}

}  // namespace zv::pictures
