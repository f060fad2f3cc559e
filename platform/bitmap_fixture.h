// Picture files for the bitmap tests and the loaders' fuzz driver: BMP
// files built byte by byte and JPEG files written with libjpeg.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/bitmap.h"

namespace bmtest {

inline void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v));
  s.push_back(static_cast<char>(v >> 8));
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A BMP file with an info header; pixel(x, y) gives the colour.
template <typename F>
std::string MakeBmp(int w, int h, int bpp, bool topDown, F pixel) {
  std::vector<uint32_t> palette;
  if (bpp == 8)
    for (int i = 0; i < 256; ++i) palette.push_back(plat::Rgb(i, 255 - i, i / 2));
  int stride = ((w * bpp + 31) / 32) * 4;
  uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size()) * 4;
  std::string s = "BM";
  Put32(s, offset + stride * h);
  Put32(s, 0);
  Put32(s, offset);
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(w));
  Put32(s, static_cast<uint32_t>(topDown ? -h : h));
  Put16(s, 1);
  Put16(s, bpp);
  Put32(s, 0);
  Put32(s, stride * h);
  Put32(s, 2835);
  Put32(s, 2835);
  Put32(s, 0);
  Put32(s, 0);
  for (uint32_t c : palette) {
    s.push_back(static_cast<char>(plat::BlueOf(c)));
    s.push_back(static_cast<char>(plat::GreenOf(c)));
    s.push_back(static_cast<char>(plat::RedOf(c)));
    s.push_back(0);
  }
  for (int r = 0; r < h; ++r) {
    int y = topDown ? r : h - 1 - r;
    std::string row;
    for (int x = 0; x < w; ++x) {
      uint32_t c = pixel(x, y);
      if (bpp == 8) {
        row.push_back(static_cast<char>(plat::RedOf(c)));  // palette index = red
        continue;
      }
      row.push_back(static_cast<char>(plat::BlueOf(c)));
      row.push_back(static_cast<char>(plat::GreenOf(c)));
      row.push_back(static_cast<char>(plat::RedOf(c)));
      if (bpp == 32) row.push_back(0);
    }
    row.resize(stride, '\0');
    s += row;
  }
  return s;
}

// A JPEG file written with libjpeg; pixel(x, y) gives the colour.
template <typename F>
std::string MakeJpegOf(int w, int h, F pixel, int quality = 95, bool progressive = false) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(w * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; ++x) {
      uint32_t color = pixel(x, static_cast<int>(c.next_scanline));
      row[x * 3] = plat::RedOf(color);
      row[x * 3 + 1] = plat::GreenOf(color);
      row[x * 3 + 2] = plat::BlueOf(color);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

// The scans of a JPEG file: each from the first marker after the scan
// before it (its tables) to the end of its entropy-coded data.
struct JpegScan {
  size_t begin, end;
};
inline std::vector<JpegScan> JpegScans(const std::string& jpeg) {
  std::vector<JpegScan> scans;
  size_t at = 2, begin = 2;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(jpeg[i]); };
  while (at + 4 <= jpeg.size() && byte(at) == 0xFF) {
    const unsigned char marker = byte(at + 1);
    if (marker == 0xD9) break;
    at += 2 + ((size_t{byte(at + 2)} << 8) | byte(at + 3));
    if (marker != 0xDA) continue;
    // Entropy-coded data runs to a marker that is neither a stuffed 0 nor a restart.
    while (at + 1 < jpeg.size() && !(byte(at) == 0xFF && byte(at + 1) != 0 && (byte(at + 1) & 0xF8) != 0xD0)) ++at;
    scans.push_back({begin, at});
    begin = at;
  }
  return scans;
}

// The progressive JPEG with its smallest scan, with its tables, repeated
// `times` more times before its end: as large as the scan times the
// repeats, as dear to decode as that many passes over the picture.
inline std::string RepeatSmallestScan(const std::string& jpeg, int times) {
  const std::vector<JpegScan> scans = JpegScans(jpeg);
  if (scans.empty()) return jpeg;
  JpegScan small = scans[0];
  for (const JpegScan& s : scans)
    if (s.end - s.begin < small.end - small.begin) small = s;
  const std::string unit = jpeg.substr(small.begin, small.end - small.begin);
  std::string out = jpeg.substr(0, scans.back().end);
  for (int i = 0; i < times; ++i) out += unit;
  return out + jpeg.substr(scans.back().end);
}

// A JPEG file of one colour.
inline std::string MakeJpeg(int w, int h, uint32_t color) {
  return MakeJpegOf(w, h, [color](int, int) { return color; });
}

}  // namespace bmtest
