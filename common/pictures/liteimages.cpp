// The light image library's pictures: plain shapes that tell what each cell
// is for, smoothed against a light grey and keyed outside their outline.
#include "common/pictures/liteimages.h"

#include <cmath>
#include <functional>

#include "common/pictures/art.h"
#include "common/pictures/artmanifest.h"
#include "common/pictures/shapes.h"

namespace zv::pictures {

namespace {

using namespace shapes;

// Marks the transparent pixels of masked cells, so no picture may use this colour as paint.
constexpr uint32_t kKey = plat::Rgb(255, 0, 255);
constexpr uint32_t kBehind = plat::Rgb(244, 244, 244);

// Paints each cell on its own small bitmap and copies it into one strip, which goes to the list in
// a single call. Cell i fills columns i * w to i * w + w - 1, so the strip needs no fill of its
// own: the copies cover it wholly.
plat::ImageList Cells(int w, int h, int count, bool masked, const std::function<void(plat::Bitmap&, int)>& paint) {
  plat::ImageList list(w, h, masked);
  plat::Bitmap strip(w * count, h);
  for (int i = 0; i < count; ++i) {
    plat::Bitmap cell(w, h);
    // What the painter leaves untouched comes out transparent in a masked list and light grey in
    // an opaque one.
    cell.Fill(masked ? kKey : kBehind);
    paint(cell, i);
    // Set after painting, so that the lower-left pixel holds the key even if the painter drew over
    // it.
    if (masked) cell.SetPixel(0, h - 1, kKey);
    plat::CopyRect(strip, i * w, 0, cell, 0, 0, w, h);
  }
  if (masked)
    list.Add(strip, kKey);
  else
    list.Add(strip);
  return list;
}

// A point belongs to the result if at least one part contains it. The function copies the parts,
// so the returned shape may outlive the vector it was built from.
Shape Union(std::vector<Shape> parts) {
  // The bounds start inside out, so the first part replaces all four. Parts spanning 2..6 and
  // 5..11 give 2..11; an empty list keeps the inverted bounds and contains no point.
  double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
  for (const Shape& s : parts) {
    l = std::min(l, s.left), t = std::min(t, s.top), r = std::max(r, s.right), b = std::max(b, s.bottom);
  }
  return {[parts](double x, double y) {
            for (const Shape& s : parts)
              if (s(x, y)) return true;
            return false;
          },
          l, t, r, b};
}

// Cutting can't enlarge a shape, so the bounds of a still enclose what remains, though perhaps
// loosely.
Shape Minus(const Shape& a, const Shape& cut) {
  return {[a, cut](double x, double y) { return a(x, y) && !cut(x, y); }, a.left, a.top, a.right, a.bottom};
}

// Parts painted in order on the light grey; the pixels outside the union of
// their outlines become the key.
void Figure(plat::Bitmap& cell, const std::vector<std::pair<Shape, uint32_t>>& parts) {
  // Painting goes to a separate grey bitmap so that soft edges blend with grey and not with the
  // fuchsia already in the cell.
  plat::Bitmap work(cell.Width(), cell.Height());
  work.Fill(kBehind);
  std::vector<Shape> outlines;
  for (const auto& [shape, color] : parts) {
    Paint(work, color, shape);
    outlines.push_back(shape);
  }
  // Coverage is taken from the union and not part by part, so a pixel shared by two neighbouring
  // parts counts what both cover together. At 0.2 it turns into the key; at 0.25 or more it keeps
  // its blended colour. Gaps inside the outline are keyed as well.
  Shape all = Union(outlines);
  for (int y = 0; y < cell.Height(); ++y)
    for (int x = 0; x < cell.Width(); ++x)
      cell.SetPixel(x, y, Coverage(x, y, all) < 0.25 ? kKey : work.Pixel(x, y));
}

// Three spikes with tips at (2, 3), (8, 2) and (14, 3) stand on a band. Their bases reach down to
// 10 while the band starts at 9, and this overlap avoids a seam.
Shape Crown() {
  return Union({Box(2, 9, 14, 13), Triangle(2, 10, 2, 3, 6, 10), Triangle(5, 10, 8, 2, 11, 10),
                Triangle(10, 10, 14, 3, 14, 10)});
}

// Draws one badge in a 16 x 16 cell. Within each figure later parts cover earlier ones, so the
// body comes first and highlights or details follow.
void Level(plat::Bitmap& c, int i) {
  const uint32_t grey = plat::Rgb(150, 150, 150);
  switch (i) {
    case 0:  // peach
      Figure(c, {{Disc(8, 9, 6), plat::Rgb(250, 150, 140)}, {Disc(6.5, 7.5, 2.5), plat::Rgb(255, 200, 185)},
                 {Line(8, 3, 11, 1.5, 1.6), plat::Rgb(60, 150, 60)}});
      break;
    case 1:  // pineapple
      Figure(c, {{RoundBox(4, 6, 12, 15, 3.5), plat::Rgb(235, 175, 40)},
                 {Triangle(5, 6, 8, 0.5, 11, 6), plat::Rgb(50, 150, 60)},
                 {Line(5, 9, 11, 13, 0.8), plat::Rgb(170, 110, 20)},
                 {Line(11, 9, 5, 13, 0.8), plat::Rgb(170, 110, 20)}});
      break;
    case 2:  // apple
      Figure(c, {{Disc(8, 9.5, 5.8), plat::Rgb(220, 40, 40)}, {Disc(6, 7.5, 1.6), plat::Rgb(250, 140, 140)},
                 {Line(8, 4.5, 9.5, 1, 1.2), plat::Rgb(110, 70, 30)}});
      break;
    case 3:  // banana
      // The cutting disc is shifted up and to the left, which leaves a crescent at the lower
      // right. The centres lie about 3.6 apart, so its thickest part measures 9 + 3.6 - 8.2 = 4.4
      // pixels.
      Figure(c, {{Minus(Disc(6, 5, 9), Disc(4, 2, 8.2)), plat::Rgb(245, 215, 50)},
                 {Disc(14, 7.5, 1.0), plat::Rgb(110, 80, 30)}});
      break;
    case 4:  // crown
      Figure(c, {{Crown(), plat::Rgb(240, 190, 30)}, {Disc(8, 11, 1.3), plat::Rgb(220, 40, 40)}});
      break;
    case 5:  // diamond
      // The two upper triangles share the edge from (4, 2) to (14.5, 6) and together form the
      // flat-topped upper half; the first triangle is the point below.
      Figure(c, {{Union({Triangle(1.5, 6, 14.5, 6, 8, 15), Triangle(4, 2, 12, 2, 14.5, 6),
                         Triangle(4, 2, 14.5, 6, 1.5, 6)}),
                  plat::Rgb(120, 200, 245)},
                 {Triangle(5, 6, 11, 6, 8, 13), plat::Rgb(190, 235, 255)}});
      break;
    case 6:  // violet gem
      Figure(c, {{RoundBox(2.5, 2.5, 13.5, 13.5, 3), plat::Rgb(140, 60, 200)},
                 {RoundBox(5, 5, 9, 9, 1.5), plat::Rgb(200, 150, 240)}});
      break;
    case 7:  // sweet roll
      Figure(c, {{RoundBox(1.5, 5, 14.5, 13.5, 4), plat::Rgb(215, 160, 90)},
                 {Ring(8, 9.2, 3, 1.2), plat::Rgb(150, 90, 40)}});
      break;
    case 8:  // overflow: three dots at the bottom
      Figure(c, {{Disc(4, 13.5, 1.3), plat::Rgb(90, 90, 90)}, {Disc(8, 13.5, 1.3), plat::Rgb(90, 90, 90)},
                 {Disc(12, 13.5, 1.3), plat::Rgb(90, 90, 90)}});
      break;
    case 9:  // online level 0: a grey crown outline
      // Only the band is hollowed, by a slot 1.6 pixels high; the spikes stay filled.
      Figure(c, {{Minus(Crown(), Union({Box(3.3, 10.2, 12.7, 11.8)})), grey}});
      break;
    default:  // share level 0: a grey fruit outline
      Figure(c, {{Ring(8, 9, 5.5, 1.3), grey}, {Line(8, 3.5, 10.5, 1.5, 1.2), grey}});
  }
}

// A vertical gradient over the whole cell.
void Ramp(plat::Bitmap& c, uint32_t top, uint32_t bottom) {
  // Dividing by the height less one makes the last row reach the bottom colour exactly: 19 / 19 =
  // 1 in a cell of 20 rows. A single row would divide by zero, so it takes the top colour.
  for (int y = 0; y < c.Height(); ++y) {
    uint32_t col = Mix(top, bottom, c.Height() > 1 ? double(y) / (c.Height() - 1) : 0.0);
    for (int x = 0; x < c.Width(); ++x) c.SetPixel(x, y, col);
  }
}

// Pressed, hot and normal looks of the bar's pieces.
uint32_t Face(int look) {
  // Every value other than 0 and 1 gives the normal look, so callers must reduce a cell index to a
  // look first.
  return look == 0 ? plat::Rgb(150, 180, 215) : look == 1 ? plat::Rgb(205, 222, 242) : plat::Rgb(225, 230, 238);
}
constexpr uint32_t kEdge = plat::Rgb(120, 140, 165);

// The coordinates are fixed for a 13 x 14 cell. The outer end gets a line, at row 0 for up and row
// 13 for down, while the opposite end stays open.
void Arrow(plat::Bitmap& c, int look, bool up) {
  Ramp(c, shapes::Scale(Face(look), 1.04), Face(look));
  for (int x = 0; x < 13; ++x) c.SetPixel(x, up ? 0 : 13, kEdge);
  for (int y = 0; y < 14; ++y) c.SetPixel(0, y, kEdge), c.SetPixel(12, y, kEdge);
  // The triangles mirror each other about the middle of the 14 rows: a base at 9 becomes 14 - 9 =
  // 5, and a tip at 4.5 becomes 9.5.
  Shape tri = up ? Triangle(3, 9, 10, 9, 6.5, 4.5) : Triangle(3, 5, 10, 5, 6.5, 9.5);
  Paint(c, look == 0 ? plat::Rgb(255, 255, 255) : plat::Rgb(60, 75, 100), tri);
}

}  // namespace

plat::ImageList ImageList3x20Strip() {
  return Cells(3, 20, 4, false, [](plat::Bitmap& c, int i) {
    bool pressed = i % 2 == 0;
    Ramp(c, pressed ? plat::Rgb(190, 215, 245) : plat::Rgb(235, 244, 255),
         pressed ? plat::Rgb(140, 180, 230) : plat::Rgb(205, 225, 250));
    // Cells 0 and 1 are left ends with the line in column 0; cells 2 and 3 are right ends with it
    // in column 2.
    int edge = i < 2 ? 0 : 2;
    for (int y = 0; y < 20; ++y) c.SetPixel(edge, y, plat::Rgb(120, 160, 215));
  });
}

plat::ImageList ImageList1x20Strip() {
  return Cells(1, 20, 2, false, [](plat::Bitmap& c, int i) {
    // These gradients must match those of the three-pixel ends, or the joins would show.
    Ramp(c, i == 0 ? plat::Rgb(190, 215, 245) : plat::Rgb(235, 244, 255),
         i == 0 ? plat::Rgb(140, 180, 230) : plat::Rgb(205, 225, 250));
    c.SetPixel(0, 0, plat::Rgb(120, 160, 215));
    c.SetPixel(0, 19, plat::Rgb(120, 160, 215));
  });
}

// The count must agree with the switch in Level, where cell 10 is drawn by the default branch.
plat::ImageList ImageList16x16Level() { return Cells(16, 16, 11, true, Level); }

plat::ImageList ImageList46x20TabBar() {
  return Cells(46, 20, 3, false, [](plat::Bitmap& c, int i) {
    uint32_t top = i == 0 ? plat::Rgb(255, 255, 255) : i == 1 ? plat::Rgb(235, 242, 252) : plat::Rgb(222, 226, 232);
    uint32_t bottom = i == 0 ? plat::Rgb(245, 245, 245) : i == 1 ? plat::Rgb(200, 218, 242) : plat::Rgb(200, 205, 214);
    Ramp(c, top, bottom);
    for (int x = 0; x < 46; ++x) c.SetPixel(x, 0, kEdge);
    for (int y = 0; y < 20; ++y) c.SetPixel(0, y, kEdge), c.SetPixel(45, y, kEdge);
    // The current tab has no bottom line, so it runs on into what lies below it.
    if (i != 0)
      for (int x = 0; x < 46; ++x) c.SetPixel(x, 19, kEdge);
  });
}

plat::ImageList ImageList13x14VScrollBar() {
  // Cell 4, for example, has look 4 % 3 = 1 and isn't below 3: a hot down arrow.
  return Cells(13, 14, 6, false, [](plat::Bitmap& c, int i) { Arrow(c, i % 3, i < 3); });
}

plat::ImageList ImageList13x11VScrollBar() {
  return Cells(13, 11, 3, false, [](plat::Bitmap& c, int i) {
    Ramp(c, Face(i), shapes::Scale(Face(i), 0.97));
    c.SetPixel(0, 0, kEdge);
    for (int y = 0; y < 11; ++y) c.SetPixel(0, y, kEdge), c.SetPixel(12, y, kEdge);
    // Grip lines at rows 2, 4, 6 and 8, over columns 3 to 9, leave two rows and three columns free
    // on either side.
    for (int k = 0; k < 4; ++k)
      for (int x = 3; x < 10; ++x) c.SetPixel(x, 2 + 2 * k, i == 0 ? plat::Rgb(255, 255, 255) : kEdge);
  });
}

plat::ImageList ImageList13x2VScrollBar() {
  return Cells(13, 2, 6, false, [](plat::Bitmap& c, int i) {
    c.Fill(Face(i % 3));
    bool top = i < 3;
    // The outer row carries the edge line between its corners, and the inner row carries the side
    // edges. The two corner pixels take 240, the fill of the track cell in the 13 x 1 list, so the
    // thumb looks rounded.
    for (int x = 1; x < 12; ++x) c.SetPixel(x, top ? 0 : 1, kEdge);
    c.SetPixel(0, top ? 1 : 0, kEdge);
    c.SetPixel(12, top ? 1 : 0, kEdge);
    c.SetPixel(0, top ? 0 : 1, plat::Rgb(240, 240, 240));
    c.SetPixel(12, top ? 0 : 1, plat::Rgb(240, 240, 240));
  });
}

plat::ImageList ImageList13x1VScrollBar() {
  return Cells(13, 1, 4, false, [](plat::Bitmap& c, int i) {
    // The track has to be handled before Face, which would give index 3 the normal thumb colour.
    if (i == 3) {
      c.Fill(plat::Rgb(240, 240, 240));
      c.SetPixel(0, 0, plat::Rgb(225, 225, 225));
      c.SetPixel(12, 0, plat::Rgb(225, 225, 225));
      return;
    }
    c.Fill(Face(i));
    c.SetPixel(0, 0, kEdge);
    c.SetPixel(12, 0, kEdge);
  });
}

plat::ImageList ImageList16x16WallIcon() {
  return Cells(16, 16, 15, true, [](plat::Bitmap& c, int i) {
    // Takes a run of the shared pool from cell 80 on; the modulo wraps it to the pool's start when
    // it passes the end.
    art::KeyedCell(c, "Pool16/" + std::to_string((80 + i) % manifest::kPool16Count), plat::Rgb(244, 244, 244), kKey);
  });
}

plat::ImageList ImageList12x12PrsnCastColor() {
  return Cells(12, 12, 14, true, [](plat::Bitmap& c, int i) {
    // The hues lie 360 / 14, about 25.7 degrees, apart. Cell 13 ends near 334, so the first hue
    // isn't repeated.
    uint32_t col = Hsv(i * 360.0 / 14, 0.7, 0.9);
    Figure(c, {{RoundBox(1, 1, 11, 11, 2), shapes::Scale(col, 0.7)}, {RoundBox(2, 2, 10, 10, 1.5), col}});
  });
}

// A single bitmap has no list to mask it, so the key is set on the bitmap itself. The figure is
// built as a blue box, a pale box inside it that leaves a frame, and two lines meeting at (6, 7)
// for the flap.
plat::Bitmap Image12x12PrsnMsg() {
  plat::Bitmap c(12, 12);
  c.Fill(kKey);
  Figure(c, {{Box(0.5, 2.5, 11.5, 10.5), plat::Rgb(90, 120, 170)},
             {Box(1.5, 3.5, 10.5, 9.5), plat::Rgb(250, 250, 245)},
             {Union({Line(1.5, 3.8, 6, 7, 1.0), Line(6, 7, 10.5, 3.8, 1.0)}), plat::Rgb(90, 120, 170)}});
  c.SetPixel(0, 11, kKey);
  c.SetTransparent(true);
  c.SetTransparentColor(kKey);
  return c;
}

}  // namespace zv::pictures
