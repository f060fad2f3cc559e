/*
 * Turns geometric tests into antialiased pixels and computes the colours for them. Each shape
 * maker returns a Shape that pairs a test, holding its parameters by value, with a box around it.
 * Paint and PaintArgb walk that box, ask Coverage for the share of each pixel inside and blend the
 * colour by that share. Paint works on opaque pixels through Mix; SetArgb and PaintArgb keep
 * premultiplied ones, where no channel exceeds alpha. No state lasts between calls, so the order
 * of paint calls alone decides what lies on top.
 */
#include "common/pictures/shapes.h"

#include <algorithm>
#include <cmath>

namespace zv::pictures::shapes {

// Halves round away from zero, so 127.5 gives 128. The clamp follows the conversion to int, so v
// itself must fit an int.
int Clamp255(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }

uint32_t Mix(uint32_t a, uint32_t b, double t) {
  // y - x is computed as int and may be negative: from 200 to 100 at t = 0.25 gives 175.
  auto ch = [t](uint8_t x, uint8_t y) { return uint8_t(Clamp255(x + (y - x) * t)); };
  return plat::Rgb(ch(plat::RedOf(a), plat::RedOf(b)), ch(plat::GreenOf(a), plat::GreenOf(b)),
                   ch(plat::BlueOf(a), plat::BlueOf(b)));
}

// Channels saturate one by one, so a large f shifts the hue: (200, 100, 50) times 2 gives (255,
// 200, 100).
uint32_t Scale(uint32_t c, double f) {
  return plat::Rgb(uint8_t(Clamp255(plat::RedOf(c) * f)), uint8_t(Clamp255(plat::GreenOf(c) * f)),
                   uint8_t(Clamp255(plat::BlueOf(c) * f)));
}

double Along(const std::vector<std::pair<double, double>>& points, double at) {
  if (points.empty()) return 0;
  if (at <= points.front().first) return points.front().second;
  for (size_t i = 1; i < points.size(); ++i) {
    auto [p0, v0] = points[i - 1];
    auto [p1, v1] = points[i];
    // The first segment whose end reaches at decides. With two points at one position the earlier
    // value holds there and the later one just beyond it.
    if (at <= p1) return p1 == p0 ? v1 : v0 + (v1 - v0) * (at - p0) / (p1 - p0);
  }
  return points.back().second;
}

plat::Bitmap Mask(int w, int h, const std::function<double(int, int)>& value) {
  plat::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, Grey(Clamp255(value(x, y))));
  return b;
}

double Coverage(int x, int y, const Shape& shape) {
  if (x + 1 < shape.left || x > shape.right || y + 1 < shape.top || y > shape.bottom) return 0;
  int n = 0;
  // Samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel each way; a box over its left half catches 8
  // of 16, giving 0.5.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) n += shape(x + (i + 0.5) / 4, y + (j + 0.5) / 4) ? 1 : 0;
  return n / 16.0;
}

namespace {

// Calls f(x, y) for the pixels of the bitmap that the shape's box touches.
template <typename F>
void ForBox(const plat::Bitmap& b, const Shape& s, F f) {
  // Both ends are inclusive: a box from 2.4 to 5.2 visits columns 2 to 5. Cutting to the bitmap
  // lets shapes hang over its edges.
  int x0 = std::max(0, static_cast<int>(std::floor(s.left))), x1 = std::min(b.Width() - 1, static_cast<int>(s.right));
  int y0 = std::max(0, static_cast<int>(std::floor(s.top))), y1 = std::min(b.Height() - 1, static_cast<int>(s.bottom));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) f(x, y);
}

}  // namespace

void Paint(plat::Bitmap& b, uint32_t color, const Shape& shape) {
  ForBox(b, shape, [&](int x, int y) {
    double c = Coverage(x, y, shape);
    if (c > 0) b.SetPixel(x, y, Mix(b.Pixel(x, y), color, c));
  });
}

