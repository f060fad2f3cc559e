// The value texts of the documents: number readers and the date-time
// writer that every store uses.
//
// Strict readers take what the writers write (an optional sign and decimal
// digits; blanks in front are allowed) and throw EConvertError at anything
// else: a store's reader lets it end the load, and the store's export
// reports false. The lenient readers are the forms that some documents
// are read with on purpose: leading digits, nothing read giving 0.
#pragma once

#include <cstdint>
#include <climits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zv {

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs read; an EConvertError it throws comes out again with what was
// being read ("user_doc balance") in front of its text.
template <typename Read>
decltype(auto) Reading(std::string_view what, Read&& read) {
  try {
    return read();
  } catch (const EConvertError& e) {
    throw EConvertError(std::string(what) + ": " + e.what());
  }
}

// Signed decimal within the type's range.
int32_t StrictInt32(std::string_view text);
int64_t StrictInt64(std::string_view text);
bool TryStrictInt32(std::string_view text, int32_t& out);  // false instead of a throw
// Unsigned decimal within 64 bits (account numbers), no sign but '+'.
uint64_t StrictUInt64(std::string_view text);
bool TryStrictUInt64(std::string_view text, uint64_t& out);
// "where: 'text' is not a valid integer value", as a refused read says it.
std::string NotANumberText(std::string_view where, std::string_view text);
// The numbers of the stored documents, one rule for every store and kind:
// read as atoi and atoull read them (blanks in front, a sign, then the
// decimal digits up to the first other character), and refused (false, or
// EConvertError from the throwing form) when there is no digit or the
// value does not fit lo..hi. Never wrapped: the row it stands in is
// refused instead.
bool TryFieldNumber(std::string_view text, int64_t lo, int64_t hi, int64_t& out);
int64_t FieldNumber(std::string_view text, int64_t lo, int64_t hi);
inline int32_t FieldInt32(std::string_view text) {
  return static_cast<int32_t>(FieldNumber(text, INT32_MIN, INT32_MAX));
}
inline uint16_t FieldU16(std::string_view text) { return static_cast<uint16_t>(FieldNumber(text, 0, UINT16_MAX)); }
inline bool TryFieldInt32(std::string_view text, int32_t& out) {
  int64_t v = 0;
  if (!TryFieldNumber(text, INT32_MIN, INT32_MAX, v)) return false;
  out = static_cast<int32_t>(v);
  return true;
}
// Account numbers: unsigned, within 64 bits, no sign but '+'.
bool TryFieldUInt64(std::string_view text, uint64_t& out);
// True when text holds more than the number read from it (logged by the
// stores that say so).
bool FieldHasMore(std::string_view text);
// A decimal number with "." as its point whatever the locale, an optional
// exponent, blanks at both ends allowed; a finite value.
double StrictFloat(std::string_view text);

// Blanks in front and a sign allowed, then decimal digits up to the first
// other character; no digits give 0. Wraps modulo 2^64, so that the low
// bits a caller keeps are those of the written number ("70000" gives 4464
// as a 16-bit value, "-1" gives 65535).
int64_t LeadingInt(std::string_view text);
// The decimal digits at the very start (no blanks, no sign), as atoull.
uint64_t LeadingDigits(std::string_view text);

// A TDateTime as the documents write it: "yyyy/mm/dd", followed by
// " hh:nn:ss" unless the time of day is exactly midnight. Empty for a value
// outside the years 1 to 9999. (The system sets its short date format to
// "yyyy/mm/dd" and its long time format to "hh:nn:ss" for good; these are
// the texts of those formats.)
std::string DateTimeText(double dateTime);
std::string DateText(double dateTime);  // "yyyy/mm/dd"
std::string TimeText(double dateTime);  // "hh:nn:ss"

inline const char* BoolText(bool value) { return value ? "true" : "false"; }

}  // namespace zv
