// The image lists: cells cut from one strip each, every cell masked by its
// lower-left pixel. Icon cells stand on the key colour fuchsia; the pieces
// of controls keep their bottom row in it, a margin left out when drawn.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/pictures/pictures.h"
#include "common/pictures/shapes.h"

namespace zv::pictures {

namespace {

using namespace shapes;

constexpr uint32_t kKey = plat::Rgb(255, 0, 255);
using CellPainter = std::function<void(plat::Bitmap& cell, int index)>;

plat::ImageList List(int w, int h, int count, const CellPainter& paint) {
  plat::ImageList list(w, h);
  if (count <= 0) return list;
  plat::Bitmap strip(w * count, h);
  strip.Fill(kKey);
  for (int i = 0; i < count; ++i) {
    plat::Bitmap cell(w, h);
    cell.Fill(kKey);
    paint(cell, i);
    cell.SetPixel(0, h - 1, kKey);  // the mask's colour, whatever was painted
    plat::CopyRect(strip, i * w, 0, cell, 0, 0, w, h);
  }
  list.Add(strip);
  return list;
}

// Shapes on a cell are smoothed against a light grey, the colour of the
// lists they stand in; then what lies outside the outline becomes the key,
// so that no edge pixel carries the key's fuchsia.
constexpr uint32_t kBehind = plat::Rgb(244, 244, 244);
void KeyOutside(plat::Bitmap& cell, const Shape& outline) {
  for (int y = 0; y < cell.Height(); ++y)
    for (int x = 0; x < cell.Width(); ++x)
      if (Coverage(x, y, outline) < 0.25) cell.SetPixel(x, y, kKey);
}

// Digits three pixels wide and five high, row by row.
const char* const kDigits[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                 "101101111001001", "111100111001111", "111100111101111", "111001001010010",
                                 "111101111101111", "111101111001111"};

// The cell's number in the middle of the cell, so that every cell tells
// which it is.
void Number(plat::Bitmap& cell, int n, uint32_t color) {
  std::string text = std::to_string(n);
  int width = static_cast<int>(text.size()) * 4 - 1;
  int x0 = (cell.Width() - width) / 2, y0 = (cell.Height() - 5) / 2 + 1;
  for (size_t k = 0; k < text.size(); ++k)
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 3; ++c)
        if (kDigits[text[k] - '0'][r * 3 + c] == '1') cell.SetPixel(x0 + int(k) * 4 + c, y0 + r, color);
}

// An icon: one of four shapes in a hue of its own, lit from the top left,
// so that neighbouring cells look different.
void Icon(plat::Bitmap& cell, int index) {
  double w = cell.Width(), h = cell.Height(), s = std::min(w, h);
  double cx = w / 2, cy = h / 2, r = s * 0.42;
  uint32_t color = Hsv(std::fmod(index * 137.508, 360.0), 0.65, 0.85);
  uint32_t dark = Scale(color, 0.6);
  Shape outer, inner;
  switch (index % 4) {
    case 0:
      outer = Disc(cx, cy, r);
      inner = Disc(cx, cy, r - 1.2);
      break;
    case 1:
      outer = RoundBox(cx - r, cy - r, cx + r, cy + r, s * 0.15);
      inner = RoundBox(cx - r + 1.2, cy - r + 1.2, cx + r - 1.2, cy + r - 1.2, s * 0.12);
      break;
    case 2:
      outer = {[=](double x, double y) { return std::abs(x - cx) + std::abs(y - cy) <= r * 1.2; }, cx - r * 1.2,
               cy - r * 1.2, cx + r * 1.2, cy + r * 1.2};
      inner = {[=](double x, double y) { return std::abs(x - cx) + std::abs(y - cy) <= r * 1.2 - 1.6; }, outer.left,
               outer.top, outer.right, outer.bottom};
      break;
    default:
      outer = Triangle(cx, cy - r, cx + r, cy + r * 0.85, cx - r, cy + r * 0.85);
      inner = Triangle(cx, cy - r + 2, cx + r - 1.6, cy + r * 0.85 - 1, cx - r + 1.6, cy + r * 0.85 - 1);
      break;
  }
  cell.Fill(kBehind);
  Paint(cell, dark, outer);
  Paint(cell, color, inner);
  Shape light = Disc(cx - r * 0.35, cy - r * 0.35, r * 0.35);
  Paint(cell, Mix(color, 0xFFFFFF, 0.55),
        {[&](double x, double y) { return inner(x, y) && light(x, y); }, light.left, light.top, light.right, light.bottom});
  Number(cell, index, plat::Rgb(24, 24, 24));
  KeyOutside(cell, outer);
}

// Check boxes (cells 0-5) and radio buttons (6-11): unchecked normal, hot,
// disabled, then checked normal, hot, disabled.
void Tick(plat::Bitmap& cell, int index) {
  bool radio = index >= 6, checked = index % 6 >= 3;
  int look = index % 3;  // 0 normal, 1 hot, 2 disabled
  uint32_t frame = look == 1 ? plat::Rgb(230, 150, 40) : look == 2 ? plat::Rgb(180, 180, 180) : plat::Rgb(90, 110, 140);
  uint32_t fill = look == 2 ? plat::Rgb(236, 236, 236) : 0xFFFFFF;
  uint32_t mark = look == 2 ? plat::Rgb(160, 160, 160) : plat::Rgb(30, 120, 40);
  cell.Fill(kBehind);
  Shape outline = radio ? Disc(8, 8, 6.5) : Box(2, 2, 14, 14);
  if (radio) {
    Paint(cell, frame, Disc(8, 8, 6.5));
    Paint(cell, fill, Disc(8, 8, 5.3));
    if (checked) Paint(cell, mark, Disc(8, 8, 2.8));
  } else {
    Paint(cell, frame, Box(2, 2, 14, 14));
    Paint(cell, fill, Box(3, 3, 13, 13));
    if (checked) {
      Paint(cell, mark, Line(4.5, 8, 7, 11, 1.8));
      Paint(cell, mark, Line(7, 11, 11.5, 5, 1.8));
    }
  }
  KeyOutside(cell, outline);
}

// A rounded button of four looks: normal, hot, pressed, disabled.
void Button69(plat::Bitmap& cell, int index) {
  static const uint32_t tops[] = {plat::Rgb(252, 252, 252), plat::Rgb(255, 246, 226), plat::Rgb(214, 222, 232),
                                  plat::Rgb(240, 240, 240)};
  static const uint32_t bottoms[] = {plat::Rgb(220, 226, 234), plat::Rgb(250, 210, 150), plat::Rgb(240, 244, 248),
                                     plat::Rgb(226, 226, 226)};
  uint32_t frame = index == 3 ? plat::Rgb(190, 190, 190) : plat::Rgb(120, 136, 160);
  cell.Fill(kBehind);
  Paint(cell, frame, RoundBox(0, 0, 69, 20, 3));
  Shape face = RoundBox(1, 1, 68, 19, 2.5);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 69; ++x) {
      double c = Coverage(x, y, face);
      if (c > 0) cell.SetPixel(x, y, Mix(cell.Pixel(x, y), Mix(tops[index], bottoms[index], y / 19.0), c));
    }
  KeyOutside(cell, RoundBox(0, 0, 69, 20, 3));
}

