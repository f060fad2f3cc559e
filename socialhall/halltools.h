// The hall's small tools that many of its forms share: fitting and wrapping
// texts into pixel widths, text replacement, the canvas font style, Unix
// seconds and date-time values, and the grey and blend of bitmaps. No state
// but the Unix epoch. A device context or canvas is a plat::Canvas; every
// measure is its TextFit, so fit counts are GBK bytes of whole characters.
// (Called qualified: plat's grey calls are also found by their arguments.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/geometry.h"
#include "platform/paint/canvas.h"
#include "platform/stringlist.h"

namespace hall {

plat::Rect GetWorkAreaRect();
// Into width - 10: when the whole text is at least width wide, what fits
// followed by ".."; otherwise, or when measuring fails, the text.
std::string FitTextWithDots(plat::Canvas& dc, std::string_view text, int width);
// usedWidth: 0, then the whole width, cut to width when the text is at
// least that wide (and then the result is what fits).
std::string CutTextToWidth(plat::Canvas& dc, std::string_view text, int width, int& usedWidth);
// fitCount: what fits into width; the result is that part when the whole
// text is at least width wide.
std::string CutTextToFit(plat::Canvas& dc, std::string_view text, int width, int& fitCount);
std::string ReplaceAllText(std::string_view text, std::string_view old, std::string_view with);
// Pieces of CutTextToFit into the list (cleared first), until the fit
// reaches the rest or the list holds 100 lines.
void WrapTextToLines(plat::Canvas& canvas, int width, std::string_view text, plat::TextList& lines);
void SetCanvasFontStyle(plat::Canvas& canvas, bool bold, bool italic, bool underline);

// seconds / 86400 + the epoch 1970-01-01 00:00:00; no time zone.
double UnixTimeToDateTime(int64_t seconds);
// "yyyy/mm/dd hh:nn:ss" always (also at midnight), at most 31 bytes, the
// rest of the 32 zero; true.
bool UnixTimeToText(int64_t seconds, char (&text)[32]);
// (value - epoch) x 86400 + 0.5 with the fraction dropped.
int64_t DateTimeToUnixTime(double dateTime);

void GreyCopy(const plat::Bitmap& source, plat::Bitmap& target);
void GreyInPlace(plat::Bitmap& bitmap);
void BlendIntoRect(const plat::Bitmap& source, plat::Bitmap& target, plat::Rect rect, double factor);

}  // namespace hall
