// kordump's model of what it prints: typed cells, groups of named fields and
// tables of records, written either as aligned text or as JSON. Portable: the
// decoders beside it and their native tests use it too.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kordump {

// Version of the JSON layout; raised whenever a key changes meaning or goes away.
inline constexpr int kSchemaVersion = 1;

// One code point onto a UTF-8 text.
inline void append_utf8(std::string& o, std::uint32_t c) {
  if (c < 0x80) {
    o += static_cast<char>(c);
  } else if (c < 0x800) {
    o += static_cast<char>(0xC0 | c >> 6);
    o += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    o += static_cast<char>(0xE0 | c >> 12);
    o += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    o += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    o += static_cast<char>(0xF0 | c >> 18);
    o += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    o += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    o += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Eight bytes at once: the high bit of each byte of `x` that needs an escape
// is set (control characters, below 0x20 and 0x7F; with `quotes`, '"' and '\\'
// too).
inline constexpr std::uint64_t kHighBits = 0x8080808080808080u;
inline std::uint64_t escape_bits(std::uint64_t x, bool quotes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  auto zero_byte = [](std::uint64_t y) { return (y - kOnes) & ~y & kHighBits; };
  std::uint64_t hit = ((x - 0x20 * kOnes) & ~x & kHighBits) | zero_byte(x ^ (0x7F * kOnes));
  if (quotes) hit |= zero_byte(x ^ ('"' * kOnes)) | zero_byte(x ^ ('\\' * kOnes));
  return hit;
}

// Where the run of bytes from `at` that need no escape ends. Eight bytes at a
// time while none of them does.
inline std::size_t clean_run(std::string_view s, std::size_t at, bool quotes) {
  for (; at + 8 <= s.size(); at += 8) {
    std::uint64_t x;
    std::memcpy(&x, s.data() + at, 8);
    if (escape_bits(x, quotes)) break;
  }
  for (; at < s.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    if (c < 0x20 || c == 0x7F || (quotes && (c == '"' || c == '\\'))) break;
  }
  return at;
}

// Copies a few bytes without a call (most texts here are short names).
inline void copy_bytes(char* to, const char* from, std::size_t n) {
  if (n >= 8 && n <= 16) {  // two words that may overlap, neither past the text
    std::uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, n);
  }
}

// What a text holds, looked at eight bytes at a time: only ASCII (the same in
// UTF-8 and in every code page file_text reads), and nothing that either output
// escapes (a control character, '"', '\\').
struct TextScan {
  bool ascii, clean;
};
inline TextScan scan_text(std::string_view s) {
  std::uint64_t high = 0, hit = 0;
  for (std::size_t at = 0; at < s.size(); at += 8) {
    std::uint64_t x = 0x4141414141414141u;  // a short last word is filled with 'A's
    if (s.size() - at >= 8) std::memcpy(&x, s.data() + at, 8);
    else copy_bytes(reinterpret_cast<char*>(&x), s.data() + at, s.size() - at);
    high |= x;
    hit |= escape_bits(x, true);
  }
  return {!(high & kHighBits), !hit};
}

// Bytes of a file's text (not UTF-8): how they become UTF-8. Latin-1 by default;
// the Windows tool sets the system's ANSI code page.
// `high(c)`: the code point of a byte from 0x80 up. Runs of ASCII, which names
// nearly always are, go in whole.
template <class High>
std::string eight_bit_text(std::string_view s, High high) {
  std::string o;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = at;
    while (end < s.size() && static_cast<unsigned char>(s[end]) < 0x80) ++end;
    if (at == 0 && end == s.size()) return std::string(s);
    if (at == 0) o.reserve(s.size() + 8);
    o.append(s.data() + at, end - at);
    if (end == s.size()) return o;
    append_utf8(o, high(static_cast<unsigned char>(s[end])));
    at = end + 1;
  }
}
inline std::string latin1(std::string_view s) {
  return eight_bit_text(s, [](unsigned char c) -> std::uint32_t { return c; });
}
inline std::string (*file_text)(std::string_view) = latin1;

// Bytes of a file's text in Windows' Western ANSI code page (1252), the one the
// Windows tool sees here: Latin-1 but for 0x80-0x9F. The five bytes the code
// page leaves undefined stand for the control characters of the same number.
inline std::string cp1252(std::string_view s) {
  static const std::uint16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  return eight_bit_text(s, [](unsigned char c) -> std::uint32_t { return c < 0xA0 ? kHigh[c - 0x80] : c; });
}

