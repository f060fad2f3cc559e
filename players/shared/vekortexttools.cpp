/*
 * Cuts text on one TextFit call, which yields both the bytes that fit and the extent of the whole
 * text: the extent decides whether to cut, the byte count decides where. Wrapping repeats the
 * plain cutter on what is left. Blending and the work area are handed straight to the platform.
 */
#include "players/shared/vekortexttools.h"

#include "platform/desktop.h"

void VekorTextBin2Hex(const uint8_t* bytes, int n, char* out) {
  for (int i = 0; i < n; ++i) {
    uint8_t b = bytes[i], low = b & 15;
    // A byte above 159 has a high digit of at least 10, so 87 lifts it to a letter: 0xA0 gives 10
    // + 87 = 97, 'a'.
    out[2 * i] = static_cast<char>(b > 159 ? b / 16 + 87 : (b >> 4) + 48);
    out[2 * i + 1] = static_cast<char>(low > 9 ? low + 87 : low + 48);
  }
}

bool VekorTextExtent(plat::Canvas& dc, std::string_view text, int maxWidth, int& width, int& height) {
  width = height = 0;
  int fit = 0;
  plat::Size whole;
  if (!dc.TextFit(text, maxWidth, fit, whole)) return false;
  width = whole.width;
  height = whole.height;
  return true;
}

std::string VekorTextCutWithDots(plat::Canvas& dc, std::string_view text, int width) {
  int fit = 0;
  plat::Size whole;
  // Only the cut leaves 10 pixels for the dots; the decision uses the full width. At width 100 a
  // text of 95 stays whole, one of 100 is cut at 90.
  if (!dc.TextFit(text, width - 10, fit, whole) || whole.width < width) return std::string(text);
  return std::string(text.substr(0, static_cast<size_t>(fit))) + "..";
}

std::string VekorTextCutToWidth(plat::Canvas& dc, std::string_view text, int width, int& usedWidth) {
  usedWidth = 0;
  int fit = 0;
  plat::Size whole;
  if (!dc.TextFit(text, width, fit, whole)) return std::string(text);
  usedWidth = whole.width;
  if (whole.width < width) return std::string(text);
  usedWidth = width;
  return std::string(text.substr(0, static_cast<size_t>(fit)));
}

std::string VekorTextFitToWidth(plat::Canvas& dc, std::string_view text, int width, int& fitCount) {
  plat::Size whole;
  if (!dc.TextFit(text, width, fitCount, whole) || whole.width < width) return std::string(text);
  return std::string(text.substr(0, static_cast<size_t>(fitCount)));
}

void VekorTextWrapLines(plat::Canvas& canvas, int width, std::string_view text, plat::TextList& lines) {
  lines.Clear();
  std::string_view rest = text;
  // When not even one character fits, the rest does not shrink and this bound alone ends the loop.
  while (lines.Count() < 100) {
    int fit = 0;
    lines.Add(VekorTextFitToWidth(canvas, rest, width, fit));
    if (rest.size() <= static_cast<size_t>(fit)) break;
    rest = rest.substr(static_cast<size_t>(fit));
  }
}

void VekorTextSetFontStyle(plat::Canvas& canvas, bool bold, bool italic, bool underline) {
  canvas.font.bold = bold;
  canvas.font.italic = italic;
  canvas.font.underline = underline;
}

void VekorBitmapBlendRect(const plat::Bitmap& source, plat::Bitmap& target, plat::Rect rect, float factor) {
  plat::BlendRect(source, target, rect, factor);
}

plat::Rect VekorGetWorkArea() { return plat::GetWorkArea(); }
