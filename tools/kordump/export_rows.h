// The PE exports table kept as its records, for kordump's own printing: a DLL
// may export tens of thousands of names, and a row kept as a few bytes is far
// cheaper to keep, and to write out as a line, than the six packed cells of
// each row, folded into a second table after the walk. (Memory that is touched
// for the first time costs a page fault a page: what is kept is kept small.)
// The rows it makes are the cells exports() and fold_unused_entries() give;
// the lines and objects it writes are those the printers make of them.
// Portable.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korlib_records.h"
#include "tools/kordump/report.h"

namespace kordump {

class ExportRows final : public RowMaker {
public:
  // `fold`: runs of unused slots become one row each (else every slot keeps
  // its row, with a count of 1).
  explicit ExportRows(bool fold) : fold_(fold), widths_(6, 0) {}

  // One record of the walk, in order.
  void add(const KorPeExport& e) {
    ++records_;
    if (fold_ && e.kind == KOR_EXPORT_UNUSED) {
      if (!run_) first_ = e.ordinal;
      last_ = e.ordinal;
      ++run_;
      return;
    }
    close_run();
    if (fold_) ++used_;
    const unsigned kind = e.kind < 3 ? e.kind : 3;
    TextScan scan;
    const std::string_view name(e.name, field_length(e.name, sizeof e.name, scan));
    if (!scan.ascii || !scan.clean || (e.flags & KOR_EXPORT_FORWARDED)) {
      add_texts(e, kind, name, scan);
      return;
    }
    // Nearly every row: a name as it is, no forwarder. The widths of the
    // columns whose width only grows with the value are taken at the end.
    put_row(e.ordinal, e.address, kind, name, true, {}, true, false);
    note(e.ordinal, e.address, kind);
    if (name.size() > widths_[3]) widths_[3] = static_cast<std::uint32_t>(name.size());
  }
  // After the last record: a run of unused slots still open becomes its row.
  void finish() {
    close_run();
    if (!kinds_) return;  // no row but runs
    widen(0, decimal_digits(most_ordinal_));
    widen(1, hex_width(most_address_));
    for (unsigned k = 0; k < 4; ++k)
      if (kinds_ >> k & 1) widen(2, kKinds[k].size());
    widen(5, 1);
  }

  // Slots walked (the row limit counts these), and the used ones (the heading's).
  std::size_t records() const { return records_; }
  std::int64_t used() const { return static_cast<std::int64_t>(used_); }

  std::size_t size() const override { return size_; }
  const std::vector<std::uint32_t>& widths() const override { return widths_; }
  void each(const Row& row) const override {
    CellView cells[6];
    for_each_row([&](const Rec& r) {
      cells_of(r, cells);
      row(cells, 6);
    });
  }

