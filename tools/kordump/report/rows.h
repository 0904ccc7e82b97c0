// A table's rows, packed a few bytes a cell, and the tables and reports made of
// them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/kordump/report/cell.h"
#include "tools/kordump/report/format.h"
#include "tools/kordump/report/sink.h"

namespace kordump {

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

// The rows of a table, packed one after another in blocks of bytes (per row its
// cell count, then its cells), so a table of a million records costs a few
// bytes a cell and no allocation per row. Blocks never move: a row stays where
// it was written.
class Rows {
public:
  Rows() = default;
  // `measure`: keep each column's widest text form as cells are added, so that
  // the text printer goes over the rows once instead of twice (JSON needs no
  // widths).
  explicit Rows(bool measure) : measured_(measure) {}
  Rows(std::initializer_list<std::initializer_list<Cell>> rows) {
    for (const auto& r : rows) push_back(r);
  }
  Rows(const Rows& o);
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
  // made without measuring.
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
  // A cell with a suffix, flags or a shown text (a Cell or a CellView).
  template <class C>
  void put_any(const C& c);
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
  void grow(std::size_t n, bool in_row);
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* at_ = nullptr;   // where the next byte goes
  char* end_ = nullptr;  // the end of the last block
  std::size_t block_size_ = kFirstBlock;
  std::deque<char*> starts_;  // where each row begins (grows without moving)
  char* row_ = nullptr;         // the last row
  std::uint32_t count_ = 0;    // its cells (a full word: no partial loads of it)
  bool measured_ = false;
  std::vector<std::uint32_t> widths_;
};

// Rows made as they are printed, from records a table's builder keeps in a
// form of its own: for the tables of tens of thousands of records, where
// packing each cell and reading it back costs more than making it again.
class RowMaker {
public:
  virtual ~RowMaker() = default;
  virtual std::size_t size() const = 0;
  // Each column's widest text form (as shown_to writes it).
  virtual const std::vector<std::uint32_t>& widths() const = 0;
  // Hands each row's cells to `row`, in order; the views last for that call.
  using Row = std::function<void(const CellView* cells, std::size_t count)>;
  virtual void each(const Row& row) const = 0;
  // The rows written straight as the printers write them (text_line and
  // json_object below), where a maker knows its rows well enough to; false:
  // the printers go through each().
  virtual bool text_lines(Writer&, const std::size_t* /*widths*/, std::size_t /*ncol*/, const Drain*) const {
    return false;
  }
  virtual bool json_objects(Writer&, const std::vector<std::string>& /*columns*/, const std::string* /*quoted*/,
                            bool& /*first*/, const Drain*) const {
    return false;
  }
};
// A table's text line of one row: the indent, each cell padded to its column's
// width (the last column is not), no blanks at the end.
void text_line(Writer& w, const CellView* cells, std::size_t n, const std::size_t* widths, std::size_t ncol);
// One row as a JSON object, after a comma unless `first` (which it clears).
// `quoted`: each column's key as `"key": `.
void json_object(Writer& w, const CellView* cells, std::size_t n, const std::vector<std::string>& columns,
                 const std::string* quoted, bool& first);

// Records of one walk. `cut`: a record was left out at the row limit.
struct Table {
  std::string key;
  std::vector<std::string> columns;
  Rows rows;
  bool cut = false;
  std::uint32_t error = 0;  // the walk ended with this failure
  std::string error_text;
  std::int64_t count = -1;  // the records the heading counts where rows fold runs (-1: the rows)
  // Where set, the rows come from here and `rows` stays empty (kordump's own
  // printing only: other readers of tables are given packed rows).
  std::shared_ptr<const RowMaker> made{};
  std::size_t size() const { return made ? made->size() : rows.size(); }
  bool empty() const { return size() == 0; }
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

[[gnu::always_inline]] inline void Rows::measure(const CellView& c) {
  Counter size;
  shown_to(size, c);
  if (widths_.size() <= count_) widths_.resize(count_ + 1);
  if (size.n > widths_[count_]) widths_[count_] = static_cast<std::uint32_t>(size.n);
}

}  // namespace kordump
