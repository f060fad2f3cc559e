#include "common/pictures/playerpictures.h"

#include "common/pictures/art.h"
#include "common/pictures/shapes.h"

namespace zv::pictures {

namespace {

using namespace shapes;

constexpr uint32_t kKey = 0xFF00FF;

plat::Bitmap Vertical(int w, int h, uint32_t top, uint32_t bottom) {
  plat::Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    uint32_t c = Mix(top, bottom, h > 1 ? double(y) / (h - 1) : 0);
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, c);
  }
  return b;
}

void Border(plat::Bitmap& b, uint32_t c) {
  for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, 0, c), b.SetPixel(x, b.Height() - 1, c);
  for (int y = 0; y < b.Height(); ++y) b.SetPixel(0, y, c), b.SetPixel(b.Width() - 1, y, c);
}

// Two commas of a quote mark, their heads at the top (opening) or the
// bottom (closing); hard edges, so that no pixel mixes ink with the key.
plat::Bitmap Quote(bool opening) {
  plat::Bitmap soft(12, 10);
  soft.Fill(0xFFFFFF);
  for (double x : {3.0, 8.5}) {
    double head = opening ? 6.5 : 3.5, tail = opening ? 1.5 : 8.5;
    Paint(soft, 0, Disc(x, head, 2.3));
    Paint(soft, 0, Line(x + (opening ? -1.6 : 1.6), head, x + (opening ? 0.8 : -0.8), tail, 1.4));
  }
  plat::Bitmap b(12, 10);
  const uint32_t ink = plat::Rgb(150, 160, 175);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) b.SetPixel(x, y, plat::RedOf(soft.Pixel(x, y)) < 128 ? ink : kKey);
  return b;
}

}  // namespace

plat::Bitmap ImageThumb54x70() {
  // A clapperboard on a dark screen.
  plat::Bitmap b = Vertical(54, 70, plat::Rgb(70, 84, 120), plat::Rgb(34, 38, 58));
  art::DrawOver(b, "Film", 8, 16);
  Border(b, plat::Rgb(120, 130, 150));
  return b;
}

plat::Bitmap ImageHeadBackup() {
  plat::Bitmap b = Vertical(100, 100, plat::Rgb(226, 238, 252), plat::Rgb(186, 208, 236));
  art::DrawOver(b, "Head100", 8, 12);
  Border(b, plat::Rgb(180, 188, 198));
  return b;
}

plat::Bitmap ImageCommentLf() { return Quote(true); }
plat::Bitmap ImageCommentRt() { return Quote(false); }

}  // namespace zv::pictures