  // Rows whose texts need no escape are written here, straight; the others as
  // the printers write any row.
  bool text_lines(Writer& w, const std::size_t* widths, std::size_t ncol, const Drain* drain) const override {
    if (ncol != 6) return false;
    // Every plain row's line is as long as every other's (each column padded
    // to its width, a count of 1 last): a line of blanks with its count is
    // copied, and the fields written where their columns start.
    std::size_t at[5];
    std::size_t n = 4;
    for (std::size_t c = 0; c < 5; ++c) {
      at[c] = n;
      n += widths[c] + 1;
    }
    std::string blank(n, ' ');
    blank += "1\n";
    const std::size_t line = blank.size();
    in_order(w, drain, false, [&](Writer& w, const Rec& r, bool) {
      if (!plain_row(r) || !r.fwd.empty()) {
        CellView cells[6];
        cells_of(r, cells);
        text_line(w, cells, 6, widths, ncol);
        return;
      }
      char* const p = w.room(line + 16);
      std::memcpy(p, blank.data(), line);
      put_decimal(p + at[0], r.ordinal);
      put_hex(p + at[1], r.address);
      copy_bytes(p + at[2], kKinds[r.kind].data(), kKinds[r.kind].size());
      copy_bytes(p + at[3], r.name.data(), r.name.size());
      w.advance(line);
    });
    return true;
  }
  bool json_objects(Writer& w, const std::vector<std::string>& columns, const std::string* quoted, bool& first,
                    const Drain* drain) const override {
    if (columns.size() != 6) return false;
    // What comes between a plain row's values, each kept with room to be
    // copied as a whole block of kPiece bytes (and then only its own counted).
    const std::string pieces[7] = {",\n    {" + quoted[0], ", " + quoted[1], ", " + quoted[2] + '"',
                                   "\", " + quoted[3] + '"', "\", " + quoted[4] + '"', "\", " + quoted[5] + "1}",
                                   "\n    {" + quoted[0]};
    for (const std::string& piece : pieces)
      if (piece.size() > kPiece) return false;
    char blocks[7][kPiece] = {};
    for (std::size_t i = 0; i < 7; ++i) std::memcpy(blocks[i], pieces[i].data(), pieces[i].size());
    std::size_t most = 3 * 20 + 8;  // the numbers, a kind
    for (const std::string& piece : pieces) most += kPiece + piece.size();
    in_order(w, drain, first, [&](Writer& w, const Rec& r, bool first) {
      if (!plain_row(r)) {
        CellView cells[6];
        cells_of(r, cells);
        json_object(w, cells, 6, columns, quoted, first);
        return;
      }
      char* const start = w.room(most + r.name.size() + r.fwd.size());
      char* p = start;
      auto piece = [&](std::size_t i) {
        std::memcpy(p, blocks[i], kPiece);
        p += pieces[i].size();
      };
      piece(first ? 6 : 0);
      p = put_decimal(p, r.ordinal);
      piece(1);
      p = put_decimal(p, r.address);
      piece(2);
      copy_bytes(p, kKinds[r.kind].data(), kKinds[r.kind].size());
      p += kKinds[r.kind].size();
      piece(3);
      copy_bytes(p, r.name.data(), r.name.size());
      p += r.name.size();
      piece(4);
      copy_bytes(p, r.fwd.data(), r.fwd.size());
      p += r.fwd.size();
      piece(5);
      w.advance(static_cast<std::size_t>(p - start));
    });
    if (size_) first = false;
    return true;
  }

private:
  // Each row is kept as a few bytes in blocks: a byte of bits (below; the kind
  // from bit 3), the ordinal unless it follows the last row's, the address,
  // the name, and the forwarder where there is one (texts as their length, one
  // byte below 255, else 255 and two bytes, then their bytes). A run of unused
  // slots (kRun) keeps its count as its address and its range ("14-100", shown
  // for its ordinal) as its name.
  enum : std::uint8_t { kRun = 1, kNameClean = 2, kFwdClean = 4, kNextOrdinal = 32, kForwarder = 64 };
  // A row read back.
  struct Rec {
    std::uint32_t address = 0;
    std::uint32_t ordinal = 0;
    std::uint8_t kind = 0;  // index into kKinds
    std::uint8_t bits = 0;
    std::string_view name, fwd;
  };
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t used;
  };
  static constexpr std::string_view kKinds[] = {"named", "unused", "ordinal", "?"};
  static constexpr std::size_t kBlock = 1 << 16, kPiece = 32;

  // A row whose texts are not all plain ASCII, or that has a forwarder.
  void add_texts(const KorPeExport& e, unsigned kind, std::string_view name_bytes, const TextScan& scan) {
    std::string name_utf8, fwd_utf8;
    bool name_clean = true, fwd_clean = true;
    const std::string_view name = utf8(name_bytes, scan, name_utf8, name_clean);
    std::string_view fwd;
    if (e.flags & KOR_EXPORT_FORWARDED) {
      TextScan fwd_scan;
      fwd = utf8(std::string_view(e.forwarder, field_length(e.forwarder, KOR_PATH, fwd_scan)), fwd_scan, fwd_utf8,
                 fwd_clean);
    }
    put_row(e.ordinal, e.address, kind, name, name_clean, fwd, fwd_clean, false);
    note(e.ordinal, e.address, kind);
    widen(3, text_width(name, name_clean));
    widen(4, text_width(fwd, fwd_clean));
  }
  // What a row adds to the widths of the columns that grow with the value.
  void note(std::uint32_t ordinal, std::uint32_t address, unsigned kind) {
    if (ordinal > most_ordinal_) most_ordinal_ = ordinal;
    if (address > most_address_) most_address_ = address;
    kinds_ |= 1u << kind;
  }
  // A row that is no run and whose texts need no escape: written straight.
  static bool plain_row(const Rec& r) {
    return (r.bits & (kRun | kNameClean | kFwdClean)) == (kNameClean | kFwdClean);
  }

