// Times in three forms: C time (signed 32-bit seconds since 1970-01-01),
// TDateTime (a double: days since 1899-12-30, the fraction the time of day)
// and the protocol's packed six-byte date and 14-digit text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/calendar.h"
#include "common/export.h"

// The TDateTime of 1970-01-01 00:00:00; every conversion between C time and
// TDateTime uses it. VekorInitialBase1970 computes it from the calendar (the
// core start calls it first).
extern double VekorEncdecBase1970;
void VekorInitialBase1970();

ZV_EXPORT double ZV_STDCALL VekorEncdecAnsiCppDt2CBDt(int32_t t);
ZV_EXPORT int32_t ZV_STDCALL VekorEncdecCBDt2AnsiCppDt(double d);
// Both use the UTC offset in effect at the time converted.
ZV_EXPORT int32_t ZV_STDCALL VekorEncdecAnsiCppDtUTC2Local(int32_t t);
ZV_EXPORT double ZV_STDCALL VekorEncdecCBDtLocal2UTC(double d);
// "yyyy/mm/dd hh:nn:ss", or "yyyy/mm/dd" at exactly midnight (the short date
// and long time formats the stores set for the whole process), into a 32-byte
// buffer.
ZV_EXPORT bool ZV_STDCALL VekorEncdecAnsiCppDt2CBDtString(int32_t t, char* out32);

// Packed: year - 2000, month, day, hour, minute, second; an invalid date or
// time gives the current local time.
void VekorEncdecPackedDt2AnsiCppDt(const uint8_t* packed6, int32_t* t);
// 14 digits of the local time of t, no terminator; 0 and 14 zero bytes when
// refused.
int VekorEncdecAnsiCppDt2DigitText(int32_t t, char* out14);
int VekorEncdecDigitText(int century, int yearInCentury, int month, int day, int hour, int minute, int second,
                         char* out14);
// Year, month, day and optionally hour, minute, second, separated by single
// characters of "/-: "; 1970-01-01 00:00:00 when the date or time is invalid.
double VekorEncdecText2CBDt(std::string_view text);
std::string VekorEncdecText2CBDtPart(const std::string& text, const std::string& separators);
