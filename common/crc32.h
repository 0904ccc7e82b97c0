// The standard reflected CRC-32 (polynomial 0xEDB88320, as zlib and PNG use).
// Shared by the table store and the companion file services.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace suite {
using Crc32Table = std::array<std::uint32_t, 256>;

constexpr Crc32Table make_crc32_table() {
  Crc32Table t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  return t;
}

// Running form: start with 0xFFFFFFFF, feed blocks, complement at the end.
inline std::uint32_t crc32_update(const Crc32Table& t, std::uint32_t crc, const void* data,
                                  std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < n; ++i) crc = t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}
// The same CRC sixteen bytes at a time (slicing; the name is from when it took
// eight): table k gives the CRC of a byte followed by k zero bytes, so sixteen
// bytes take sixteen lookups and no dependent shifts between them. The same
// values as crc32_update, at memory speed.
using Crc32Tables8 = std::array<Crc32Table, 16>;
constexpr Crc32Tables8 make_crc32_tables8() {
  Crc32Tables8 t{};
  t[0] = make_crc32_table();
  for (int k = 1; k < 16; ++k)
    for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}
inline constexpr Crc32Tables8 kCrc32Tables8 = make_crc32_tables8();

// Running form, as crc32_update.
inline std::uint32_t crc32_update8(std::uint32_t crc, const void* data, std::size_t n) {
  const auto& t = kCrc32Tables8;
  const auto* p = static_cast<const std::uint8_t*>(data);
  auto word = [](const std::uint8_t* q) {
    return static_cast<std::uint32_t>(q[0]) | static_cast<std::uint32_t>(q[1]) << 8 |
           static_cast<std::uint32_t>(q[2]) << 16 | static_cast<std::uint32_t>(q[3]) << 24;
  };
  for (; n >= 16; n -= 16, p += 16) {
    const std::uint32_t a = crc ^ word(p), b = word(p + 4), c = word(p + 8), d = word(p + 12);
    crc = t[15][a & 0xFF] ^ t[14][a >> 8 & 0xFF] ^ t[13][a >> 16 & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF] ^
          t[10][b >> 8 & 0xFF] ^ t[9][b >> 16 & 0xFF] ^ t[8][b >> 24] ^ t[7][c & 0xFF] ^ t[6][c >> 8 & 0xFF] ^
          t[5][c >> 16 & 0xFF] ^ t[4][c >> 24] ^ t[3][d & 0xFF] ^ t[2][d >> 8 & 0xFF] ^ t[1][d >> 16 & 0xFF] ^
          t[0][d >> 24];
  }
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t lo = crc ^ word(p);
    crc = t[7][lo & 0xFF] ^ t[6][lo >> 8 & 0xFF] ^ t[5][lo >> 16 & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^
          t[1][p[6]] ^ t[0][p[7]];
  }
  return crc32_update(t[0], crc, p, n);
}
}  // namespace suite