  template <class F>
  void for_each_row(F f) const {
    for (const Block& b : blocks_) rows_of(b, f);
  }
  template <class F>
  static void rows_of(const Block& b, F f) {
    Rec r;
    std::uint32_t next_ordinal = 0;
    const char* p = b.bytes.get();
    const char* const end = p + b.used;
    while (p < end) {
      r.bits = static_cast<std::uint8_t>(*p++);
      r.kind = r.bits >> 3 & 3;
      if (r.bits & kNextOrdinal) {
        r.ordinal = next_ordinal;
      } else {
        std::uint16_t o;
        std::memcpy(&o, p, 2);
        p += 2;
        r.ordinal = o;
      }
      std::memcpy(&r.address, p, 4);
      p += 4;
      r.name = get_text(p);
      r.fwd = r.bits & kForwarder ? get_text(p) : std::string_view();
      next_ordinal = following(r.ordinal, r.address, r.bits & kRun);
      f(r);
    }
  }
  // Writes every row with `row(writer, rec, first)` (`first`: the table's first row).
  template <class F>
  void in_order(Writer& w, const Drain* drain, bool first, F row) const {
    for (const Block& b : blocks_)
      rows_of(b, [&](const Rec& r) {
        row(w, r, first);
        first = false;
        w.drain_if(drain);
      });
  }
  // The ordinal after a row's (a run's: after its last slot).
  static std::uint32_t following(std::uint32_t ordinal, std::uint32_t address, bool run) {
    return (run ? ordinal + address : ordinal + 1) & 0xFFFF;
  }
  static std::string_view get_text(const char*& p) {
    std::size_t n = static_cast<unsigned char>(*p++);
    if (n == 255) {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      p += 2;
      n = v;
    }
    const std::string_view s(p, n);
    p += n;
    return s;
  }
  static char* put_text(char* p, std::string_view s) {
    if (s.size() < 255) {
      *p++ = static_cast<char>(s.size());
    } else {
      *p++ = static_cast<char>(255);
      const std::uint16_t v = static_cast<std::uint16_t>(s.size());
      std::memcpy(p, &v, 2);
      p += 2;
    }
    copy_bytes(p, s.data(), s.size());
    return p + s.size();
  }
  // One row onto the last block (a new one when it has no room).
  void put_row(std::uint32_t ordinal, std::uint32_t address, unsigned kind, std::string_view name, bool name_clean,
               std::string_view fwd, bool fwd_clean, bool run) {
    const std::size_t need = 1 + 2 + 4 + 3 + name.size() + 3 + fwd.size();
    // Each block's first row keeps its ordinal: a block is read on its own.
    bool fresh = false;
    if (blocks_.empty() || kBlock - blocks_.back().used < need) {
      blocks_.push_back({std::unique_ptr<char[]>(new char[kBlock > need ? kBlock : need]), 0});
      fresh = true;
    }
    Block& b = blocks_.back();
    char* const start = b.bytes.get() + b.used;
    char* p = start + 1;
    std::uint8_t bits = static_cast<std::uint8_t>(kind << 3);
    if (run) bits |= kRun;
    if (name_clean) bits |= kNameClean;
    if (fwd_clean) bits |= kFwdClean;
    if (!fresh && ordinal == next_ordinal_) {
      bits |= kNextOrdinal;
    } else {
      const std::uint16_t o = static_cast<std::uint16_t>(ordinal);
      std::memcpy(p, &o, 2);
      p += 2;
    }
    std::memcpy(p, &address, 4);
    p += 4;
    p = put_text(p, name);
    if (!fwd.empty()) {
      bits |= kForwarder;
      p = put_text(p, fwd);
    }
    *start = static_cast<char>(bits);
    b.used += static_cast<std::size_t>(p - start);
    next_ordinal_ = following(ordinal, address, run);
    ++size_;
  }

