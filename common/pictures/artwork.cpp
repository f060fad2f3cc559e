// The built-in pictures that are artwork rather than masks: corner
// overlays, strips, tabs, separators, system icons, arrows, bars, link
// icons and placeholders: shapes that show what each one is for, and the
// icon theme's and the emoji font's artwork.
#include <algorithm>
#include <cmath>

#include "common/pictures/art.h"
#include "common/pictures/pictures.h"
#include "common/pictures/shapes.h"

namespace zv::pictures {

namespace {

using namespace shapes;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kInk = plat::Rgb(64, 64, 64);

plat::Bitmap Filled(int w, int h, uint32_t color) {
  plat::Bitmap b(w, h);
  b.Fill(color);
  return b;
}

// A vertical gradient through the given colours, evenly spread.
plat::Bitmap Gradient(int w, int h, const std::vector<uint32_t>& colors) {
  plat::Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    double t = h > 1 ? double(y) / (h - 1) * (colors.size() - 1) : 0;
    size_t i = std::min(static_cast<size_t>(t), colors.size() - 2);
    uint32_t c = Mix(colors[i], colors[i + 1], t - i);
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, c);
  }
  return b;
}

plat::Bitmap Mirror(const plat::Bitmap& src, bool flipX, bool flipY) {
  plat::Bitmap b(src.Width(), src.Height());
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x)
      b.SetPixel(flipX ? src.Width() - 1 - x : x, flipY ? src.Height() - 1 - y : y, src.Pixel(x, y));
  return b;
}

// The top-left corner overlay: white (left alone by the overlay) inside a
// quarter circle, a dark line on it, a grey outside.
plat::Bitmap OverlayLfTp() {
  plat::Bitmap b = Filled(10, 10, kWhite);
  Paint(b, plat::Rgb(150, 150, 150),
        {[](double x, double y) { return (x - 10) * (x - 10) + (y - 10) * (y - 10) > 100; }, 0, 0, 10, 10});
  Paint(b, plat::Rgb(96, 96, 96), Ring(10, 10, 10.5, 1.2));
  return b;
}

}  // namespace

plat::Bitmap ImageCornerLfTp10x10() { return OverlayLfTp(); }
plat::Bitmap ImageCornerRtTp10x10() { return Mirror(OverlayLfTp(), true, false); }
plat::Bitmap ImageCornerLfBt10x10() { return Mirror(OverlayLfTp(), false, true); }
plat::Bitmap ImageCornerRtBt10x10() { return Mirror(OverlayLfTp(), true, true); }

// Strips that lead from a light edge into the panel colour below them. The
// bevel's strip carries a line of text (the card's note) from its third
// row: it reaches the panel colour by then, so no light band crosses it.
plat::Bitmap Image1x25MainTop() {
  const uint32_t panel = plat::Rgb(0xEA, 0xF0, 0xF7);
  return Gradient(1, 25, {plat::Rgb(200, 206, 214), panel, panel, panel, panel, panel, panel, panel, panel, panel,
                          panel, panel, panel});
}
plat::Bitmap Image1x20MainTop() {
  return Gradient(1, 20, {plat::Rgb(200, 206, 214), plat::Rgb(255, 255, 255), plat::Rgb(0xEA, 0xF0, 0xF7)});
}

namespace {

// A tab with a rounded top: lighter and framed darker when selected.
plat::Bitmap Tab(bool selected) {
  plat::Bitmap b = Filled(60, 25, plat::Rgb(0xEC, 0xF0, 0xF3));
  uint32_t frame = selected ? plat::Rgb(120, 140, 170) : plat::Rgb(170, 178, 190);
  uint32_t top = selected ? kWhite : plat::Rgb(226, 230, 236);
  uint32_t bottom = selected ? plat::Rgb(236, 242, 250) : plat::Rgb(204, 210, 220);
  Paint(b, frame, RoundBox(1, 1, 59, 26, 5));
  plat::Bitmap fill = Gradient(60, 25, {top, bottom});
  auto inner = RoundBox(2, 2, 58, 26, 4);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 60; ++x) {
      double c = Coverage(x, y, inner);
      if (c > 0) b.SetPixel(x, y, Mix(b.Pixel(x, y), fill.Pixel(x, y), c));
    }
  if (!selected)
    for (int x = 0; x < 60; ++x) b.SetPixel(x, 24, frame);
  return b;
}

// A 7-pixel bar with a grip and an arrow in its middle, pointing right
// (the column goes in) or left (it comes out).
plat::Bitmap Separator(bool collapse) {
  plat::Bitmap b = Filled(7, 185, plat::Rgb(0xE0, 0xF0, 0xFD));
  for (int y = 0; y < 185; ++y) {
    b.SetPixel(0, y, plat::Rgb(190, 205, 220));
    b.SetPixel(6, y, plat::Rgb(190, 205, 220));
  }
  Paint(b, plat::Rgb(160, 180, 200), RoundBox(1, 62, 6, 123, 2));
  if (collapse)
    Paint(b, kInk, Triangle(2, 86, 5.5, 92.5, 2, 99));
  else
    Paint(b, kInk, Triangle(5, 86, 1.5, 92.5, 5, 99));
  return b;
}

}  // namespace

