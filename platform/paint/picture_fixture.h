// GIF files built byte by byte for the picture tests and fuzz drivers: a
// logical screen with a global colour table, frames of one colour index;
// PNG chunks and compressed zeros to put into PNG files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace picturetest {

inline void Put16(std::string& s, int v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

struct GifFrameSpec {
  int left = 0, top = 0, width = 1, height = 1;
  int disposal = 0, delayCs = 0, transparent = -1;
};

// The screen's head with a global table of two colours: black, red.
inline std::string GifScreen(int w, int h) {
  std::string s = "GIF89a";
  Put16(s, w);
  Put16(s, h);
  s += std::string("\x80\x00\x00", 3);
  s += std::string("\x00\x00\x00\xFF\x00\x00", 6);
  return s;
}

// A frame's image descriptor and its image data (code size 2: codes of
// 3 bits and up, clear 4, end 5) in blocks of 255.
inline void AppendImage(std::string& s, const GifFrameSpec& f, const std::string& data) {
  s.push_back('\x2C');
  Put16(s, f.left);
  Put16(s, f.top);
  Put16(s, f.width);
  Put16(s, f.height);
  s.push_back('\0');
  s.push_back('\x02');
  for (size_t at = 0; at < data.size(); at += 255) {
    std::string block = data.substr(at, 255);
    s.push_back(static_cast<char>(block.size()));
    s += block;
  }
  s.push_back('\0');
}

// Every frame all of colour index 1 (red; index 0 is black). Image data
// for a frame of n pixels: clear, then the index and its repeats as single
// 3-bit codes (a clear before the table would grow), then end.
inline std::string MakeGif(int w, int h, const std::vector<GifFrameSpec>& frames) {
  std::string s = GifScreen(w, h);
  for (const GifFrameSpec& f : frames) {
    s += "\x21\xF9\x04";
    s.push_back(static_cast<char>((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)));
    Put16(s, f.delayCs);
    s.push_back(static_cast<char>(f.transparent >= 0 ? f.transparent : 0));
    s.push_back('\0');
    std::vector<int> codes;
    for (int i = 0; i < f.width * f.height; ++i) {
      codes.push_back(4);
      codes.push_back(1);
    }
    codes.push_back(5);
    std::string data;
    uint32_t acc = 0;
    int bits = 0;
    for (int c : codes) {
      acc |= static_cast<uint32_t>(c) << bits;
      bits += 3;
      while (bits >= 8) {
        data.push_back(static_cast<char>(acc & 0xFF));
        acc >>= 8;
        bits -= 8;
      }
    }
    if (bits) data.push_back(static_cast<char>(acc & 0xFF));
    AppendImage(s, f, data);
  }
  s.push_back('\x3B');
  return s;
}

// A GIF of `frames` frames of frameW x frameH pixels, all colour index 1,
// on a screen of w x h, its image data coded as giflib's encoder codes a
// run: each new code one pixel longer than the one before, so a frame of a
// million pixels takes about two kilobytes.
inline std::string MakeRunGif(int w, int h, int frameW, int frameH, int frames) {
  std::string data;
  uint32_t acc = 0;
  int bits = 0, width = 3, next = 6, maxCode = 8;
  auto put = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      data.push_back(static_cast<char>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
    if (next >= maxCode && code <= 4095) maxCode = 1 << ++width;
  };
  std::vector<int> codeOf{0, 1};  // by run length
  put(4);
  for (int64_t left = int64_t{frameW} * frameH; left > 0;) {
    const int64_t run = std::min<int64_t>(static_cast<int64_t>(codeOf.size()) - 1, left);
    put(codeOf[static_cast<size_t>(run)]);
    left -= run;
    if (left == 0) break;
    if (next >= 4095) {
      put(4);
      next = 6, width = 3, maxCode = 8;
      codeOf.assign({0, 1});
    } else {
      codeOf.push_back(next++);
    }
  }
  put(5);
  if (bits) data.push_back(static_cast<char>(acc & 0xFF));

  std::string s = GifScreen(w, h);
  for (int f = 0; f < frames; ++f) AppendImage(s, {0, 0, frameW, frameH}, data);
  s.push_back('\x3B');
  return s;
}

// PNG chunks: its length, type, data and CRC.
inline std::string PngChunk(const char* type, const std::string& data) {
  auto be32 = [](std::string& s, uint32_t v) {
    for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>(v >> (8 * k)));
  };
  std::string body = std::string(type, 4) + data;
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : body) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  std::string s;
  be32(s, static_cast<uint32_t>(data.size()));
  s += body;
  be32(s, ~crc);
  return s;
}

// A zlib stream of `n` zero bytes in fixed Huffman codes: one literal, then
// copies of 258 from one back, 13 bits each (about 160 to one).
inline std::string ZlibOfZeros(uint32_t n) {
  std::string s("\x78\x01", 2);
  uint64_t acc = 0;
  int bits = 0;
  auto put = [&](uint32_t v, int count) {  // LSB first
    acc |= uint64_t{v} << bits;
    bits += count;
    while (bits >= 8) {
      s.push_back(static_cast<char>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  auto huff = [&](uint32_t code, int count) {  // Huffman codes go MSB first
    uint32_t r = 0;
    for (int k = 0; k < count; ++k) r |= ((code >> k) & 1) << (count - 1 - k);
    put(r, count);
  };
  put(1, 1);  // last block
  put(1, 2);  // fixed codes
  huff(0x30, 8);  // literal 0
  uint32_t left = n - 1;
  for (; left >= 258; left -= 258) {
    huff(0xC5, 8);  // length 258
    huff(0, 5);     // distance 1
  }
  for (; left; --left) huff(0x30, 8);
  huff(0, 7);  // end of block
  if (bits) s.push_back(static_cast<char>(acc & 0xFF));
  const uint32_t a = 1, b = n % 65521;  // Adler-32 of the zeros
  for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>(((b << 16) | a) >> (8 * k)));
  return s;
}

// The PNG with the chunks put in front of its first IDAT.
inline std::string WithChunksBeforePixels(const std::string& png, const std::string& chunks) {
  const size_t idat = png.find("IDAT");
  return png.substr(0, idat - 4) + chunks + png.substr(idat - 4);
}

}  // namespace picturetest
