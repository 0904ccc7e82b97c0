/*
 * Turns 32-bit values into decimal and binary text and short hexadecimal text into values, and
 * computes two small formulas, with plain arithmetic and no state kept between calls.
 */
#include "zonutil/core/numbers.h"

#include <cstdio>
#include <cstring>

namespace zon {
void add_commas(char* buf, std::uint32_t value, char sep) {
  char digits[16] = {};
  const int n = std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(value));
  if (n <= 3 || sep == 0) {
    std::memcpy(buf, digits, static_cast<std::size_t>(n) + 1);
    return;
  }
  // Grouping from the right: walk the digits backwards, a separator after every
  // third one unless it was the last, then write the reversed result.
  char work[128] = {};
  int w = 0;
  // With a comma, 1234567 is gathered as 765,432,1 and then reversed; for 123456 the i > 0 test
  // prevents a leading separator.
  for (int i = n - 1, count = 0; i >= 0; --i) {
    work[w++] = digits[i];
    if (++count % 3 == 0 && i > 0) work[w++] = sep;
  }
  for (int i = 0; i < w; ++i) buf[i] = work[w - 1 - i];
  buf[w] = 0;
}

void to_bin(std::uint32_t value, unsigned width, char* buf) {
  std::memset(buf, 0, width + 1);
  // Value 5 at width 8 gives 00000101; bits above the width are dropped.
  for (unsigned i = 0; i < width; ++i) buf[width - 1 - i] = (value >> i) & 1 ? '1' : '0';
}

unsigned hex_value(unsigned char c) {
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

suite::Status hex_to_dword(const char* text, std::uint32_t* out) {
  if (!text || !out) return suite::kInvalidParameter;
  const std::size_t len = std::strlen(text);
  if (len > 4) return suite::kInvalidParameter;
  // Padding on the left keeps the value: "1F" becomes 001F, which is 31, and an empty text gives
  // 0.
  char padded[4] = {'0', '0', '0', '0'};
  std::memcpy(padded + (4 - len), text, len);
  std::uint32_t sum = 0;
  for (char c : padded) sum = sum * 16 + hex_value(static_cast<unsigned char>(c));
  *out = sum;
  return suite::kOk;
}

// The arithmetic wraps modulo 2^32. With s = 1 the sum is 2745024, and the shift gives 41.
std::uint32_t random_number(std::uint32_t seconds_since_1970, std::uint32_t seed) {
  const std::uint32_t s = seconds_since_1970 + (seed & 0xFFFF);
  return ((s * 214013u + 2531011u) >> 16) & 0x7FFF;
}

// i = 1 gives 16, so 0x101010; i = 15 gives 226, so 0xE2E2E2.
std::uint32_t grey_ramp(unsigned i) {
  const std::uint32_t v = (15 * i + 1) & 0xFF;
  return v | v << 8 | v << 16;
}
}  // namespace zon
