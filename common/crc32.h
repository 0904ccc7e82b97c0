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
// The same CRC eight bytes at a time (slicing by eight): table k gives the CRC
// of a byte followed by k zero bytes, so eight bytes take eight lookups and no
// dependent shifts between them. The same values as crc32_update, at memory speed.
using Crc32Tables8 = std::array<Crc32Table, 8>;
constexpr Crc32Tables8 make_crc32_tables8() {
  Crc32Tables8 t{};
  t[0] = make_crc32_table();
  for (int k = 1; k < 8; ++k)
    for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}
inline constexpr Crc32Tables8 kCrc32Tables8 = make_crc32_tables8();

// Running form, as crc32_update.
inline std::uint32_t crc32_update8(std::uint32_t crc, const void* data, std::size_t n) {
  const auto& t = kCrc32Tables8;
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t lo = crc ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                    static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    crc = t[7][lo & 0xFF] ^ t[6][lo >> 8 & 0xFF] ^ t[5][lo >> 16 & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^
          t[1][p[6]] ^ t[0][p[7]];
  }
  return crc32_update(t[0], crc, p, n);
}
}  // namespace suite
