// Date and time exports: locale formatting through the platform, arithmetic in the core.
#define ZONUTIL_BUILD
#include "common/export_win.h"
#include <cstdio>
#include <cstring>

#include "zonutil.h"
#include "zonutil/core/dates.h"

namespace {
constexpr int kDateChars = 64;
constexpr int kTimeChars = 16;

// Formatting failures are not reported; an empty text is left instead of whatever the
// buffer held. A text too long for its buffer fails after filling all of it without a
// NUL, so the failure is what empties it.
void format_date_time(const SYSTEMTIME* st, DWORD flags, char* date, char* time) {
  if (date && GetDateFormatA(LOCALE_USER_DEFAULT, flags, st, nullptr, date, kDateChars) == 0) date[0] = 0;
  if (time && GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, st, nullptr, time, kTimeChars) == 0)
    time[0] = 0;
}
}  // namespace

// No date is the platform's "now" (local time), so a null pointer is passed on.
extern "C" BOOL ZONAPI ZonGetDateTime(const SYSTEMTIME* st, DWORD flags, char* date, char* time) {
  format_date_time(st, flags, date, time);
  return TRUE;
}

extern "C" BOOL ZONAPI ZonSystemTimeToString(const SYSTEMTIME* st, DWORD flags, char* buffer) {
  if (!st || !buffer) return suite::fail(ERROR_INVALID_PARAMETER);
  if (zon::is_null_date(st->wYear, st->wMonth, st->wDay)) {
    std::memcpy(buffer, "-", 2);
    return TRUE;
  }
  // Date in the first 64 bytes, time in the last 16: "%s %s" fits 63 + 1 + 15 + NUL.
  char work[kDateChars + kTimeChars] = {};
  format_date_time(st, flags, work, work + kDateChars);
  work[kDateChars - 1] = 0;
  work[sizeof work - 1] = 0;
  std::snprintf(buffer, kDateChars + kTimeChars, "%s %s", work, work + kDateChars);
  return TRUE;
}

extern "C" BOOL ZONAPI ZonGetFileDateTime(const FILETIME* utc, SYSTEMTIME* local) {
  if (!utc || !local) return suite::fail(ERROR_INVALID_PARAMETER);
  FILETIME lft;
  return FileTimeToLocalFileTime(utc, &lft) && FileTimeToSystemTime(&lft, local);
}

extern "C" DWORD ZONAPI ZonDaysInMonth(DWORD month, DWORD year) { return zon::days_in_month(month, year); }
extern "C" BOOL ZONAPI ZonIsValidYear(DWORD year) { return zon::valid_year(year); }
extern "C" BOOL ZONAPI ZonIsValidMonth(DWORD month) { return zon::valid_month(month); }
extern "C" BOOL ZONAPI ZonIsValidDay(DWORD day, DWORD month, DWORD year) { return zon::valid_day(day, month, year); }
extern "C" BOOL ZONAPI ZonIsValidHour(DWORD hour) { return zon::valid_hour(hour); }
extern "C" BOOL ZONAPI ZonIsValidMinute(DWORD minute) { return zon::valid_minute(minute); }
extern "C" BOOL ZONAPI ZonIsValidSecond(DWORD second) { return zon::valid_second(second); }

// An invalid field gives 0 without an error of its own; only a missing out pointer sets one.
extern "C" BOOL ZONAPI ZonDateValue(DWORD day, DWORD month, DWORD year, DWORD* day_number) {
  if (!day_number) return suite::fail(ERROR_INVALID_PARAMETER);
  std::uint32_t n = 0;
  if (!zon::date_value(day, month, year, n)) return FALSE;
  *day_number = n;
  return TRUE;
}

extern "C" BOOL ZONAPI ZonTimeValue(DWORD hour, DWORD minute, DWORD second, DWORD* time_value) {
  if (!time_value) return suite::fail(ERROR_INVALID_PARAMETER);
  std::uint32_t v = 0;
  if (!zon::time_value(hour, minute, second, v)) return FALSE;
  *time_value = v;
  return TRUE;
}

extern "C" DWORD ZONAPI ZonGetToday(void) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  std::uint32_t n = 0;
  return zon::date_value(now.wDay, now.wMonth, now.wYear, n) ? n : 0;
}
