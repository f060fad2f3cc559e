// Pictures in and out: PNG through cairo (ARGB, premultiplied) and GIF
// frames through giflib. Pictures come from peers and pages: every decoder
// reads only within its bytes, refuses a size beyond its limit before it
// allocates, and opens regular files only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/paint/guiapi.h"

namespace plat {

// A PNG picture as an ARGB bitmap. False, with the bitmap as it was, for a
// file that cannot be read or decoded or whose header claims more than
// maxPixels.
ZVGUI_API bool LoadPngBytes(const std::string& data, Bitmap& out, int64_t maxPixels = kMaxBitmapPixels);
ZVGUI_API bool LoadPngFile(const std::string& path, Bitmap& out, int64_t maxPixels = kMaxBitmapPixels);
// The bitmap as PNG (plain bitmaps opaque, ARGB ones with their alpha);
// WritePng publishes it whole under the name.
ZVGUI_API bool EncodePng(const Bitmap& bitmap, std::string& out);
ZVGUI_API bool WritePng(const Bitmap& bitmap, const std::string& path);

constexpr int kMaxGifSide = 1024;
constexpr int kMaxGifFrames = 200;
// All frames together, each counted by its screen or its own area,
// whichever is larger: the rest of an animation beyond it is left out.
constexpr int64_t kMaxGifPixels = 16LL * 1024 * 1024;

struct GifFrame {
  Bitmap picture{1, 1, PixelFormat::Argb};  // the whole screen as shown
  int delayMs = 100;
};

// The frames of a GIF, each composed onto the logical screen by the
// disposal of the frame before and the transparent index; delays in
// milliseconds (0 and 10 read as 100). At most kMaxGifFrames frames of a
// screen of at most kMaxGifSide each way. False, and no frames, when the
// data holds no readable frame.
ZVGUI_API bool DecodeGif(const std::string& data, std::vector<GifFrame>& frames);
ZVGUI_API bool LoadGifFile(const std::string& path, std::vector<GifFrame>& frames);

}  // namespace plat
