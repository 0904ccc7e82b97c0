// Small helpers shared by the table tests: an owned object and typed reads.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tavstore.h"

// Owns one store object for the length of a test. Copying is deleted so that a single destructor
// call releases the handle, and the implicit conversion lets a Table be passed straight to the Tav
// functions.
struct Table {
  TavObject* t;
  explicit Table(DWORD columns = 1) : t(TavCreate(columns)) {}
  ~Table() {
    if (t) TavDestroy(t);
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  operator TavObject*() const { return t; }
};

// A failed call gives 0xFFFFFFFF, so it cannot be mistaken for an empty column.
inline DWORD count(TavObject* t, DWORD col) {
  DWORD n = 0xDEAD;
  return TavGetItemCount(t, col, &n) ? n : 0xFFFFFFFF;
}
inline DWORD unique(TavObject* t, DWORD col) {
  DWORD n = 0xDEAD;
  return TavGetUniqueItemCount(t, col, &n) ? n : 0xFFFFFFFF;
}
inline std::string text_at(TavObject* t, DWORD col, DWORD item) {
  char buf[512] = "?";
  if (!TavGetItemFromItemIndex(t, col, item, buf)) return "<fail " + std::to_string(GetLastError()) + ">";
  return buf;
}
// The result of the read is ignored, so a failed read normally shows up as a zero value.
template <class T>
T value_at(TavObject* t, DWORD col, DWORD item) {
  T v{};
  TavGetItemFromItemIndex(t, col, item, &v);
  return v;
}
inline std::vector<DWORD> sort_map(TavObject* t, DWORD col) {
  std::vector<DWORD> out;
  for (DWORD s = 0; s < count(t, col); ++s) {
    // An entry left at 0xFFFFFFFF marks a sort position whose lookup failed.
    DWORD item = 0xFFFFFFFF;
    TavGetItemIndexFromSortIndex(t, col, s, &item);
    out.push_back(item);
  }
  return out;
}
inline std::vector<std::string> sorted_texts(TavObject* t, DWORD col) {
  std::vector<std::string> out;
  char buf[512];
  for (DWORD s = 0; s < count(t, col); ++s)
    out.push_back(TavGetItemFromSortIndex(t, col, s, buf) ? buf : "<fail>");
  return out;
}
