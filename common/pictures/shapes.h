// Small drawing helpers of the picture makers: grey masks, colour mixes and
// shapes with soft edges (coverage by 4 x 4 samples a pixel), all in plain
// integer or double arithmetic so that every run makes the same pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/bitmap.h"

namespace zv::pictures::shapes {

// A grey colour: the weight a mask reads from its blue byte, in all three.
constexpr uint32_t Grey(int v) { return plat::Rgb(uint8_t(v), uint8_t(v), uint8_t(v)); }

int Clamp255(double v);  // rounded to the nearest, within 0..255
// a + (b - a) t for each channel, rounded.
uint32_t Mix(uint32_t a, uint32_t b, double t);
uint32_t Scale(uint32_t c, double f);  // each channel times f, within 0..255

// A value along a profile of (position, value) points with rising
// positions: linear between neighbours, the end values beyond the ends.
double Along(const std::vector<std::pair<double, double>>& points, double at);

// A mask of size w x h whose pixel (x, y) is value(x, y), rounded.
plat::Bitmap Mask(int w, int h, const std::function<double(int, int)>& value);

// A shape: which points lie inside it, and a box that holds it (so that
// painting looks at the pixels of that box only).
struct Shape {
  std::function<bool(double, double)> inside;
  double left, top, right, bottom;
  bool operator()(double x, double y) const { return inside(x, y); }
};

// The part of pixel (x, y) inside a shape, 0..1, by 16 samples.
double Coverage(int x, int y, const Shape& shape);
// Paints colour over the pixels of an opaque bitmap by their coverage.
void Paint(plat::Bitmap& b, uint32_t color, const Shape& shape);
// The same into a premultiplied picture: colour at the given opacity times
// the coverage, over what the picture holds.
void PaintArgb(plat::Bitmap& b, uint32_t color, double opacity, const Shape& shape);
// Sets one premultiplied pixel of colour and opacity 0..1.
void SetArgb(plat::Bitmap& b, int x, int y, uint32_t color, double opacity);

// Shapes in pixel coordinates (a pixel's centre is at +0.5).
Shape Disc(double cx, double cy, double r);
Shape Ring(double cx, double cy, double r, double width);
Shape Box(double l, double t, double r, double b);
Shape RoundBox(double l, double t, double r, double b, double radius);
// A band of the given width around the segment from (x0, y0) to (x1, y1).
Shape Line(double x0, double y0, double x1, double y1, double width);
// A triangle by its corners.
Shape Triangle(double x0, double y0, double x1, double y1, double x2, double y2);

// A fixed pseudo-random series (same numbers on every machine).
class Series {
 public:
  explicit Series(uint32_t seed) : m_state(seed * 2654435761u + 0x9E3779B9u) {}
  uint32_t Next() {
    m_state = m_state * 1664525u + 1013904223u;
    return m_state >> 8;
  }
  double Unit() { return (Next() & 0xFFFF) / 65536.0; }  // 0 <= u < 1
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }

 private:
  uint32_t m_state;
};

// A colour of a hue 0..360 with saturation and value 0..1.
uint32_t Hsv(double hue, double saturation, double value);

}  // namespace zv::pictures::shapes