inline std::string utf16_to_utf8(const std::uint16_t* p, std::size_t n) {
  std::string o;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t c = p[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate
    }
    append_utf8(o, c);
  }
  return o;
}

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
inline void name_left_bits(Cell& c, std::uint32_t left) {
  if (!left) return;
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", static_cast<unsigned>(left));
  c.flags.push_back(b);
}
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
inline Cell time_stamp(std::uint32_t v) {
  Cell c = hex(v, 8);
  std::tm tm{};
#ifdef _WIN32
  // 64 bits wide: the 32-bit time_t ends in 2038, the stamps in 2106.
  const __time64_t t = v;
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
inline Cell to_cell(const CellView& v) {
  Cell c;
  c.kind = v.kind;
  c.digits = v.digits;
  c.suffix = v.suffix;
  c.n = v.n;
  c.text = v.text;
  for (std::string_view f : v.flags) c.flags.emplace_back(f);
  c.shown = v.shown;
  return c;
}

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
// A table holds up to a million rows: each cell is kept as a header saying what
// it has, then only that, in this order: digits, the number in as few bytes as
// it needs, the text, the suffix's pointer, the flags, the shown text (texts as
// length and bytes). What most cells lack comes last.
enum : std::uint16_t {
  kKindMask = 0x7,
  kText = 1 << 3,
  kFlags = 1 << 4,
  kShown = 1 << 5,
  kSuffix = 1 << 6,
  kDigits = 1 << 7,
  kNumberShift = 8,  // 2 bits: the number takes 0, 2, 4 or 8 bytes
  kClean = 1 << 10,  // the text needs no escape: printed as it is
};
inline constexpr std::uint8_t kNumberBytes[4] = {0, 2, 4, 8};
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
// The number in the bytes its size class `size` gives it (0: the number is 0).
inline unsigned number_size(std::uint64_t n) { return !n ? 0 : n <= 0xFFFF ? 1 : n <= 0xFFFFFFFFu ? 2 : 3; }
inline char* put_number(char* p, unsigned size, std::uint64_t n) {
  if (size == 1) {
    const std::uint16_t v = static_cast<std::uint16_t>(n);
    std::memcpy(p, &v, 2);
  } else if (size == 2) {
    const std::uint32_t v = static_cast<std::uint32_t>(n);
    std::memcpy(p, &v, 4);
  } else if (size == 3) {
    std::memcpy(p, &n, 8);
  }
  return p + kNumberBytes[size];
}
inline const char* get_number(const char* p, unsigned size, std::uint64_t& n) {
  if (size == 1) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    n = v;
  } else if (size == 2) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    n = v;
  } else if (size == 3) {
    std::memcpy(&n, p, 8);
  }
  return p + kNumberBytes[size];
}
inline std::string_view get_text(const char*& p) {
  const std::size_t n = get_length(p);
  const std::string_view s(p, n);
  p += n;
  return s;
}
// Decodes the cell at `p` into `c` (every field) and moves past it.
inline void get_cell(const char*& p, CellView& c) {
  std::uint16_t h;
  std::memcpy(&h, p, 2);
  p += 2;
  c.kind = static_cast<Cell::Kind>(h & kKindMask);
  c.digits = 0;
  if (h & kDigits) c.digits = static_cast<std::uint8_t>(*p++);
  c.n = 0;
  p = get_number(p, h >> kNumberShift & 3, c.n);
  c.text = {};
  if (h & kText) c.text = get_text(p);
  c.clean = h & kClean;
  c.suffix = Suffix();
  c.flags = FlagList();
  c.shown = {};
  if (!(h & (kSuffix | kFlags | kShown))) return;  // most cells
  if (h & kSuffix) {
    std::memcpy(&c.suffix.s, p, sizeof c.suffix.s);
    p += sizeof c.suffix.s;
  }
  if (h & kFlags) {
    const std::size_t count = get_length(p);
    c.flags = FlagList(p, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) get_text(p);
  }
  if (h & kShown) c.shown = get_text(p);
}
inline CellView get_cell(const char*& p) {
  CellView c;
  get_cell(p, c);
  return c;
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

// One stored row, read in place. Its cells are views: nothing can be written
// through them into the table.
class RowView {
public:
  RowView(const char* cells, std::size_t count) : cells_(cells), count_(count) {}
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Decodes each cell once, as it comes to it.
  class iterator {
  public:
    iterator(const char* p, std::size_t left) : next_(p), left_(left) {
      if (left_) packed::get_cell(next_, cell_);
    }
    const CellView& operator*() const { return cell_; }
    iterator& operator++() {
      if (--left_) packed::get_cell(next_, cell_);
      return *this;
    }
    bool operator!=(const iterator& o) const { return left_ != o.left_; }

  private:
    const char* next_;
    std::size_t left_;
    CellView cell_;
  };
  iterator begin() const { return {cells_, count_}; }
  iterator end() const { return {nullptr, 0}; }
  const CellView operator[](std::size_t c) const {
    const char* p = cells_;
    for (std::size_t i = 0; i < c; ++i) packed::get_cell(p);
    return packed::get_cell(p);
  }
  const CellView at(std::size_t c) const {
    if (c >= count_) throw std::out_of_range("kordump row: no such cell");
    return (*this)[c];
  }

private:
  const char* cells_;
  std::size_t count_;
};

// A tool that prints text sets this before it builds any table: rows then keep
// each column's widest text form as cells are added, and the printer goes over
// them once instead of twice. JSON needs no widths.
inline bool measure_rows = false;

// The rows of a table, packed one after another in blocks of bytes (per row its
// cell count, then its cells), so a table of a million records costs a few
// bytes a cell and no allocation per row. Blocks never move: a row stays where
// it was written.
class Rows {
public:
  Rows() = default;
  Rows(std::initializer_list<std::initializer_list<Cell>> rows) {
    for (const auto& r : rows) push_back(r);
  }
  Rows(const Rows& o) : measured_(o.measured_) {
    for (const RowView r : o) {
      start_row();
      for (const CellView& c : r) put(c);
    }
  }
  Rows(Rows&& o) noexcept
      : blocks_(std::move(o.blocks_)), at_(std::exchange(o.at_, nullptr)), end_(std::exchange(o.end_, nullptr)),
        block_size_(std::exchange(o.block_size_, kFirstBlock)), starts_(std::move(o.starts_)),
        row_(std::exchange(o.row_, nullptr)), count_(o.count_), measured_(o.measured_), widths_(std::move(o.widths_)) {
    o.blocks_.clear();
    o.starts_.clear();
    o.widths_.clear();
  }
  Rows& operator=(Rows o) noexcept {
    swap(o);
    return *this;
  }
  void swap(Rows& o) noexcept {
    blocks_.swap(o.blocks_);
    std::swap(at_, o.at_);
    std::swap(end_, o.end_);
    std::swap(block_size_, o.block_size_);
    starts_.swap(o.starts_);
    std::swap(row_, o.row_);
    std::swap(count_, o.count_);
    std::swap(measured_, o.measured_);
    widths_.swap(o.widths_);
  }
  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  // Each column's widest text form (as shown_to writes it), or none: rows
  // made while measure_rows was false.
  bool measured() const { return measured_; }
  const std::vector<std::uint32_t>& widths() const { return widths_; }
  const RowView operator[](std::size_t i) const { return row_at(starts_[i]); }
  const RowView at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("kordump table: no such row");
    return (*this)[i];
  }
  class iterator {
  public:
    explicit iterator(std::deque<char*>::const_iterator at) : at_(at) {}
    const RowView operator*() const { return row_at(*at_); }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const iterator& o) const { return at_ != o.at_; }

  private:
    std::deque<char*>::const_iterator at_;
  };
  iterator begin() const { return iterator(starts_.begin()); }
  iterator end() const { return iterator(starts_.end()); }

  // A row of the cells given, in order (Cells or views of cells).
  template <class... C>
  void add(const C&... cells) {
    start_row();
    (put(cells), ...);
  }
  void push_back(std::initializer_list<Cell> cells) {
    start_row();
    for (const Cell& c : cells) put(c);
  }
  void push_back(const std::vector<Cell>& cells) {
    start_row();
    for (const Cell& c : cells) put(c);
  }
  // A row built cell by cell: start_row, then put each cell.
  void start_row() {
    if (end_ - at_ < 2) grow(2, false);
    starts_.push_back(row_ = at_);
    count_ = 0;
    at_[0] = at_[1] = 0;
    at_ += 2;
  }
  void put(const RecordField& f) {
    if (!f.max || !*f.s) return put_simple(Cell::kText, 0, 0, {}, true);  // an empty field (a column often is)
    const std::string_view bytes(f.s, bounded_length(f.s, f.max));
    // ASCII is the same in UTF-8 and in every code page file_text reads: such a
    // field (nearly every name) goes in as it is.
    const TextScan scan = scan_text(bytes);
    if (scan.ascii) {
      put_simple(Cell::kText, 0, 0, bytes, scan.clean);
    } else {
      const std::string t = file_text(bytes);
      put(text_view(t));
    }
  }
  // A Cell or a CellView.
  template <class C>
  void put(const C& c) {
    if (c.suffix.empty() && c.flags.empty() && c.shown.empty())
      put_simple(c.kind, c.digits, c.n, c.text, !c.text.empty() && (known_clean(c) || scan_text(c.text).clean));
    else
      put_any(c);
  }

