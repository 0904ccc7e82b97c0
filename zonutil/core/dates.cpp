/*
 * Checks calendar and clock fields and turns them into day and second counts; a combination that
 * fails a check yields no number.
 */
#include "zonutil/core/dates.h"

namespace zon {
namespace {
bool leap(std::uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
}  // namespace

// Month 0 or above 12 gives 0, which valid_day relies on to refuse the day.
std::uint32_t days_in_month(std::uint32_t month, std::uint32_t year) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    case 2: return leap(year) ? 29 : 28;
    default: return 0;
  }
}

bool valid_year(std::uint32_t year) { return year >= 1980 && year <= 2049; }
bool valid_month(std::uint32_t month) { return month >= 1 && month <= 12; }
bool valid_day(std::uint32_t day, std::uint32_t month, std::uint32_t year) {
  const std::uint32_t n = days_in_month(month, year);
  return n != 0 && day >= 1 && day <= n;
}
bool valid_hour(std::uint32_t hour) { return hour <= 23; }
bool valid_minute(std::uint32_t minute) { return minute <= 59; }
bool valid_second(std::uint32_t second) { return second <= 59; }

// Example 1981-03-01: n starts at 1, the leap year 1980 adds 366, January and February add 31 and
// 28, giving 426. The checks come first, so the year loop runs at most 69 times.
bool date_value(std::uint32_t day, std::uint32_t month, std::uint32_t year, std::uint32_t& out) {
  if (!valid_year(year) || !valid_month(month) || !valid_day(day, month, year)) return false;
  std::uint32_t n = day;
  for (std::uint32_t y = 1980; y < year; ++y) n += leap(y) ? 366 : 365;
  for (std::uint32_t m = 1; m < month; ++m) n += days_in_month(m, year);
  out = n;
  return true;
}

// 01:02:03 gives 3600 + 120 + 3 = 3723; results run from 0 to 86399.
bool time_value(std::uint32_t hour, std::uint32_t minute, std::uint32_t second, std::uint32_t& out) {
  if (!valid_hour(hour) || !valid_minute(minute) || !valid_second(second)) return false;
  out = hour * 3600 + minute * 60 + second;
  return true;
}

bool is_null_date(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
  return (year == 1601 && month == 1 && day == 1) || (year == 0 && month == 0 && day == 0);
}
}  // namespace zon
