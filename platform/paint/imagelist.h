// The class library's image list: cells of one size cut from strips, each
// with its mask (the pixels of a key colour, or of the cell's lower-left
// pixel, are left out when a cell is drawn).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/bitmap.h"
#include "platform/paint/guiapi.h"

namespace plat {

class Canvas;

class ZVGUI_API ImageList {
 public:
  ImageList(int width, int height, bool masked = true);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int Count() const { return static_cast<int>(m_cells.size()); }

  // Cuts the strip into cells from the left (a last part narrower than a
  // cell is left out); the mask of each by the key, or by the cell's own
  // lower-left pixel when none is given. The index of the first new cell,
  // -1 when the strip held none.
  int Add(const Bitmap& strip, std::optional<uint32_t> key = std::nullopt);
  // Draws cell i with its mask; nothing for a bad index.
  void Draw(Canvas& canvas, int x, int y, int i) const;
  // The cell's pixels into out at the cell's size, transparent by the
  // cell's key; false for a bad index.
  bool GetBitmap(int i, Bitmap& out) const;
  void Clear() { m_cells.clear(); }

 private:
  struct Cell {
    Bitmap pixels;
    uint32_t key;
  };
  int m_width, m_height;
  bool m_masked;
  std::vector<Cell> m_cells;
};

}  // namespace plat
