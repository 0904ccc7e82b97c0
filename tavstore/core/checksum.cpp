#include "tavstore/core/checksum.h"

#include <array>
#include <cstring>

namespace tav {
namespace {
suite::Crc32Table g_table{};
bool g_ready = false;

constexpr std::uint8_t fold(std::uint8_t c, CaseMode mode) {
  if (mode == kCaseLower && c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c + 32);
  if (mode == kCaseUpper && c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 32);
  return c;
}

constexpr std::array<std::uint8_t, 256> fold_table(CaseMode mode) {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = fold(static_cast<std::uint8_t>(c), mode);
  return t;
}
constexpr auto kUpper = fold_table(kCaseUpper), kLower = fold_table(kCaseLower);
}  // namespace

void init_crc_table() {
  g_table = suite::make_crc32_table();
  g_ready = true;
}

const suite::Crc32Table& crc_table() {
  if (!g_ready) init_crc_table();  // native callers that never attach a DLL
  return g_table;
}

std::uint32_t text_crc(const char* text, std::uint32_t len, CaseMode mode) {
  const auto& t = crc_table();
  std::uint32_t crc = 0xFFFFFFFFu;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  if (mode == kCaseExact) {
    crc = suite::crc32_update(t, crc, p, len);
  } else {
    // Folding eight bytes at a time into a small buffer gives the checksum of the
    // folded copy without making one, through the sliced tables (a third of the
    // byte-wise loop's time on a text's store).
    const std::uint8_t* f = mode == kCaseUpper ? kUpper.data() : kLower.data();
    std::uint8_t buf[8];
    std::uint32_t i = 0;
    for (; len - i >= 8; i += 8) {
      for (int k = 0; k < 8; ++k) buf[k] = f[p[i + k]];
      crc = suite::crc32_update8(crc, buf, 8);
    }
    for (; i < len; ++i) crc = t[(crc ^ f[p[i]]) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

Status text_crc(const char* text, std::uint32_t mode, std::uint32_t& out) {
  // A null or empty text is checksum 0 before the mode is looked at.
  if (!text || !*text) {
    out = 0;
    return suite::kOk;
  }
  if (mode > kCaseUpper) return suite::kInvalidParameter;
  out = text_crc(text, static_cast<std::uint32_t>(std::strlen(text)), static_cast<CaseMode>(mode));
  return suite::kOk;
}
}  // namespace tav
