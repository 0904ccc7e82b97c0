// Turning cell values into display text, and where that text is placed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lumgrid/core/binding.h"

namespace lum {
inline constexpr std::size_t kTextBuffer = 1024;  // a cell's display text
inline constexpr std::size_t kWorkBuffer = 128;   // numbers before they are copied
inline constexpr std::size_t kTitleBuffer = 128;  // a title painted on its button

// Format word fields.
inline constexpr std::uint32_t kBaseMask = 0x3, kHex = 0x1;
inline constexpr std::uint32_t kLowercase = 0x4, kPrefix = 0x8, kThousands = 0x10;
inline constexpr std::uint32_t kTimeShift = 5, kTimeMask = 0x3;
inline constexpr std::uint32_t kEllipsisShift = 7, kAlignShift = 9;

// Decimal text of an unsigned value with `sep` after every third digit from the
// right (the user's separator; 0 groups nothing). buf holds at least 14 bytes.
void group_digits(char* buf, std::uint32_t value, char sep);

// Text of a value of store type `type` under format word f into out (cap bytes,
// cut to fit). A null value is the empty text. False when the type has no text form.
bool value_text(std::uint32_t type, const void* value, std::uint32_t f, Platform& platform, Pass& pass,
                char* out, std::size_t cap);

// Text drawing flags (single line, no prefix, centred vertically) for a format word.
std::uint32_t placement_flags(std::uint32_t f);
// Alignment of a format word: 0 left, 1 centred, 2 right.
std::uint32_t alignment(std::uint32_t f);

// Bounded copy of a NUL-terminated text: cut to cap - 1 characters.
void copy_cut(char* out, std::size_t cap, const char* src);
}  // namespace lum