void SetArgb(plat::Bitmap& b, int x, int y, uint32_t color, double opacity) {
  uint32_t* row = b.Row(y);
  if (!row || x < 0 || x >= b.Width()) return;
  int a = Clamp255(opacity * 255);
  // Adding 127 rounds to nearest. A channel of 255 yields exactly a, so none can exceed alpha.
  auto pre = [a](uint8_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
  row[x] = (static_cast<uint32_t>(a) << 24) | (pre(plat::RedOf(color)) << 16) | (pre(plat::GreenOf(color)) << 8) |
           pre(plat::BlueOf(color));
}

void PaintArgb(plat::Bitmap& b, uint32_t color, double opacity, const Shape& shape) {
  ForBox(b, shape, [&](int x, int y) {
      double c = Coverage(x, y, shape) * opacity;
      if (c <= 0) return;
      // Source over: the new colour premultiplied plus what lies below times 1 - c.
      uint32_t w = b.Row(y)[x];
      // d is already premultiplied, so only s is weighted by c. White at 0.5 over a clear pixel
      // gives 128 in all four channels.
      auto over = [c](double s, uint32_t d) { return static_cast<uint32_t>(Clamp255(s * c + d * (1 - c))); };
      uint32_t a = over(255, w >> 24), r = over(plat::RedOf(color), (w >> 16) & 0xFF),
               g = over(plat::GreenOf(color), (w >> 8) & 0xFF), bl = over(plat::BlueOf(color), w & 0xFF);
      b.Row(y)[x] = (a << 24) | (std::min(r, a) << 16) | (std::min(g, a) << 8) | std::min(bl, a);
  });
}

Shape Disc(double cx, double cy, double r) {
  return {[=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, cx - r, cy - r,
          cx + r, cy + r};
}

Shape Ring(double cx, double cy, double r, double width) {
  return {[=](double x, double y) {
            double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            // r is the outer radius and the band grows inwards; a width of r or more fills the
            // disc.
            return d <= r && d >= r - width;
          },
          cx - r, cy - r, cx + r, cy + r};
}

Shape Box(double l, double t, double r, double b) {
  return {[=](double x, double y) { return x >= l && x <= r && y >= t && y <= b; }, l, t, r, b};
}

Shape RoundBox(double l, double t, double r, double b, double radius) {
  return {[=](double x, double y) {
            if (x < l || x > r || y < t || y > b) return false;
            // dx and dy are non-zero only within radius of a side, so only corners get cut. With a
            // box 0..20 and radius 5, (1, 1) gives 16 + 16 > 25 and is outside, while (1, 10) is
            // inside. The radius must not exceed half the shorter side.
            double dx = std::max({l + radius - x, 0.0, x - (r - radius)});
            double dy = std::max({t + radius - y, 0.0, y - (b - radius)});
            return dx * dx + dy * dy <= radius * radius;
          },
          l, t, r, b};
}

Shape Line(double x0, double y0, double x1, double y1, double width) {
  auto inside = [=](double x, double y) {
    double vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
    // t is the nearest point of the segment; clamping it rounds the ends. A segment of no length
    // becomes a dot of diameter width.
    double t = len2 > 0 ? std::clamp(((x - x0) * vx + (y - y0) * vy) / len2, 0.0, 1.0) : 0;
    double dx = x - (x0 + t * vx), dy = y - (y0 + t * vy);
    return dx * dx + dy * dy <= width * width / 4;
  };
  return {inside, std::min(x0, x1) - width / 2, std::min(y0, y1) - width / 2, std::max(x0, x1) + width / 2,
          std::max(y0, y1) + width / 2};
}

Shape Triangle(double x0, double y0, double x1, double y1, double x2, double y2) {
  auto inside = [=](double x, double y) {
    auto side = [](double ax, double ay, double bx, double by, double px, double py) {
      return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    double a = side(x0, y0, x1, y1, x, y), b = side(x1, y1, x2, y2, x, y), c = side(x2, y2, x0, y0, x, y);
    // Accepting both signs makes the corners' winding irrelevant.
    return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
  };
  return {inside, std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}), std::max({y0, y1, y2})};
}

uint32_t Hsv(double hue, double saturation, double value) {
  // Hue 360 wraps to 0, but a negative hue is not brought into range. Hue 30 at full saturation
  // and value has i = 0, f = 0.5 and gives (255, 128, 0).
  double h = std::fmod(hue, 360.0) / 60.0;
  int i = static_cast<int>(h);
  double f = h - i, p = value * (1 - saturation), q = value * (1 - saturation * f),
         t = value * (1 - saturation * (1 - f));
  double r, g, b;
  switch (i) {
    case 0: r = value, g = t, b = p; break;
    case 1: r = q, g = value, b = p; break;
    case 2: r = p, g = value, b = t; break;
    case 3: r = p, g = q, b = value; break;
    case 4: r = t, g = p, b = value; break;
    default: r = value, g = p, b = q; break;
  }
  return plat::Rgb(uint8_t(Clamp255(r * 255)), uint8_t(Clamp255(g * 255)), uint8_t(Clamp255(b * 255)));
}

}  // namespace zv::pictures::shapes
