// Calendar arithmetic of the day-count date-time value (a double: days since
// 1899-12-30 00:00, the fraction the time of day), shared by the core's date
// conversions and the page parsers.
#pragma once

namespace zv {

// The day-count value of 1970-01-01 00:00:00.
inline constexpr double kDateTime1970 = 25569.0;

struct CalendarTime {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12
// The day-count value of a calendar date (years 1..9999) and of a time of day.
bool EncodeDate(int year, int month, int day, double& out);
bool EncodeTime(int hour, int minute, int second, int millisecond, double& out);
// Calendar fields of a day-count value, to the nearest millisecond; false
// outside years 1..9999.
bool DecodeDateTime(double d, CalendarTime& out);

}  // namespace zv
