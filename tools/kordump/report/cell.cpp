/*
 * Builds cells that keep the raw number in `n` and put its decoded meaning in `flags` or `text`,
 * and copies a view into a cell that owns its strings.
 */
#include "tools/kordump/report/cell.h"

#include <cstdio>
#include <ctime>

namespace kordump {

void name_left_bits(Cell& c, std::uint32_t left) {
  if (!left) return;
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", static_cast<unsigned>(left));
  c.flags.push_back(b);
}

Cell joined_flags(std::uint32_t v, std::string_view joined) {
  Cell c = hex(v, 8);
  c.suffix = "_names";
  for (std::size_t at = 0; at < joined.size();) {
    std::size_t end = joined.find(", ", at);
    if (end == std::string_view::npos) end = joined.size();
    // Empty names are skipped: "A, , B" gives A and B.
    if (end > at) c.flags.emplace_back(joined.substr(at, end - at));
    at = end + 2;
  }
  return c;
}

Cell time_stamp(std::uint32_t v) {
  Cell c = hex(v, 8);
  std::tm tm{};
#ifdef _WIN32
  // 64 bits wide: the 32-bit time_t ends in 2038, the stamps in 2106.
  const __time64_t t = v;
  // On failure the cell stays plain hex, with no date or suffix.
  if (_gmtime64_s(&tm, &t) != 0) return c;
#else
  const std::time_t t = static_cast<std::time_t>(v);
  if (!gmtime_r(&t, &tm)) return c;
#endif
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
  c.text = b;
  c.suffix = "_utc";
  return c;
}

Cell to_cell(const CellView& v) {
  Cell c;
  c.kind = v.kind;
  c.digits = v.digits;
  c.suffix = v.suffix;
  c.n = v.n;
  c.text = v.text;
  // The view's names may lie in a table's packed bytes, so each is copied.
  for (std::string_view f : v.flags) c.flags.emplace_back(f);
  c.shown = v.shown;
  return c;
}

}  // namespace kordump