private:
  // Most cells: a kind, a number (with its digits) or a text, nothing more.
  [[gnu::always_inline]] void put_simple(Cell::Kind kind, std::uint8_t digits, std::uint64_t n, std::string_view text, bool clean) {
    using namespace packed;
    const unsigned nsize = number_size(n);
    unsigned h = kind | nsize << kNumberShift;
    const std::size_t size = text.size();
    if (static_cast<std::size_t>(end_ - at_) < 16 + size) grow(16 + size, true);
    if (digits) h |= kDigits;
    if (size) h |= kText | (clean ? kClean : 0);
    const std::uint16_t header = static_cast<std::uint16_t>(h);
    std::memcpy(at_, &header, 2);
    at_[2] = static_cast<char>(digits);
    char* p = put_number(at_ + 2 + (digits != 0), nsize, n);
    if (size) {
      p = put_length(p, size);
      copy_bytes(p, text.data(), size);
      p += size;
    }
    at_ = p;
    if (measured_) {
      CellView v;
      v.kind = kind;
      v.digits = digits;
      v.n = n;
      v.text = text;
      v.clean = clean;
      measure(v);
    }
    counted();
  }
  static RowView row_at(const char* p) {
    std::uint16_t count;
    std::memcpy(&count, p, 2);
    return RowView(p + 2, count);
  }
  // A cell with a suffix, flags or a shown text.
  template <class C>
  void put_any(const C& c) {
    using namespace packed;
    const unsigned nsize = number_size(c.n);
    unsigned h = c.kind | nsize << kNumberShift;
    std::size_t need = 2 + kNumberBytes[nsize];
    if (c.digits) {
      h |= kDigits;
      need += 1;
    }
    if (!c.suffix.empty()) {
      h |= kSuffix;
      need += sizeof c.suffix.s;
    }
    if (!c.text.empty()) {
      h |= kText;
      need += length_size(c.text.size()) + c.text.size();
      if (known_clean(c) || scan_text(c.text).clean) h |= kClean;
    }
    if (!c.flags.empty()) {
      h |= kFlags;
      need += length_size(c.flags.size());
      for (std::string_view f : c.flags) need += length_size(f.size()) + f.size();
    }
    if (!c.shown.empty()) {
      h |= kShown;
      need += length_size(c.shown.size()) + c.shown.size();
    }
    if (static_cast<std::size_t>(end_ - at_) < need) grow(need, true);
    char* p = at_;
    const std::uint16_t header = static_cast<std::uint16_t>(h);
    std::memcpy(p, &header, 2);
    p += 2;
    if (c.digits) *p++ = static_cast<char>(c.digits);
    p = put_number(p, nsize, c.n);
    auto put_text = [&p](std::string_view s) {
      p = put_length(p, s.size());
      std::memcpy(p, s.data(), s.size());
      p += s.size();
    };
    if (!c.text.empty()) put_text(c.text);
    if (!c.suffix.empty()) {
      std::memcpy(p, &c.suffix.s, sizeof c.suffix.s);
      p += sizeof c.suffix.s;
    }
    if (!c.flags.empty()) {
      p = put_length(p, c.flags.size());
      for (std::string_view f : c.flags) put_text(f);
    }
    if (!c.shown.empty()) put_text(c.shown);
    at_ = p;
    if (measured_) measure(c);
    counted();
  }
  [[gnu::always_inline]] void measure(const CellView& c);  // after shown_to, below

  static bool known_clean(const CellView& c) { return c.clean; }
  static bool known_clean(const Cell&) { return false; }
  void counted() {
    const std::uint16_t count = static_cast<std::uint16_t>(++count_);
    std::memcpy(row_, &count, 2);
  }
  static constexpr std::size_t kFirstBlock = 1024, kLargestBlock = 1 << 20;
  // A new block with room for `n` more bytes; the row being written, if any,
  // moves to it whole.
  void grow(std::size_t n, bool in_row) {
    char* const row = in_row ? starts_.back() : at_;
    const std::size_t partial = static_cast<std::size_t>(at_ - row);
    const std::size_t size = std::max(block_size_, 2 * (partial + n));
    block_size_ = std::min(block_size_ * 2, kLargestBlock);
    std::unique_ptr<char[]> block(new char[size]);
    if (partial) std::memcpy(block.get(), row, partial);
    if (in_row) starts_.back() = row_ = block.get();
    at_ = block.get() + partial;
    end_ = block.get() + size;
    blocks_.push_back(std::move(block));
  }
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* at_ = nullptr;   // where the next byte goes
  char* end_ = nullptr;  // the end of the last block
  std::size_t block_size_ = kFirstBlock;
  std::deque<char*> starts_;  // where each row begins (grows without moving)
  char* row_ = nullptr;         // the last row
  std::uint32_t count_ = 0;    // its cells (a full word: no partial loads of it)
  bool measured_ = measure_rows;
  std::vector<std::uint32_t> widths_;
};

