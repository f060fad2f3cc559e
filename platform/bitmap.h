// 24-bit bitmaps: the pictures that records hold (faces, rich-media
// pictures). Records and exports carry a bitmap as a 32-bit handle of the
// bitmap table; the owner of a handle destroys it. Colours are the
// platform's 0x00BBGGRR values; pixels are kept as blue, green, red bytes,
// rows from the top.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/handles.h"

namespace plat {

using BitmapHandle = Handle32;

constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}
constexpr uint8_t RedOf(uint32_t c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GreenOf(uint32_t c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t BlueOf(uint32_t c) { return static_cast<uint8_t>(c >> 16); }

// Largest picture accepted, from a caller or from a file.
constexpr int kMaxBitmapSide = 16384;
constexpr int64_t kMaxBitmapPixels = 64LL * 1024 * 1024;
// Largest picture file decoded when its caller names no limit of its use.
constexpr int64_t kDefaultPicturePixels = 16LL * 1024 * 1024;

class PLAT_API Bitmap {
 public:
  // A black bitmap; a size outside 1..kMaxBitmapSide gives an empty one.
  Bitmap(int width, int height);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  bool Empty() const { return m_width == 0; }

  // The pixel's colour; 0 outside the bitmap.
  uint32_t Pixel(int x, int y) const;
  // Ignored outside the bitmap.
  void SetPixel(int x, int y, uint32_t color);
  void Fill(uint32_t color);
  // Blue, green, red bytes of one row; null outside the bitmap.
  uint8_t* Row(int y);
  const uint8_t* Row(int y) const;

  // Loads a BMP or JPEG file (told apart by their first bytes); the bitmap
  // takes the picture's size. A file that cannot be read or decoded, whose
  // data ends early or whose size is beyond maxPixels (checked before the
  // pixels are allocated) leaves the bitmap as it was and gives false.
  bool LoadFile(const std::string& path, int64_t maxPixels = kDefaultPicturePixels);
  // The same from bytes in memory.
  bool LoadBytes(const std::string& data, int64_t maxPixels = kDefaultPicturePixels);

 private:
  bool Assign(int width, int height, std::vector<uint8_t> pixels);

  int m_width = 0;
  int m_height = 0;
  std::vector<uint8_t> m_pixels;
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

// Seam for tests: asked before each CreateBitmap; true fails it.
class BitmapFaults {
 public:
  virtual ~BitmapFaults() = default;
  virtual bool FailCreate(int width, int height) = 0;
};
PLAT_API void SetBitmapFaults(BitmapFaults* faults);  // nullptr: no faults

}  // namespace plat
