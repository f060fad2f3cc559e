/*
 * Turns BMP and JPEG data into 32-bit pixel words and carries out pixel access, copying,
 * stretching, greying and blending on them. LoadFile hands the file's bytes to LoadBytes, which
 * picks a decoder by the first bytes; the decoder fills a local buffer, and Assign takes it over
 * only after full success, so a failed load changes nothing. SizeOk is the common gate for sizes
 * from callers and from files. Handles resolve through one process-wide table, and a process-wide
 * fault pointer can veto CreateBitmap.
 */
#include "platform/bitmap.h"

#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/files.h"

namespace plat {

namespace {

HandleTable<Bitmap>& Table() {
  static HandleTable<Bitmap> table;
  return table;
}

// Not owned: whoever sets it must reset it before the object dies, as CreateBitmap calls through
// it.
BitmapFaults* g_faults = nullptr;

// The sides are tested before the product, which therefore stays small. 16384 x 4096 is exactly
// the pixel limit and passes; 16384 x 4097 does not.
bool SizeOk(int64_t w, int64_t h) {
  return w >= 1 && h >= 1 && w <= kMaxBitmapSide && h <= kMaxBitmapSide && w * h <= kMaxBitmapPixels;
}

uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Value of a colour channel picked by a bit mask, scaled to 0..255.
uint8_t MaskChannel(uint32_t value, uint32_t mask) {
  // A zero mask has no lowest set bit, so the search below would never find one.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  // With mask 0x7C00 the shift is 10 and m is 31, so a field of 16 gives 16 * 255 / 31 = 131 and a
  // full field of 31 gives 255.
  uint32_t m = mask >> shift;
  uint32_t v = (value >> shift) & m;
  return static_cast<uint8_t>(v * 255 / m);
}

// A BMP file: uncompressed 1, 4, 8, 16, 24 and 32 bits per pixel, bit-field
// 16 and 32 bits, bottom-up or top-down. Every read is bounded by the data.
bool DecodeBmp(const std::string& data, int64_t maxPixels, int& width, int& height, PixelWords& out) {
  const uint8_t* d = reinterpret_cast<const uint8_t*>(data.data());
  size_t n = data.size();
  // 14 bytes of file header and the shortest info header of 12 cover the fixed reads up to offset
  // 17.
  if (n < 14 + 12 || d[0] != 'B' || d[1] != 'M') return false;
  uint32_t pixelOffset = Le32(d + 10);
  uint32_t headerSize = Le32(d + 14);
  // Summed in 64 bits, since a header size near the 32-bit limit would wrap round to a small value
  // and pass.
  if (headerSize < 12 || 14 + static_cast<uint64_t>(headerSize) > n) return false;
  const uint8_t* h = d + 14;
  int64_t w, ht;
  uint32_t bpp, compression = 0, colorsUsed = 0;
  size_t paletteEntry = 4;
  if (headerSize == 12) {
    w = Le16(h + 4);
    ht = Le16(h + 6);
    bpp = Le16(h + 10);
    paletteEntry = 3;
  } else {
    if (headerSize < 40) return false;
    // Read as signed: a negative height marks rows stored from the top, and a negative width fails
    // SizeOk.
    w = static_cast<int32_t>(Le32(h + 4));
    ht = static_cast<int32_t>(Le32(h + 8));
    bpp = Le16(h + 14);
    compression = Le32(h + 16);
    colorsUsed = Le32(h + 32);
  }
  bool topDown = ht < 0;
  if (topDown) ht = -ht;
  if (!SizeOk(w, ht) || w * ht > maxPixels) return false;

  uint32_t masks[3] = {0, 0, 0};
  if (compression == 3) {  // bit fields
    if (bpp != 16 && bpp != 32) return false;
    // A header of 52 bytes or more holds the masks itself, at offset 54; a shorter one is followed
    // by them.
    size_t at = headerSize >= 52 ? 14 + 40 : 14 + headerSize;
    if (at + 12 > n) return false;
    for (int i = 0; i < 3; ++i) masks[i] = Le32(d + at + 4 * i);
  } else if (compression != 0) {
    return false;  // run-length and embedded formats are not read
  } else if (bpp == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;

  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    // Zero colours used stands for the full palette, for example 16 entries at 4 bits.
    uint32_t count = colorsUsed ? colorsUsed : (1u << bpp);
    if (count > 256) return false;
    size_t at = 14 + headerSize + (compression == 3 && headerSize == 40 ? 12 : 0);
    if (at + count * paletteEntry > n) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = d + at + i * paletteEntry;
      palette.push_back(Rgb(p[2], p[1], p[0]));
    }
  }

  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
  // 16 bytes.
  uint64_t stride = ((static_cast<uint64_t>(w) * bpp + 31) / 32) * 4;
  if (pixelOffset > n || stride * static_cast<uint64_t>(ht) > n - pixelOffset) return false;