// Records of one walk. `cut`: a record was left out at the row limit.
struct Table {
  std::string key;
  std::vector<std::string> columns;
  Rows rows;
  bool cut = false;
  std::uint32_t error = 0;  // the walk ended with this failure
  std::string error_text;
  std::int64_t count = -1;  // the records the heading counts where rows fold runs (-1: the rows)
};
struct Report {
  std::string file;     // as the user gave it
  std::uint32_t error = 0;  // the file could not be inspected
  std::string message;
  std::vector<Field> facts;
  std::vector<Group> groups;
  std::vector<Table> tables;
  std::vector<Group> closing;  // text: after the tables (the file's properties)
};

// Where printed text goes. Every printer is written once over a sink with
// put(char) and put(string_view):
// - StringSink appends to a text;
// - Counter only counts the bytes (a column's width);
// - Writer writes through a pointer into a text it grows in large steps, for the
//   rows of large tables: no call and no capacity check per character.
struct StringSink {
  std::string& o;
  void put(char c) { o += c; }
  void put(std::string_view s) { o.append(s.data(), s.size()); }
  // `n` more bytes for the caller to fill.
  char* take(std::size_t n) {
    o.resize(o.size() + n);
    return o.data() + o.size() - n;
  }
};
struct Counter {
  std::size_t n = 0;
  void put(char) { ++n; }
  void put(std::string_view s) { n += s.size(); }
};
// Large outputs can be handed on in blocks as they are made: whenever a table's
// rows have taken the text past kDrainBlock bytes, `drain` is given all of it
// (to write out), and the text is then written over from its start.
using Drain = std::function<void(std::string_view)>;
inline constexpr std::size_t kDrainBlock = 1 << 18;

