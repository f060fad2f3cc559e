/*
 * Draws shapes, pictures and text on a bitmap: a call takes canvas coordinates, adds the origin
 * and stays inside a clip held in bitmap pixels. The clip is cut to the bitmap whenever it is set,
 * so the pixel loops need no other bounds check before they write to a row. Text and scaled ARGB
 * pictures go through a cairo surface on the same pixels that lives for one call. Font, pen and
 * brush are read when a call is made, so changing them affects later calls only.
 */
#include "platform/paint/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/paint/cairobitmap.h"
#include "platform/paint/textengine.h"

namespace plat {

namespace {

// Premultiplied source over target, rounded as pixman does.
inline uint32_t Over(uint32_t s, uint32_t d) {
  uint32_t a = 255 - (s >> 24);
  uint32_t out = 0;
  for (int c = 0; c < 32; c += 8) {
    // Divides by 255 with rounding and no division. For a target channel of 100 under alpha 0x80,
    // a is 127: 12700 + 128 = 12828, plus 12828 >> 8 = 50 gives 12878, and >> 8 gives 50.
    uint32_t t = ((d >> c) & 0xFF) * a + 0x80;
    t = (t + (t >> 8)) >> 8;
    // The limit of 255 keeps a source channel larger than its alpha from carrying into the next
    // channel.
    out |= std::min<uint32_t>(((s >> c) & 0xFF) + t, 255) << c;
  }
  return out;
}

}  // namespace

Canvas::Canvas(Bitmap& bitmap) : m_bitmap(bitmap) { ResetClip(); }

void Canvas::SetOrigin(int x, int y) { m_origin = {x, y}; }

// The origin is added now and not at drawing time, so a later SetOrigin does not move the clip.
void Canvas::SetClip(const Rect& rect) {
  m_clip = Intersect(rect.Offset(m_origin.x, m_origin.y), Rect{0, 0, m_bitmap.Width(), m_bitmap.Height()});
}

void Canvas::ResetClip() { m_clip = {0, 0, m_bitmap.Width(), m_bitmap.Height()}; }

uint32_t Canvas::Pixel(int x, int y) const { return m_bitmap.Pixel(x + m_origin.x, y + m_origin.y); }

void Canvas::SetPixel(int x, int y, uint32_t color) { Plot(x + m_origin.x, y + m_origin.y, color, PenMode::Copy); }

void Canvas::Plot(int dx, int dy, uint32_t color, PenMode mode) {
  // This test also guards the row access below, because the clip never reaches beyond the bitmap.
  if (!Inside(dx, dy)) return;
  uint32_t& p = m_bitmap.Row(dy)[dx];
  if (mode == PenMode::Copy)
    p = WordOf(color);
  else
    p = (p & 0xFF000000u) | (~(p ^ WordOf(color)) & 0xFFFFFF);
}

void Canvas::FillRect(const Rect& rect) {
  Rect r = Intersect(rect.Offset(m_origin.x, m_origin.y), m_clip);
  uint32_t w = WordOf(brush.color);
  for (int y = r.top; y < r.bottom; ++y) std::fill(m_bitmap.Row(y) + r.left, m_bitmap.Row(y) + r.right, w);
}

// The rows take the corners and the columns only what lies between. The inner tests skip the
// second edge where the rectangle is one pixel high or wide. The pen's mode plays no part.
void Canvas::FrameRect(const Rect& rect) {
  if (rect.Empty()) return;
  for (int x = rect.left; x < rect.right; ++x) {
    Plot(x + m_origin.x, rect.top + m_origin.y, brush.color, PenMode::Copy);
    if (rect.bottom - 1 > rect.top) Plot(x + m_origin.x, rect.bottom - 1 + m_origin.y, brush.color, PenMode::Copy);
  }
  for (int y = rect.top + 1; y < rect.bottom - 1; ++y) {
    Plot(rect.left + m_origin.x, y + m_origin.y, brush.color, PenMode::Copy);
    if (rect.right - 1 > rect.left) Plot(rect.right - 1 + m_origin.x, y + m_origin.y, brush.color, PenMode::Copy);
  }
}

void Canvas::Rectangle(const Rect& rect) {
  if (rect.Empty()) return;
  // A clear pen gets width 0, which makes both border tests below false for every pixel, so the
  // division by w is not reached.
  int w = pen.style == PenStyle::Clear ? 0 : std::clamp(pen.width, 1, 2);
  bool brushOn = brush.style == BrushStyle::Solid;
  // Each pixel once, so that not-xor drawn twice restores everything.
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) {
      bool topBottom = y < rect.top + w || y >= rect.bottom - w;
      bool sides = x < rect.left + w || x >= rect.right - w;
      if (topBottom || sides) {
        // The top and bottom bands own the corners, but the sides still count from the rectangle's
        // top. With width 2 the side pixels in rows 2 and 3 are a gap and row 4 starts a dot.
        int along = topBottom ? x - rect.left : y - rect.top;
        if (pen.style == PenStyle::Solid || (along / w) % 2 == 0)
          Plot(x + m_origin.x, y + m_origin.y, pen.color, pen.mode);
      } else if (brushOn) {
        Plot(x + m_origin.x, y + m_origin.y, brush.color, pen.mode);
      }
    }
}

