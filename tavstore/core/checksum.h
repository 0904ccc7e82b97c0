// Text checksums and the packed time value of the table store.
#pragma once
#include <cstdint>

#include "common/crc32.h"
#include "common/status.h"

namespace tav {
using suite::Status;

// The table is filled when the library is attached to a process (init_crc_table);
// the native build and the tests call the same function.
const suite::Crc32Table& crc_table();
void init_crc_table();

// Case modes of text checksums: 0 as stored, 1 A-Z lowered, 2 a-z raised.
// Only the 26 ASCII letters change.
enum CaseMode : std::uint32_t { kCaseExact = 0, kCaseLower = 1, kCaseUpper = 2 };

// CRC-32 of a NUL-terminated text in a case mode; null and empty give 0.
[[nodiscard]] Status text_crc(const char* text, std::uint32_t mode, std::uint32_t& out);
// The same over a counted text (no NUL needed).
std::uint32_t text_crc(const char* text, std::uint32_t len, CaseMode mode);

// The fields of the Windows SYSTEMTIME, in its order, without the platform header.
struct SystemTime {
  std::uint16_t year, month, day_of_week, day, hour, minute, second, milliseconds;
};
static_assert(sizeof(SystemTime) == 16);

inline constexpr std::uint32_t kNullTime = 0x64110800;  // 1601-01-01 00:00

// Packed time: minute bits 0-5, hour 6-10, day 11-15, month 16-19, year 20-31.
// Fields too wide for their bits lose the high bits; nothing is range-checked.
constexpr std::uint32_t to_tav_time(const SystemTime& st) {
  return (std::uint32_t{st.year} & 0xFFF) << 20 | (std::uint32_t{st.month} & 0xF) << 16 |
         (std::uint32_t{st.day} & 0x1F) << 11 | (std::uint32_t{st.hour} & 0x1F) << 6 |
         (std::uint32_t{st.minute} & 0x3F);
}
constexpr SystemTime from_tav_time(std::uint32_t t) {
  SystemTime st{};
  st.minute = static_cast<std::uint16_t>(t & 0x3F);
  st.hour = static_cast<std::uint16_t>(t >> 6 & 0x1F);
  st.day = static_cast<std::uint16_t>(t >> 11 & 0x1F);
  st.month = static_cast<std::uint16_t>(t >> 16 & 0xF);
  st.year = static_cast<std::uint16_t>(t >> 20 & 0xFFF);
  return st;
}
}  // namespace tav
