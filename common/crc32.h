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
}  // namespace suite
