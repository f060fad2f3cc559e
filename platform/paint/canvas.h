// The class library's canvas on a bitmap: a font, a pen and a brush, an
// origin (canvas coordinates + origin = bitmap pixels) and a clip, and the
// system's drawing calls. Lines, frames and raster operations are exact
// pixel loops; text, scaled pictures and their filtering go through cairo
// on the bitmap's own pixels.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/geometry.h"
#include "platform/paint/font.h"
#include "platform/paint/guiapi.h"

namespace plat {

enum class PenStyle { Solid, Dot, Clear };
// NotXor: each pixel becomes NOT (pixel XOR colour), so drawing twice
// restores it, and a white brush leaves pixels as they are.
enum class PenMode { Copy, NotXor };

struct Pen {
  uint32_t color = 0;
  int width = 1;  // 1 or 2
  PenStyle style = PenStyle::Solid;
  PenMode mode = PenMode::Copy;
};

enum class BrushStyle { Solid, Clear };

struct Brush {
  uint32_t color = 0xFFFFFF;
  BrushStyle style = BrushStyle::Solid;
};

class ZVGUI_API Canvas {
 public:
  explicit Canvas(Bitmap& bitmap);

  Font font;
  Pen pen;
  Brush brush;

  Bitmap& Target() { return m_bitmap; }
  // The clip stays where it is on the bitmap.
  void SetOrigin(int x, int y);
  Point Origin() const { return m_origin; }
  // Drawing is kept inside the rectangle (canvas coordinates at the time of
  // the call) and the bitmap.
  void SetClip(const Rect& rect);
  void ResetClip();
  Rect Clip() const { return m_clip.Offset(-m_origin.x, -m_origin.y); }

  uint32_t Pixel(int x, int y) const;  // 0 outside the bitmap
  void SetPixel(int x, int y, uint32_t color);

  // The rectangle in the brush colour (no raster operation).
  void FillRect(const Rect& rect);
  // A one-pixel frame in the brush colour.
  void FrameRect(const Rect& rect);
  // The pen's frame inside the rectangle (its width inward), the rest in
  // the brush, both through the pen's mode. A dotted pen draws dots as
  // long as its width with gaps as long, from each side's start.
  void Rectangle(const Rect& rect);
  void MoveTo(int x, int y);
  // A line from the pen position, its end point left out; the end becomes
  // the pen position. A 2-pixel pen adds the pixel below (or right of) each.
  void LineTo(int x, int y);
  Point PenPos() const { return m_penPos; }

  // At its size: an ARGB picture is drawn over; a transparent one leaves out
  // the pixels of its key colour.
  void Draw(int x, int y, const Bitmap& src);
  void DrawKeyed(int x, int y, const Bitmap& src, uint32_t key);
  // Scaled to the rectangle, nearest pixel by the centre of each target
  // pixel; transparency as Draw.
  void StretchDraw(const Rect& dst, const Bitmap& src);
  // The source area averaged over each target pixel (plat::StretchHalftone).
  void StretchHalftone(const Rect& dst, const Bitmap& src, const Rect& srcArea);
  // Premultiplied source over the target, at its size or scaled bilinearly.
  void DrawArgb(int x, int y, const Bitmap& src);
  void DrawArgb(const Rect& dst, const Bitmap& src);

  // The text with the top-left of its cell at (x, y) in the font; a solid
  // brush fills the cell first, a clear one keeps the background.
  void TextOut(int x, int y, std::string_view text);
  // {0, 0} when measuring fails.
  Size TextExtent(std::string_view text);
  int TextWidth(std::string_view text) { return TextExtent(text).width; }
  int TextHeight(std::string_view text) { return TextExtent(text).height; }
  // The system's extent with a maximum: the GBK bytes of the characters
  // that fit into maxExtent and the extent of the whole text. False (fit
  // 0, extent {0, 0}) only when the text engine could not start.
  bool TextFit(std::string_view text, int maxExtent, int& fitBytes, Size& whole);
  // A word-wrapped label in the rectangle's width from its top-left,
  // clipped to it; the height of its lines.
  int WrapText(const Rect& rect, std::string_view text);

 private:
  bool Inside(int dx, int dy) const { return m_clip.Contains(dx, dy); }
  void Plot(int dx, int dy, uint32_t color, PenMode mode);
  void Blit(int x, int y, const Bitmap& src, bool keyed, uint32_t key);

  Bitmap& m_bitmap;
  Point m_origin;
  Rect m_clip;
  Point m_penPos;
};

}  // namespace plat
