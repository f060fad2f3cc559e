/*
 * Cuts strips into equal cells, appended to one vector whose positions are the indices Draw and
 * GetBitmap take. A cell's key is settled when it is added, while the list's masked flag decides
 * at use whether it counts.
 */
#include "platform/paint/imagelist.h"

#include "platform/paint/canvas.h"

namespace plat {

ImageList::ImageList(int width, int height, bool masked) : m_width(width), m_height(height), m_masked(masked) {}

int ImageList::Add(const Bitmap& strip, std::optional<uint32_t> key) {
  if (m_width < 1 || m_height < 1 || strip.Height() < m_height) return -1;
  int first = Count();
  // Only whole cells pass: a strip 50 wide with cells of 16 gives x = 0, 16 and 32, and the last 2
  // columns are dropped.
  for (int x = 0; x + m_width <= strip.Width(); x += m_width) {
    Cell c{Bitmap(m_width, m_height), 0};
    CopyRect(c.pixels, 0, 0, strip, x, 0, m_width, m_height);
    c.key = key ? (*key & 0xFFFFFF) : c.pixels.Pixel(0, m_height - 1);
    m_cells.push_back(std::move(c));
  }
  return Count() > first ? first : -1;
}

void ImageList::Draw(Canvas& canvas, int x, int y, int i) const {
  if (i < 0 || i >= Count()) return;
  const Cell& c = m_cells[static_cast<size_t>(i)];
  if (m_masked)
    canvas.DrawKeyed(x, y, c.pixels, c.key);
  else
    canvas.Draw(x, y, c.pixels);
}

bool ImageList::GetBitmap(int i, Bitmap& out) const {
  if (i < 0 || i >= Count()) return false;
  const Cell& c = m_cells[static_cast<size_t>(i)];
  out = c.pixels;
  out.SetTransparent(m_masked);
  out.SetTransparentColor(c.key);
  return true;
}

}  // namespace plat
