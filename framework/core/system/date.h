#pragma once
// A calendar date and time packed into 64 bits (least significant first):
// millisecond 10, second 6, minute 6, hour 5, day of week 3 (7 = not set),
// day of month 6, month 4 (1-12), year 24 (the full year). The time zone is
// not stored: conversions from platform times give universal time.
#include <cstdint>
#include <ctime>

namespace core {

struct Date {
  uint64_t millisecond : 10;
  uint64_t second : 6;
  uint64_t minute : 6;
  uint64_t hour : 5;
  uint64_t day_of_week : 3;
  uint64_t day_of_month : 6;
  uint64_t month : 4;
  uint64_t year : 24;

  Date() : millisecond(0), second(0), minute(0), hour(0), day_of_week(0), day_of_month(0), month(0), year(0) {}

  uint64_t packed() const;
  static Date FromPacked(uint64_t value);
  bool operator==(const Date& o) const { return packed() == o.packed(); }
  bool operator!=(const Date& o) const { return packed() != o.packed(); }

  static const Date invalid;  // all zero

  static Date GetUniversalTime();
  static void SetUniversalTime(Date date);  // the system clock is never set
  static double GetSecsSinceEpoch();
  static Date FromFileTime(uint64_t seconds);
  // Seconds since the epoch of a date read as universal time.
  static int64_t ToFileTime(Date date);
  static Date ToLocal(Date date);
  // 0-6 / 1-12 when the first three characters name a day / month (any case), else -1.
  static int FromDayOfWeek(const char* text);
  static int FromMonth(const char* text);
  // The day of the week by the doomsday rule (every year divisible by 4 is leap).
  static void SetDayOfWeek(Date& date);
};
static_assert(sizeof(Date) == 8, "a date is one 64-bit value");

// Packs a broken-down platform time; the millisecond is always 999.
Date Convert(const struct tm& t);

}  // namespace core
