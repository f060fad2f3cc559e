/*
 * Reads numbers from text and writes dates and times as text. The integer readers come in three
 * families: strict ones accept nothing after the digits, field ones stop at the first other
 * character but still refuse a value out of range, and the Leading ones never refuse and wrap. The
 * first two try a fast pass over short plain digits and fall back to a slower form for blanks,
 * signs and long numbers. The Try forms report false and leave out unchanged, and the others throw
 * EConvertError through Refuse.
 */
#include "common/valuetext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/calendar.h"

namespace zv {
namespace {

// The space and the five characters from tab to carriage return, the set that isspace accepts in
// the "C" locale, here independent of the locale.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The digits a text of 1 to 18 bytes starts with, which cannot wrap; how
// many there are.
size_t ShortLeadingDigits(std::string_view text, uint64_t& v) {
  // v must come in as 0. Eighteen digits reach at most 10^18 - 1, well below 2^63, so the result
  // also fits a signed value.
  size_t i = 0;
  for (; i < text.size(); ++i) {
    // Characters below '0' wrap to a large unsigned number, so the single test d > 9 catches those
    // on both sides of the digits.
    const unsigned d = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (d > 9) break;
    v = v * 10 + d;
  }
  return i;
}

// Blanks in front, a sign, and any number of digits.
[[gnu::noinline]] bool ParseStrictAnyForm(std::string_view text, int64_t lo, int64_t hi, int64_t& out) {
  // A text of blanks or a sign alone ends at the check after the sign and is refused, so it cannot
  // pass as 0.
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  // Magnitudes up to 2^63 fit an unsigned 64-bit value without wrapping.
  uint64_t v = 0;
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    // Checked before it could wrap: 2^64 must not read as 0.
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Equivalent to v * 10 + d > kLimit, but cannot overflow itself. With v at 922337203685477580
    // a last digit of 8 gives exactly 2^63 and passes, and 9 is refused.
    if (v > (kLimit - d) / 10) return false;
    v = v * 10 + d;
  }
  // 2^63 exists only as a negative number: "-9223372036854775808" is INT64_MIN, while the same
  // digits without the sign are one too many.
  if (!negative && v == kLimit) return false;
  // Negated while still unsigned, because the magnitude 2^63 has no positive int64 to negate.
  int64_t s = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  if (s < lo || s > hi) return false;
  out = s;
  return true;
}

// For an empty text size() - 1 wraps to the largest size_t, so the one comparison sends both empty
// and long texts to the slower form, which refuses the empty one.
bool ParseStrict(std::string_view text, int64_t lo, int64_t hi, int64_t& out) {
  // The writers' form, up to 18 digits and nothing else, cannot wrap: read
  // without the checks of each digit, as the rows' many short numbers are.
  if (text.size() - 1 >= 18) return ParseStrictAnyForm(text, lo, hi, out);
  uint64_t v = 0;
  const size_t i = ShortLeadingDigits(text, v);
  // With i == 0 the text may start with a blank or a sign, as "-45" does, and gets a second
  // reading. "12a" stops at i == 2 and is refused at once, since no form allows it.
  if (i < text.size()) return i == 0 && ParseStrictAnyForm(text, lo, hi, out);  // or digits, then something else
  const int64_t s = static_cast<int64_t>(v);
  if (s < lo || s > hi) return false;
  out = s;
  return true;
}

// Blanks, a sign, then the digits up to the first other character; the
// magnitude checked before it could wrap.
[[gnu::noinline]] bool ParseFieldAnyForm(std::string_view text, int64_t lo, int64_t hi, int64_t& out) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t v = 0;
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  // Marks where the digits should start. If i has not moved from here there was no digit, which
  // tells "-" or "abc" from a written 0.
  const size_t first = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    uint64_t d = static_cast<uint64_t>(text[i] - '0');
    if (v > (kLimit - d) / 10) return false;
    v = v * 10 + d;
  }
  if (i == first) return false;
  if (!negative && v == kLimit) return false;
  int64_t s = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  if (s < lo || s > hi) return false;
  out = s;
  return true;
}

// noreturn matters to the callers: they use their value right after the failed branch, where it
// may never have been set.
[[noreturn]] void Refuse(std::string_view text, const char* what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

// Zero-padded digits of a value below 10^n; a decoded time's parts all are.
char* PutDigits(char* p, int value, int n) {
  // Fills from the right, so 7 in two places becomes "07". No terminator is written; the returned
  // pointer is where the next part goes.
  for (int i = n - 1; i >= 0; --i, value /= 10) p[i] = static_cast<char>('0' + value % 10);
  return p + n;
}

}  // namespace

int32_t StrictInt32(std::string_view text) {
  int64_t v;
  if (!ParseStrict(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v))
    Refuse(text, "integer value");
  return static_cast<int32_t>(v);
}

int64_t StrictInt64(std::string_view text) {
  int64_t v;
  if (!ParseStrict(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), v))
    Refuse(text, "integer value");
  return v;
}

