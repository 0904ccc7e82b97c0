// Number texts that need no platform: digit grouping, binary digits, short
// hexadecimal numbers, the random-number formula and the colour dialog's ramp.
#pragma once
#include <cstdint>

#include "common/status.h"

namespace zon {
// Longest grouped text of a 32-bit value: 10 digits and 3 separators.
inline constexpr std::uint32_t kCommasBuffer = 14;
// Writes the value in decimal with `sep` after every third digit from the right
// into buf (kCommasBuffer bytes); sep 0 groups nothing.
void add_commas(char* buf, std::uint32_t value, char sep);
// width 8, 16 or 32: exactly `width` digits, most significant first, then a NUL;
// the first width + 1 bytes are written.
void to_bin(std::uint32_t value, unsigned width, char* buf);
unsigned hex_value(unsigned char c);
// At most 4 characters; anything that is not a hexadecimal digit counts as 0.
suite::Status hex_to_dword(const char* text, std::uint32_t* out);
// First output of the LCG (214013, 2531011) seeded with seconds + (seed & 0xFFFF).
std::uint32_t random_number(std::uint32_t seconds_since_1970, std::uint32_t seed);
// Custom colour i (0 to 15) of the colour dialog as 0x00BBGGRR: a grey ramp.
std::uint32_t grey_ramp(unsigned i);
}  // namespace zon
