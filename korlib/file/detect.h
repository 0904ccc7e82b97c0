// Format detection and the new-header rule shared by the NE and LE/LX walkers.
#pragma once
#include <cstdint>
#include <functional>

#include "korlib/file/byte_view.h"
#include "korlib/file/context.h"
#include "korlib/file/layout/mz.h"

namespace kor {
// Signatures as the reader decodes them (little-endian words).
inline constexpr std::uint16_t kMzSignature = 0x5A4D;  // "MZ"
inline constexpr std::uint16_t kPeSignature = 0x4550, kNeSignature = 0x454E, kLeSignature = 0x454C,
                               kLxSignature = 0x584C;
inline constexpr std::uint32_t kPeSignature32 = 0x00004550;  // "PE\0\0"
inline constexpr std::uint32_t kNewHeaderAt = layout::mz::kNewHeader;

// Classifies the file's bytes: sets format, type and platform and keeps the header
// copies in the context. `is_typelib` is asked only for a file without "MZ".
[[nodiscard]] Status detect(ByteView file, KorContext& ctx, const std::function<bool()>& is_typelib);

// The type of an LE/LX module for OS/2, from its module-type field (module flags
// & 0x38000).
std::int32_t linear_module_type(std::uint32_t module_flags);

// The file as an NE or LE/LX walker reads it: 30 when shorter than 64 bytes;
// 0x20000001 without "MZ" or with a zero new-header offset; otherwise the new
// header's file offset.
[[nodiscard]] Status new_header(ByteView file, std::uint32_t& offset);

// Offset arithmetic on positions taken from a file: saturates, so a sum past
// 4 GiB lands on a position no file view holds.
constexpr std::uint32_t add_pos(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t s = static_cast<std::uint64_t>(a) + b;
  return s > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(s);
}
}  // namespace kor
