#include "corehub/runtime/dateconv.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"

namespace {

constexpr double kOneSecond = 0.000011574074074074073;  // 1 / 86400

int32_t ClampToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

int32_t ClampToInt32(int64_t v) {
  if (v > 2147483647) return 2147483647;
  if (v < -2147483647 - 1) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

double LocalNowAsDateTime() {
  plat::LocalTime lt = plat::LocalNow();
  double date = 0, time = 0;
  zv::EncodeDate(lt.year, lt.month, lt.day, date);
  zv::EncodeTime(lt.hour, lt.minute, lt.second, lt.millisecond, time);
  return date + time;
}

// The C library's decimal conversion: leading blanks, a sign, digits.
int DecimalValue(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 2147483648LL) v = 2147483648LL;
  }
  v = neg ? -v : v;
  return static_cast<int>(v > 2147483647 ? 2147483647 : v);
}

}  // namespace

double VekorEncdecBase1970 = zv::kDateTime1970;

void VekorInitialBase1970() {
  double d = 0;
  if (zv::EncodeDate(1970, 1, 1, d)) VekorEncdecBase1970 = d;
}

double VekorEncdecAnsiCppDt2CBDt(int32_t t) { return t * kOneSecond + VekorEncdecBase1970; }

// Rounded to the nearest second, halves upward, on both sides of 1970 (cut
// toward zero instead, every whole second before 1970 came back one later).
// A TDateTime holds a time to within a microsecond or so: a value that far
// below half a second is taken as the half it stands for.
int32_t VekorEncdecCBDt2AnsiCppDt(double d) {
  constexpr double kTieSlack = 1e-5;  // seconds
  return ClampToInt32(std::floor((d - VekorEncdecBase1970) / kOneSecond + 0.5 + kTieSlack));
}

int32_t VekorEncdecAnsiCppDtUTC2Local(int32_t t) {
  return ClampToInt32(static_cast<int64_t>(t) + plat::ToLocalTime(static_cast<time_t>(t)).utcOffset);
}

double VekorEncdecCBDtLocal2UTC(double d) {
  // The local calendar time read as if it were UTC, then the offset in effect
  // at the moment it names (checked once more at the guessed moment, which
  // settles the days on which the offset changes).
  double naive = (d - VekorEncdecBase1970) / kOneSecond;
  if (!std::isfinite(naive) || std::fabs(naive) > 1e15) return d;
  time_t n = static_cast<time_t>(std::floor(naive));
  long offset = plat::ToLocalTime(n).utcOffset;
  long second = plat::ToLocalTime(n - offset).utcOffset;
  if (second != offset && plat::ToLocalTime(n - second).utcOffset == second) offset = second;
  return d - offset * kOneSecond;
}

bool VekorEncdecAnsiCppDt2CBDtString(int32_t t, char* out32) {
  if (!out32) return false;
  std::memset(out32, 0, 32);
  zv::CalendarTime c;
  if (!zv::DecodeDateTime(VekorEncdecAnsiCppDt2CBDt(t), c)) {
    std::strcpy(out32, " (未知日期) ");
    return false;
  }
  if (c.hour == 0 && c.minute == 0 && c.second == 0 && c.millisecond == 0)
    std::snprintf(out32, 32, "%04d/%02d/%02d", c.year, c.month, c.day);
  else
    std::snprintf(out32, 32, "%04d/%02d/%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
  return true;
}

void VekorEncdecPackedDt2AnsiCppDt(const uint8_t* packed6, int32_t* t) {
  if (!t) return;
  double date = 0, time = 0, d;
  if (packed6 && zv::EncodeDate(2000 + packed6[0], packed6[1], packed6[2], date) &&
      zv::EncodeTime(packed6[3], packed6[4], packed6[5], 0, time))
    d = date + time;
  else
    d = LocalNowAsDateTime();
  *t = VekorEncdecCBDt2AnsiCppDt(d);
}

int VekorEncdecAnsiCppDt2DigitText(int32_t t, char* out14) {
  plat::LocalTime lt = plat::ToLocalTime(static_cast<time_t>(t));
  return VekorEncdecDigitText(lt.year / 100, lt.year % 100, lt.month, lt.day, lt.hour, lt.minute, lt.second, out14);
}

int VekorEncdecDigitText(int century, int yearInCentury, int month, int day, int hour, int minute, int second,
                         char* out14) {
  if (!out14) return 0;
  const int values[7] = {century, yearInCentury, month, day, hour, minute, second};
  int year = century * 100 + yearInCentury;
  for (int i = 0; i < 7; ++i) {
    int v = values[i];
    bool ok;
    switch (i) {
      case 0: ok = v == 19 || v == 20; break;
      case 1: ok = v >= 0 && v < 100; break;
      case 2: ok = v >= 1 && v <= 12; break;
      case 3: ok = v >= 1 && v <= zv::DaysInMonth(year, month); break;
      case 4: ok = v >= 0 && v < 24; break;
      default: ok = v >= 0 && v < 60; break;
    }
    if (!ok) {
      std::memset(out14, 0, 14);
      return 0;
    }
    out14[2 * i] = static_cast<char>('0' + v / 10);
    out14[2 * i + 1] = static_cast<char>('0' + v % 10);
  }
  return 1;
}

std::string VekorEncdecText2CBDtPart(const std::string& text, const std::string& separators) {
  size_t cut = text.find_first_of(separators);
  return cut == std::string::npos ? text : text.substr(0, cut);
}

double VekorEncdecText2CBDt(std::string_view text) {
  return zv::DateTimeFromText(text, DecimalValue);
}