void Canvas::MoveTo(int x, int y) { m_penPos = {x, y}; }

void Canvas::LineTo(int x1, int y1) {
  int x0 = m_penPos.x, y0 = m_penPos.y;
  // Set before the early return, so a clear pen moves the position too.
  m_penPos = {x1, y1};
  if (pen.style == PenStyle::Clear) return;
  int w = std::clamp(pen.width, 1, 2);
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  bool xMajor = dx >= -dy;
  // Bresenham's error term, with dy kept negative. From (0, 0) to (3, 1) it starts at 3 - 1 = 2
  // and the loop plots (0, 0), (1, 0) and (2, 1), then stops on reaching the end. A line of no
  // length plots nothing.
  int err = dx + dy;
  for (int i = 0; x0 != x1 || y0 != y1; ++i) {
    // Dots are counted in steps along the longer axis, so a diagonal dot covers more distance than
    // a level one.
    if (pen.style == PenStyle::Solid || (i / w) % 2 == 0)
      for (int k = 0; k < w; ++k)
        Plot(x0 + m_origin.x + (xMajor ? 0 : k), y0 + m_origin.y + (xMajor ? k : 0), pen.color, pen.mode);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Canvas::Blit(int x, int y, const Bitmap& src, bool keyed, uint32_t key) {
  Rect r = Intersect(Rect{x, y, x + src.Width(), y + src.Height()}.Offset(m_origin.x, m_origin.y), m_clip);
  // Must come before the row pointers are formed: with no overlap they would lie outside the
  // pictures.
  if (r.Empty()) return;
  const int ox = x + m_origin.x, oy = y + m_origin.y, n = r.right - r.left;
  // Compared without the top byte, so whatever the source holds there cannot hide a key pixel.
  const uint32_t k = WordOf(key) & 0xFFFFFF;
  for (int ty = r.top; ty < r.bottom; ++ty) {
    const uint32_t* s = src.Row(ty - oy) + (r.left - ox);
    uint32_t* d = m_bitmap.Row(ty) + r.left;
    // Apart, so that the plain copy is vectorised.
    if (!keyed) {
      for (int i = 0; i < n; ++i) d[i] = s[i] | 0xFF000000u;
    } else {
      for (int i = 0; i < n; ++i)
        if ((s[i] & 0xFFFFFF) != k) d[i] = s[i] | 0xFF000000u;
    }
  }
}

void Canvas::Draw(int x, int y, const Bitmap& src) {
  // Alpha takes precedence: an ARGB picture is blended and its key colour is not looked at.
  if (src.Format() == PixelFormat::Argb) return DrawArgb(x, y, src);
  Blit(x, y, src, src.Transparent(), src.TransparentColor());
}

void Canvas::DrawKeyed(int x, int y, const Bitmap& src, uint32_t key) { Blit(x, y, src, true, key); }

void Canvas::StretchDraw(const Rect& dst, const Bitmap& src) {
  if (dst.Empty() || src.Empty()) return;
  bool keyed = src.Transparent();
  uint32_t key = WordOf(src.TransparentColor()) & 0xFFFFFF;
  bool argb = src.Format() == PixelFormat::Argb;
  Rect full = dst.Offset(m_origin.x, m_origin.y);
  Rect r = Intersect(full, m_clip);
  for (int ty = r.top; ty < r.bottom; ++ty) {
    // Samples at the centre of the target pixel. Two rows stretched to three give 1*2/6 = 0, 3*2/6
    // = 1 and 5*2/6 = 1, and the last index always stays below the source height. Counting from
    // full.top, not from the clipped top, keeps the picture in place when part of it is cut off.
    int sy = static_cast<int>((int64_t{ty - full.top} * 2 + 1) * src.Height() / (int64_t{dst.Height()} * 2));
    const uint32_t* s = src.Row(sy);
    uint32_t* d = m_bitmap.Row(ty);
    for (int tx = r.left; tx < r.right; ++tx) {
      int sx = static_cast<int>((int64_t{tx - full.left} * 2 + 1) * src.Width() / (int64_t{dst.Width()} * 2));
      uint32_t p = s[sx];
      if (argb)
        d[tx] = Over(p, d[tx]);
      else if (!keyed || (p & 0xFFFFFF) != key)
        d[tx] = p | 0xFF000000u;
    }
  }
}

void Canvas::StretchHalftone(const Rect& dst, const Bitmap& src, const Rect& srcArea) {
  if (dst.Empty() || srcArea.Empty()) return;
  Rect full = dst.Offset(m_origin.x, m_origin.y);
  // The scaler is given no clip, so it may write to the bitmap directly only while the clip is the
  // whole bitmap. Otherwise it fills a work bitmap, and Blit applies the clip.
  if (m_clip == Rect{0, 0, m_bitmap.Width(), m_bitmap.Height()}) {
    plat::StretchHalftone(m_bitmap, full.left, full.top, full.Width(), full.Height(), src, srcArea.left,
                          srcArea.top, srcArea.Width(), srcArea.Height());
    return;
  }
  Bitmap work(full.Width(), full.Height(), m_bitmap.Format());
  if (work.Empty()) return;
  plat::StretchHalftone(work, 0, 0, full.Width(), full.Height(), src, srcArea.left, srcArea.top, srcArea.Width(),
                        srcArea.Height());
  // Blit adds the origin itself, so it gets dst and not full.
  Blit(dst.left, dst.top, work, false, 0);
}

void Canvas::DrawArgb(int x, int y, const Bitmap& src) {
  Rect r = Intersect(Rect{x, y, x + src.Width(), y + src.Height()}.Offset(m_origin.x, m_origin.y), m_clip);
  int ox = x + m_origin.x, oy = y + m_origin.y;
  bool argb = src.Format() == PixelFormat::Argb;
  for (int ty = r.top; ty < r.bottom; ++ty) {
    const uint32_t* s = src.Row(ty - oy);
    uint32_t* d = m_bitmap.Row(ty);
    for (int tx = r.left; tx < r.right; ++tx) d[tx] = argb ? Over(s[tx - ox], d[tx]) : s[tx - ox] | 0xFF000000u;
  }
}

void Canvas::DrawArgb(const Rect& dst, const Bitmap& src) {
  if (dst.Empty() || src.Empty()) return;
  if (dst.Width() == src.Width() && dst.Height() == src.Height()) return DrawArgb(dst.left, dst.top, src);
  CairoOn target(m_bitmap);
  // The cast only satisfies the constructor; this surface serves as a source and is not drawn on.
  CairoOn source(const_cast<Bitmap&>(src));
  // The clip is in bitmap pixels, so it has to be set before the translation and scaling.
  cairo_t* cr = target.Context(m_clip);
  cairo_translate(cr, dst.left + m_origin.x, dst.top + m_origin.y);
  cairo_rectangle(cr, 0, 0, dst.Width(), dst.Height());
  // cairo intersects clips, so this narrows the first one. Without it the padded source would be
  // painted over the whole clip.
  cairo_clip(cr);
  cairo_scale(cr, double(dst.Width()) / src.Width(), double(dst.Height()) / src.Height());
  cairo_set_source_surface(cr, source.Surface(), 0, 0);
  // Filter and extend belong to the pattern that set_source_surface has just created, so they must
  // follow it. Padding blends the border with the picture's own edge pixels and not with
  // transparency.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
}

void Canvas::TextOut(int x, int y, std::string_view text) {
  TextEngine* engine = TextEngine::ForThisThread();
  if (!engine) return;
  if (brush.style == BrushStyle::Solid) {
    Size e = engine->Measure(font, text);
    // FillRect writes to the pixels directly, so it runs before the cairo surface on them is made.
    // It adds the origin itself, while the engine below is given bitmap coordinates.
    FillRect({x, y, x + e.width, y + e.height});
  }
  CairoOn target(m_bitmap);
  cairo_t* cr = target.Context(m_clip);
  engine->Draw(cr, font, text, x + m_origin.x, y + m_origin.y);
}

Size Canvas::TextExtent(std::string_view text) {
  TextEngine* engine = TextEngine::ForThisThread();
  return engine ? engine->Measure(font, text) : Size{};
}

bool Canvas::TextFit(std::string_view text, int maxExtent, int& fitBytes, Size& whole) {
  // The results are cleared first, so they are defined on the failing path too.
  fitBytes = 0;
  whole = {};
  TextEngine* engine = TextEngine::ForThisThread();
  if (!engine) return false;
  engine->Fit(font, text, maxExtent, fitBytes, whole);
  return true;
}

int Canvas::WrapText(const Rect& rect, std::string_view text) {
  TextEngine* engine = TextEngine::ForThisThread();
  if (!engine || rect.Width() <= 0) return 0;
  std::vector<TextLine> lines;
  // Wrapping is given only the width, so the returned height also counts lines that the clip below
  // cuts off.
  int height = engine->Wrap(font, text, rect.Width(), lines);
  CairoOn target(m_bitmap);
  cairo_t* cr = target.Context(Intersect(rect.Offset(m_origin.x, m_origin.y), m_clip));
  engine->Draw(cr, font, text, rect.left + m_origin.x, rect.top + m_origin.y, rect.Width());
  return height;
}

}  // namespace plat
