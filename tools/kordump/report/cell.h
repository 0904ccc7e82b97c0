// The cell model: one typed value with its decoded meaning, the fields and groups
// made of cells, and the read-only view of a cell that the printers take.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kordump/report/text.h"

namespace kordump {

// The JSON key suffix of a decoded meaning ("_name", "_utc", "_names"): always
// a text of the program's own, so a pointer to it is enough.
struct Suffix {
  const char* s = "";
  Suffix() = default;
  Suffix(const char* text) : s(text) {}
  bool empty() const { return !*s; }
  bool operator==(const char* o) const { return std::strcmp(s, o) == 0; }
};

// One value. Numbers stay numbers in JSON whatever the text shows (hex, a date);
// a decoded meaning travels beside the number under the key plus `suffix`.
// The value of a field, and what builders hand a table, which packs it (Rows).
struct Cell {
  enum Kind : std::uint8_t { kNone, kText, kNum, kHex, kBool, kInt };
  Kind kind = kNone;
  std::uint8_t digits = 0;         // kHex: digits shown
  Suffix suffix;                   // JSON key suffix of the meaning
  std::uint64_t n = 0;             // kInt: the two's complement of a signed value
  std::string text;                // kText: the value; numbers: the decoded meaning
  std::vector<std::string> flags;  // names of the set bits (with suffix "_names")
  std::string shown;               // text output only: shown in place of the number
};

inline Cell none() { return {}; }
// A value only the platform can give, asked where there is none: null in JSON.
inline Cell unavailable() {
  Cell c;
  c.shown = "not available";
  return c;
}
inline Cell text(std::string s) {
  Cell c;
  c.kind = Cell::kText;
  c.text = std::move(s);
  return c;
}
inline Cell num(std::uint64_t v) {
  Cell c;
  c.kind = Cell::kNum;
  c.n = v;
  return c;
}
// A signed number (priorities, registry numbers that may be negative).
inline Cell sint(std::int64_t v) {
  Cell c;
  c.kind = Cell::kInt;
  c.n = static_cast<std::uint64_t>(v);
  return c;
}
inline Cell hex(std::uint64_t v, int digits = 8) {
  Cell c;
  c.kind = Cell::kHex;
  c.n = v;
  c.digits = static_cast<std::uint8_t>(digits);
  return c;
}
inline Cell truth(bool v) {
  Cell c;
  c.kind = Cell::kBool;
  c.n = v;
  return c;
}
// A number with the name of what it stands for (empty name: none known).
inline Cell named(Cell c, std::string name) {
  if (!name.empty()) {
    c.text = std::move(name);
    c.suffix = "_name";
  }
  return c;
}
struct FlagName {
  std::uint32_t bit;
  const char* name;
};
// Bits no name was found for, as one hex name after the others.
void name_left_bits(Cell& c, std::uint32_t left);
// A flags value with the names of its set bits; bits without a name show as hex.
template <std::size_t N>
Cell flags(std::uint32_t v, int digits, const FlagName (&names)[N]) {
  Cell c = hex(v, digits);
  c.suffix = "_names";
  std::uint32_t left = v;
  for (const FlagName& f : names)
    if ((v & f.bit) == f.bit && f.bit) {
      c.flags.push_back(f.name);
      left &= ~f.bit;
    }
  name_left_bits(c, left);
  return c;
}
// A time stamp in seconds since 1970, with its date in UTC.
Cell time_stamp(std::uint32_t v);
// Eight hex digits of `v` with the flag names of `joined` ("A, B, C").
Cell joined_flags(std::uint32_t v, std::string_view joined);

struct Field {
  std::string key;
  Cell value;
};
// A header or a set of facts: one JSON object, one block of "label  value" lines.
struct Group {
  std::string key;
  std::vector<Field> fields;
  void add(std::string k, Cell v) { fields.push_back({std::move(k), std::move(v)}); }
};

// The names of a cell's set bits, read where they are kept: a Cell's own list,
// or a table's packed bytes (each name its length, then its bytes).
class FlagList {
public:
  FlagList() = default;
  FlagList(const std::vector<std::string>& v) : list_(v.data()), count_(static_cast<std::uint32_t>(v.size())) {}
  FlagList(const char* packed, std::uint32_t count) : packed_(packed), count_(count) {}
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  class iterator {
  public:
    iterator(const std::string* list, const char* packed, std::uint32_t left) : list_(list), packed_(packed), left_(left) {}
    std::string_view operator*() const;
    iterator& operator++();
    bool operator!=(const iterator& o) const { return left_ != o.left_; }

  private:
    const std::string* list_;
    const char* packed_;
    std::uint32_t left_;
  };
  iterator begin() const { return {list_, packed_, count_}; }
  iterator end() const { return {nullptr, nullptr, 0}; }

private:
  const std::string* list_ = nullptr;
  const char* packed_ = nullptr;
  std::uint32_t count_ = 0;
};

// A cell read without copying: of a Cell, or of a table's packed row. What the
// printers take; the texts stay where they are.
struct CellView {
  Cell::Kind kind = Cell::kNone;
  std::uint8_t digits = 0;
  Suffix suffix;
  std::uint64_t n = 0;
  std::string_view text;
  FlagList flags;
  std::string_view shown;
  bool clean = false;  // nothing in `text` needs an escape (known for stored cells)
  CellView() = default;
  CellView(const Cell& c)
      : kind(c.kind), digits(c.digits), suffix(c.suffix), n(c.n), text(c.text), flags(c.flags), shown(c.shown) {}
};
// A stored cell as a Cell of its own, to build another row from.
Cell to_cell(const CellView& v);

// A text cell of `s`, which must outlive the adding of its row (a literal, a
// record's field).
inline CellView text_view(std::string_view s) {
  CellView c;
  c.kind = Cell::kText;
  c.text = s;
  c.clean = scan_text(s).clean;
  return c;
}
// Up to the first NUL, at most `max` bytes (memchr reads no further than the NUL).
inline std::size_t bounded_length(const char* s, std::size_t max) {
  const void* end = std::memchr(s, 0, max);
  return end ? static_cast<std::size_t>(static_cast<const char*>(end) - s) : max;
}
// A text of at most `max` bytes of a file's record (its NUL may be missing),
// for a row: made UTF-8 as file_text says when the row is added.
struct RecordField {
  const char* s;
  std::size_t max;
};
inline RecordField record_field(const char* s, std::size_t max) { return {s, max}; }

namespace packed {
// A length: one byte below 255, else 255 and four bytes.
inline std::size_t length_size(std::size_t n) { return n < 255 ? 1 : 5; }
inline char* put_length(char* p, std::size_t n) {
  if (n < 255) {
    *p++ = static_cast<char>(n);
    return p;
  }
  *p++ = static_cast<char>(255);
  const std::uint32_t v = static_cast<std::uint32_t>(n);
  std::memcpy(p, &v, 4);
  return p + 4;
}
inline std::size_t get_length(const char*& p) {
  const unsigned char b = static_cast<unsigned char>(*p++);
  if (b < 255) return b;
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  p += 4;
  return v;
}
inline std::string_view get_text(const char*& p) {
  const std::size_t n = get_length(p);
  const std::string_view s(p, n);
  p += n;
  return s;
}
}  // namespace packed

inline std::string_view FlagList::iterator::operator*() const {
  if (list_) return *list_;
  const char* p = packed_;
  return packed::get_text(p);
}
inline FlagList::iterator& FlagList::iterator::operator++() {
  if (list_) ++list_;
  else packed::get_text(packed_);
  --left_;
  return *this;
}

}  // namespace kordump
