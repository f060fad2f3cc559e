// The artwork the build takes from Debian's packages (the Breeze icon
// theme, the Noto Color Emoji font): zvartbake draws it into the library
// when it is built (artmanifest.h names every piece), so that a picture
// maker reads no file when it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bitmap.h"

namespace zv::pictures::art {

struct Piece {
  const char* name;
  int width, height;
  size_t offset;  // in pixels
};
extern const Piece kPieces[];
extern const size_t kPieceCount;
const uint32_t* Pixels();

// The piece of that name, premultiplied ARGB; empty when there is none.
plat::Bitmap Get(std::string_view name);
// The piece drawn over an opaque colour, as a plain picture.
plat::Bitmap Over(std::string_view name, uint32_t background);
// Draws the piece over the plain picture b with its top-left at (x, y).
void DrawOver(plat::Bitmap& b, std::string_view name, int x, int y);
// An image list cell of the piece: smoothed against `behind` and the key
// colour where the piece is nearly clear, so that no edge shows the key.
void KeyedCell(plat::Bitmap& cell, std::string_view name, uint32_t behind, uint32_t key);

}  // namespace zv::pictures::art
