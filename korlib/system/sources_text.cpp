/*
 * Turns registry text into values and lookup keys, with no allocation and no shared state. Case
 * handling covers ASCII letters only, so other bytes pass through unchanged.
 */
#include "korlib/system/sources_text.h"

#include <cstring>

namespace kor::src {
namespace {
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

// The result points into the caller's characters and must not outlive them; a path ending in a
// backslash also gives an empty view.
std::string_view file_name(std::string_view path) noexcept {
  const std::size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
}

// Edits in place up to the NUL, so the text must be non-null and terminated.
void lower(char* text) noexcept {
  for (; *text; ++text) *text = fold(*text);
}

void upper(char* text) noexcept {
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

std::int32_t decimal(std::string_view t) noexcept {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // 64 bits leave room for another digit after the clamp below: 0x80000000 * 10 + 9 still fits.
  std::int64_t v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    v = v * 10 + (t[i] - '0');
    if (v > 0x80000000LL) v = 0x80000000LL;  // past either limit: stays there
  }
  // The clamped magnitude negates to the lowest 32-bit value: "-9999999999" gives -2147483648,
  // while "9999999999" gives 2147483647.
  if (negative) return static_cast<std::int32_t>(-v);
  return v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(v);
}

bool same_nocase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool threading_model(std::string_view text, std::uint32_t& out) noexcept {
  static constexpr struct {
    const char* name;
    std::uint32_t code;
  } kModels[] = {{"Both", 2}, {"Apartment", 1}, {"Free", 3}, {"Neutral", 4}};
  if (text.empty()) {
    out = 0;
    return true;
  }
  for (const auto& m : kModels)
    if (same_nocase(text, m.name)) {
      out = m.code;
      return true;
    }
  return false;
}

KindKeys kind_keys(std::uint32_t kind) noexcept {
  // Matches a single flag exactly; a combination such as 0x30000 reaches the default and yields no
  // keys.
  switch (kind) {
    case 0x40000u: return {{"Control", kCatControl, kCatControl2}, 3};
    case 0x10000u: return {{"Insertable", kCatInsertable, nullptr}, 2};
    case 0x20000u: return {{"Programmable", kCatProgrammable, nullptr}, 2};
    case 0x80000u: return {{kCatDocObject, nullptr, nullptr}, 1};
    default: return {{nullptr, nullptr, nullptr}, 0};
  }
}
}  // namespace kor::src
