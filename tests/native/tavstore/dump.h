// Everything a caller can read back from a column, as one text: two columns in
// the same state give the same dump.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>

#include "tavstore/core/column.h"

// Two lower-case digits for each byte, without separators; a length of 0 gives an empty string.
// The cast to unsigned char keeps bytes from 0x80 up from being sign-extended to eight digits.
inline std::string hex_bytes(const void* p, std::size_t n) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", static_cast<const unsigned char*>(p)[i]);
    s += b;
  }
  return s;
}

// Keeps the outcomes apart: a dash for kNo, err and the status for other failures, quotes around
// text. An empty text is therefore two quotes and cannot be mistaken for a missing value.
inline std::string value_text(const tav::Column& c, std::uint32_t item) {
  const void* p = nullptr;
  const auto st = c.pointer(0, item, p);
  if (st == tav::kNo) return "-";
  if (st) return "err" + std::to_string(st);
  std::uint32_t len = 0;
  (void)c.prop(item, tav::Column::kLength, len);
  // Text is read up to its terminator, not by the stored length, which the dump prints separately.
  if (c.type() == tav::kText) return std::string("'") + static_cast<const char*>(p) + "'";
  return hex_bytes(p, len);
}

inline std::string dump(const tav::Column& c) {
  std::string s = "n=" + std::to_string(c.item_count()) + " u=" + std::to_string(c.records_used()) +
                  " max=" + std::to_string(c.max_length());
  std::uint32_t v = 0;
  const auto st = c.max_length_item(v);
  s += " at=" + (st ? "e" + std::to_string(st) : std::to_string(v));
  s += " name=" + std::string(c.has_name() ? c.name() : "<none>") + "\n";
  for (std::uint32_t i = 0; i < c.item_count(); ++i) {
    // Cleared for each item because the statuses below are dropped: a property that cannot be read
    // shows as 0 and not as the previous item's value.
    std::uint32_t id = 0, len = 0, refs = 0, crc = 0, data = 0, user = 0, marks = 0;
    (void)c.id_from_item(i, id);
    (void)c.prop(i, tav::Column::kLength, len);
    (void)c.prop(i, tav::Column::kRefs, refs);
    (void)c.prop(i, tav::Column::kCrc, crc);
    (void)c.prop(i, tav::Column::kData, data);
    (void)c.prop(i, tav::Column::kUser, user);
    (void)c.prop(i, tav::Column::kMarks, marks);
    // Holds the fixed part only, at most 111 characters with every number at ten digits. The value
    // is appended to the string afterwards, so its length does not matter.
    char line[160];
    std::snprintf(line, sizeof line, " %u: id=%u len=%u refs=%u crc=%08x data=%u user=%u e=%u z=%u ", i, id, len,
                  refs, crc, data, user, (marks & tav::kEmpty) ? 1u : 0u, (marks & tav::kNull) ? 1u : 0u);
    s += line + value_text(c, i);
    // The marks tell whether a step back (<) or forward (>) is possible, so columns with equal
    // values but different histories differ.
    if (c.options() & tav::kUndo) {
      s += c.can_undo(i, false) == suite::kOk ? " <" : "";
      s += c.can_undo(i, true) == suite::kOk ? " >" : "";
    }
    s += "\n";
  }
  // Item numbers in sort order, so two columns with the same items but a different order do not
  // compare equal.
  if (c.options() & tav::kSorted) {
    s += " sort:";
    for (std::uint32_t k = 0; k < c.item_count(); ++k) {
      (void)c.item_from_sort(k, v);
      s += " " + std::to_string(v);
    }
    s += "\n";
  }
  return s;
}
