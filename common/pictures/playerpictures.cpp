#include "common/pictures/playerpictures.h"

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
  plat::Bitmap b = Vertical(54, 70, plat::Rgb(228, 232, 238), plat::Rgb(200, 208, 218));
  // A strip of film with its holes, and a play mark in the frame.
  const uint32_t film = plat::Rgb(120, 128, 140);
  Paint(b, film, Box(8, 14, 46, 56));
  for (int i = 0; i < 5; ++i) {
    Paint(b, plat::Rgb(236, 238, 242), Box(10, 16.5 + 8 * i, 13, 19.5 + 8 * i));
    Paint(b, plat::Rgb(236, 238, 242), Box(41, 16.5 + 8 * i, 44, 19.5 + 8 * i));
  }
  Paint(b, plat::Rgb(170, 180, 196), Box(15, 17, 39, 53));
  Paint(b, plat::Rgb(250, 250, 252), Triangle(23, 27, 23, 43, 33, 35));
  Border(b, plat::Rgb(180, 188, 198));
  return b;
}

plat::Bitmap ImageHeadBackup() {
  plat::Bitmap b = Vertical(100, 100, plat::Rgb(232, 238, 246), plat::Rgb(206, 216, 230));
  const uint32_t figure = plat::Rgb(150, 166, 190);
  Paint(b, figure, Disc(50, 38, 18));
  Paint(b, figure, RoundBox(18, 62, 82, 112, 26));
  Border(b, plat::Rgb(180, 188, 198));
  return b;
}

plat::Bitmap ImageCommentLf() { return Quote(true); }
plat::Bitmap ImageCommentRt() { return Quote(false); }

}  // namespace zv::pictures
