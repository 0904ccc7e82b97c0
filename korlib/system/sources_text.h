// Text rules of the registry and COM sources: file names are what follows the last
// backslash, registry numbers are read the way the standard decimal conversion
// reads them, threading models and class kinds by their registry names. Portable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kor::src {
// What follows the last backslash; empty without one.
std::string_view file_name(std::string_view path) noexcept;
void lower(char* text) noexcept;  // ASCII letters
void upper(char* text) noexcept;
// Leading blanks, a sign, then digits up to the first non-digit; 0 without digits.
// Out-of-range values stop at the 32-bit limits.
std::int32_t decimal(std::string_view text) noexcept;
// "Apartment" 1, "Both" 2, "Free" 3, "Neutral" 4 (any letter case), an empty text 0;
// false for any other text (the field is then left as it is).
bool threading_model(std::string_view text, std::uint32_t& out) noexcept;
bool same_nocase(std::string_view a, std::string_view b) noexcept;

// Component categories of the class kinds, as the registry names them.
inline constexpr const char* kCatControl = "{40FC6ED4-2438-11CF-A3DB-080036F12502}";
inline constexpr const char* kCatControl2 = "{F2BB56D1-DB07-11D1-AA6B-006097DB9539}";
inline constexpr const char* kCatInsertable = "{40FC6ED3-2438-11CF-A3DB-080036F12502}";
inline constexpr const char* kCatProgrammable = "{40FC6ED5-2438-11CF-A3DB-080036F12502}";
inline constexpr const char* kCatDocObject = "{40FC6ED8-2438-11CF-A3DB-080036F12502}";

// The keys below a class's key whose existence makes it of `kind` (a KOR_COM_*
// kind flag), in the order they are tried; `count` of them. A name in braces is a
// category: its key is "Implemented Categories\\<name>".
struct KindKeys {
  const char* keys[3];
  std::size_t count;
};
KindKeys kind_keys(std::uint32_t kind) noexcept;
inline constexpr std::uint32_t kKinds[] = {0x40000u, 0x10000u, 0x20000u, 0x80000u};
}  // namespace kor::src