  out.assign(static_cast<size_t>(w * ht), 0);
  for (int64_t y = 0; y < ht; ++y) {
    const uint8_t* row = d + pixelOffset + stride * static_cast<uint64_t>(topDown ? y : ht - 1 - y);
    uint32_t* dst = out.data() + y * w;
    for (int64_t x = 0; x < w; ++x) {
      uint32_t c;
      if (bpp <= 8) {
        uint64_t bit = static_cast<uint64_t>(x) * bpp;
        // The leftmost pixel sits in the high bits. At 4 bits, x = 2 starts at bit 8 and shifts
        // row[1] by 4; x = 3 starts at bit 12 and shifts it by 0.
        uint32_t idx = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // A file may use an index beyond its shortened palette; that pixel becomes black.
        c = idx < palette.size() ? palette[idx] : 0;
      } else if (bpp == 24) {
        c = Rgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
      } else if (bpp == 32 && compression == 0) {
        c = Rgb(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
      } else {
        uint32_t v = bpp == 16 ? Le16(row + x * 2) : Le32(row + x * 4);
        c = Rgb(MaskChannel(v, masks[0]), MaskChannel(v, masks[1]), MaskChannel(v, masks[2]));
      }
      dst[x] = WordOf(c);
    }
  }
  width = static_cast<int>(w);
  height = static_cast<int>(ht);
  return true;
}

struct JpegError {
  // Must stay the first member: JpegFail casts the manager's address back to the whole struct.
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void JpegFail(j_common_ptr cinfo) {
  JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
  // libjpeg requires that error_exit does not return, so control goes back to the setjmp in
  // DecodeJpegInto.
  std::longjmp(e->jump, 1);
}
// Warnings pass, except the one of data that ends early: libjpeg would
// fill the rest of the picture and call it whole.
void JpegQuiet(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) JpegFail(cinfo);
}

// A progressive picture of a sane encoder has about ten scans; each scan
// goes over the whole picture again, so a file of a small scan repeated
// thousands of times costs minutes without being large.
constexpr int kMaxJpegScans = 100;

void JpegScanLimit(j_common_ptr cinfo) {
  const int scans = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
  if (scans <= kMaxJpegScans) return;
  std::fprintf(stderr, "picture: a JPEG of more than %d scans refused\n", kMaxJpegScans);
  JpegFail(cinfo);
}

// Runs libjpeg between setjmp and its error exit; nothing with a destructor
// lives in this frame, so the jump skips no clean-up. The output buffer is
// the caller's, sized here once the header has passed the size check;
// libjpeg writes blue, green, red and 0xFF straight into its words.
bool DecodeJpegInto(const unsigned char* data, unsigned long size, int64_t maxPixels, int& width, int& height,
                    PixelWords* out) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  // The handlers and the jump point come before jpeg_create_decompress, because creation can
  // already report an error.
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegQuiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_progress_mgr progress{};
  progress.progress_monitor = JpegScanLimit;
  // Set after jpeg_create_decompress, which would clear it.
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, data, size);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Checked before jpeg_start_decompress allocates its working buffers. Four-ink pictures are
  // refused because libjpeg has no conversion from them to the output format set below.
  if (!SizeOk(cinfo.image_width, cinfo.image_height) ||
      int64_t{cinfo.image_width} * cinfo.image_height > maxPixels || cinfo.jpeg_color_space == JCS_CMYK ||
      cinfo.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  width = static_cast<int>(cinfo.output_width);
  height = static_cast<int>(cinfo.output_height);
  if (cinfo.output_components != 4 || !SizeOk(width, height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  out->resize(static_cast<size_t>(width) * height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(out->data() + static_cast<size_t>(cinfo.output_scanline) * width);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  // Reads on to the end marker, so a file that lacks only its end still raises the early-end
  // warning and is refused.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool DecodeJpeg(const std::string& data, int64_t maxPixels, int& width, int& height, PixelWords& out) {
  auto p = reinterpret_cast<const unsigned char*>(data.data());
  auto n = static_cast<unsigned long>(data.size());
  return DecodeJpegInto(p, n, maxPixels, width, height, &out);
}

uint8_t Grey(uint32_t word) {
  return static_cast<uint8_t>(((word & 0xFF) + ((word >> 8) & 0xFF) + ((word >> 16) & 0xFF)) / 3);
}
uint32_t GreyWord(uint32_t word) {
  uint32_t g = Grey(word);
  return (word & 0xFF000000u) | (g << 16) | (g << 8) | g;
}

}  // namespace

// A refused size leaves the members at their defaults, with width 0, which Empty reports.
Bitmap::Bitmap(int width, int height, PixelFormat format) { SetSize(width, height, format); }

bool Bitmap::SetSize(int width, int height, PixelFormat format) {
  if (!SizeOk(width, height)) return false;
  m_width = width;
  m_height = height;
  m_format = format;
  m_pixels.assign(static_cast<size_t>(width) * height, format == PixelFormat::Argb ? 0u : 0xFF000000u);
  return true;
}

uint32_t Bitmap::Pixel(int x, int y) const {
  const uint32_t* r = Row(y);
  if (!r || x < 0 || x >= m_width) return 0;
  return ColorOf(r[x]);
}

void Bitmap::SetPixel(int x, int y, uint32_t color) {
  uint32_t* r = Row(y);
  if (!r || x < 0 || x >= m_width) return;
  r[x] = WordOf(color);
}

void Bitmap::Fill(uint32_t color) { std::fill(m_pixels.begin(), m_pixels.end(), WordOf(color)); }

// The vector must hold width x height words, as Row computes addresses from the size alone. The
// transparency settings stay as they were.
void Bitmap::Assign(int width, int height, PixelFormat format, PixelWords pixels) {
  m_width = width;
  m_height = height;
  m_format = format;
  m_pixels = std::move(pixels);
}

bool Bitmap::LoadBytes(const std::string& data, int64_t maxPixels) {
  int w = 0, h = 0;
  PixelWords pixels;
  if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
    if (!DecodeBmp(data, maxPixels, w, h, pixels)) return false;
  } else if (data.size() >= 3 && static_cast<uint8_t>(data[0]) == 0xFF &&
             static_cast<uint8_t>(data[1]) == 0xD8 && static_cast<uint8_t>(data[2]) == 0xFF) {
    if (!DecodeJpeg(data, maxPixels, w, h, pixels)) return false;
  } else {
    return false;
  }
  Assign(w, h, PixelFormat::Bgrx, std::move(pixels));
  return true;
}

bool Bitmap::LoadFile(const std::string& path, int64_t maxPixels) {
  std::string data;
  if (!ReadFile(path, data)) return false;
  return LoadBytes(data, maxPixels);
}

BitmapHandle CreateBitmap(int width, int height) {
  if (!SizeOk(width, height)) return 0;
  if (g_faults && g_faults->FailCreate(width, height)) return 0;
  return Table().Add(std::make_shared<Bitmap>(width, height));
}

// The shared pointer keeps the bitmap alive for its holder even after DestroyBitmap has removed
// the handle.
std::shared_ptr<Bitmap> FindBitmap(BitmapHandle handle) { return handle ? Table().Find(handle) : nullptr; }

bool DestroyBitmap(BitmapHandle handle) { return handle && Table().Remove(handle) != nullptr; }

size_t BitmapCount() { return Table().Size(); }

void SetBitmapFaults(BitmapFaults* faults) { g_faults = faults; }

void CopyRect(Bitmap& dst, int dx, int dy, const Bitmap& src, int sx, int sy, int w, int h) {
  // The columns inside both bitmaps, copied row by row; a bitmap copied onto
  // itself keeps the pixel-by-pixel order.
  const int from = std::max({0, -sx, -dx});
  // The end is exclusive. Copying 4 columns of a 4-wide source to column 1 of a 3-wide target
  // gives min(4, 4, 2) = 2.
  const int to = std::min({w, src.Width() - sx, dst.Width() - dx});
  for (int y = 0; y < h; ++y) {
    const uint32_t* s = src.Row(sy + y);
    uint32_t* d = dst.Row(dy + y);
    if (!s || !d) continue;
    if (&src != &dst) {
      if (to > from) std::copy(s + sx + from, s + sx + to, d + dx + from);
      continue;
    }
    // std::copy may not be given a target that starts inside its source range, which can happen
    // within one bitmap.
    for (int x = 0; x < w; ++x) {
      int fx = sx + x, tx = dx + x;
      if (fx < 0 || fx >= src.Width() || tx < 0 || tx >= dst.Width()) continue;
      d[tx] = s[fx];
    }
  }
}

void StretchHalftone(Bitmap& dst, int dx, int dy, int dw, int dh, const Bitmap& src, int sx, int sy,
                     int sw, int sh) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || src.Empty() || dst.Empty()) return;
  double fx = static_cast<double>(sw) / dw;
  double fy = static_cast<double>(sh) / dh;
  for (int y = 0; y < dh; ++y) {
    uint32_t* d = dst.Row(dy + y);
    if (!d) continue;
    double y0 = sy + y * fy, y1 = sy + (y + 1) * fy;
    for (int x = 0; x < dw; ++x) {
      int tx = dx + x;
      if (tx < 0 || tx >= dst.Width()) continue;
      double x0 = sx + x * fx, x1 = sx + (x + 1) * fx;
      double sum[4] = {0, 0, 0, 0}, weight = 0;
      for (int iy = static_cast<int>(y0); iy < y1; ++iy) {
        double wy = std::min<double>(iy + 1, y1) - std::max<double>(iy, y0);
        const uint32_t* s = src.Row(std::min(std::max(iy, 0), src.Height() - 1));
        for (int ix = static_cast<int>(x0); ix < x1; ++ix) {
          // The part of source column ix inside the span. Stretching 5 columns into 2, target
          // column 1 spans 2.5 to 5 and weighs columns 2, 3 and 4 by 0.5, 1 and 1.
          double wx = std::min<double>(ix + 1, x1) - std::max<double>(ix, x0);
          double wgt = wx * wy;
          if (wgt <= 0) continue;
          uint32_t p = s[std::min(std::max(ix, 0), src.Width() - 1)];
          for (int c = 0; c < 4; ++c) sum[c] += ((p >> (8 * c)) & 0xFF) * wgt;
          weight += wgt;
        }
      }
      if (weight <= 0) continue;
      uint32_t out = 0;
      for (int c = 0; c < 4; ++c) out |= static_cast<uint32_t>(sum[c] / weight + 0.5) << (8 * c);
      d[tx] = out;
    }
  }
}

