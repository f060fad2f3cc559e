// The players' text tools: GBK texts measured and cut to pixel widths on a
// canvas, wrapped into lines, the canvas font style, a bitmap blended into
// another, lowercase hexadecimal and the work area. Plain functions without
// state; every measure is the canvas's TextFit (fit counts in GBK bytes of
// whole characters).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/geometry.h"
#include "platform/paint/canvas.h"
#include "platform/stringlist.h"

// 2n lowercase hexadecimal characters, no terminator.
void VekorTextBin2Hex(const uint8_t* bytes, int n, char* out);
// Both outputs 0, then the whole text's extent; false when measuring fails.
bool VekorTextExtent(plat::Canvas& dc, std::string_view text, int maxWidth, int& width, int& height);
// The text when measuring fails or it is narrower than width; else what
// fits into width - 10 followed by "..".
std::string VekorTextCutWithDots(plat::Canvas& dc, std::string_view text, int width);
// usedWidth 0, then the whole width; cut to width (and the result what
// fits) when the text is not narrower than width.
std::string VekorTextCutToWidth(plat::Canvas& dc, std::string_view text, int width, int& usedWidth);
// fitCount as measured; what fits when the text is not narrower than width.
std::string VekorTextFitToWidth(plat::Canvas& dc, std::string_view text, int width, int& fitCount);
// Pieces of VekorTextFitToWidth into the list (cleared first) until the
// rest is not longer than the fit, at most 100 lines.
void VekorTextWrapLines(plat::Canvas& canvas, int width, std::string_view text, plat::TextList& lines);
void VekorTextSetFontStyle(plat::Canvas& canvas, bool bold, bool italic, bool underline);
void VekorBitmapBlendRect(const plat::Bitmap& source, plat::Bitmap& target, plat::Rect rect, float factor);
inline int VekorRectWidth(const plat::Rect& r) { return r.right - r.left; }
inline int VekorRectHeight(const plat::Rect& r) { return r.bottom - r.top; }
plat::Rect VekorGetWorkArea();