plat::Bitmap Image60x25TabCold() { return Tab(false); }
plat::Bitmap Image60x25TabSelect() { return Tab(true); }
plat::Bitmap Image7x185SeparatorCollapse() { return Separator(true); }
plat::Bitmap Image7x185SeparatorExpand() { return Separator(false); }

// System icons: dark marks on white, white being their transparent colour.
plat::Bitmap ImageSystemIconMinimum() {
  plat::Bitmap b = Filled(26, 18, kWhite);
  Paint(b, kInk, Box(8, 11, 18, 13));
  return b;
}
plat::Bitmap ImageSystemIconMaximum() {
  plat::Bitmap b = Filled(26, 18, kWhite);
  Paint(b, kInk, Box(8, 4, 18, 14));
  Paint(b, kWhite, Box(9, 7, 17, 13));
  return b;
}
plat::Bitmap ImageSystemIconRestore() {
  plat::Bitmap b = Filled(26, 18, kWhite);
  Paint(b, kInk, Box(11, 3, 19, 11));
  Paint(b, kWhite, Box(12, 5, 18, 10));
  Paint(b, kWhite, Box(6, 6, 16, 15));
  Paint(b, kInk, Box(7, 7, 15, 15));
  Paint(b, kWhite, Box(8, 9, 14, 14));
  return b;
}
plat::Bitmap ImageSystemIconClose() {
  plat::Bitmap b = Filled(41, 18, kWhite);
  Paint(b, kInk, Line(15, 4, 26, 14, 2.2));
  Paint(b, kInk, Line(26, 4, 15, 14, 2.2));
  return b;
}

// Arrows on white.
plat::Bitmap Image12x12Dropdown() {
  plat::Bitmap b = Filled(12, 12, kWhite);
  Paint(b, kInk, Triangle(2.5, 4, 9.5, 4, 6, 8.5));
  return b;
}
plat::Bitmap Image12x12Expand() {
  plat::Bitmap b = Filled(12, 12, kWhite);
  Paint(b, plat::Rgb(110, 130, 150), Triangle(4, 2, 4, 10, 8.5, 6));
  return b;
}
plat::Bitmap Image12x12Collapse() {
  plat::Bitmap b = Filled(12, 12, kWhite);
  Paint(b, plat::Rgb(110, 130, 150), Triangle(2, 4, 10, 4, 6, 8.5));
  return b;
}

plat::Bitmap ImageMiniPortalNavBarHot10x20() {
  return Gradient(10, 20, {plat::Rgb(255, 236, 200), plat::Rgb(255, 210, 140), plat::Rgb(236, 170, 90)});
}
plat::Bitmap ImageMiniPortalNavBarCold10x20() {
  return Gradient(10, 20, {plat::Rgb(246, 248, 252), plat::Rgb(222, 230, 240), plat::Rgb(196, 208, 224)});
}

// A globe and a download arrow, on white.
plat::Bitmap Image16x16WebPage() { return art::Over("WebPage", kWhite); }
plat::Bitmap Image16x16DownResMsg() { return art::Over("DownRes", kWhite); }

plat::Bitmap MsgBoxIcon(int kind) {
  plat::Bitmap b = art::Over(kind == 0 ? "MsgBoxInfo" : kind == 1 ? "MsgBoxWarning" : "MsgBoxError", kWhite);
  b.SetTransparent(true);
  b.SetTransparentColor(kWhite);
  return b;
}

namespace {

// A picture not there yet: a framed picture on a soft ground.
plat::Bitmap Placeholder(int w, int h, const char* piece) {
  plat::Bitmap b = Gradient(w, h, {plat::Rgb(246, 248, 251), plat::Rgb(222, 229, 238)});
  plat::Bitmap art = art::Get(piece);
  art::DrawOver(b, piece, (w - art.Width()) / 2, (h - art.Height()) / 2);
  for (int x = 0; x < w; ++x) {
    b.SetPixel(x, 0, plat::Rgb(196, 204, 214));
    b.SetPixel(x, h - 1, plat::Rgb(196, 204, 214));
  }
  for (int y = 0; y < h; ++y) {
    b.SetPixel(0, y, plat::Rgb(196, 204, 214));
    b.SetPixel(w - 1, y, plat::Rgb(196, 204, 214));
  }
  return b;
}

}  // namespace

plat::Bitmap Image32x32Pict11() { return Placeholder(32, 32, "Pict32"); }
plat::Bitmap Image56x56Pict11() { return Placeholder(56, 56, "Pict56"); }
plat::Bitmap Image100x100Pict11() { return Placeholder(100, 100, "Pict100"); }
plat::Bitmap Image40x56Pict34() { return Placeholder(40, 56, "Pict34"); }
plat::Bitmap Image75x56Pict43() { return Placeholder(75, 56, "Pict43"); }

}  // namespace zv::pictures