class Writer {
public:
  explicit Writer(std::string& o) : o_(o), at_(o.size()) { attach(); }
  ~Writer() { o_.resize(at()); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  void put(char c) {
    if (p_ == end_) grow(1);
    *p_++ = c;
  }
  void put(std::string_view s) {
    const std::size_t n = s.size();
    if (static_cast<std::size_t>(end_ - p_) < n) grow(n);
    copy_bytes(p_, s.data(), n);
    p_ += n;
  }
  // `n` more bytes for the caller to fill.
  char* take(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) grow(n);
    p_ += n;
    return p_ - n;
  }
  void fill(std::size_t n, char c) {
    if (static_cast<std::size_t>(end_ - p_) < n) grow(n);
    if (n <= 16) {
      for (std::size_t i = 0; i < n; ++i) p_[i] = c;
    } else {
      std::memset(p_, c, n);
    }
    p_ += n;
  }
  // Where the next byte goes, counted from the start of the text.
  std::size_t at() const { return static_cast<std::size_t>(p_ - o_.data()); }
  // Takes back the blanks written since `from`.
  void trim_blanks(std::size_t from) {
    while (at() > from && p_[-1] == ' ') --p_;
  }
  // Between rows: the text so far to `drain`, once it is large enough.
  void drain_if(const Drain* drain) {
    if (!drain || at() < kDrainBlock) return;
    (*drain)(std::string_view(o_.data(), at()));
    p_ = o_.data();  // the text keeps its length: nothing is filled again
  }

private:
  static constexpr std::size_t kStep = 1 << 16;
  void attach() {
    p_ = o_.data() + at_;
    end_ = o_.data() + o_.size();
  }
  // The text is made longer a step at a time (its capacity doubling as it
  // must), and cut back to what was written at the end.
  void grow(std::size_t n) {
    at_ = at();
    const std::size_t want = at_ + std::max(n, kStep);
    if (want > o_.capacity()) o_.reserve(std::max(want, 2 * o_.capacity()));
    o_.resize(want);
    attach();
  }
  std::string& o_;
  std::size_t at_;
  char* p_ = nullptr;
  char* end_ = nullptr;
};

// The runs of `s` that need no escape go in whole, each byte between them as
// `escape` writes it.
template <class Out, class Escape>
void escaped(Out& o, std::string_view s, bool quotes, Escape escape) {
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t end = clean_run(s, at, quotes);
    o.put(s.substr(at, end - at));
    if (end == s.size()) break;
    escape(static_cast<unsigned char>(s[end]));
    at = end + 1;
  }
}

// UTF-8 text inside a JSON string: quotes, backslashes and control characters escaped.
template <class Out>
void json_escaped_all(Out& o, std::string_view s) {
  escaped(o, s, true, [&o](unsigned char c) {
    if (c == '"' || c == '\\') {
      o.put('\\');
      o.put(static_cast<char>(c));
    } else {
      static const char kDigits[] = "0123456789abcdef";
      const char b[6] = {'\\', 'u', '0', '0', kDigits[c >> 4], kDigits[c & 0xF]};
      o.put(std::string_view(b, 6));
    }
  });
}
// `clean`: known to hold nothing to escape.
template <class Out>
void json_escaped(Out& o, std::string_view s, bool clean = false) {
  if (clean || s.empty()) o.put(s);
  else json_escaped_all(o, s);
}
// JSON string of UTF-8 text.
template <class Out>
void json_string(Out& o, std::string_view s, bool clean = false) {
  o.put('"');
  json_escaped(o, s, clean);
  o.put('"');
}
inline void json_string(std::string& o, std::string_view s) {
  StringSink out{o};
  json_string(out, s);
}