// Pieces of controls: columns of a vertical gradient with a frame line at
// the top and above the margin row; caps round their outer side.
void Piece(plat::Bitmap& cell, uint32_t top, uint32_t bottom, uint32_t frame, int side) {
  int w = cell.Width(), h = cell.Height() - 1;  // the last row is the margin
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) cell.SetPixel(x, y, Mix(top, bottom, h > 1 ? double(y) / (h - 1) : 0));
  for (int x = 0; x < w; ++x) {
    cell.SetPixel(x, 0, frame);
    cell.SetPixel(x, h - 1, frame);
  }
  if (side != 0) {
    int x = side < 0 ? 0 : w - 1;
    for (int y = 0; y < h; ++y) cell.SetPixel(x, y, frame);
    int c = side < 0 ? 0 : w - 1;  // cut corners
    cell.SetPixel(c, 0, kKey);
    cell.SetPixel(c, h - 1, kKey);
  }
}

const uint32_t kFrame = plat::Rgb(140, 156, 178), kHotFrame = plat::Rgb(230, 150, 40);

}  // namespace

plat::ImageList ImageList16x16Main() { return List(16, 16, 62, Icon); }
plat::ImageList ImageList18x18Main() { return List(18, 18, 29, Icon); }
plat::ImageList ImageList28x18Main() { return List(28, 18, 7, Icon); }
plat::ImageList ImageList32x32MsgEngine() { return List(32, 32, 12, Icon); }
plat::ImageList ImageList18x18MsgEngine() { return List(18, 18, 9, Icon); }
plat::ImageList ImageList16x16MsgEngine() { return List(16, 16, 18, Icon); }
plat::ImageList ImageList12x12MsgEngine() { return List(12, 12, 14, Icon); }
plat::ImageList ImageList20x20Chat() { return List(20, 20, 13, Icon); }
plat::ImageList ImageList16x16Chat() { return List(16, 16, 4, Icon); }
plat::ImageList ImageList16x16CastMsg() { return List(16, 16, 87, Icon); }
plat::ImageList ImageList16x16MyCast() { return List(16, 16, 14, Icon); }
plat::ImageList ImageList16x16SysOption() { return List(16, 16, 0, Icon); }
plat::ImageList ImageList24x24MediaLib() { return List(24, 24, 5, Icon); }
plat::ImageList ImageList40x40Portal() { return List(40, 40, 29, Icon); }
plat::ImageList ImageList16x16UrlIcon() { return List(16, 16, 7, Icon); }
plat::ImageList ImageList16x16Button() { return List(16, 16, 12, Tick); }
plat::ImageList ImageList69x21Button() { return List(69, 21, 4, Button69); }

