/*
 * Tables of texts run through the integer readers, with the limits of each width and the values
 * just past them, followed by tests of the float, lenient and date-time functions. In the integer
 * tables an empty optional means the reader must refuse, and the same row drives both the throwing
 * form and the one that returns false. Each text is thus checked against several widths at once,
 * and a new row needs an expectation for every column.
 */
#include "common/valuetext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>

#include "common/calendar.h"

namespace {

TEST(ValueText, StrictIntegersThrowAtANonNumber) {
  struct Case {
    const char* text;
    // What the signed 32-bit, signed 64-bit and unsigned readers must give for the same text.
    // "2147483648" is refused by the first and read by the other two, and "-45" is refused only by
    // the unsigned one.
    std::optional<int64_t> v32, v64;
    std::optional<uint64_t> u64;
  } cases[] = {
      {"0", 0, 0, 0},
      {"123", 123, 123, 123},
      {"  -45", -45, -45, std::nullopt},
      {"+7", 7, 7, 7},
      {"2147483647", 2147483647, 2147483647, 2147483647},
      {"-2147483648", -2147483647 - 1, -2147483647 - 1, std::nullopt},
      {"2147483648", std::nullopt, 2147483648LL, 2147483648ULL},
      {"9223372036854775807", std::nullopt, INT64_MAX, uint64_t{INT64_MAX}},
      {"-9223372036854775808", std::nullopt, INT64_MIN, std::nullopt},
      {"9223372036854775808", std::nullopt, std::nullopt, 9223372036854775808ULL},
      {"18446744073709551615", std::nullopt, std::nullopt, UINT64_MAX},
      {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt, std::nullopt},
      {"12a", std::nullopt, std::nullopt, std::nullopt},
      {"12 ", std::nullopt, std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt, std::nullopt},
      {"1.5", std::nullopt, std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt, std::nullopt},
      {"ten", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.v32) {
      EXPECT_EQ(zv::StrictInt32(c.text), *c.v32);
    } else {
      EXPECT_THROW(zv::StrictInt32(c.text), zv::EConvertError);
    }
    // 99 is the result of no row, so finding it afterwards shows that a refused read left out
    // unchanged.
    int32_t out = 99;
    EXPECT_EQ(zv::TryStrictInt32(c.text, out), c.v32.has_value());
    EXPECT_EQ(out, c.v32 ? *c.v32 : 99);
    if (c.v64) {
      EXPECT_EQ(zv::StrictInt64(c.text), *c.v64);
    } else {
      EXPECT_THROW(zv::StrictInt64(c.text), zv::EConvertError);
    }
    uint64_t u = 99;
    EXPECT_EQ(zv::TryStrictUInt64(c.text, u), c.u64.has_value());
    if (c.u64) {
      EXPECT_EQ(u, *c.u64);
      EXPECT_EQ(zv::StrictUInt64(c.text), *c.u64);
    } else {
      EXPECT_THROW(zv::StrictUInt64(c.text), zv::EConvertError);
    }
  }
}

// A stored number reads as atoi/atoull read it; what still does not fit
// its field is refused, never wrapped.
TEST(ValueText, FieldNumbersReadTheLeadingDigitsAndRefuseWhatDoesNotFit) {
  // u16 is held as int64_t because it is checked through TryFieldNumber with the bounds 0 and
  // 65535 as well as through FieldU16. "0x10" reads as 0 in all three columns: the digits end at
  // the x. "65536" is refused as 16 bits instead of turning into 0.
  struct Case {
    const char* text;
    std::optional<int64_t> u16, i32;
    std::optional<uint64_t> u64;
  } cases[] = {
      {"10003", 10003, 10003, 10003},
      {"10003abc", 10003, 10003, 10003},
      {"  7 ", 7, 7, 7},
      {"+7x", 7, 7, 7},
      {"-1", std::nullopt, -1, std::nullopt},
      {"65535", 65535, 65535, 65535},
      {"65536", std::nullopt, 65536, 65536},
      {"70000", std::nullopt, 70000, 70000},
      {"-2147483649", std::nullopt, std::nullopt, std::nullopt},
      {"18446744073709551615zz", std::nullopt, std::nullopt, UINT64_MAX},
      {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {" ", std::nullopt, std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt, std::nullopt},
      {"0x10", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int64_t v = 99;
    // Passes the same bounds as FieldU16, so the refusal is seen here as false and below as an
    // exception.
    EXPECT_EQ(zv::TryFieldNumber(c.text, 0, UINT16_MAX, v), c.u16.has_value());
    if (c.u16) {
      EXPECT_EQ(v, *c.u16);
      EXPECT_EQ(zv::FieldU16(c.text), *c.u16);
    } else {
      EXPECT_THROW(zv::FieldU16(c.text), zv::EConvertError);
    }
    int32_t i = 99;
    EXPECT_EQ(zv::TryFieldInt32(c.text, i), c.i32.has_value());
    if (c.i32) {
      EXPECT_EQ(i, *c.i32);
      EXPECT_EQ(zv::FieldInt32(c.text), *c.i32);
    } else {
      EXPECT_THROW(zv::FieldInt32(c.text), zv::EConvertError);
    }
    uint64_t u = 99;
    // The unsigned reader has only this form, so there is no throwing counterpart to check.
    EXPECT_EQ(zv::TryFieldUInt64(c.text, u), c.u64.has_value());
    if (c.u64) {
      EXPECT_EQ(u, *c.u64);
    }
  }
}

TEST(ValueText, StrictFloatReadsAPointInAnyLocale) {
  // Where the locale is not installed setlocale changes nothing, and the checks then run with a
  // point as usual. With it, a reader built on strtod would stop "12.5" at the point.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale, where the machine has one
  EXPECT_DOUBLE_EQ(zv::StrictFloat("12.5"), 12.5);
  EXPECT_DOUBLE_EQ(zv::StrictFloat(" -0.25 "), -0.25);
  EXPECT_DOUBLE_EQ(zv::StrictFloat("+3"), 3.0);
  EXPECT_DOUBLE_EQ(zv::StrictFloat("1e3"), 1000.0);
  // "12,5" must be refused even while the comma is the locale's own decimal sign. "inf" and "nan"
  // parse but are not finite, and "1e999" is beyond a double.
  for (const char* bad : {"", "12,5", "abc", "1.5x", "inf", "nan", "+-1", "1e999"})
    EXPECT_THROW(zv::StrictFloat(bad), zv::EConvertError) << bad;
  // The locale belongs to the whole process, so it is set back before other tests run.
  std::setlocale(LC_NUMERIC, "C");
}

TEST(ValueText, LenientReadersTakeLeadingDigits) {
  struct Case {
    const char* text;
    // LeadingInt skips blanks and takes a sign, while LeadingDigits does neither: "  42abc" gives
    // 42 from the first and 0 from the second.
    int64_t leading;
    uint64_t digits;
  } cases[] = {
      {"123", 123, 123}, {"  42abc", 42, 0}, {"-1", -1, 0},         {"+8", 8, 0},
      {"abc", 0, 0},     {"", 0, 0},         {"70000", 70000, 70000}, {"12 34", 12, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zv::LeadingInt(c.text), c.leading) << c.text;
    EXPECT_EQ(zv::LeadingDigits(c.text), c.digits) << c.text;
  }
  // The low 16 bits of what was written.
  EXPECT_EQ(static_cast<uint16_t>(zv::LeadingInt("70000")), 4464);
  // -1 as a 64-bit value has all its bits set, so the low 16 give 65535. In the same way 70000 -
  // 65536 = 4464 above, and 65536 leaves 0.
  EXPECT_EQ(static_cast<uint16_t>(zv::LeadingInt("-1")), 65535);
  EXPECT_EQ(static_cast<uint16_t>(zv::LeadingInt("65536")), 0);
}

TEST(ValueText, DateTimeTextLeavesOutMidnight) {
  // Dates are whole days and times are fractions of a day, so adding the two encoded values gives
  // one date-time.
  double date = 0, time = 0;
  ASSERT_TRUE(zv::EncodeDate(2009, 3, 28, date));
  EXPECT_EQ(zv::DateTimeText(date), "2009/03/28");
  ASSERT_TRUE(zv::EncodeTime(12, 0, 1, 0, time));
  EXPECT_EQ(zv::DateTimeText(date + time), "2009/03/28 12:00:01");
  EXPECT_EQ(zv::DateText(date + time), "2009/03/28");
  EXPECT_EQ(zv::TimeText(date + time), "12:00:01");
  // Overwrites time with half a second, so the sum below is past midnight although every written
  // part of the time is zero.
  ASSERT_TRUE(zv::EncodeTime(0, 0, 0, 500, time));
  EXPECT_EQ(zv::DateTimeText(date + time), "2009/03/28 00:00:00");  // not exactly midnight
  // Day 0 of this count is 1899/12/30, and an exact 0 is midnight, so no time follows.
  EXPECT_EQ(zv::DateTimeText(0), "1899/12/30");
  // For a negative value the whole part counts days back and the fraction still counts forward
  // within the day: -1 is 1899/12/29 and .25 is 06:00. Plain arithmetic would give 18:00 on
  // 1899/12/28.
  EXPECT_EQ(zv::DateTimeText(-1.25), "1899/12/29 06:00:00");
  EXPECT_EQ(zv::DateTimeText(1e9), "");  // beyond the year 9999
  // What the documents read back.
  EXPECT_DOUBLE_EQ(zv::DateTimeFromText(zv::DateTimeText(date + 0.5),
                                        [](std::string_view f) { return static_cast<int>(zv::LeadingInt(f)); }),
                   date + 0.5);
}

}  // namespace
