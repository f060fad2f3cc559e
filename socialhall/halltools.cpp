/*
 * Fits and wraps text by asking the canvas how many bytes go into a pixel width, converts between
 * Unix seconds and day-based date values, and hands text replacement and bitmap work on to the
 * shared libraries. Wrapping is a chain of cuts, each reporting how far it got. Both time
 * directions use one epoch value, so whole seconds survive the way there and back.
 */
#include "socialhall/halltools.h"

#include <algorithm>
#include <cstring>

#include "common/calendar.h"
#include "common/gbktext.h"
#include "common/valuetext.h"
#include "platform/desktop.h"

namespace {

// In days, as date values are; computed on the first call and kept.
double Epoch() {
  static const double epoch = [] {
    double date = 0, time = 0;
    zv::EncodeDate(1970, 1, 1, date);
    zv::EncodeTime(0, 0, 0, 0, time);
    return date + time;
  }();
  return epoch;
}

}  // namespace

namespace hall {

plat::Rect GetWorkAreaRect() { return plat::GetWorkArea(); }

std::string FitTextWithDots(plat::Canvas& dc, std::string_view text, int width) {
  int fit = 0;
  plat::Size whole;
  // The 10 pixels held back leave room for the dots, but the full width decides: at width 100 a
  // text of 95 stays whole although it exceeds 90.
  if (!dc.TextFit(text, width - 10, fit, whole) || whole.width < width) return std::string(text);
  return std::string(text.substr(0, static_cast<size_t>(fit))) + "..";
}

std::string CutTextToWidth(plat::Canvas& dc, std::string_view text, int width, int& usedWidth) {
  usedWidth = 0;
  int fit = 0;
  plat::Size whole;
  if (!dc.TextFit(text, width, fit, whole)) return std::string(text);
  usedWidth = whole.width;
  if (usedWidth < width) return std::string(text);
  usedWidth = width;
  return std::string(text.substr(0, static_cast<size_t>(fit)));
}

std::string CutTextToFit(plat::Canvas& dc, std::string_view text, int width, int& fitCount) {
  plat::Size whole;
  if (!dc.TextFit(text, width, fitCount, whole) || whole.width < width) return std::string(text);
  return std::string(text.substr(0, static_cast<size_t>(fitCount)));
}

std::string ReplaceAllText(std::string_view text, std::string_view old, std::string_view with) {
  return zv::ReplaceAllText(text, old, with);
}

void WrapTextToLines(plat::Canvas& canvas, int width, std::string_view text, plat::TextList& lines) {
  lines.Clear();
  std::string_view rest = text;
  // The cap also ends the loop when no character fits, as the rest then never shrinks. Text beyond
  // the hundredth line is left out.
  while (lines.Count() < 100) {
    int fit = 0;
    lines.Add(CutTextToFit(canvas, rest, width, fit));
    // An empty text stops here after adding one empty line.
    if (static_cast<size_t>(fit) >= rest.size()) break;
    rest = rest.substr(static_cast<size_t>(fit));
  }
}

void SetCanvasFontStyle(plat::Canvas& canvas, bool bold, bool italic, bool underline) {
  canvas.font.bold = bold;
  canvas.font.italic = italic;
  canvas.font.underline = underline;
}

double UnixTimeToDateTime(int64_t seconds) { return static_cast<double>(seconds) / 86400 + Epoch(); }

bool UnixTimeToText(int64_t seconds, char (&text)[32]) {
  double value = UnixTimeToDateTime(seconds);
  std::string s = zv::DateText(value) + " " + zv::TimeText(value);
  std::memset(text, 0, sizeof text);
  // At most 31 bytes, so the last zero from the memset still ends the string.
  std::memcpy(text, s.data(), std::min<size_t>(s.size(), 31));
  return true;
}

int64_t DateTimeToUnixTime(double dateTime) {
  // The half second makes the cast round, since the division by 86400 may come back a hair too
  // small.
  return static_cast<int64_t>((dateTime - Epoch()) * 86400 + 0.5);
}

void GreyCopy(const plat::Bitmap& source, plat::Bitmap& target) { plat::GreyCopy(source, target); }

void GreyInPlace(plat::Bitmap& bitmap) { plat::GreyInPlace(bitmap); }

void BlendIntoRect(const plat::Bitmap& source, plat::Bitmap& target, plat::Rect rect, double factor) {
  plat::BlendRect(source, target, rect, factor);
}

}  // namespace hall