// Text output: control characters from a file must not reach the terminal as such.
template <class Out>
void plain_all(Out& o, std::string_view s) {
  escaped(o, s, false, [&o](unsigned char c) {
    static const char kDigits[] = "0123456789ABCDEF";
    const char b[4] = {'\\', 'x', kDigits[c >> 4], kDigits[c & 0xF]};
    o.put(std::string_view(b, 4));
  });
}
// `clean`: known to hold nothing to escape.
template <class Out>
void plain(Out& o, std::string_view s, bool clean = false) {
  if (clean || s.empty()) o.put(s);
  else plain_all(o, s);
}
// An error code as the text output shows it: in hexadecimal, with its name where it
// is one the suite or the platform gives here ("0x20000001 KOR_ERROR_NOT_EXECUTABLE").
inline std::string error_code(std::uint32_t code) {
  static const struct {
    std::uint32_t code;
    const char* name;
  } kNames[] = {{2, "ERROR_FILE_NOT_FOUND"}, {3, "ERROR_PATH_NOT_FOUND"}, {5, "ERROR_ACCESS_DENIED"},
                {8, "ERROR_NOT_ENOUGH_MEMORY"}, {14, "ERROR_OUTOFMEMORY"}, {18, "ERROR_NO_MORE_FILES"},
                {30, "ERROR_READ_FAULT"}, {87, "ERROR_INVALID_PARAMETER"}, {110, "ERROR_OPEN_FAILED"},
                {120, "ERROR_CALL_NOT_IMPLEMENTED"}, {127, "ERROR_PROC_NOT_FOUND"}, {259, "ERROR_NO_MORE_ITEMS"},
                {1812, "ERROR_RESOURCE_DATA_NOT_FOUND"}, {1813, "ERROR_RESOURCE_TYPE_NOT_FOUND"},
                {1814, "ERROR_RESOURCE_NAME_NOT_FOUND"}, {0x20000001, "KOR_ERROR_NOT_EXECUTABLE"},
                {0x20000003, "KOR_ERROR_VERSION_ITEM"}, {0x20000005, "KOR_ERROR_NO_VERSION"},
                {0x20000006, "KOR_ERROR_NOT_OPEN"}, {0x20000008, "KOR_ERROR_NOT_APPLICABLE"},
                {0x20000009, "KOR_ERROR_REGISTER_NOTHING"}};
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", code);
  for (const auto& n : kNames)
    if (n.code == code) return std::string(hex) + " " + n.name;
  return hex;
}

inline void plain(std::string& o, std::string_view s) {
  StringSink out{o};
  plain(out, s);
}

inline std::size_t decimal_digits(std::uint64_t v) {
  std::size_t n = 1;
  for (; v >= 100; v /= 100) n += 2;
  return n + (v >= 10);
}
// A number in decimal, two digits at a time, written where it goes; only
// counted for a Counter.
template <class Out>
void decimal(Out& o, std::uint64_t v, bool negative = false) {
  const std::size_t n = decimal_digits(v) + negative;
  if constexpr (std::is_same_v<Out, Counter>) {
    o.n += n;
  } else {
    static const char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char* const start = o.take(n);
    char* p = start + n;
    for (; v >= 100; v /= 100) {
      p -= 2;
      std::memcpy(p, kPairs + 2 * (v % 100), 2);
    }
    if (v >= 10) {
      p -= 2;
      std::memcpy(p, kPairs + 2 * v, 2);
    } else {
      *--p = static_cast<char>('0' + v);
    }
    if (negative) *start = '-';
  }
}
template <class Out>
void signed_decimal(Out& o, std::uint64_t twos) {
  const bool negative = twos >> 63;
  decimal(o, negative ? ~twos + 1 : twos, negative);
}

