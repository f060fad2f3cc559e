/*
 * Copies or blends named pieces out of one shared pixel array, where each piece is a run of rows
 * without padding, starting at its offset. Over and KeyedCell fill their ground first, then leave
 * the blending to DrawOver. A name that Find doesn't know gives an empty bitmap or draws nothing.
 */
#include "common/pictures/art.h"

#include <algorithm>
#include <cstring>

namespace zv::pictures::art {

namespace {

const Piece* Find(std::string_view name) {
  for (size_t i = 0; i < kPieceCount; ++i)
    if (name == kPieces[i].name) return &kPieces[i];
  return nullptr;
}

}  // namespace

plat::Bitmap Get(std::string_view name) {
  const Piece* p = Find(name);
  if (!p) return plat::Bitmap(0, 0);
  plat::Bitmap b(p->width, p->height, plat::PixelFormat::Argb);
  for (int y = 0; y < p->height; ++y)
    std::memcpy(b.Row(y), Pixels() + p->offset + static_cast<size_t>(y) * p->width, size_t(p->width) * 4);
  return b;
}

void DrawOver(plat::Bitmap& b, std::string_view name, int x0, int y0) {
  const Piece* p = Find(name);
  if (!p) return;
  for (int y = 0; y < p->height; ++y) {
    const uint32_t* src = Pixels() + p->offset + static_cast<size_t>(y) * p->width;
    for (int x = 0; x < p->width; ++x) {
      // Clipped per pixel, so a piece may hang over any edge.
      if (x0 + x < 0 || y0 + y < 0 || x0 + x >= b.Width() || y0 + y >= b.Height()) continue;
      const uint32_t s = src[x], a = s >> 24;
      if (a == 0) continue;
      const uint32_t d = b.Pixel(x0 + x, y0 + y);  // 0x00BBGGRR
      // The source is premultiplied, so only the ground is scaled; 127 rounds. With a = 128, s red
      // 128 and ground 255: 128 + (255 * 127 + 127) / 255 = 255.
      const uint32_t r = ((s >> 16) & 0xFF) + (plat::RedOf(d) * (255 - a) + 127) / 255;
      const uint32_t g = ((s >> 8) & 0xFF) + (plat::GreenOf(d) * (255 - a) + 127) / 255;
      const uint32_t bl = (s & 0xFF) + (plat::BlueOf(d) * (255 - a) + 127) / 255;
      b.SetPixel(x0 + x, y0 + y, plat::Rgb(uint8_t(std::min(r, 255u)), uint8_t(std::min(g, 255u)),
                                           uint8_t(std::min(bl, 255u))));
    }
  }
}

plat::Bitmap Over(std::string_view name, uint32_t background) {
  const Piece* p = Find(name);
  if (!p) return plat::Bitmap(0, 0);
  plat::Bitmap b(p->width, p->height);
  b.Fill(background);
  DrawOver(b, name, 0, 0);
  return b;
}

void KeyedCell(plat::Bitmap& cell, std::string_view name, uint32_t behind, uint32_t key) {
  cell.Fill(behind);
  DrawOver(cell, name, 0, 0);
  // Keying comes after blending: alpha 64 and up keeps its mix with `behind`, 63 and less becomes
  // key. An unknown name leaves the whole cell key.
  const Piece* p = Find(name);
  for (int y = 0; y < cell.Height(); ++y)
    for (int x = 0; x < cell.Width(); ++x)
      if (!p || x >= p->width || y >= p->height ||
          (Pixels()[p->offset + static_cast<size_t>(y) * p->width + x] >> 24) < 64)
        cell.SetPixel(x, y, key);
}

}  // namespace zv::pictures::art
