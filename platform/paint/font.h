// A font as the class library's canvas keeps it: a GBK face name, a height
// in pixels as the system gives it (negative: the character height, as
// points become -MulDiv(points, 96, 72); positive: the cell height), the
// three style flags and a colour.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// The system's MulDiv: a x b / c rounded half away from zero; -1 when c
// is 0.
constexpr int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = int64_t{a} * b;
  bool negative = (p < 0) != (c < 0);
  int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -int64_t{c} : c;
  int64_t q = (ap + ac / 2) / ac;
  return static_cast<int>(negative ? -q : q);
}

struct Font {
  std::string face = "宋体";
  int height = -12;  // 9 points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  uint32_t color = 0;  // 0x00BBGGRR

  // 8 points give -11, 9 points -12.
  void SetSize(int points) { height = -MulDiv(points, 96, 72); }
  int Size() const { return MulDiv(height < 0 ? -height : height, 72, 96); }
  bool operator==(const Font&) const = default;
};

}  // namespace plat
