// Bitmaps: the pictures that records hold (faces, rich-media pictures) and
// every surface the painters draw on. Records and exports carry a bitmap as
// a 32-bit handle of the bitmap table; the owner of a handle destroys it.
// Colours are the platform's 0x00BBGGRR values. A pixel is one 32-bit word,
// rows from the top, 4 x width bytes a row, so that cairo wraps a bitmap
// without a copy: in memory blue, green, red and a fourth byte, which is
// ignored in the plain format (the "24-bit bitmap" of the painters) and is
// the alpha of premultiplied ARGB in the other (layered windows, PNG
// pictures). As a word a pixel reads 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/api.h"
#include "platform/geometry.h"
#include "platform/handles.h"

namespace plat {

using BitmapHandle = Handle32;

constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}
constexpr uint8_t RedOf(uint32_t c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GreenOf(uint32_t c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t BlueOf(uint32_t c) { return static_cast<uint8_t>(c >> 16); }

// The word of an opaque pixel of a colour, and the colour of a word.
constexpr uint32_t WordOf(uint32_t c) {
  return 0xFF000000u | (static_cast<uint32_t>(RedOf(c)) << 16) | (static_cast<uint32_t>(GreenOf(c)) << 8) |
         BlueOf(c);
}
constexpr uint32_t ColorOf(uint32_t word) {
  return Rgb(static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word));
}

enum class PixelFormat {
  Bgrx,  // blue, green, red, ignored
  Argb,  // premultiplied alpha
};

// Largest picture accepted, from a caller or from a file.
constexpr int kMaxBitmapSide = 16384;
constexpr int64_t kMaxBitmapPixels = 64LL * 1024 * 1024;
// Largest picture file decoded when its caller names no limit of its use.
constexpr int64_t kDefaultPicturePixels = 16LL * 1024 * 1024;

// Leaves new elements uninitialised on resize: a decoder writes every
// pixel, and zeroing a large picture first costs as much again.
template <typename T>
struct UninitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <typename U>
  UninitAllocator(const UninitAllocator<U>&) {}
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
using PixelWords = std::vector<uint32_t, UninitAllocator<uint32_t>>;

class PLAT_API Bitmap {
 public:
  // A black bitmap (transparent in Argb); a size outside 1..kMaxBitmapSide
  // gives an empty one.
  Bitmap(int width, int height, PixelFormat format = PixelFormat::Bgrx);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  bool Empty() const { return m_width == 0; }
  PixelFormat Format() const { return m_format; }
  int Stride() const { return m_width * 4; }
  // New size and format, every pixel black (transparent); false, and the
  // bitmap as it was, for a size outside the limits.
  bool SetSize(int width, int height, PixelFormat format);
  bool SetSize(int width, int height) { return SetSize(width, height, m_format); }

  // The pixel's colour (premultiplied in Argb); 0 outside the bitmap.
  uint32_t Pixel(int x, int y) const;
  // An opaque pixel; ignored outside the bitmap.
  void SetPixel(int x, int y, uint32_t color);
  void Fill(uint32_t color);
  // The words of one row; null outside the bitmap. Inline: painting asks
  // for a row per line of every piece it draws.
  uint32_t* Row(int y) {
    return y < 0 || y >= m_height ? nullptr : m_pixels.data() + static_cast<size_t>(y) * m_width;
  }
  const uint32_t* Row(int y) const {
    return y < 0 || y >= m_height ? nullptr : m_pixels.data() + static_cast<size_t>(y) * m_width;
  }

  // The class library's transparency: when on, pixels of the key colour
  // are left out where the bitmap is drawn. The key is a fixed colour once
  // one is set, else the lower-left pixel (of the bitmap as it is drawn).
  void SetTransparent(bool on) { m_transparent = on; }
  bool Transparent() const { return m_transparent; }
  void SetTransparentColor(uint32_t color) {
    m_fixedKey = true;
    m_key = color & 0xFFFFFF;
  }
  void SetTransparentAuto() { m_fixedKey = false; }
  bool FixedTransparentColor() const { return m_fixedKey; }
  // The key in effect.
  uint32_t TransparentColor() const { return m_fixedKey ? m_key : Pixel(0, m_height - 1); }

  // Loads a BMP or JPEG file (told apart by their first bytes); the bitmap
  // takes the picture's size and the plain format. A file that cannot be
  // read or decoded, whose data ends early or whose size is beyond
  // maxPixels (checked before the pixels are allocated) leaves the bitmap
  // as it was and gives false.
  bool LoadFile(const std::string& path, int64_t maxPixels = kDefaultPicturePixels);
  // The same from bytes in memory.
  bool LoadBytes(const std::string& data, int64_t maxPixels = kDefaultPicturePixels);

 private:
  void Assign(int width, int height, PixelFormat format, PixelWords pixels);

  int m_width = 0;
  int m_height = 0;
  PixelFormat m_format = PixelFormat::Bgrx;
  bool m_transparent = false;
  bool m_fixedKey = false;
  uint32_t m_key = 0;
  PixelWords m_pixels;
};

// The bitmap table. CreateBitmap gives 0 when the size is refused or the
// fault seam fails the creation.
PLAT_API BitmapHandle CreateBitmap(int width, int height);
PLAT_API std::shared_ptr<Bitmap> FindBitmap(BitmapHandle handle);
// False when the handle names no bitmap.
PLAT_API bool DestroyBitmap(BitmapHandle handle);
PLAT_API size_t BitmapCount();

// Copies a w x h area; parts outside either bitmap are left out.
PLAT_API void CopyRect(Bitmap& dst, int dx, int dy, const Bitmap& src, int sx, int sy, int w, int h);
// Stretches a source area into a target area with half-tone resampling:
// each target pixel is the mean of the source area it covers, weighted by
// coverage. Areas must have positive sizes; parts outside are left out.
PLAT_API void StretchHalftone(Bitmap& dst, int dx, int dy, int dw, int dh, const Bitmap& src, int sx,
                              int sy, int sw, int sh);

// Grey: each pixel's three channels become (blue + green + red) / 3,
// integer division. GreyCopy writes the grey of the source into the target
// and does nothing when the two differ in width or height.
PLAT_API void GreyInPlace(Bitmap& bitmap);
PLAT_API void GreyCopy(const Bitmap& src, Bitmap& dst);
// Mixes the source into a rectangle of the target: nothing when the target
// is narrower or lower than the source; the rectangle clamped to the
// target, then nothing when it is narrower or lower than the source; each
// pixel of the rectangle that has a source pixel at (x - left, y - top)
// gets, channel by channel, t + (s - t) x factor truncated toward zero.
// Pixels of the rectangle beyond the source are left alone.
PLAT_API void BlendRect(const Bitmap& src, Bitmap& dst, Rect rect, double factor);

// Seam for tests: asked before each CreateBitmap; true fails it.
class BitmapFaults {
 public:
  virtual ~BitmapFaults() = default;
  virtual bool FailCreate(int width, int height) = 0;
};
PLAT_API void SetBitmapFaults(BitmapFaults* faults);  // nullptr: no faults

}  // namespace plat
