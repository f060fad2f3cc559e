/*
 * Checks the date conversions mainly against the C library: timegm, gmtime_r, localtime_r and
 * strftime supply the expected values, and tables cover the refusals and edge cases. Tests that
 * depend on local time set TZ through ScopedTimeZone, and those that could depend on the current
 * moment also install a manual clock, so results do not vary with the machine or the day. Both are
 * scope objects that must live as long as the conversions they steer. Utc turns a readable
 * calendar time into the C time to compare with.
 */
#include "corehub/runtime/dateconv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/clock.h"

namespace {

// Runs a test in a time zone given as a POSIX rule, so that no zone data is
// needed.
class ScopedTimeZone {
 public:
  // Remembers whether TZ was set at all, since an unset variable and an empty one are different
  // states to restore. The tzset call is needed because localtime_r is not required to look at TZ
  // again by itself.
  explicit ScopedTimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    m_had = old != nullptr;
    if (old) m_old = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (m_had)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool m_had = false;
  std::string m_old;
};

// POSIX counts the offset westward, so CET-1 is one hour ahead of UTC. Summer time runs from the
// last Sunday of March at 02:00, the default hour, to the last Sunday of October at 03:00 summer
// time, both of which are 01:00 UTC.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

// Reads the fields as UTC whatever TZ says, because timegm ignores the zone. The result is 32 bits
// wide, so dates must lie between December 1901 and January 2038.
int32_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  struct tm t {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return static_cast<int32_t>(timegm(&t));
}

TEST(DateConv, Base1970AndRounding) {
  VekorInitialBase1970();
  EXPECT_EQ(VekorEncdecBase1970, 25569.0);
  EXPECT_EQ(VekorEncdecAnsiCppDt2CBDt(0), 25569.0);
  EXPECT_EQ(VekorEncdecCBDt2AnsiCppDt(25569.0), 0);
  const double second = 1.0 / 86400;
  EXPECT_EQ(VekorEncdecCBDt2AnsiCppDt(25569.0 + 0.5 * second), 1);   // half a second after: the next one
  EXPECT_EQ(VekorEncdecCBDt2AnsiCppDt(25569.0 + 0.4 * second), 0);
  EXPECT_EQ(VekorEncdecCBDt2AnsiCppDt(25569.0 - 0.5 * second), 0);   // half a second before 1970
  EXPECT_EQ(VekorEncdecCBDt2AnsiCppDt(25569.0 - 5 * second), -5);    // a whole second before 1970 stays
  // Rounding is floor(x + 0.5): -1.7 becomes -1.2 and then -2, while the -5 above becomes -4.5 and
  // then -5, where cutting toward zero would give -4.
  EXPECT_EQ(VekorEncdecCBDt2AnsiCppDt(25569.0 - 1.7 * second), -2);
  // Half seconds round up wherever they lie.
  for (int64_t s = -2000000000; s < 2000000000; s += 7777777)
    ASSERT_EQ(VekorEncdecCBDt2AnsiCppDt(25569.0 + (s + 0.5) * second), s + 1) << s;
  // Even divided by the length of a second this stays a finite double, so it is the range
  // comparison that yields the limit.
  EXPECT_EQ(VekorEncdecCBDt2AnsiCppDt(1e300), 2147483647);          // far outside: clamped
  EXPECT_EQ(VekorEncdecCBDt2AnsiCppDt(-1e300), -2147483647 - 1);
}

// Every conversion of a C time against the C library's own calendar, over
// the whole 32-bit range.
TEST(DateConv, AgreesWithTheCLibraryCalendar) {
  int checked = 0;
  // The step is a little over 30 days and grows by one second each round, so the samples drift
  // through different times of day. The 64-bit counter lets the loop pass the largest 32-bit value
  // and end instead of overflowing.
  for (int64_t t = -2147483647LL - 1; t <= 2147483647LL; t += 2654435 + checked % 86400) {
    SCOPED_TRACE(t);
    time_t tt = static_cast<time_t>(t);
    struct tm g {};
    gmtime_r(&tt, &g);
    double d = VekorEncdecAnsiCppDt2CBDt(static_cast<int32_t>(t));
    zv::CalendarTime c;
    ASSERT_TRUE(zv::DecodeDateTime(d, c));
    ASSERT_EQ(c.year, g.tm_year + 1900);
    ASSERT_EQ(c.month, g.tm_mon + 1);
    ASSERT_EQ(c.day, g.tm_mday);
    ASSERT_EQ(c.hour * 3600 + c.minute * 60 + c.second, g.tm_hour * 3600 + g.tm_min * 60 + g.tm_sec);
    // The double seldom holds the second exactly, so coming back to the same t relies on rounding
    // to the nearest second.
    ASSERT_EQ(VekorEncdecCBDt2AnsiCppDt(d), t);

    char expected[32], text[32];
    strftime(expected, sizeof(expected),
             (g.tm_hour || g.tm_min || g.tm_sec) ? "%Y/%m/%d %H:%M:%S" : "%Y/%m/%d", &g);
    ASSERT_TRUE(VekorEncdecAnsiCppDt2CBDtString(static_cast<int32_t>(t), text));
    ASSERT_STREQ(text, expected);
    // Closes the circle through the text form; at midnight this also shows that a date without a
    // time part is read as 00:00:00.
    ASSERT_EQ(VekorEncdecCBDt2AnsiCppDt(VekorEncdecText2CBDt(text)), t);
    ++checked;
  }
  // Some 1600 steps fit into the 32-bit range; the bound catches a loop that ended early and so
  // proved little.
  EXPECT_GT(checked, 1500);
}

// Day validity (leap years included) against the C library's normalisation.
TEST(DateConv, DayLimitsAgreeWithTheCLibrary) {
  // These 200 years are exactly the ones the digit text accepts, centuries 19 and 20, and they
  // hold both kinds of century year: 1900 without a 29 February and 2000 with one.
  for (int y = 1900; y <= 2099; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 28; d <= 32; ++d) {
        struct tm t {};
        t.tm_year = y - 1900;
        t.tm_mon = m - 1;
        t.tm_mday = d;
        t.tm_hour = 12;
        time_t s = timegm(&t);
        struct tm back {};
        gmtime_r(&s, &back);
        // timegm turns 30 February into a day in March, so the day of the month survives the round
        // trip only when the date exists.
        bool real = back.tm_mday == d;
        double out;
        char digits[14];
        ASSERT_EQ(zv::EncodeDate(y, m, d, out), real) << y << "-" << m << "-" << d;
        ASSERT_EQ(VekorEncdecDigitText(y / 100, y % 100, m, d, 0, 0, 0, digits), real ? 1 : 0)
            << y << "-" << m << "-" << d;
      }
    }
  }
}