  // A record's text made UTF-8 as a row's field is (in `converted` when it is
  // not ASCII); `clean`: it needs no escape.
  static std::string_view utf8(std::string_view bytes, const TextScan& scan, std::string& converted, bool& clean) {
    clean = scan.clean;
    if (scan.ascii) return bytes;
    converted = file_text(bytes);
    clean = scan_text(converted).clean;
    return converted;
  }
  // Up to the first NUL of a record's field of `max` bytes, with what scan_text
  // says of those bytes, in one pass of eight bytes at a time (a name is a few
  // words: memchr and then the scan would each be a call and a pass).
  static std::size_t field_length(const char* s, std::size_t max, TextScan& scan) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kFill = 0x4141414141414141u;  // 'A's need nothing
    std::uint64_t high = 0, hit = 0;
    std::size_t at = 0;
    for (; at + 8 <= max; at += 8) {
      std::uint64_t x;
      std::memcpy(&x, s + at, 8);
      const std::uint64_t zero = (x - kOnes) & ~x & kHighBits;  // its lowest bit marks the first NUL
      if (zero) {
        const std::uint64_t below = ((zero & (~zero + 1)) >> 7) - 1;  // the bytes before that NUL
        x = (x & below) | (kFill & ~below);
        high |= x;
        hit |= escape_bits(x, true);
        scan = {!(high & kHighBits), !hit};
        return at + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
      }
      high |= x;
      hit |= escape_bits(x, true);
    }
    for (; at < max && s[at]; ++at) {
      const unsigned char c = static_cast<unsigned char>(s[at]);
      high |= c;
      if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') hit = 1;
    }
    scan = {!(high & kHighBits), !hit};
    return at;
  }
  static std::size_t text_width(std::string_view s, bool clean) {
    if (clean) return s.size();
    Counter n;
    plain(n, s, false);
    return n.n;
  }
  static std::size_t hex_width(std::uint32_t v) {
    const std::size_t n = (static_cast<std::size_t>(std::bit_width(v)) + 3) / 4;
    return 2 + (n < 8 ? 8 : n);
  }
  static char* put_decimal(char* p, std::uint64_t v) {
    struct At {
      char* p;
      char* take(std::size_t n) {
        p += n;
        return p - n;
      }
    } at{p};
    decimal(at, v);
    return at.p;
  }
  // "0x" and the eight hex digits of a 32-bit value (as shown_to writes them
  // for 8 digits), all eight at once: each nibble spread to a byte of its own,
  // made a digit, the bytes put in writing order.
  static char* put_hex(char* p, std::uint32_t v) {
    std::uint64_t x = v;
    x = ((x & 0xFFFF0000u) << 16) | (x & 0xFFFFu);
    x = ((x & 0x0000FF000000FF00u) << 8) | (x & 0x000000FF000000FFu);
    x = ((x & 0x00F000F000F000F0u) << 4) | (x & 0x000F000F000F000Fu);
    const std::uint64_t letters = ((x + 0x0606060606060606u) >> 4) & 0x0101010101010101u;  // nibbles of 10 up
    x += 0x3030303030303030u + letters * ('A' - '9' - 1);
    std::uint64_t text = 0;  // the most significant digit first
    for (int i = 0; i < 8; ++i) text |= (x >> (8 * i) & 0xFF) << (8 * (7 - i));
    p[0] = '0';
    p[1] = 'x';
    std::memcpy(p + 2, &text, 8);
    return p + 10;
  }
  void widen(std::size_t col, std::size_t w) {
    if (w > widths_[col]) widths_[col] = static_cast<std::uint32_t>(w);
  }
  void close_run() {
    if (!run_) return;
    std::string range;
    if (run_ > 1) {
      range = std::to_string(first_) + "-" + std::to_string(last_);
      widen(0, range.size());
    } else {
      widen(0, decimal_digits(first_));
    }
    put_row(first_, run_, 1, range, true, {}, true, true);
    widen(2, kKinds[1].size());
    widen(5, decimal_digits(run_));
    run_ = 0;
  }
  // The cells of a row, as the table builders make them.
  static void cells_of(const Rec& r, CellView* cells) {
    for (int c = 0; c < 6; ++c) cells[c] = CellView();
    cells[0].kind = Cell::kNum;
    cells[0].n = r.ordinal;
    cells[2].kind = Cell::kText;
    cells[2].text = kKinds[r.kind];
    cells[2].clean = true;
    cells[5].kind = Cell::kNum;
    if (r.bits & kRun) {
      if (r.address > 1) cells[0].shown = r.name;
      cells[5].n = r.address;
      return;
    }
    cells[1].kind = Cell::kHex;
    cells[1].digits = 8;
    cells[1].n = r.address;
    cells[3].kind = cells[4].kind = Cell::kText;
    cells[3].text = r.name;
    cells[3].clean = !r.name.empty() && (r.bits & kNameClean);
    cells[4].text = r.fwd;
    cells[4].clean = !r.fwd.empty() && (r.bits & kFwdClean);
    cells[5].n = 1;
  }

  bool fold_;
  std::vector<Block> blocks_;
  std::size_t size_ = 0;
  std::uint32_t next_ordinal_ = 0;  // the ordinal after the last row's
  std::vector<std::uint32_t> widths_;
  std::size_t records_ = 0, used_ = 0;
  std::uint32_t run_ = 0, first_ = 0, last_ = 0;  // the open run of unused slots
  std::uint32_t most_ordinal_ = 0, most_address_ = 0, kinds_ = 0;  // over the rows that are no runs
};

}  // namespace kordump
