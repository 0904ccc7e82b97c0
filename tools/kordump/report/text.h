// Texts as both outputs take them: UTF-8 from a file's bytes or UTF-16, and the
// scans that tell which bytes need an escape, eight at a time.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kordump {

// One code point onto a UTF-8 text.
void append_utf8(std::string& o, std::uint32_t c);

// Eight bytes at once: the high bit of each byte of `x` that needs an escape
// is set (control characters, below 0x20 and 0x7F; with `quotes`, '"' and '\\'
// too).
inline constexpr std::uint64_t kHighBits = 0x8080808080808080u;
inline std::uint64_t escape_bits(std::uint64_t x, bool quotes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  auto zero_byte = [](std::uint64_t y) { return (y - kOnes) & ~y & kHighBits; };
  std::uint64_t hit = ((x - 0x20 * kOnes) & ~x & kHighBits) | zero_byte(x ^ (0x7F * kOnes));
  if (quotes) hit |= zero_byte(x ^ ('"' * kOnes)) | zero_byte(x ^ ('\\' * kOnes));
  return hit;
}

// Where the run of bytes from `at` that need no escape ends. Eight bytes at a
// time while none of them does.
inline std::size_t clean_run(std::string_view s, std::size_t at, bool quotes) {
  for (; at + 8 <= s.size(); at += 8) {
    std::uint64_t x;
    std::memcpy(&x, s.data() + at, 8);
    if (escape_bits(x, quotes)) break;
  }
  for (; at < s.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    if (c < 0x20 || c == 0x7F || (quotes && (c == '"' || c == '\\'))) break;
  }
  return at;
}

// Copies a few bytes without a call (most texts here are short names).
inline void copy_bytes(char* to, const char* from, std::size_t n) {
  if (n >= 8 && n <= 16) {  // two words that may overlap, neither past the text
    std::uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, n);
  }
}

// What a text holds, looked at eight bytes at a time: only ASCII (the same in
// UTF-8 and in every code page file_text reads), and nothing that either output
// escapes (a control character, '"', '\\').
struct TextScan {
  bool ascii, clean;
};
inline TextScan scan_text(std::string_view s) {
  std::uint64_t high = 0, hit = 0;
  for (std::size_t at = 0; at < s.size(); at += 8) {
    std::uint64_t x = 0x4141414141414141u;  // a short last word is filled with 'A's
    if (s.size() - at >= 8) std::memcpy(&x, s.data() + at, 8);
    else copy_bytes(reinterpret_cast<char*>(&x), s.data() + at, s.size() - at);
    high |= x;
    hit |= escape_bits(x, true);
  }
  return {!(high & kHighBits), !hit};
}

// Bytes of a file's text (not UTF-8) as UTF-8: the code page the platform gives
// such bytes. One per build: the Windows tool asks the system's ANSI code page,
// the Linux tool takes the one the Windows tool sees here (1252).
std::string file_text(std::string_view s);
// Latin-1: each byte its own code point.
std::string latin1(std::string_view s);
// Windows' Western ANSI code page (1252): Latin-1 but for 0x80-0x9F. The five
// bytes the code page leaves undefined stand for the control characters of the
// same number.
std::string cp1252(std::string_view s);
std::string utf16_to_utf8(const std::uint16_t* p, std::size_t n);

}  // namespace kordump
