/*
 * Checks the export table and the date and time functions of the library: formatting, conversion
 * from file times, day and second numbers, and the range checks. Expected texts come from the same
 * platform calls under the same user settings, so the tests do not depend on one locale. Buffers
 * are filled with a marker first, which shows both missing terminators and writes past the
 * documented size. Tests that read the clock repeat when it moves on between two readings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zonutil.h"

namespace {
// Weekday and milliseconds stay zero, and nothing is validated, so impossible dates can be built
// too.
SYSTEMTIME make_time(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  return st;
}

TEST(ZonExports, EveryNameAtItsOrdinal) {
  // The order matters: the entry at index i must be exported at ordinal i + 1, so a new name
  // belongs at the end.
  const char* names[] = {
      "ZonLTrim", "ZonRTrim", "ZonTrim", "ZonReplaceChar", "ZonTrimPath", "ZonSystemTimeToString",
      "ZonGetDateTime", "ZonGetFileDateTime", "ZonDaysInMonth", "ZonIsValidYear", "ZonIsValidMonth",
      "ZonIsValidDay", "ZonIsValidHour", "ZonIsValidMinute", "ZonIsValidSecond", "ZonDateValue",
      "ZonTimeValue", "ZonGetToday", "ZonLoadRegEntry", "ZonSaveRegEntry", "ZonGetRegValue", "ZonDelRegEntry",
      "ZonDelRegKey", "ZonCalcStringLengthHdc", "ZonCalcStringLengthWnd", "ZonDrawTransparentBitmap",
      "ZonDrawStretchedTransparentBitmap", "ZonAddBitmap", "ZonOpenFileDlg", "ZonSaveFileDlg", "ZonFontDlg",
      "ZonColorDlg", "ZonDlgBoxParam", "ZonCopyStringToClipboard", "ZonCopyFileToClipboard",
      "ZonDisplayControlHelp", "ZonSendEmail", "ZonBrowseWeb", "ZonStringFromGUID", "ZonGUIDFromString",
      "ZonGetRandomNumber", "ZonStartThread", "ZonAddCommas", "ZonGetDecimal", "ZonByteToBin", "ZonWordToBin",
      "ZonDWordToBin", "ZonHexToDWord", "ZonHexValue", "ZonGetThousandSep"};
  HMODULE dll = GetModuleHandleA("zonutil.dll");
  ASSERT_NE(dll, nullptr);
  for (WORD i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    FARPROC by_name = GetProcAddress(dll, names[i]);
    EXPECT_NE(by_name, nullptr);
    // Looking up the name and the number must lead to the same address.
    EXPECT_EQ(by_name, GetProcAddress(dll, MAKEINTRESOURCEA(i + 1)));
  }
  // The ordinal just after the list must be unused, so an export added without a name here is
  // noticed.
  EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(std::size(names) + 1)), nullptr);
}

TEST(ZonSystemTimeToString, NullDatesShowADash) {
  // The date part alone decides: noon on the first row and 23:59:59 on the last do not stop them
  // from counting as null.
  const SYSTEMTIME rows[] = {make_time(1601, 1, 1, 12), make_time(0, 0, 0), make_time(0, 0, 0, 23, 59, 59)};
  for (const SYSTEMTIME& st : rows) {
    char buf[80];
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_TRUE(ZonSystemTimeToString(&st, DATE_SHORTDATE, buf));
    EXPECT_STREQ(buf, "-");
  }
}

TEST(ZonSystemTimeToString, DateSpaceTimeWithoutSeconds) {
  // The seconds are 59 and no other field contains those digits, so finding them in the text means
  // that seconds were printed.
  const SYSTEMTIME st = make_time(2024, 2, 29, 13, 45, 59);
  for (DWORD flags : {DWORD{DATE_SHORTDATE}, DWORD{DATE_LONGDATE}}) {
    char date[64] = {}, time[16] = {};
    ASSERT_GT(GetDateFormatA(LOCALE_USER_DEFAULT, flags, &st, nullptr, date, 64), 0);
    ASSERT_GT(GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, 16), 0);
    char buf[96];
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_TRUE(ZonSystemTimeToString(&st, flags, buf));
    EXPECT_EQ(std::string(buf), std::string(date) + " " + time);
    EXPECT_EQ(std::string(buf).find("59"), std::string::npos) << "no seconds: " << buf;
    // The buffer has 96 bytes and the function may use 80, so the last 16 must still hold the
    // fill.
    EXPECT_EQ(std::string(buf + 80, 16), std::string(16, 'Z')) << "wrote past 80 bytes";
  }
  SetLastError(0xDEADBEEF);
  char buf[80];
  EXPECT_FALSE(ZonSystemTimeToString(nullptr, DATE_SHORTDATE, buf));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(ZonGetDateTime, EitherBufferMayBeNull) {
  const SYSTEMTIME st = make_time(1999, 12, 31, 8, 5, 0);
  char date[64] = {}, time[16] = {}, expect_date[64] = {}, expect_time[16] = {};
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &st, nullptr, expect_date, 64);
  GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, expect_time, 16);
  EXPECT_TRUE(ZonGetDateTime(&st, DATE_LONGDATE, date, time));
  EXPECT_STREQ(date, expect_date);
  EXPECT_STREQ(time, expect_time);
  char only_time[16] = {};
  // Skipping the date must not affect the time text.
  EXPECT_TRUE(ZonGetDateTime(&st, DATE_SHORTDATE, nullptr, only_time));
  EXPECT_STREQ(only_time, expect_time);
  EXPECT_TRUE(ZonGetDateTime(&st, DATE_SHORTDATE, nullptr, nullptr));
  // No date: the platform's current local date and time, and still 1.
  for (int attempt = 0;; ++attempt) {
    char now_date[64] = {}, now_time[16] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, nullptr, nullptr, expect_date, 64);
    GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, nullptr, nullptr, expect_time, 16);
    EXPECT_TRUE(ZonGetDateTime(nullptr, DATE_LONGDATE, now_date, now_time));
    // The expected text and the tested one are taken at slightly different moments. Up to three
    // mismatches are retried, and the fourth round is compared whatever it shows.
    if (attempt < 3 && std::strcmp(now_time, expect_time) != 0) continue;  // a minute passed
    EXPECT_STREQ(now_date, expect_date);
    EXPECT_STREQ(now_time, expect_time);
    EXPECT_NE(now_time[0], 0);
    break;
  }
  // Formatting failures are not reported: an invalid date still gives 1, and empty texts.
  const SYSTEMTIME bad = make_time(2001, 13, 40, 30);
  // Old text in both buffers shows that a failed format really empties them.
  std::strcpy(date, "old");
  std::strcpy(time, "old");
  EXPECT_TRUE(ZonGetDateTime(&bad, DATE_SHORTDATE, date, time));
  EXPECT_STREQ(date, "");
  EXPECT_STREQ(time, "");
}

// Sets one of the user's date or time formats for a test and puts the user's own back
// afterwards, also when the test fails (and removes the value if there was none).
class LocaleFormatGuard {
public:
  // Saves the current format before replacing it. The registry is looked at before SetLocaleInfoA,
  // because that call itself writes the user's value and would make it seem to have been there all
  // along.
  LocaleFormatGuard(LCTYPE type, const char* value_name, const char* format) : type_(type), name_(value_name) {
    GetLocaleInfoA(LOCALE_USER_DEFAULT, type_, old_, sizeof old_);
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, KEY_READ, &h) == ERROR_SUCCESS) {
      // With no buffer given, the query tells only whether the value exists.
      had_ = RegQueryValueExA(h, name_, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
      RegCloseKey(h);
    }
    set_ = SetLocaleInfoA(LOCALE_USER_DEFAULT, type_, format);
  }
  // The old format is set first and the value deleted after that. In the other order, setting the
  // format would create the value again.
  ~LocaleFormatGuard() {
    SetLocaleInfoA(LOCALE_USER_DEFAULT, type_, old_);
    HKEY h = nullptr;
    if (!had_ && RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, KEY_SET_VALUE, &h) ==
                     ERROR_SUCCESS) {
      RegDeleteValueA(h, name_);
      RegCloseKey(h);
    }
  }
  // A copy would restore the format a second time, possibly while the original guard is still in
  // use.
  LocaleFormatGuard(const LocaleFormatGuard&) = delete;
  LocaleFormatGuard& operator=(const LocaleFormatGuard&) = delete;
  bool active() const { return set_; }

private:
  LCTYPE type_;
  // Only the pointer is kept, so the name must outlive the guard; the callers pass literals.
  const char* name_;
  char old_[128] = {};
  bool had_ = false;
  BOOL set_ = FALSE;
};

TEST(ZonGetDateTime, TextsTooLongForTheirBuffersAreEmpty) {
  // The platform fills the whole buffer without a NUL before it fails.
  LocaleFormatGuard date_format(LOCALE_SLONGDATE, "sLongDate",
                                "dddd, MMMM dd, yyyy 'with a literal far too long for sixty-four characters'");
  LocaleFormatGuard time_format(LOCALE_STIMEFORMAT, "sTimeFormat", "HH:mm 'and a long literal'");
  ASSERT_TRUE(date_format.active() && time_format.active());
  const SYSTEMTIME st = make_time(2024, 9, 18, 10, 30);
  // Each buffer is eight bytes longer than the 64 and 16 the function may use, and the extra bytes
  // must keep their fill.
  char date[72], time[24];
  std::memset(date, 'Z', sizeof date);
  std::memset(time, 'Z', sizeof time);
  EXPECT_TRUE(ZonGetDateTime(&st, DATE_LONGDATE, date, time));
  EXPECT_STREQ(date, "");
  EXPECT_STREQ(time, "");
  EXPECT_EQ(std::string(date + 64, 8), std::string(8, 'Z'));
  EXPECT_EQ(std::string(time + 16, 8), std::string(8, 'Z'));
  char buf[96];
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_TRUE(ZonSystemTimeToString(&st, DATE_LONGDATE, buf));
  // Date and time are both too long and come out empty, so only the space between them is left.
  EXPECT_STREQ(buf, " ");
  EXPECT_EQ(std::string(buf + 80, 16), std::string(16, 'Z'));
}

// Converts to local time and back again, so the comparison needs no knowledge of the time zone.
// The source has whole seconds, so a SYSTEMTIME holds it without loss.
TEST(ZonGetFileDateTime, UniversalToLocal) {
  const SYSTEMTIME utc_st = make_time(2020, 6, 15, 10, 30, 20);
  FILETIME utc;
  ASSERT_TRUE(SystemTimeToFileTime(&utc_st, &utc));
  SYSTEMTIME local{};
  ASSERT_TRUE(ZonGetFileDateTime(&utc, &local));
  FILETIME local_ft, back;
  ASSERT_TRUE(SystemTimeToFileTime(&local, &local_ft));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local_ft, &back));
  EXPECT_EQ(CompareFileTime(&back, &utc), 0);
  EXPECT_EQ(local.wMinute, 30);
  EXPECT_EQ(local.wSecond, 20);
  const FILETIME huge{0xFFFFFFFF, 0xFFFFFFFF};  // past what a SYSTEMTIME can hold
  EXPECT_FALSE(ZonGetFileDateTime(&huge, &local));
}

// Days are counted from 1 January 1980 as day 1. That year is a leap year: 1 March is 31 + 29 + 1
// = 61, the last day is 366, and the next year starts at 367.
TEST(ZonDateValue, ThroughTheDll) {
  DWORD v = 0;
  EXPECT_TRUE(ZonDateValue(1, 1, 1980, &v));
  EXPECT_EQ(v, 1u);
  EXPECT_TRUE(ZonDateValue(31, 12, 1980, &v));
  EXPECT_EQ(v, 366u);
  EXPECT_TRUE(ZonDateValue(1, 3, 1980, &v));
  EXPECT_EQ(v, 61u);
  EXPECT_TRUE(ZonDateValue(1, 1, 1981, &v));
  EXPECT_EQ(v, 367u);
  // A field that fails its check: 0 and no error of its own.
  SetLastError(0xDEADBEEF);
  // Neither failure below may write the result. A rejected field also leaves the last error alone,
  // unlike the null pointer further down, which sets one.
  v = 42;
  EXPECT_FALSE(ZonDateValue(1, 1, 2050, &v));
  EXPECT_FALSE(ZonDateValue(30, 2, 1996, &v));
  EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
  EXPECT_EQ(v, 42u);
  EXPECT_FALSE(ZonDateValue(1, 1, 1980, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(ZonTimeValue, ThroughTheDll) {
  DWORD v = 0;
  EXPECT_TRUE(ZonTimeValue(23, 59, 59, &v));
  // 23 * 3600 + 59 * 60 + 59 is 86399, the last second of a day counted from 0.
  EXPECT_EQ(v, 86399u);
  v = 7;
  EXPECT_FALSE(ZonTimeValue(24, 0, 0, &v));
  EXPECT_EQ(v, 7u);
  SetLastError(0);
  EXPECT_FALSE(ZonTimeValue(1, 1, 1, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(ZonValidity, ChecksAreUnsigned) {
  EXPECT_EQ(ZonDaysInMonth(2, 2000), 29u);
  // 1900 is divisible by 100 but not by 400, so it has no leap day. It also shows that the month
  // length is given for years outside the range 1980 to 2049 that the year check accepts.
  EXPECT_EQ(ZonDaysInMonth(2, 1900), 28u);
  EXPECT_EQ(ZonDaysInMonth(2, 2024), 29u);
  // A month that does not exist has 0 days.
  EXPECT_EQ(ZonDaysInMonth(13, 2024), 0u);
  EXPECT_TRUE(ZonIsValidYear(2049));
  EXPECT_FALSE(ZonIsValidYear(2050));
  EXPECT_FALSE(ZonIsValidYear(1979));
  EXPECT_FALSE(ZonIsValidMonth(0));
  EXPECT_TRUE(ZonIsValidMonth(12));
  EXPECT_TRUE(ZonIsValidDay(29, 2, 2000));
  EXPECT_FALSE(ZonIsValidDay(0, 2, 2000));
  // As a DWORD, -1 becomes 0xFFFFFFFF, so the upper limit alone rejects it.
  EXPECT_FALSE(ZonIsValidHour(static_cast<DWORD>(-1)));
  EXPECT_TRUE(ZonIsValidHour(0));
  EXPECT_FALSE(ZonIsValidMinute(60));
  EXPECT_FALSE(ZonIsValidSecond(static_cast<DWORD>(-5)));
}

TEST(ZonGetToday, DayNumberOfTheUniversalDate) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    SYSTEMTIME before, after;
    GetSystemTime(&before);
    const DWORD today = ZonGetToday();
    GetSystemTime(&after);
    // If the day is the same before and after the call, it was also the day during the call, so
    // the comparison below is fair.
    if (before.wDay != after.wDay) continue;  // midnight passed during the call
    DWORD expect = 0;
    ASSERT_TRUE(ZonDateValue(before.wDay, before.wMonth, before.wYear, &expect));
    EXPECT_EQ(today, expect);
    return;
  }
  // Reached only when all three attempts saw the day change.
  FAIL() << "the date kept changing";
}
}  // namespace