// The text form of a cell.
template <class Out>
[[gnu::always_inline]] inline void shown_to(Out& o, const CellView& c) {
  if (!c.shown.empty()) {
    o.put(c.shown);
    return;
  }
  switch (c.kind) {
    case Cell::kNone: return;
    case Cell::kText: plain(o, c.text, c.clean); return;
    case Cell::kNum: decimal(o, c.n); break;
    case Cell::kHex: {
      static const char kDigits[] = "0123456789ABCDEF";
      int n = (std::bit_width(c.n) + 3) / 4;
      if (n < c.digits) n = c.digits;
      if (n == 0) n = 1;
      if constexpr (std::is_same_v<Out, Counter>) {
        o.n += 2 + static_cast<std::size_t>(n);
      } else {
        char* const b = o.take(2 + static_cast<std::size_t>(n));
        b[0] = '0';
        b[1] = 'x';
        std::uint64_t v = c.n;
        for (char* q = b + 2 + n; q > b + 2; v >>= 4) *--q = kDigits[v & 0xF];
      }
      break;
    }
    case Cell::kBool: o.put(c.n ? "yes" : "no"); break;
    case Cell::kInt: signed_decimal(o, c.n); break;
  }
  if (!c.flags.empty()) {
    o.put(" (");
    bool first = true;
    for (std::string_view f : c.flags) {
      if (!first) o.put(' ');
      first = false;
      o.put(f);
    }
    o.put(')');
  } else if (!c.text.empty()) {
    o.put(" (");
    plain(o, c.text, c.clean);
    o.put(')');
  }
}
[[gnu::always_inline]] inline void Rows::measure(const CellView& c) {
  Counter size;
  shown_to(size, c);
  if (widths_.size() <= count_) widths_.resize(count_ + 1);
  if (size.n > widths_[count_]) widths_[count_] = static_cast<std::uint32_t>(size.n);
}

// Appends the text form of a cell.
inline void shown_into(std::string& o, const CellView& c) {
  StringSink out{o};
  shown_to(out, c);
}
inline std::string shown(const CellView& c) {
  std::string o;
  shown_into(o, c);
  return o;
}

inline std::string label(std::string k) {
  for (char& c : k)
    if (c == '_') c = ' ';
  return k;
}

template <class Out>
[[gnu::always_inline]] inline void json_value(Out& o, const CellView& c) {
  switch (c.kind) {
    case Cell::kNone: o.put("null"); break;
    case Cell::kText: json_string(o, c.text, c.clean); break;
    case Cell::kNum:
    case Cell::kHex: decimal(o, c.n); break;
    case Cell::kBool: o.put(c.n ? "true" : "false"); break;
    case Cell::kInt: signed_decimal(o, c.n); break;
  }
}
// `quoted`: the key already written as `"key": ` (a table's columns are written once).
template <class Out>
[[gnu::always_inline]] inline void json_field(Out& o, std::string_view key, const CellView& c, const std::string* quoted = nullptr) {
  if (quoted) {
    o.put(*quoted);
  } else {
    json_string(o, key);
    o.put(": ");
  }
  json_value(o, c);
  if (c.suffix.empty() || c.kind == Cell::kText) return;
  o.put(", \"");
  json_escaped(o, key);
  json_escaped(o, c.suffix.s);
  o.put("\": ");
  if (c.suffix == "_names") {
    o.put('[');
    bool first = true;
    for (std::string_view f : c.flags) {
      if (!first) o.put(", ");
      first = false;
      json_string(o, f);
    }
    o.put(']');
  } else {
    json_string(o, c.text, c.clean);
  }
}
inline void json_field(std::string& o, std::string_view key, const CellView& c) {
  StringSink out{o};
  json_field(out, key, c);
}

// A table's lines: the column names, then a line per row, each column as wide
// as its widest cell. Every cell is measured (as it was added, or here), then
// shown into its line, so no table-sized copy is made.
inline void print_rows(std::string& o, const Table& t, const Drain* drain) {
  const std::size_t ncol = t.columns.size();
  std::vector<std::size_t> widths(ncol);
  for (std::size_t c = 0; c < ncol; ++c) widths[c] = t.columns[c].size();
  if (t.rows.measured()) {
    const std::vector<std::uint32_t>& measured = t.rows.widths();
    for (std::size_t c = 0; c < ncol && c < measured.size(); ++c) widths[c] = std::max<std::size_t>(widths[c], measured[c]);
  } else {
    for (const RowView row : t.rows) {
      std::size_t c = 0;
      for (const CellView& v : row) {
        if (c == ncol) break;
        Counter size;
        shown_to(size, v);
        if (size.n > widths[c]) widths[c] = size.n;
        ++c;
      }
    }
  }
  Writer w(o);
  // A line ends where its last text does: empty cells at the end leave no
  // blanks, and a short row's missing cells are empty ones.
  auto pad = [&](std::size_t c, std::size_t shown) {
    if (c + 1 < ncol) w.fill(widths[c] - shown, ' ');
  };
  auto end_line = [&](std::size_t c, std::size_t start) {
    for (; c < ncol; ++c) {
      w.put(' ');
      pad(c, 0);
    }
    w.trim_blanks(start);
    w.put('\n');
  };
  std::size_t start = w.at();
  w.put("   ");
  for (std::size_t c = 0; c < ncol; ++c) {
    w.put(' ');
    w.put(t.columns[c]);
    pad(c, t.columns[c].size());
  }
  end_line(ncol, start);
  for (const RowView row : t.rows) {
    start = w.at();
    w.put("   ");
    std::size_t c = 0;
    for (const CellView& v : row) {
      if (c == ncol) break;
      w.put(' ');
      const std::size_t before = w.at();
      shown_to(w, v);
      pad(c, w.at() - before);
      ++c;
    }
    end_line(c, start);
    w.drain_if(drain);
  }
}