// Combo box: left cap and middle normal / hot; the arrow piece normal, hot,
// pressed.
plat::ImageList ImageList5x22ComboBox() {
  return List(5, 22, 2, [](plat::Bitmap& c, int i) { Piece(c, 0xFFFFFF, 0xFFFFFF, i ? kHotFrame : kFrame, -1); });
}
plat::ImageList ImageList1x22ComboBox() {
  return List(1, 22, 2, [](plat::Bitmap& c, int i) { Piece(c, 0xFFFFFF, 0xFFFFFF, i ? kHotFrame : kFrame, 0); });
}
plat::ImageList ImageList22x22ComboBox() {
  return List(22, 22, 3, [](plat::Bitmap& c, int i) {
    uint32_t top = i == 2 ? plat::Rgb(206, 216, 230) : i == 1 ? plat::Rgb(255, 244, 220) : plat::Rgb(246, 248, 252);
    uint32_t bottom = i == 2 ? plat::Rgb(236, 240, 246) : i == 1 ? plat::Rgb(250, 206, 140) : plat::Rgb(212, 222, 236);
    Piece(c, top, bottom, i ? kHotFrame : kFrame, 1);
    for (int y = 0; y < 21; ++y) c.SetPixel(0, y, i ? kHotFrame : kFrame);
    Paint(c, plat::Rgb(64, 64, 64), Triangle(7, 9, 15, 9, 11, 13.5));
  });
}
// Edit box: left cap, a two-pixel piece and the middle, normal / hot.
plat::ImageList ImageList4x21Edit() {
  return List(4, 21, 2, [](plat::Bitmap& c, int i) { Piece(c, 0xFFFFFF, 0xFFFFFF, i ? kHotFrame : kFrame, -1); });
}
plat::ImageList ImageList2x21Edit() {
  return List(2, 21, 2, [](plat::Bitmap& c, int i) { Piece(c, 0xFFFFFF, 0xFFFFFF, i ? kHotFrame : kFrame, 1); });
}
plat::ImageList ImageList1x21Edit() {
  return List(1, 21, 2, [](plat::Bitmap& c, int i) { Piece(c, 0xFFFFFF, 0xFFFFFF, i ? kHotFrame : kFrame, 0); });
}

namespace {

// The three looks of a list group bar: selected, flagged, plain.
const uint32_t kGroupTop[] = {plat::Rgb(255, 236, 196), plat::Rgb(236, 244, 252), plat::Rgb(248, 250, 252)};
const uint32_t kGroupBottom[] = {plat::Rgb(248, 196, 110), plat::Rgb(190, 214, 240), plat::Rgb(220, 228, 236)};
const uint32_t kGroupFrame[] = {plat::Rgb(214, 150, 60), plat::Rgb(130, 160, 200), plat::Rgb(176, 188, 204)};

}  // namespace

plat::ImageList ImageList1x30ListGroup() {
  return List(1, 30, 3, [](plat::Bitmap& c, int i) { Piece(c, kGroupTop[i], kGroupBottom[i], kGroupFrame[i], 0); });
}
plat::ImageList ImageList3x30ListGroup() {
  return List(3, 30, 6, [](plat::Bitmap& c, int i) {
    Piece(c, kGroupTop[i / 2], kGroupBottom[i / 2], kGroupFrame[i / 2], i % 2 ? 1 : -1);
  });
}
// The selected item: its right edge (cell 0) and its middle (cell 1).
plat::ImageList ImageList1x23ListGroup() {
  return List(1, 23, 2, [](plat::Bitmap& c, int i) {
    Piece(c, plat::Rgb(214, 232, 252), plat::Rgb(176, 206, 242), plat::Rgb(120, 160, 210), 0);
    if (i == 0)
      for (int y = 0; y < 22; ++y) c.SetPixel(0, y, plat::Rgb(120, 160, 210));
  });
}
// The system tab in three looks, each an edge column and a fill column.
plat::ImageList ImageList1x28SysTab() {
  return List(1, 28, 6, [](plat::Bitmap& c, int i) {
    static const uint32_t tops[] = {plat::Rgb(244, 246, 250), plat::Rgb(255, 246, 226), plat::Rgb(255, 255, 255)};
    static const uint32_t bottoms[] = {plat::Rgb(214, 222, 234), plat::Rgb(250, 214, 160), plat::Rgb(232, 240, 250)};
    static const uint32_t edges[] = {plat::Rgb(150, 164, 184), plat::Rgb(220, 150, 60), plat::Rgb(110, 130, 160)};
    Piece(c, tops[i / 2], bottoms[i / 2], edges[i / 2], 0);
    if (i % 2 == 0)
      for (int y = 0; y < 27; ++y) c.SetPixel(0, y, edges[i / 2]);
  });
}
plat::ImageList ImageList20x20SysTab() { return List(20, 20, 20, Icon); }

}  // namespace zv::pictures
