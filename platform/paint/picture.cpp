/*
 * Turns PNG and GIF bytes held in memory into ARGB bitmaps, and bitmaps into PNG bytes; the file
 * calls only add reading or writing around these. Both libraries pull their input through
 * callbacks that advance a shared Reader. A PNG passes a header check and a chunk filter before
 * cairo sees it. A GIF is walked record by record: an extension sets the disposal, delay and
 * transparent index for the next image, which is painted onto one running screen and copied out as
 * a frame.
 */
#include "platform/paint/picture.h"

#include <cairo.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/paint/cairobitmap.h"

namespace plat {

namespace {

uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The callbacks keep at no greater than data->size(), so the remainder they compute by subtraction
// cannot wrap. The string is borrowed and must outlive the decode.
struct Reader {
  const std::string* data;
  size_t at = 0;
};

// All or nothing: cairo needs exactly length bytes, so a request past the end is an error and
// copies nothing.
cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
  Reader* r = static_cast<Reader*>(closure);
  if (length > r->data->size() - r->at) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t WritePngBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Unlike ReadPng this may hand over fewer bytes than asked; giflib takes the short count as the
// end of the data.
int ReadGif(GifFileType* gif, GifByteType* out, int length) {
  Reader* r = static_cast<Reader*>(gif->UserData);
  size_t n = std::min<size_t>(static_cast<size_t>(std::max(length, 0)), r->data->size() - r->at);
  std::memcpy(out, r->data->data() + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

}  // namespace

// The chunks that make the pixels, copied; the others are left out unread,
// so no compressed text or profile is ever inflated (a few kilobytes of
// such a chunk open into megabytes). Empty for a cut chunk list or one of
// more chunks than a picture of any size needs.
std::string PixelChunks(const std::string& data) {
  constexpr size_t kMaxChunks = 65536;
  static const char* const kKept[] = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};
  const auto* d = reinterpret_cast<const unsigned char*>(data.data());
  std::string kept = data.substr(0, 8);
  size_t chunks = 0;
  for (size_t at = 8; at < data.size();) {
    // A chunk is 12 bytes (length, type, CRC) plus its data. The first test must come first, as it
    // keeps the subtraction in the second from wrapping; comparing this way also avoids adding 12
    // to a length near the 32-bit limit.
    if (data.size() - at < 12 || Be32(d + at) > data.size() - at - 12) return {};
    const size_t whole = 12 + size_t{Be32(d + at)};
    if (++chunks > kMaxChunks) {
      std::fprintf(stderr, "picture: a PNG of more than %zu chunks refused\n", kMaxChunks);
      return {};
    }
    for (const char* name : kKept)
      if (std::memcmp(d + at + 4, name, 4) == 0) kept.append(data, at, whole);
    // Whatever follows IEND is neither checked nor copied.
    if (std::memcmp(d + at + 4, "IEND", 4) == 0) break;
    at += whole;
  }
  return kept;
}

bool LoadPngBytes(const std::string& bytes, Bitmap& out, int64_t maxPixels) {
  // The header's size first: cairo allocates the whole picture at once.
  const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 33 bytes are the signature (8) and a whole IHDR chunk (12 + 13), so the reads of width at 16
  // and height at 20 stay inside the data.
  if (bytes.size() < 33 || std::memcmp(d, kSignature, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
  uint32_t w = Be32(d + 16), h = Be32(d + 20);
  // The sides are tested while still unsigned, so a huge value cannot turn negative in the int
  // casts below; the product is taken in 64 bits.
  if (w < 1 || h < 1 || w > kMaxBitmapSide || h > kMaxBitmapSide || int64_t{w} * h > maxPixels) return false;
  const std::string data = PixelChunks(bytes);
  if (data.empty()) return false;
  Reader reader{&data};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  // On failure cairo returns a surface in an error state, not null, so the status decides and the
  // surface is destroyed on either path.
  bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(s) == int(w) &&
            cairo_image_surface_get_height(s) == int(h);
  cairo_format_t format = cairo_image_surface_get_format(s);
  if (ok && format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
    // Grey or 16-bit pictures come in other formats: painted into ARGB.
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    s = argb;
    format = CAIRO_FORMAT_ARGB32;
    ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  }
  if (ok) {
    // cairo's pending drawing must reach memory before the pixels are read directly.
    cairo_surface_flush(s);
    Bitmap b(int(w), int(h), PixelFormat::Argb);
    const unsigned char* px = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < int(h); ++y) {
      // Copied row by row because the surface's stride is cairo's choice and need not equal the
      // bitmap's.
      std::memcpy(b.Row(y), px + size_t(stride) * y, size_t(w) * 4);
      // The top byte of an RGB24 pixel is undefined in cairo; as alpha it has to be set to opaque.
      if (format == CAIRO_FORMAT_RGB24)
        for (uint32_t x = 0; x < w; ++x) b.Row(y)[x] |= 0xFF000000u;
    }
    // The caller's bitmap is replaced only here, after every check, so a failed load leaves it
    // unchanged.
    out = std::move(b);
  }
  cairo_surface_destroy(s);
  return ok;
}

bool LoadPngFile(const std::string& path, Bitmap& out, int64_t maxPixels) {
  std::string data;
  return ReadFile(path, data) && LoadPngBytes(data, out, maxPixels);
}

bool EncodePng(const Bitmap& bitmap, std::string& out) {
  out.clear();
  if (bitmap.Empty()) return false;
  // cairo reads the pixels only; the surface never writes them.
  CairoOn surface(const_cast<Bitmap&>(bitmap));
  return cairo_surface_write_to_png_stream(surface.Surface(), WritePngBytes, &out) == CAIRO_STATUS_SUCCESS;
}

bool WritePng(const Bitmap& bitmap, const std::string& path) {
  std::string png;
  // Encoding finishes in memory first, so a failed encode never reaches the file.
  return EncodePng(bitmap, png) && WriteFile(path, png);
}

namespace {

// One frame's record, read line by line into the screen.
struct FrameDraw {
  int left, top, width, height;
  bool interlaced;
  const ColorMapObject* colors;
  int transparent;  // -1: none
};

// Paints one image over what the screen already holds. False means the data broke off, possibly
// with some rows already painted; DecodeGif then drops this frame and stops.
bool ReadFrame(GifFileType* gif, const FrameDraw& f, Bitmap& screen) {
  std::vector<GifByteType> line(static_cast<size_t>(f.width));
  // Interlaced rows come in four passes.
  std::vector<int> order;
  if (f.interlaced) {
    // For a height of 10 the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9: each row once,
    // so the second line read lands on row 8.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < f.height; y += kStep[pass]) order.push_back(y);
  }
  for (int i = 0; i < f.height; ++i) {
    if (DGifGetLine(gif, line.data(), f.width) != GIF_OK) return false;
    int row = f.interlaced ? order[static_cast<size_t>(i)] : i;
    uint32_t* d = screen.Row(f.top + row);
    // Skipped only after the line was decoded: rows off the screen must still be consumed to keep
    // the stream in step.
    if (!d) continue;
    for (int x = 0; x < f.width; ++x) {
      int sx = f.left + x;
      if (sx < 0 || sx >= screen.Width()) continue;
      int index = line[static_cast<size_t>(x)];
      // The transparent index and indices outside the colour table leave the pixel beneath as it
      // was.
      if (index == f.transparent || !f.colors || index >= f.colors->ColorCount) continue;
      const GifColorType& c = f.colors->Colors[index];
      d[sx] = 0xFF000000u | (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
    }
  }
  return true;
}

}  // namespace

// Damage or a limit met midway ends the loop but keeps the frames finished so far, so a cut file
// can still succeed.
bool DecodeGif(const std::string& data, std::vector<GifFrame>& frames) {
  frames.clear();
  Reader reader{&data};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadGif, &error);
  if (!gif) return false;
  int w = gif->SWidth, h = gif->SHeight;
  if (w < 1 || h < 1 || w > kMaxGifSide || h > kMaxGifSide) {
    DGifCloseFile(gif, &error);
    return false;
  }
  Bitmap screen(w, h, PixelFormat::Argb);
  int disposal = 0, delay = 0, transparent = -1;
  int64_t pixels = 0;
  bool done = false;
  while (!done) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(gif) != GIF_OK) {
          done = true;
          break;
        }
        const GifImageDesc& desc = gif->Image;
        if (desc.Width < 1 || desc.Height < 1 || desc.Width > kMaxGifSide || desc.Height > kMaxGifSide) {
          done = true;
          break;
        }
        // A frame costs its screen and its own pixels' LZW, whichever is
        // more: many large frames on a small screen are as dear as a big one.
        const int64_t cost = std::max(int64_t{w} * h, int64_t{desc.Width} * desc.Height);
        // Tested before any line is decoded. On a 1024 x 1024 screen each frame costs at least
        // 1048576, so 16 frames fill the budget exactly and a 17th is refused.
        if (int(frames.size()) >= kMaxGifFrames || pixels + cost > kMaxGifPixels) {
          std::fprintf(stderr, "picture: a GIF cut after %zu frames (at most %d frames, %lld pixels)\n", frames.size(),
                       kMaxGifFrames, static_cast<long long>(kMaxGifPixels));
          done = true;
          break;
        }
        // Disposal 3 restores the screen from before this frame, so the copy must precede
        // ReadFrame; other disposals take a 1 x 1 placeholder to save the copy.
        Bitmap before = disposal == 3 ? screen : Bitmap(1, 1, PixelFormat::Argb);
        FrameDraw f{desc.Left, desc.Top, desc.Width, desc.Height, desc.Interlace,
                    desc.ColorMap ? desc.ColorMap : gif->SColorMap, transparent};
        if (!ReadFrame(gif, f, screen)) {
          done = true;
          break;
        }
        GifFrame frame;
        frame.picture = screen;
        // Delays are stored in hundredths of a second: 20 gives 200 ms, while 0 and 1 become 100.
        int ms = delay * 10;
        frame.delayMs = ms == 0 || ms == 10 ? 100 : ms;
        frames.push_back(std::move(frame));
        pixels += cost;
        // What the next frame starts from.
        if (disposal == 2) {
          for (int y = std::max(0, f.top); y < std::min(h, f.top + f.height); ++y)
            for (int x = std::max(0, f.left); x < std::min(w, f.left + f.width); ++x) screen.Row(y)[x] = 0;
        } else if (disposal == 3) {
          screen = std::move(before);
        }
        // A control extension holds for one image only; without this reset the next image would
        // inherit its values.
        disposal = 0, delay = 0, transparent = -1;
        break;
      }
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif, &code, &ext) != GIF_OK) {
          done = true;
          break;
        }
        // ext[0] is the block's length, checked before bytes 1 to 4 are read. A flag byte of 0x09
        // gives disposal 2 (9 >> 2) and, by its low bit, a transparent index from ext[4].
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
          disposal = (ext[1] >> 2) & 7;
          delay = ext[2] | (ext[3] << 8);
          transparent = (ext[1] & 1) ? ext[4] : -1;
        }
        // The remaining sub-blocks have to be read until giflib sets ext to null, or the next
        // record type would be read from inside the extension. The inner break leaves just this
        // loop; done ends the outer one.
        while (ext) {
          if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
            done = true;
            break;
          }
        }
        break;
      }
      case TERMINATE_RECORD_TYPE:
      default:
        done = true;
        break;
    }
  }
  DGifCloseFile(gif, &error);
  return !frames.empty();
}

bool LoadGifFile(const std::string& path, std::vector<GifFrame>& frames) {
  // Cleared here as well, since DecodeGif is not reached when the file cannot be read.
  frames.clear();
  std::string data;
  return ReadFile(path, data) && DecodeGif(data, frames);
}

}  // namespace plat
