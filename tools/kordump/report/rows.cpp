/*
 * Holds the parts of row packing that are not inline: copying a table, cells with more than a
 * number or text, and new blocks. put_any writes what packed::get_cell reads, so a change to the
 * order or size of a part must be made in both.
 */
#include "tools/kordump/report/rows.h"

namespace kordump {

// Packs every cell anew into blocks of its own; widths are measured again on the way. Suffix texts
// stay shared, as only their pointer is stored.
Rows::Rows(const Rows& o) : measured_(o.measured_) {
  for (const RowView r : o) {
    start_row();
    for (const CellView& c : r) put(c);
  }
}

template <class C>
void Rows::put_any(const C& c) {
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
  // `need` is complete before anything is written, so one grow is enough and `p` stays valid to
  // the end.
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
  // Must come before counted(), as measure takes count_ as this cell's column.
  if (measured_) measure(c);
  counted();
}
// The header only declares put_any, so other units link to these two.
template void Rows::put_any(const Cell&);
template void Rows::put_any(const CellView&);

// A new block with room for `n` more bytes; the row being written, if any,
// moves to it whole.
void Rows::grow(std::size_t n, bool in_row) {
  char* const row = in_row ? starts_.back() : at_;
  const std::size_t partial = static_cast<std::size_t>(at_ - row);
  // Room for twice the row so far lets a long row go on without moving at each cell; it may exceed
  // kLargestBlock.
  const std::size_t size = std::max(block_size_, 2 * (partial + n));
  block_size_ = std::min(block_size_ * 2, kLargestBlock);
  std::unique_ptr<char[]> block(new char[size]);
  if (partial) std::memcpy(block.get(), row, partial);
  // counted() writes through row_, so it must follow the moved row.
  if (in_row) starts_.back() = row_ = block.get();
  at_ = block.get() + partial;
  end_ = block.get() + size;
  blocks_.push_back(std::move(block));
}

}  // namespace kordump
