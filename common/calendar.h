// Calendar arithmetic of the day-count date-time value (a double: days since
// 1899-12-30 00:00, the fraction the time of day), shared by the core's date
// conversions and the page parsers.
#pragma once

#include <string_view>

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

// A date and an optional time from a text: year, month, day, then hour,
// minute, second, each field ended by one byte of "/-: " (so two blanks
// before the time leave it out); fieldValue gives each field's number.
// 1970-01-01 00:00:00 when they make no valid date and time.
double DateTimeFromText(std::string_view text, int (*fieldValue)(std::string_view field));

}  // namespace zv