inline void print_text(std::string& o, const Report& r, const Drain* drain = nullptr) {
  plain(o, r.file);
  o += '\n';
  std::size_t w = 0;
  for (const Field& f : r.facts) w = f.key.size() > w ? f.key.size() : w;
  for (const Field& f : r.facts) {
    o += "  " + label(f.key) + std::string(w - f.key.size() + 2, ' ');
    o += shown(f.value) + '\n';
  }
  auto group = [&](const Group& g) {
    o += "\n  " + label(g.key) + '\n';
    std::size_t gw = 0;
    for (const Field& f : g.fields) gw = f.key.size() > gw ? f.key.size() : gw;
    for (const Field& f : g.fields) o += "    " + label(f.key) + std::string(gw - f.key.size() + 2, ' ') + shown(f.value) + '\n';
  };
  for (const Group& g : r.groups) group(g);
  for (const Table& t : r.tables) {
    o += "\n  " + label(t.key) + " (" + std::to_string(t.count >= 0 ? static_cast<std::size_t>(t.count) : t.rows.size()) +
         (t.cut ? " shown" : "") + ")\n";
    if (t.rows.empty() && !t.error) continue;
    print_rows(o, t, drain);
    if (t.error) o += "    (walk ended early: error " + error_code(t.error) + ": " + t.error_text + ")\n";
    if (t.cut) o += "    (stopped after " + std::to_string(t.rows.size()) + " records: --max=N to change)\n";
  }
  for (const Group& g : r.closing) group(g);
  o += '\n';
}

// One table as `"key": {"rows": [...], "cut": bool, "error": null or {...}}`.
inline void json_table(std::string& o, const Table& t, const Drain* drain = nullptr) {
  json_string(o, t.key);
  o += ": {\"rows\": [";
  std::vector<std::string> quoted(t.columns.size());
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    json_string(quoted[c], t.columns[c]);
    quoted[c] += ": ";
  }
  {
    Writer w(o);
    bool first = true;
    for (const RowView row : t.rows) {
      w.put(first ? "\n    {" : ",\n    {");
      first = false;
      std::size_t c = 0;
      for (const CellView& v : row) {
        if (c == t.columns.size()) break;
        if (c) w.put(", ");
        json_field(w, t.columns[c], v, &quoted[c]);
        ++c;
      }
      w.put('}');
      w.drain_if(drain);
    }
  }
  o += t.rows.empty() ? "]" : "\n  ]";
  o += ", \"cut\": ";
  o += t.cut ? "true" : "false";
  o += ", \"error\": ";
  if (t.error) {
    o += "{\"code\": " + std::to_string(t.error) + ", \"message\": ";
    json_string(o, t.error_text);
    o += '}';
  } else {
    o += "null";
  }
  o += '}';
}

// Tables that belong to no file (the registry, the running system) as one object.
inline void print_json_tables(std::string& o, const std::string& key, const std::vector<Table>& tables) {
  json_string(o, key);
  o += ": {";
  for (std::size_t i = 0; i < tables.size(); ++i) {
    o += i ? ",\n  " : "\n  ";
    json_table(o, tables[i]);
  }
  o += '}';
}

inline void print_json(std::string& o, const Report& r, const Drain* drain = nullptr) {
  o += "{\"file\": ";
  json_string(o, r.file);
  if (r.error) {
    o += ", \"error\": {\"code\": " + std::to_string(r.error) + ", \"message\": ";
    json_string(o, r.message);
    o += "}}";
    return;
  }
  for (const Field& f : r.facts) {
    o += ", ";
    json_field(o, f.key, f.value);
  }
  std::vector<const Group*> groups;
  for (const Group& g : r.groups) groups.push_back(&g);
  for (const Group& g : r.closing) groups.push_back(&g);
  for (const Group* gp : groups) {
    const Group& g = *gp;
    o += ",\n  ";
    json_string(o, g.key);
    o += ": {";
    for (std::size_t i = 0; i < g.fields.size(); ++i) {
      if (i) o += ", ";
      json_field(o, g.fields[i].key, g.fields[i].value);
    }
    o += '}';
  }
  for (const Table& t : r.tables) {
    o += ",\n  ";
    json_table(o, t, drain);
  }
  o += '}';
}

}  // namespace kordump
