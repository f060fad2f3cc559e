/*
 * Converts calendar dates and times of day to and from a double counting days since 1899-12-30,
 * and reads such a value from separated text. Both directions work in 400-year blocks of 146097
 * days and in years that begin in March. The text reader cuts one field at a time, has the
 * caller's function turn it into a number and leaves the range checks to the two encoders.
 */
#include "common/calendar.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr int64_t kMsPerDay = 86400000;

// Days from 1899-12-30 to a proleptic Gregorian date.
int64_t DaysFrom18991230(int y, int m, int d) {
  // January and February count as months of the previous year, which puts the leap day last.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Days before the month, counted from March: 1899-12-30 gives (153 * 9 + 2) / 5 + 29 = 304, and
  // the whole sum comes to 0.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;  // 719468: 0000-03-01 to 1970-01-01
}

void CivilFromDays(int64_t days, int& y, int& m, int& d) {
  int64_t z = days - 25569 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // The last term matters on a block's final day: 146096 gives 145999 / 365 = 399, where without
  // it the year would be 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

namespace zv {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool EncodeDate(int year, int month, int day, double& out) {
  // A month outside 1..12 has 0 days, so the day test refuses it too.
  if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) return false;
  out = static_cast<double>(DaysFrom18991230(year, month, day));
  return true;
}

bool EncodeTime(int hour, int minute, int second, int millisecond, double& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    return false;
  out = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / kMsPerDay;
  return true;
}

bool DecodeDateTime(double d, CalendarTime& out) {
  // 0001-01-01 and the end of 9999-12-31.
  if (!(d >= -693593.0 && d < 2958466.0)) return false;
  // A negative TDateTime counts days back from 1899-12-30 while its fraction
  // still runs forward through the day.
  double whole = std::trunc(d);
  int64_t days = static_cast<int64_t>(whole);
  // The fraction loses its sign: -1.25 is day -1 at 21600000 ms, 1899-12-29 06:00.
  int64_t ms = std::llround(std::fabs(d - whole) * kMsPerDay);
  // Rounding can reach a full day: 1.999999999999 gives 86400000 ms, which becomes day 2 at 00:00
  // instead of hour 24.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += d >= 0 ? 1 : -1;
  }
  CivilFromDays(days, out.year, out.month, out.day);
  out.hour = static_cast<int>(ms / 3600000);
  out.minute = static_cast<int>(ms / 60000 % 60);
  out.second = static_cast<int>(ms / 1000 % 60);
  out.millisecond = static_cast<int>(ms % 1000);
  // The carry above can step into year 10000, so the year is tested again, with `out` already
  // filled.
  return out.year >= 1 && out.year <= 9999;
}

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::string_view FieldOf(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && s[n] != '/' && s[n] != '-' && s[n] != ':' && s[n] != ' ') ++n;
  return s.substr(0, n);
}

}  // namespace

double DateTimeFromText(std::string_view text, int (*fieldValue)(std::string_view field)) {
  std::string_view rest = TrimBlanks(text);
  auto next = [&rest, fieldValue]() {
    std::string_view field = FieldOf(rest);
    // Drops the field with its one separator; the last field has none.
    rest.remove_prefix(field.size() < rest.size() ? field.size() + 1 : rest.size());
    return fieldValue(field);
  };
  // Declarators are evaluated left to right, so the fields are taken in text order.
  int year = next(), month = next(), day = next();
  int hour = 0, minute = 0, second = 0;
  if (!TrimBlanks(FieldOf(rest)).empty()) {
    hour = next();
    minute = next();
    second = next();
  }
  double date = 0, time = 0;
  if (!EncodeDate(year, month, day, date) || !EncodeTime(hour, minute, second, 0, time)) return kDateTime1970;
  return date + time;
}

}  // namespace zv
