/*
 * Converts between epoch seconds, struct tm and the packed Date. Seconds become a Date through
 * gmtime_r and Convert, and go back through Decode and timegm; ToLocal chains both directions with
 * localtime_r. Name lookup and the weekday calculation work on text and calendar fields alone,
 * with no platform call.
 */
#include "framework/core/system/date.h"

#include <cctype>
#include <cstring>

#include "framework/core/system/clock.h"

namespace core {

const Date Date::invalid;

uint64_t Date::packed() const {
  uint64_t v;
  std::memcpy(&v, this, sizeof v);
  return v;
}

Date Date::FromPacked(uint64_t value) {
  Date d;
  // All 64 bits are taken as they are, with no range check on the fields. The void cast is there
  // because Date has a constructor and is not a trivial type to the compiler.
  std::memcpy(static_cast<void*>(&d), &value, sizeof d);
  return d;
}

Date Convert(const struct tm& t) {
  Date d;
  d.millisecond = 999;
  d.second = static_cast<unsigned>(t.tm_sec);
  d.minute = static_cast<unsigned>(t.tm_min);
  d.hour = static_cast<unsigned>(t.tm_hour);
  d.day_of_week = static_cast<unsigned>(t.tm_wday);
  d.day_of_month = static_cast<unsigned>(t.tm_mday);
  d.month = static_cast<unsigned>(t.tm_mon + 1);
  d.year = static_cast<uint64_t>(static_cast<int64_t>(t.tm_year) + 1900);
  return d;
}

namespace {

// Drops the millisecond, which struct tm cannot hold. The weekday is copied, but timegm ignores it
// and works from the day, month and year.
struct tm Decode(Date date) {
  struct tm t;
  std::memset(&t, 0, sizeof t);
  t.tm_sec = static_cast<int>(date.second);
  t.tm_min = static_cast<int>(date.minute);
  t.tm_hour = static_cast<int>(date.hour);
  t.tm_mday = static_cast<int>(date.day_of_month);
  t.tm_wday = static_cast<int>(date.day_of_week);
  t.tm_mon = static_cast<int>(date.month) - 1;
  t.tm_year = static_cast<int>(date.year) - 1900;
  return t;
}

// Checks for three characters first, so the comparison cannot run past the terminator. Anything
// after them is ignored: "Marble" matches "Mar" and gives index 2.
int FindName(const char* text, const char* const* names, int count) {
  if (!text) return -1;
  for (int i = 0; i < 3; ++i) {
    if (!text[i]) return -1;  // shorter than three characters
  }
  for (int n = 0; n < count; ++n) {
    bool same = true;
    for (int i = 0; i < 3 && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(text[i])) == std::tolower(static_cast<unsigned char>(names[n][i]));
    }
    if (same) return n;
  }
  return -1;
}

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

Date Date::GetUniversalTime() {
  return FromFileTime(Clock::NowMicroseconds() / 1000000u);
}

void Date::SetUniversalTime(Date) {}

double Date::GetSecsSinceEpoch() { return static_cast<double>(Clock::NowMicroseconds() / 1000000u); }

Date Date::FromFileTime(uint64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm broken;
  // Refuses seconds that do not survive the cast to time_t, and years too large for struct tm.
  if (static_cast<uint64_t>(t) != seconds || t < 0 || !gmtime_r(&t, &broken)) return invalid;
  return Convert(broken);
}

int64_t Date::ToFileTime(Date date) {
  struct tm t = Decode(date);
  return static_cast<int64_t>(timegm(&t));
}

// Reads its argument as universal time, so passing a date that is already local shifts it twice.
Date Date::ToLocal(Date date) {
  struct tm t = Decode(date);
  time_t seconds = timegm(&t);
  struct tm local;
  if (!localtime_r(&seconds, &local)) return invalid;
  return Convert(local);
}

int Date::FromDayOfWeek(const char* text) { return FindName(text, kDays, 7); }

int Date::FromMonth(const char* text) {
  int i = FindName(text, kMonths, 12);
  return i < 0 ? -1 : i + 1;
}

void Date::SetDayOfWeek(Date& date) {
  static const int anchor_days[4] = {3, 2, 0, 5};
  static const int dooms_days[12] = {3, 28, 0, 4, 9, 6, 11, 8, 5, 10, 7, 12};
  int m = static_cast<int>(date.month);
  if (m < 1 || m > 12) return;  // no month to count from; leave the date alone
  int Y = static_cast<int>(date.year);
  int y = Y % 100;
  int c = Y / 100;
  int a = (c - 19) % 4;
  // The remainder is negative for centuries before 19: 18 gives -1, which becomes index 3.
  if (a < 0) a += 4;
  // The weekday shared by the year's reference dates, 0 for Sunday. For 2024: 24 / 12 + 0 + 0 +
  // anchor 2 = 4, Thursday.
  int doomsday = (y / 12 + y % 12 + (y % 12) / 4 + anchor_days[a]) % 7;
  int dd = dooms_days[m - 1] + ((Y % 4 == 0 && m <= 2) ? 1 : 0);
  int d = static_cast<int>(date.day_of_month);
  // Adding 7 keeps k from going negative when the day precedes the reference date. For 1 January
  // 2024, dd is 3 + 1 = 4, k is -3 + 7 = 4, and (4 + 4) % 7 = 1, Monday.
  int k = (d - dd) % 7 + (dd > d ? 7 : 0);
  date.day_of_week = static_cast<unsigned>((k + doomsday) % 7);
}

}  // namespace core