void GreyInPlace(Bitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint32_t* r = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x) r[x] = GreyWord(r[x]);
  }
}

void GreyCopy(const Bitmap& src, Bitmap& dst) {
  if (src.Width() != dst.Width() || src.Height() != dst.Height()) return;
  for (int y = 0; y < src.Height(); ++y) {
    const uint32_t* s = src.Row(y);
    uint32_t* d = dst.Row(y);
    // Only the three colours are replaced; the target keeps its own fourth byte.
    for (int x = 0; x < src.Width(); ++x) d[x] = (d[x] & 0xFF000000u) | (GreyWord(s[x]) & 0xFFFFFF);
  }
}

void BlendRect(const Bitmap& src, Bitmap& dst, Rect r, double factor) {
  if (src.Empty() || dst.Width() < src.Width() || dst.Height() < src.Height()) return;
  // Source pixel (0, 0) goes to the clamped corner, not the given one: a left of -1 becomes 0, and
  // no source column is cut off for it.
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, dst.Width());
  r.bottom = std::min(r.bottom, dst.Height());
  if (r.Width() < src.Width() || r.Height() < src.Height()) return;
  for (int y = r.top; y < r.bottom && y - r.top < src.Height(); ++y) {
    const uint32_t* s = src.Row(y - r.top);
    uint32_t* d = dst.Row(y);
    for (int x = r.left; x < r.right && x - r.left < src.Width(); ++x) {
      uint32_t sp = s[x - r.left], dp = d[x], out = dp & 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        int t = (dp >> (8 * c)) & 0xFF, v = (sp >> (8 * c)) & 0xFF;
        double mixed = t + (v - t) * factor;
        // A factor outside 0..1 can push the mix beyond a byte, so it is clamped before the cast.
        int m = static_cast<int>(std::clamp(mixed, 0.0, 255.0));  // toward zero
        out |= static_cast<uint32_t>(m) << (8 * c);
      }
      d[x] = out;
    }
  }
}

}  // namespace plat
