/*
 * Checks the calendar helpers with fixed tables and one walk through the whole supported range,
 * 1980 to 2049. Month lengths feed the day numbers, so the walk also proves that the two agree.
 * Conversions report failure through their result and must then leave the output as it was.
 */
#include "zonutil/core/dates.h"

#include <gtest/gtest.h>

namespace {
TEST(ZonDaysInMonth, GregorianLeapYears) {
  const struct {
    // Century years are leap years only when divisible by 400, hence 29 for 2000 and 28 for 1900.
    // A month outside 1 to 12 gives 0.
    unsigned month, year, days;
  } rows[] = {{2, 2000, 29}, {2, 1900, 28}, {2, 2024, 29}, {2, 2023, 28}, {1, 2023, 31}, {4, 2023, 30},
              {12, 1980, 31}, {11, 1980, 30}, {13, 2000, 0}, {0, 2000, 0}, {0xFFFFFFFF, 2000, 0}};
  for (const auto& r : rows) EXPECT_EQ(zon::days_in_month(r.month, r.year), r.days) << r.month << "/" << r.year;
}

TEST(ZonDateValue, DayNumbersFrom1980) {
  const struct {
    unsigned d, m, y, value;
  } good[] = {{1, 1, 1980, 1},   {2, 1, 1980, 2},   {31, 12, 1980, 366}, {1, 3, 1980, 61},
              {1, 1, 1981, 367}, {1, 3, 1981, 426}, {31, 12, 2049, 25568}};
  for (const auto& r : good) {
    std::uint32_t v = 0;
    EXPECT_TRUE(zon::date_value(r.d, r.m, r.y, v)) << r.y << "-" << r.m << "-" << r.d;
    EXPECT_EQ(v, r.value) << r.y << "-" << r.m << "-" << r.d;
  }
  const struct {
    unsigned d, m, y;
  } bad[] = {{1, 1, 2050}, {30, 2, 1996}, {31, 12, 1979}, {0, 1, 1990}, {1, 0, 1990}, {1, 13, 1990},
             {29, 2, 2001}, {0xFFFFFFFF, 1, 1990}};
  for (const auto& r : bad) {
    // A nonzero start value shows that a rejected date writes nothing.
    std::uint32_t v = 77;
    EXPECT_FALSE(zon::date_value(r.d, r.m, r.y, v)) << r.y << "-" << r.m << "-" << r.d;
    EXPECT_EQ(v, 77u);
  }
}

TEST(ZonDateValue, ConsecutiveDaysHaveConsecutiveNumbers) {
  // Runs on across month and year ends without a reset, so a gap or a repeat fails at the first
  // wrong day.
  std::uint32_t expect = 1;
  for (unsigned y = 1980; y <= 2049; ++y)
    for (unsigned m = 1; m <= 12; ++m)
      for (unsigned d = 1; d <= zon::days_in_month(m, y); ++d) {
        std::uint32_t v = 0;
        ASSERT_TRUE(zon::date_value(d, m, y, v));
        ASSERT_EQ(v, expect++) << y << "-" << m << "-" << d;
      }
}

TEST(ZonTimeValue, SecondsSinceMidnight) {
  std::uint32_t v = 0;
  EXPECT_TRUE(zon::time_value(23, 59, 59, v));
  EXPECT_EQ(v, 86399u);
  EXPECT_TRUE(zon::time_value(0, 0, 0, v));
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(zon::time_value(1, 2, 3, v));
  // 1 * 3600 + 2 * 60 + 3 = 3723.
  EXPECT_EQ(v, 3723u);
  v = 5;
  EXPECT_FALSE(zon::time_value(24, 0, 0, v));
  EXPECT_FALSE(zon::time_value(0, 60, 0, v));
  EXPECT_FALSE(zon::time_value(0, 0, 60, v));
  EXPECT_FALSE(zon::time_value(0xFFFFFFFF, 0, 0, v));
  EXPECT_EQ(v, 5u);
}

TEST(ZonIsValid, Bounds) {
  EXPECT_TRUE(zon::valid_year(1980));
  EXPECT_TRUE(zon::valid_year(2049));
  EXPECT_FALSE(zon::valid_year(2050));
  EXPECT_FALSE(zon::valid_year(1979));
  EXPECT_TRUE(zon::valid_day(29, 2, 2000));
  EXPECT_FALSE(zon::valid_day(29, 2, 1900));
  EXPECT_FALSE(zon::valid_day(1, 13, 2000));
  EXPECT_FALSE(zon::valid_day(0, 1, 2000));
  EXPECT_TRUE(zon::valid_hour(23));
  EXPECT_FALSE(zon::valid_hour(24));
  EXPECT_TRUE(zon::valid_minute(59));
  EXPECT_FALSE(zon::valid_minute(60));
  EXPECT_TRUE(zon::valid_second(59));
  EXPECT_FALSE(zon::valid_second(60));
}

TEST(ZonNullDate, OnlyTheTwoMarkers) {
  // The order is year, month, day here, unlike date_value, and all three parts must match a
  // marker.
  EXPECT_TRUE(zon::is_null_date(1601, 1, 1));
  EXPECT_TRUE(zon::is_null_date(0, 0, 0));
  EXPECT_FALSE(zon::is_null_date(1601, 1, 2));
  EXPECT_FALSE(zon::is_null_date(0, 0, 1));
  EXPECT_FALSE(zon::is_null_date(1980, 1, 1));
}
}  // namespace
