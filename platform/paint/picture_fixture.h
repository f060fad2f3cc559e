// GIF files built byte by byte for the picture tests and fuzz drivers: a
// logical screen with a global colour table, frames of one colour index.
#pragma once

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

// Every frame all of colour index 1 (red; index 0 is black). Image data
// for a frame of n pixels: clear, then the index and its repeats as single
// 3-bit codes (a clear before the table would grow), then end.
inline std::string MakeGif(int w, int h, const std::vector<GifFrameSpec>& frames) {
  std::string s = "GIF89a";
  Put16(s, w);
  Put16(s, h);
  s += std::string("\x80\x00\x00", 3);  // global table of 2 colours
  s += std::string("\x00\x00\x00\xFF\x00\x00", 6);
  for (const GifFrameSpec& f : frames) {
    s += "\x21\xF9\x04";
    s.push_back(static_cast<char>((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)));
    Put16(s, f.delayCs);
    s.push_back(static_cast<char>(f.transparent >= 0 ? f.transparent : 0));
    s.push_back('\0');
    s.push_back('\x2C');
    Put16(s, f.left);
    Put16(s, f.top);
    Put16(s, f.width);
    Put16(s, f.height);
    s.push_back('\0');
    s.push_back('\x02');  // code size 2: codes of 3 bits, clear 4, end 5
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
    for (size_t at = 0; at < data.size(); at += 255) {
      std::string block = data.substr(at, 255);
      s.push_back(static_cast<char>(block.size()));
      s += block;
    }
    s.push_back('\0');
  }
  s.push_back('\x3B');
  return s;
}

}  // namespace picturetest
