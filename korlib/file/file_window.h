// How much of a file its view holds. A file up to kViewWhole is viewed whole. A
// larger one (a 32-bit process cannot view a file of many hundred megabytes,
// and positions in executables are 32-bit) is viewed from its start to the end
// of what its headers place: for PE the headers, the section table, every
// section's raw data and the COFF symbols with their strings. Reads past the
// view are read faults, as past a file's end.
#pragma once
#include <cstdint>

#include "korlib/file/byte_view.h"

namespace kor {
inline constexpr std::uint64_t kViewWhole = std::uint64_t{256} << 20;
// The first bytes viewed of a larger file, to find how much of it to view.
inline constexpr std::uint32_t kViewProbe = 16u << 20;
// The most one view holds: a ByteView's positions are 32-bit.
inline constexpr std::uint64_t kViewMost = 0xFFFFFFFFu;

// Bytes to view from the start of a file of `size` bytes whose first bytes are
// `probe` (at least min(size, kViewProbe) of them when size > kViewWhole).
std::uint64_t view_extent(ByteView probe, std::uint64_t size);
}  // namespace kor
