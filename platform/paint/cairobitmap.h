// A cairo image surface on a bitmap's own pixels, and a context on it
// clipped to a rectangle; both gone with the object. Inside libzvgui only.
#pragma once

#include <cairo.h>

#include "platform/bitmap.h"
#include "platform/geometry.h"

namespace plat {

class CairoOn {
 public:
  explicit CairoOn(Bitmap& b)
      : m_surface(b.Empty() ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, 0, 0)
                            : cairo_image_surface_create_for_data(
                                  reinterpret_cast<unsigned char*>(b.Row(0)),
                                  b.Format() == PixelFormat::Argb ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                  b.Width(), b.Height(), b.Stride())) {}
  ~CairoOn() {
    if (m_cr) cairo_destroy(m_cr);
    cairo_surface_flush(m_surface);
    cairo_surface_destroy(m_surface);
  }
  CairoOn(const CairoOn&) = delete;
  CairoOn& operator=(const CairoOn&) = delete;

  cairo_surface_t* Surface() { return m_surface; }
  cairo_t* Context(const Rect& clip) {
    if (!m_cr) m_cr = cairo_create(m_surface);
    cairo_rectangle(m_cr, clip.left, clip.top, clip.Width(), clip.Height());
    cairo_clip(m_cr);
    return m_cr;
  }

 private:
  cairo_surface_t* m_surface;
  cairo_t* m_cr = nullptr;
};

}  // namespace plat
