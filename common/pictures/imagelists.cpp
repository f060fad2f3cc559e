// The image lists: cells cut from one strip each, every cell masked by its
// lower-left pixel. Icon cells stand on the key colour fuchsia and hold the
// artwork of the manifest; the pieces of controls keep their bottom row in
// the key, a margin left out when drawn.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/pictures/art.h"
#include "common/pictures/artmanifest.h"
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

// Cells that the manifest names one by one ("Chat20/0", ...), or that take
// a run of a pool from its cell `from` on, so that lists side by side show
// different things.
CellPainter Named(const char* list) {
  return [list](plat::Bitmap& cell, int i) { art::KeyedCell(cell, std::string(list) + "/" + std::to_string(i), kBehind, kKey); };
}
CellPainter FromPool(const char* pool, int count, int from) {
  return [=](plat::Bitmap& cell, int i) {
    art::KeyedCell(cell, std::string(pool) + "/" + std::to_string((from + i) % count), kBehind, kKey);
  };
}
constexpr int kPool = manifest::kPool16Count, kColours = manifest::kPoolColourCount;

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

plat::ImageList ImageList16x16Main() { return List(16, 16, 62, FromPool("Pool16", kPool, 0)); }
plat::ImageList ImageList18x18Main() { return List(18, 18, 29, FromPool("Pool18", kPool, 20)); }
plat::ImageList ImageList28x18Main() { return List(28, 18, 7, FromPool("Pool28x18", kPool, 40)); }
plat::ImageList ImageList32x32MsgEngine() { return List(32, 32, 12, FromPool("Colour32", kColours, 0)); }
plat::ImageList ImageList18x18MsgEngine() { return List(18, 18, 9, Named("MsgEngine18")); }
plat::ImageList ImageList16x16MsgEngine() { return List(16, 16, 18, FromPool("Pool16", kPool, 50)); }
plat::ImageList ImageList12x12MsgEngine() { return List(12, 12, 14, Named("MsgEngine12")); }
plat::ImageList ImageList20x20Chat() { return List(20, 20, 13, Named("Chat20")); }
plat::ImageList ImageList16x16Chat() { return List(16, 16, 4, Named("Chat16")); }
plat::ImageList ImageList16x16CastMsg() { return List(16, 16, 87, FromPool("Pool16", kPool, 10)); }
plat::ImageList ImageList16x16MyCast() { return List(16, 16, 14, FromPool("Pool16", kPool, 70)); }
plat::ImageList ImageList16x16SysOption() { return List(16, 16, 0, FromPool("Pool16", kPool, 0)); }
plat::ImageList ImageList24x24MediaLib() { return List(24, 24, 5, FromPool("Colour24", kColours, 0)); }
// The picture of the provider's kind, and a dot of the provider's own
// colour in its lower right, so that two sites of one kind differ.
plat::ImageList ImageList40x40Portal() {
  return List(40, 40, 29, [](plat::Bitmap& cell, int i) {
    Named("Portal40")(cell, i);
    // A hard white rim: a soft one would mix with the key around it.
    for (int y = 26; y < 40; ++y)
      for (int x = 26; x < 40; ++x)
        if ((x + 0.5 - 33) * (x + 0.5 - 33) + (y + 0.5 - 33) * (y + 0.5 - 33) <= 36) cell.SetPixel(x, y, plat::Rgb(255, 255, 255));
    Paint(cell, Hsv(i * 360.0 / 29, 0.8, 0.85), Disc(33, 33, 4.5));
  });
}
plat::ImageList ImageList16x16UrlIcon() { return List(16, 16, 7, Named("Url16")); }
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
plat::ImageList ImageList20x20SysTab() { return List(20, 20, 20, FromPool("Pool20", kPool, 30)); }

plat::ImageList ImageList16x16Status() { return List(16, 16, 7, Named("Status16")); }
plat::ImageList ImageList16x16ShareKind() { return List(16, 16, 8, Named("ShareKind16")); }

}  // namespace zv::pictures