TEST(DateConv, DigitTextRefusals) {
  struct Case {
    int v[7];
    const char* digits;  // nullptr: refused
  } cases[] = {
      {{20, 24, 2, 29, 23, 59, 59}, "20240229235959"},
      {{19, 99, 12, 31, 0, 0, 0}, "19991231000000"},
      {{21, 0, 1, 1, 0, 0, 0}, nullptr},
      {{18, 99, 1, 1, 0, 0, 0}, nullptr},
      {{20, 10, 0, 1, 0, 0, 0}, nullptr},
      {{20, 10, 1, 1, 0, 60, 0}, nullptr},
      {{20, 10, 1, 1, 24, 0, 0}, nullptr},
      {{20, 10, 6, 31, 0, 0, 0}, nullptr},
      {{20, 23, 2, 29, 0, 0, 0}, nullptr},  // not a leap year
      {{19, 0, 2, 29, 0, 0, 0}, nullptr},   // 1900 is not one either
      {{20, 0, 2, 29, 0, 0, 0}, "20000229000000"},
  };
  for (const Case& c : cases) {
    char out[14];
    // Filling with x proves that a refusal writes the zeros itself. With minute 60, ten digits are
    // already in place when the check fails, and they must be wiped too.
    std::memset(out, 'x', sizeof(out));
    int r = VekorEncdecDigitText(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], c.v[6], out);
    if (c.digits) {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(std::string(out, 14), c.digits);
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(std::string(out, 14), std::string(14, '\0'));
    }
  }
}

TEST(DateConv, DigitTextOfLocalTimeAgreesWithTheCLibrary) {
  ScopedTimeZone tz(kBerlin);
  // Steps of about 88 days fall in both winter and summer, so both offsets are exercised.
  for (int64_t t = 0; t <= 2147483647LL; t += 7654321) {
    time_t tt = static_cast<time_t>(t);
    struct tm l {};
    localtime_r(&tt, &l);
    char expected[16], out[14];
    strftime(expected, sizeof(expected), "%Y%m%d%H%M%S", &l);
    ASSERT_EQ(VekorEncdecAnsiCppDt2DigitText(static_cast<int32_t>(t), out), 1);
    ASSERT_EQ(std::string(out, 14), expected) << t;
  }
}

TEST(DateConv, PackedDateAndItsFallbackToNow) {
  // With local time equal to UTC, the fallback to the current local time can be compared directly
  // with a value from Utc.
  ScopedTimeZone tz("UTC0");
  // The clock counts milliseconds; the LL factor widens the product, which would not fit in 32
  // bits.
  plat::ManualClock clock(Utc(2023, 11, 14, 22, 13, 20) * 1000LL);
  plat::ScopedClock scoped(clock);
  const uint8_t good[6] = {24, 2, 29, 13, 5, 6};
  int32_t t = 0;
  VekorEncdecPackedDt2AnsiCppDt(good, &t);
  EXPECT_EQ(t, Utc(2024, 2, 29, 13, 5, 6));
  // The first two fail as dates (month 13, 29 February 2023), the last two as times (hour 24,
  // second 60), so both halves of the check lead to the fallback.
  const uint8_t bad[][6] = {{24, 13, 1, 0, 0, 0}, {23, 2, 29, 0, 0, 0}, {24, 1, 1, 24, 0, 0}, {24, 1, 1, 0, 0, 60}};
  for (const auto& p : bad) {
    VekorEncdecPackedDt2AnsiCppDt(p, &t);
    EXPECT_EQ(t, Utc(2023, 11, 14, 22, 13, 20));
  }
}

