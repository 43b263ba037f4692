// Packed dates. Expected values come from GNU date, e.g.
//   date -u -d @T '+%Y %m %d %H %M %S %w'
//   TZ=Pacific/Auckland date -d @T '+%Y %m %d %H %M %S %w'
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/core.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/system/clock.h"
#include "framework/core/system/date.api.h"
#include "framework/core/system/date.h"

using core::Date;

namespace {

// The C library reads TZ again only when tzset is called. The zone stays set for the whole
// process, so each test that depends on it sets its own.
void SetZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

struct Civil {
  // The day of the week counts from Sunday as 0 to Saturday as 6.
  unsigned year, month, day, hour, minute, second, dow;
};

void ExpectDate(const Date& d, const Civil& c, const std::string& what) {
  EXPECT_EQ(d.year, c.year) << what;
  EXPECT_EQ(d.month, c.month) << what;
  EXPECT_EQ(d.day_of_month, c.day) << what;
  EXPECT_EQ(d.hour, c.hour) << what;
  EXPECT_EQ(d.minute, c.minute) << what;
  EXPECT_EQ(d.second, c.second) << what;
  EXPECT_EQ(d.day_of_week, c.dow) << what;
  // These conversions start from whole seconds, and the millisecond field is filled with 999.
  EXPECT_EQ(d.millisecond, 999u) << what;
}

struct Known {
  // Seconds since 1970-01-01 00:00:00 UTC.
  uint64_t t;
  // The same instant in both zones. For 784111777 that is 08:49:37 in UTC and 21:49:37 in
  // Auckland, 13 hours ahead in summer time; the 1970 row is 12 hours ahead.
  Civil utc, auckland;
} const kKnown[] = {
    {0, {1970, 1, 1, 0, 0, 0, 4}, {1970, 1, 1, 12, 0, 0, 4}},
    {951782400, {2000, 2, 29, 0, 0, 0, 2}, {2000, 2, 29, 13, 0, 0, 2}},
    {784111777, {1994, 11, 6, 8, 49, 37, 0}, {1994, 11, 6, 21, 49, 37, 0}},
    {1700000000, {2023, 11, 14, 22, 13, 20, 2}, {2023, 11, 15, 11, 13, 20, 3}},
    {2147483647, {2038, 1, 19, 3, 14, 7, 2}, {2038, 1, 19, 16, 14, 7, 2}},
    {2147483648, {2038, 1, 19, 3, 14, 8, 2}, {2038, 1, 19, 16, 14, 8, 2}},
    {4102444800, {2100, 1, 1, 0, 0, 0, 5}, {2100, 1, 1, 13, 0, 0, 5}},
    {253402300799, {9999, 12, 31, 23, 59, 59, 5}, {10000, 1, 1, 12, 59, 59, 6}},
    {500000000000, {17814, 5, 16, 0, 53, 20, 1}, {17814, 5, 16, 12, 53, 20, 1}},
};

TEST(Date, FileTimesAgainstGnuDateInAnyZone) {
  // The expected values are UTC in both rounds: a conversion that used local time by mistake would
  // pass in the first zone and fail in the second.
  for (const char* zone : {"UTC", "Pacific/Auckland"}) {
    SetZone(zone);
    for (const Known& k : kKnown) {
      std::string what = std::string(zone) + " t=" + std::to_string(k.t);
      Date d = Date::FromFileTime(k.t);
      ExpectDate(d, k.utc, what);
      // The way back must return the very same second, also past 2^31 and past the year 9999.
      EXPECT_EQ(Date::ToFileTime(d), static_cast<int64_t>(k.t)) << what;
    }
  }
}

TEST(Date, ToLocalAgainstGnuDate) {
  SetZone("Pacific/Auckland");
  for (const Known& k : kKnown) ExpectDate(Date::ToLocal(Date::FromFileTime(k.t)), k.auckland, std::to_string(k.t));
  // In UTC the local date must equal the universal one, which also shows that a change of zone
  // takes effect between calls.
  SetZone("UTC");
  for (const Known& k : kKnown) ExpectDate(Date::ToLocal(Date::FromFileTime(k.t)), k.utc, std::to_string(k.t));
}

TEST(Date, PackedLayout) {
  // 1994-11-06 08:49:37 (Sunday), millisecond 999, field by field.
  uint64_t expected = 999ull | 37ull << 10 | 49ull << 16 | 8ull << 22 | 0ull << 27 | 6ull << 30 | 11ull << 36 |
                      1994ull << 40;
  // From the lowest bit up: millisecond 10 bits, second 6, minute 6, hour 5, day of week 3, day 6,
  // month 4, year 24, together 64. With the year on top, a later year always gives a larger packed
  // number.
  EXPECT_EQ(Date::FromFileTime(784111777).packed(), expected);
  Date d = Date::FromPacked(expected);
  EXPECT_EQ(d.year, 1994u);
  EXPECT_EQ(d.hour, 8u);
  // The invalid date is all zero bits, so a valid date must never pack to 0.
  EXPECT_EQ(Date::invalid.packed(), 0u);
  EXPECT_EQ(core::FormattedString::DateTime(d), "08:49:37 on 11/06/1994");
  EXPECT_EQ(core::FormattedString::DateTime(Date::invalid), "00:00:00 on 00/00/0000");
}

TEST(Date, ConversionsNeverGiveInvalid) {
  SetZone("UTC");
  // Time 0 is a real date: its year field holds 1970, so it stays distinct from the invalid one.
  EXPECT_NE(Date::FromFileTime(0), Date::invalid);
  EXPECT_EQ(Date::FromFileTime(~0ull), Date::invalid);  // beyond any platform time
  // Year 19015213 does not fit the 24-bit field: no silently wrong year.
  EXPECT_EQ(Date::FromFileTime(600000000000000ull), Date::invalid);
  // In a struct tm years count from 1900 and months from 0, so 109 becomes 2009 and the month left
  // at 0 becomes 1.
  struct tm t = {};
  t.tm_year = 109;
  t.tm_mday = 1;
  Date d = core::Convert(t);
  EXPECT_EQ(d.millisecond, 999u);
  EXPECT_EQ(d.year, 2009u);
  EXPECT_EQ(d.month, 1u);
}

TEST(Date, DayOfWeekByTheDoomsdayRule) {
  struct Case {
    unsigned year, month, day, dow;
  } cases[] = {
      {2009, 1, 1, 4},  {2008, 2, 29, 5}, {1994, 11, 6, 0}, {2000, 2, 29, 2}, {2023, 11, 14, 2},
      {2100, 2, 1, 0},  // the rule counts 2100 as a leap year (the calendar says Monday)
      {1776, 7, 4, 4},  // before 1900: the century anchor wraps
      {1600, 2, 29, 2}, {1900, 3, 1, 4}, {2038, 1, 19, 2},
  };
  for (const Case& c : cases) {
    Date d;
    d.year = c.year;
    d.month = c.month;
    d.day_of_month = c.day;
    // 7 is no day of the week, so a call that left the field alone would fail the comparison.
    d.day_of_week = 7;
    Date::SetDayOfWeek(d);
    EXPECT_EQ(d.day_of_week, c.dow) << c.year << "-" << c.month << "-" << c.day;
  }
  Date bad;
  bad.month = 13;
  bad.day_of_week = 7;
  Date::SetDayOfWeek(bad);  // no month to count from: left alone
  EXPECT_EQ(bad.day_of_week, 7u);
}

TEST(Date, NamesOfDaysAndMonths) {
  struct Case {
    const char* text;
    int month, day;
  } cases[] = {
      {"dec", 12, -1}, {"Decimal", 12, -1}, {"JAN", 1, -1}, {"xyz", -1, -1}, {"de", -1, -1}, {"", -1, -1},
      {"Sun, 06 Nov 1994 08:49:37 GMT", -1, 0}, {"saturday", -1, 6}, {"MON", -1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Date::FromMonth(c.text), c.month) << c.text;
    EXPECT_EQ(Date::FromDayOfWeek(c.text), c.day) << c.text;
  }
  EXPECT_EQ(Date::FromMonth(nullptr), -1);
}

TEST(Date, CurrentTimeComesFromTheSettableClock) {
  // The clock is set in microseconds, here a quarter of a second past the full second. The
  // expected 784111777.0 shows that the fraction is dropped.
  core::Clock::Set(784111777ull * 1000000 + 250000);
  EXPECT_EQ(Date::GetSecsSinceEpoch(), 784111777.0);
  EXPECT_EQ(Date::GetUniversalTime(), Date::FromFileTime(784111777));
  // Back to the real clock, so later tests do not run at the fixed time.
  core::Clock::UseSystem();
}

// ---- qmDate through the C interface ----

std::string StringResult(qmHandle ctx) {
  unsigned n = qmGetbsize(ctx, ctx, QM_ATTR_RESULT);
  std::string s(n, '?');
  qmGetb(ctx, ctx, QM_ATTR_RESULT, n, &s[0]);
  return s;
}

TEST(QmDate, MethodsReportTheClocksDate) {
  SetZone("Pacific/Auckland");
  // Registers qmDate among the core classes; without it the alloc below would have no such class.
  core::Initialize();
  core::Clock::Set(784111777ull * 1000000);
  qmHandle ctx = qmCreateContext();
  qmSend(ctx, ctx, QM_CONTEXT_ALLOC, "u", qmDate::classTag);
  qmHandle date = qmGeti(ctx, ctx, QM_ATTR_RESULT);
  ASSERT_EQ(qmGetObjectClass(ctx, date), 10u);

  uint64_t utc = Date::FromFileTime(784111777).packed();
  qmSend(ctx, date, 1, "");
  // A packed date needs 64 bits, more than the unsigned value qmGeti returns, so it comes back as
  // decimal text.
  EXPECT_EQ(StringResult(ctx), std::to_string(utc));
  qmSend(ctx, date, 2, "");
  EXPECT_EQ(StringResult(ctx), "784111777");
  qmSend(ctx, date, 3, "");
  // Method 3 gives the local date in the same packed decimal form, so it is unpacked here to look
  // at the hour.
  Date local = Date::FromPacked(std::stoull(StringResult(ctx)));
  EXPECT_EQ(local.hour, 21u);  // 08:49:37 UTC is 21:49:37 in Auckland (NZDT)
  qmSend(ctx, date, 4, "");
  // The seconds as floating-point text with six significant digits: 784111777 becomes 7.84112e+08,
  // so the exact second cannot be recovered from it.
  EXPECT_EQ(StringResult(ctx), "7.84112e+08");
  // Method 5 formats the date it is given as packed decimal text, not the clock's date.
  qmSend(ctx, date, 5, "*", std::to_string(utc).c_str());
  EXPECT_EQ(StringResult(ctx), "08:49:37 on 11/06/1994");
  // "0" is the packed form of the invalid date; it is formatted with zeros and is not treated as
  // an error.
  qmSend(ctx, date, 5, "*", "0");
  EXPECT_EQ(StringResult(ctx), "00:00:00 on 00/00/0000");
  EXPECT_FALSE(qmGetError(ctx));
  core::Clock::UseSystem();
}

}  // namespace
