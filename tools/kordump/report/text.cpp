/*
 * Turns single-byte and UTF-16 text into UTF-8. The two single-byte converters share one loop and
 * differ only in the function that maps a byte from 0x80 up to its code point. That loop and the
 * UTF-16 one both leave the encoding to append_utf8.
 */
#include "tools/kordump/report/text.h"

namespace kordump {

// The ranges pick one to four bytes: 0x20AC falls in the third and gives E2 82 AC.
void append_utf8(std::string& o, std::uint32_t c) {
  if (c < 0x80) {
    o += static_cast<char>(c);
  } else if (c < 0x800) {
    o += static_cast<char>(0xC0 | c >> 6);
    o += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    o += static_cast<char>(0xE0 | c >> 12);
    o += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    o += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    o += static_cast<char>(0xF0 | c >> 18);
    o += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    o += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    o += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {
// `high(c)`: the code point of a byte from 0x80 up. Runs of ASCII, which names
// nearly always are, go in whole.
template <class High>
std::string eight_bit_text(std::string_view s, High high) {
  std::string o;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = at;
    while (end < s.size() && static_cast<unsigned char>(s[end]) < 0x80) ++end;
    // `at` is 0 only on the first pass, so an empty or all-ASCII text returns here as a plain
    // copy.
    if (at == 0 && end == s.size()) return std::string(s);
    if (at == 0) o.reserve(s.size() + 8);
    o.append(s.data() + at, end - at);
    if (end == s.size()) return o;
    append_utf8(o, high(static_cast<unsigned char>(s[end])));
    at = end + 1;
  }
}
}  // namespace

std::string latin1(std::string_view s) {
  return eight_bit_text(s, [](unsigned char c) -> std::uint32_t { return c; });
}

std::string cp1252(std::string_view s) {
  static const std::uint16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Only 0x80-0x9F index the table: 0x80 gives 0x20AC, while 0xE9 stays 0xE9.
  return eight_bit_text(s, [](unsigned char c) -> std::uint32_t { return c < 0xA0 ? kHigh[c - 0x80] : c; });
}

std::string utf16_to_utf8(const std::uint16_t* p, std::size_t n) {
  std::string o;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t c = p[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
      // Steps over the low half, which would otherwise come out again as U+FFFD.
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate
    }
    append_utf8(o, c);
  }
  return o;
}

}  // namespace kordump