bool TryStrictInt32(std::string_view text, int32_t& out) {
  int64_t v;
  if (!ParseStrict(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// Only '+' is skipped, so a '-' reaches the digit loop and is refused there, even in "-0".
bool TryStrictUInt64(std::string_view text, uint64_t& out) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  if (i == text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // With v at 1844674407370955161 a last digit of 5 gives the largest uint64 and passes, and 6
    // is refused before it could wrap to 0.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

uint64_t StrictUInt64(std::string_view text) {
  uint64_t v = 0;
  if (!TryStrictUInt64(text, v)) Refuse(text, "integer value");
  return v;
}

// Unlike ParseStrict, it takes the digits found and ignores what follows: "10003abc" gives 10003.
// Texts of 19 bytes or more, and empty ones through the wrap of size() - 1, go to the checked
// form.
bool TryFieldNumber(std::string_view text, int64_t lo, int64_t hi, int64_t& out) {
  // The writers' form, up to 18 digits, cannot wrap: read without the
  // checks of each digit, as the rows' many short numbers are.
  if (text.size() - 1 >= 18) return ParseFieldAnyForm(text, lo, hi, out);
  uint64_t v = 0;
  if (ShortLeadingDigits(text, v) == 0) return ParseFieldAnyForm(text, lo, hi, out);  // blanks or a sign first
  const int64_t s = static_cast<int64_t>(v);
  if (s < lo || s > hi) return false;
  out = s;
  return true;
}

int64_t FieldNumber(std::string_view text, int64_t lo, int64_t hi) {
  int64_t v = 0;
  if (!TryFieldNumber(text, lo, hi, v)) {
    // Read again over the whole int64 range just to choose the message. "70000" for 0..65535 is a
    // number and is reported as not fitting, while "abc", or digits beyond int64, is reported as
    // not a valid integer value.
    if (TryFieldNumber(text, INT64_MIN, INT64_MAX, v))
      throw EConvertError("'" + std::string(text) + "' does not fit " + std::to_string(lo) + ".." + std::to_string(hi));
    Refuse(text, "integer value");
  }
  return v;
}

bool TryFieldUInt64(std::string_view text, uint64_t& out) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  const size_t first = i;
  uint64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    uint64_t d = static_cast<uint64_t>(text[i] - '0');
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
    v = v * 10 + d;
  }
  // "-1" ends here: the minus is not skipped, so no digit was read.
  if (i == first) return false;
  out = v;
  return true;
}

// Walks over the same blanks, sign and digits as the field readers without computing a value, so
// the size of the number plays no part. A trailing blank counts as more, and so does the whole of
// "abc".
bool FieldHasMore(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i < text.size();
}

std::string NotANumberText(std::string_view where, std::string_view text) {
  return std::string(where) + ": '" + std::string(text) + "' is not a valid integer value";
}

double StrictFloat(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  std::string_view t = text.substr(b, e - b);
  bool plus = !t.empty() && t[0] == '+';
  if (plus) t.remove_prefix(1);  // from_chars takes no plus sign
  // from_chars takes a minus of its own, so without this check "+-1" would read as -1.
  if (plus && !t.empty() && t[0] == '-') Refuse(text, "floating point value");
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // A lone "+" is empty by now. "12,5" stops at the comma before the end, "1e999" sets ec, and
  // "inf" and "nan" are read by from_chars but are not finite.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
    Refuse(text, "floating point value");
  return v;
}

int64_t LeadingInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t v = LeadingDigits(text.substr(i));
  // Negated as unsigned, so a magnitude that has wrapped or exceeds int64 still keeps its low
  // bits.
  return static_cast<int64_t>(negative ? 0 - v : v);
}

uint64_t LeadingDigits(std::string_view text) {
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

// "yyyy/mm/dd[ hh:nn:ss]" by hand: the stores write one for every row.
std::string DateTimeText(double dateTime) {
  CalendarTime c;
  if (!DecodeDateTime(dateTime, c)) return {};
  // The longest text is 10 + 1 + 8 = 19 characters. The string is built from the pointer
  // difference, so buf needs no terminator.
  char buf[20];
  char* p = PutDigits(buf, c.year, 4);
  *p++ = '/';
  p = PutDigits(p, c.month, 2);
  *p++ = '/';
  p = PutDigits(p, c.day, 2);
  // Milliseconds count here although they are not written: half a second past midnight gives "
  // 00:00:00", not a bare date.
  if (c.hour != 0 || c.minute != 0 || c.second != 0 || c.millisecond != 0) {
    *p++ = ' ';
    p = PutDigits(p, c.hour, 2);
    *p++ = ':';
    p = PutDigits(p, c.minute, 2);
    *p++ = ':';
    p = PutDigits(p, c.second, 2);
  }
  return std::string(buf, static_cast<size_t>(p - buf));
}

std::string DateText(double dateTime) {
  CalendarTime c;
  if (!DecodeDateTime(dateTime, c)) return {};
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%04d/%02d/%02d", c.year, c.month, c.day);
  return buf;
}

// Midnight is written out as "00:00:00", unlike in DateTimeText. The date part still matters,
// since a value that cannot be decoded gives an empty text.
std::string TimeText(double dateTime) {
  CalendarTime c;
  if (!DecodeDateTime(dateTime, c)) return {};
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%02d:%02d:%02d", c.hour, c.minute, c.second);
  return buf;
}

}  // namespace zv