TEST(DateConv, ParsingDateTexts) {
  struct Case {
    const char* text;
    int32_t t;
  } cases[] = {
      {"2024-02-29", Utc(2024, 2, 29)},
      {"2024-2-9 13:05:06", Utc(2024, 2, 9, 13, 5, 6)},
      {"  2024/01/05 7:8:9  ", Utc(2024, 1, 5, 7, 8, 9)},
      {"2024:01:05-07/08 09", Utc(2024, 1, 5, 7, 8, 9)},  // any separator of the set
      {"2024-02-29  13:05:06", Utc(2024, 2, 29)},          // two blanks: the time part is empty
      {"2024-02-30", 0},
      {"2023-02-29", 0},
      {"2024-01-05 25:00:00", 0},
      {"abc", 0},
      {"", 0},
  };
  // Refused texts come back as 1970-01-01, hence the expected 0; a caller cannot tell them from
  // that date itself.
  for (const Case& c : cases) EXPECT_EQ(VekorEncdecCBDt2AnsiCppDt(VekorEncdecText2CBDt(c.text)), c.t) << c.text;
  EXPECT_EQ(VekorEncdecText2CBDtPart("12:30:00", ":"), "12");
  EXPECT_EQ(VekorEncdecText2CBDtPart("1230", ":-"), "1230");
  EXPECT_EQ(VekorEncdecText2CBDtPart("-5", "-"), "");
}

// The offset is the one in effect at the time converted, whatever today's.
TEST(DateConv, UtcAndLocalUseTheOffsetOfTheDateConverted) {
  ScopedTimeZone tz(kBerlin);
  // Now is set in winter, so using the current offset for the July time would give 13:00 instead
  // of 14:00.
  plat::ManualClock winterNow(Utc(2024, 1, 20, 12) * 1000LL);
  plat::ScopedClock scoped(winterNow);
  EXPECT_EQ(VekorEncdecAnsiCppDtUTC2Local(Utc(2024, 7, 1, 12)), Utc(2024, 7, 1, 14));
  EXPECT_EQ(VekorEncdecAnsiCppDtUTC2Local(Utc(2024, 1, 15, 12)), Utc(2024, 1, 15, 13));
  struct Case {
    int32_t local, utc;
  } cases[] = {
      {Utc(2024, 7, 1, 14), Utc(2024, 7, 1, 12)},
      {Utc(2024, 1, 15, 13), Utc(2024, 1, 15, 12)},
      {Utc(2024, 3, 31, 1, 30), Utc(2024, 3, 31, 0, 30)},   // just before the change to summer time
      {Utc(2024, 3, 31, 3, 30), Utc(2024, 3, 31, 1, 30)},   // just after it
      {Utc(2024, 10, 27, 4, 0), Utc(2024, 10, 27, 3, 0)},   // after the change back
      {Utc(2024, 10, 27, 1, 0), Utc(2024, 10, 26, 23, 0)},  // before it
  };
  for (const Case& c : cases) {
    // For 31 March 01:30 the first guess reads 01:30 as UTC, where summer time already holds (+2).
    // Two hours earlier the offset is +1, and one hour earlier it is +1 as well, so +1 wins and
    // gives 00:30. Times from 02:00 to 03:00 on the two change days are not in the table: in March
    // they do not exist, in October they occur twice.
    double utc = VekorEncdecCBDtLocal2UTC(VekorEncdecAnsiCppDt2CBDt(c.local));
    EXPECT_EQ(VekorEncdecCBDt2AnsiCppDt(utc), c.utc) << c.local;
  }
}

TEST(DateConv, DisplayTextNeedsABuffer) {
  EXPECT_FALSE(VekorEncdecAnsiCppDt2CBDtString(0, nullptr));
  char out[32];
  std::memset(out, 'x', sizeof(out));
  ASSERT_TRUE(VekorEncdecAnsiCppDt2CBDtString(Utc(2011, 5, 6, 7, 8, 9), out));
  EXPECT_STREQ(out, "2011/05/06 07:08:09");
  // The text takes 19 characters, yet the last byte is zero as well: the function clears all 32
  // bytes first, so a smaller buffer would be overrun.
  EXPECT_EQ(out[31], '\0');
}

}  // namespace
