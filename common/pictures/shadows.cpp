// The shadow pieces of the layered shadow windows and the glow around a
// chat window's head picture: premultiplied ARGB pictures whose alpha is
// what the window shows over the desktop.
#include <algorithm>
#include <cmath>

#include "common/pictures/pictures.h"
#include "common/pictures/shapes.h"

namespace zv::pictures {

namespace {

using shapes::SetArgb;

plat::Bitmap Argb(int w, int h) { return plat::Bitmap(w, h, plat::PixelFormat::Argb); }

// Menu shadow: a five-pixel band, darkest next to the menu. depth 0..1 is
// how far a pixel lies from the outer edge towards the menu.
constexpr double kMenuAlpha = 0.30;
double MenuAlpha(double depth) { return kMenuAlpha * std::pow(std::clamp(depth, 0.0, 1.0), 1.4); }

// A corner piece with the menu towards (+x, +y); the other three corners
// mirror it.
plat::Bitmap MenuCorner(bool right, bool bottom) {
  plat::Bitmap b = Argb(6, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      double px = (right ? 5 - x : x) + 0.5, py = (bottom ? 5 - y : y) + 0.5;
      double d = std::hypot(std::max(0.0, 5 - px), std::max(0.0, 5 - py));
      SetArgb(b, x, y, 0, MenuAlpha(1 - d / 5));
    }
  return b;
}

// A border piece: across is the band's direction (false: rows, true:
// columns), inward whether the menu lies at the high end.
plat::Bitmap MenuBorder(int w, int h, bool columns, bool menuAtHighEnd) {
  plat::Bitmap b = Argb(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int i = columns ? x : y;
      double depth = (menuAtHighEnd ? i + 0.5 : 5 - (i + 0.5)) / 5;
      SetArgb(b, x, y, 0, MenuAlpha(depth));
    }
  return b;
}

// Bubble shadow, 318 wide: the bubble lies 19 from the left, 23 from the
// right, 18 from the top and 24 from the bottom; its shadow is the bubble's
// rectangle moved 2 right and 3 down, fading out over 20 pixels, and clear
// deeper than 6 pixels inside the bubble, which covers it.
constexpr int kBubbleWidth = 318, kLeft = 19, kRight = 23, kTop = 18, kBottom = 24;
constexpr double kBubbleAlpha = 0.36, kFade = 20, kInside = 6;

// dy: how far the pixel's centre lies outside the shadow vertically
// (negative inside); deepY: how deep it lies inside the bubble vertically.
double BubbleAlpha(int x, double dy, double deepY) {
  double cx = x + 0.5;
  double left = kLeft + 2, right = kBubbleWidth - kRight + 2;
  double dx = std::max(left - cx, cx - right);
  double deepX = std::min(cx - kLeft, (kBubbleWidth - kRight) - cx);
  if (deepX > kInside && deepY > kInside) return 0;
  double d = std::hypot(std::max(0.0, dx), std::max(0.0, dy));
  if (d >= kFade) return 0;
  double f = 1 - d / kFade;
  return kBubbleAlpha * f * f;
}

}  // namespace

plat::Bitmap CornerLfTp() { return MenuCorner(false, false); }
plat::Bitmap CornerRtTp() { return MenuCorner(true, false); }
plat::Bitmap CornerLfBt() { return MenuCorner(false, true); }
plat::Bitmap CornerRtBt() { return MenuCorner(true, true); }
plat::Bitmap BorderTp() { return MenuBorder(10, 5, false, true); }
plat::Bitmap BorderBt() { return MenuBorder(10, 5, false, false); }
plat::Bitmap BorderLf() { return MenuBorder(5, 10, true, true); }
plat::Bitmap BorderRt() { return MenuBorder(5, 10, true, false); }

plat::Bitmap MiniPortalTp() {
  plat::Bitmap b = Argb(kBubbleWidth, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < kBubbleWidth; ++x)
      SetArgb(b, x, y, 0, BubbleAlpha(x, (kTop + 3) - (y + 0.5), y + 0.5 - kTop));
  return b;
}
plat::Bitmap MiniPortalMd() {
  plat::Bitmap b = Argb(kBubbleWidth, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < kBubbleWidth; ++x) SetArgb(b, x, y, 0, BubbleAlpha(x, -100, 100));
  return b;
}
plat::Bitmap MiniPortalBt() {
  // The bubble's bottom edge is at row 40 - 24 = 16, its shadow's at 19.
  plat::Bitmap b = Argb(kBubbleWidth, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < kBubbleWidth; ++x)
      SetArgb(b, x, y, 0, BubbleAlpha(x, (y + 0.5) - (40 - kBottom + 3), (40 - kBottom) - (y + 0.5)));
  return b;
}

plat::Bitmap HeadPhotoHot() {
  // A warm glow band about five pixels inside the edge, clear in the middle
  // where the photo shows.
  plat::Bitmap b = Argb(76, 76);
  for (int y = 0; y < 76; ++y)
    for (int x = 0; x < 76; ++x) {
      double px = x + 0.5, py = y + 0.5;
      // Distance from the edge of a square with corners rounded by 8.
      double qx = std::max(0.0, std::abs(px - 38) - 30), qy = std::max(0.0, std::abs(py - 38) - 30);
      double inside = 8 - std::hypot(qx, qy) - std::min(0.0, std::max(std::abs(px - 38), std::abs(py - 38)) - 30);
      double g = (inside - 5) / 2.6;
      double a = inside < 0 ? 0 : 0.85 * std::exp(-g * g);
      SetArgb(b, x, y, plat::Rgb(255, 176, 40), a);
    }
  return b;
}

}  // namespace zv::pictures
