// Calendar arithmetic behind the date and time exports: day numbers count from
// 1980-01-01 (day 1) and exist only for the years 1980 to 2049.
#pragma once
#include <cstdint>

namespace zon {
std::uint32_t days_in_month(std::uint32_t month, std::uint32_t year);
bool valid_year(std::uint32_t year);
bool valid_month(std::uint32_t month);
bool valid_day(std::uint32_t day, std::uint32_t month, std::uint32_t year);
bool valid_hour(std::uint32_t hour);
bool valid_minute(std::uint32_t minute);
bool valid_second(std::uint32_t second);
// False (out untouched) when a field fails its check.
bool date_value(std::uint32_t day, std::uint32_t month, std::uint32_t year, std::uint32_t& out);
bool time_value(std::uint32_t hour, std::uint32_t minute, std::uint32_t second, std::uint32_t& out);
// 1601-01-01 and 0-0-0 stand for "no date".
bool is_null_date(std::uint32_t year, std::uint32_t month, std::uint32_t day);
}  // namespace zon
