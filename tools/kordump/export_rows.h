// The PE exports table kept as its records, for kordump's own printing: a DLL
// may export tens of thousands of names, and a record of a few words (its texts
// in blocks of their own) is far cheaper to keep, and to write out as a line,
// than the six packed cells of each row, folded into a second table after the
// walk. The rows it makes are the cells exports() and fold_unused_entries()
// give; the lines and objects it writes are those the printers make of them.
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
    Rec& r = next_rec();
    r.address = e.address;
    r.ordinal = e.ordinal;
    r.kind = static_cast<std::uint8_t>(e.kind < 3 ? e.kind : 3);
    r.bits = 0;
    // The name, then the forwarder, one after the other.
    std::string name_utf8, fwd_utf8;
    bool name_clean = true, fwd_clean = true;
    const std::string_view name = utf8(e.name, sizeof e.name, name_utf8, name_clean);
    const std::string_view fwd = (e.flags & KOR_EXPORT_FORWARDED) ? utf8(e.forwarder, KOR_PATH, fwd_utf8, fwd_clean)
                                                                   : std::string_view();
    char* const p = room(name.size() + fwd.size());
    if (!name.empty()) std::memcpy(p, name.data(), name.size());
    if (!fwd.empty()) std::memcpy(p + name.size(), fwd.data(), fwd.size());
    text_at_ = p + name.size() + fwd.size();
    r.text = p;
    r.name_size = static_cast<std::uint16_t>(name.size());
    r.fwd_size = static_cast<std::uint16_t>(fwd.size());
    if (name_clean) r.bits |= kNameClean;
    if (fwd_clean) r.bits |= kFwdClean;
    widen(0, decimal_digits(r.ordinal));
    widen(1, hex_width(r.address));
    widen(2, kKinds[r.kind].size());
    widen(3, text_width(name_of(r), r.bits & kNameClean));
    widen(4, text_width(fwd_of(r), r.bits & kFwdClean));
    widen(5, 1);
  }
  // After the last record: a run of unused slots still open becomes its row.
  void finish() { close_run(); }

  // Slots walked (the row limit counts these), and the used ones (the heading's).
  std::size_t records() const { return records_; }
  std::int64_t used() const { return static_cast<std::int64_t>(used_); }

  std::size_t size() const override { return size_; }
  const std::vector<std::uint32_t>& widths() const override { return widths_; }
  void each(const Row& row) const override {
    CellView cells[6];
    for_each_rec([&](const Rec& r) {
      cells_of(r, cells);
      row(cells, 6);
    });
  }

  // Rows whose texts need no escape are written here, straight; the others as
  // the printers write any row.
  bool text_lines(Writer& w, const std::size_t* widths, std::size_t ncol, const Drain* drain) const override {
    if (ncol != 6) return false;
    std::size_t most = 4 + 5 + 20;  // the indent, the blanks between, a count
    for (std::size_t c = 0; c < 5; ++c) most += widths[c];
    CellView cells[6];
    for_each_rec([&](const Rec& r) {
      if (r.bits & kRun || (r.bits & (kNameClean | kFwdClean)) != (kNameClean | kFwdClean)) {
        cells_of(r, cells);
        text_line(w, cells, 6, widths, ncol);
      } else {
        char* const start = w.room(most);
        char* p = start;
        std::memcpy(p, "    ", 4);
        p += 4;
        p = padded(p, put_decimal(p, r.ordinal), widths[0]);
        *p++ = ' ';
        p = padded(p, put_hex(p, r.address), widths[1]);
        *p++ = ' ';
        const std::string_view kind = kKinds[r.kind];
        std::memcpy(p, kind.data(), kind.size());
        p = padded(p, p + kind.size(), widths[2]);
        *p++ = ' ';
        copy_bytes(p, r.text, r.name_size);
        p = padded(p, p + r.name_size, widths[3]);
        *p++ = ' ';
        copy_bytes(p, r.text + r.name_size, r.fwd_size);
        p = padded(p, p + r.fwd_size, widths[4]);
        *p++ = ' ';
        *p++ = '1';
        *p++ = '\n';
        w.advance(static_cast<std::size_t>(p - start));
      }
      w.drain_if(drain);
    });
    return true;
  }
  bool json_objects(Writer& w, const std::vector<std::string>& columns, const std::string* quoted, bool& first,
                    const Drain* drain) const override {
    if (columns.size() != 6) return false;
    std::size_t most = 8 + 20 * 3 + 10;  // the braces, the numbers, a kind
    for (std::size_t c = 0; c < 6; ++c) most += quoted[c].size() + 4;
    CellView cells[6];
    for_each_rec([&](const Rec& r) {
      if (r.bits & kRun || (r.bits & (kNameClean | kFwdClean)) != (kNameClean | kFwdClean)) {
        cells_of(r, cells);
        json_object(w, cells, 6, columns, quoted, first);
      } else {
        char* const start = w.room(most + r.name_size + r.fwd_size);
        char* p = start;
        if (first) {
          std::memcpy(p, "\n    {", 6);
          p += 6;
        } else {
          std::memcpy(p, ",\n    {", 7);
          p += 7;
        }
        first = false;
        auto key = [&](std::size_t c) {
          if (c) {
            *p++ = ',';
            *p++ = ' ';
          }
          std::memcpy(p, quoted[c].data(), quoted[c].size());
          p += quoted[c].size();
        };
        auto string = [&](const char* s, std::size_t n) {
          *p++ = '"';
          copy_bytes(p, s, n);
          p += n;
          *p++ = '"';
        };
        key(0);
        p = put_decimal(p, r.ordinal);
        key(1);
        p = put_decimal(p, r.address);
        key(2);
        string(kKinds[r.kind].data(), kKinds[r.kind].size());
        key(3);
        string(r.text, r.name_size);
        key(4);
        string(r.text + r.name_size, r.fwd_size);
        key(5);
        *p++ = '1';
        *p++ = '}';
        w.advance(static_cast<std::size_t>(p - start));
      }
      w.drain_if(drain);
    });
    return true;
  }

private:
  enum : std::uint8_t { kRun = 1, kNameClean = 2, kFwdClean = 4 };
  // One row. A run of unused slots (kRun) keeps its count in `address` and its
  // range ("14-100", shown for its ordinal) as its name.
  struct Rec {
    const char* text;  // the name's bytes, then the forwarder's
    std::uint32_t address;
    std::uint16_t ordinal;
    std::uint8_t kind;  // index into kKinds
    std::uint8_t bits;
    std::uint16_t name_size, fwd_size;
  };
  static constexpr std::string_view kKinds[] = {"named", "unused", "ordinal", "?"};
  static constexpr std::size_t kRecBlock = 4096, kTextBlock = 1 << 16;

  std::string_view name_of(const Rec& r) const { return {r.text, r.name_size}; }
  std::string_view fwd_of(const Rec& r) const { return {r.text + r.name_size, r.fwd_size}; }

  template <class F>
  void for_each_rec(F f) const {
    std::size_t left = size_;
    for (const auto& block : recs_) {
      const std::size_t n = left < kRecBlock ? left : kRecBlock;
      for (std::size_t i = 0; i < n; ++i) f(block[i]);
      left -= n;
    }
  }
  Rec& next_rec() {
    if (size_ == recs_.size() * kRecBlock) recs_.emplace_back(new Rec[kRecBlock]);
    return recs_.back()[size_++ % kRecBlock];
  }
  // Room for `n` bytes of text, where text_at_ is (a block never moves).
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(text_end_ - text_at_) < n) {
      const std::size_t size = n > kTextBlock ? n : kTextBlock;
      texts_.emplace_back(new char[size]);
      text_at_ = texts_.back().get();
      text_end_ = text_at_ + size;
    }
    return text_at_;
  }
  // A record's text of at most `max` bytes made UTF-8 as a row's field is
  // (in `converted` when it is not ASCII); `clean`: it needs no escape.
  static std::string_view utf8(const char* s, std::size_t max, std::string& converted, bool& clean) {
    const std::string_view bytes(s, bounded_length(s, max));
    const TextScan scan = scan_text(bytes);
    clean = scan.clean;
    if (scan.ascii) return bytes;
    converted = file_text(bytes);
    clean = scan_text(converted).clean;
    return converted;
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
  static char* put_hex(char* p, std::uint32_t v) {
    static const char kDigits[] = "0123456789ABCDEF";
    const std::size_t n = hex_width(v) - 2;
    *p++ = '0';
    *p++ = 'x';
    for (char* q = p + n; q > p; v >>= 4) *--q = kDigits[v & 0xF];
    return p + n;
  }
  // Blanks from `end` to `width` bytes after `start`.
  static char* padded(char* start, char* end, std::size_t width) {
    const std::size_t n = static_cast<std::size_t>(end - start);
    if (n >= width) return end;
    std::memset(end, ' ', width - n);
    return start + width;
  }
  void widen(std::size_t col, std::size_t w) {
    if (w > widths_[col]) widths_[col] = static_cast<std::uint32_t>(w);
  }
  void close_run() {
    if (!run_) return;
    Rec& r = next_rec();
    r.bits = kRun | kNameClean | kFwdClean;
    r.ordinal = static_cast<std::uint16_t>(first_);
    r.address = run_;
    r.kind = 1;
    r.name_size = r.fwd_size = 0;
    r.text = text_at_;
    if (run_ > 1) {
      const std::string range = std::to_string(first_) + "-" + std::to_string(last_);
      char* p = room(range.size());
      std::memcpy(p, range.data(), range.size());
      r.text = p;
      r.name_size = static_cast<std::uint16_t>(range.size());
      text_at_ = p + range.size();
      widen(0, range.size());
    } else {
      widen(0, decimal_digits(first_));
    }
    widen(2, kKinds[1].size());
    widen(5, decimal_digits(run_));
    run_ = 0;
  }
  // The cells of a row, as the table builders make them.
  void cells_of(const Rec& r, CellView* cells) const {
    for (int c = 0; c < 6; ++c) cells[c] = CellView();
    cells[0].kind = Cell::kNum;
    cells[0].n = r.ordinal;
    cells[2].kind = Cell::kText;
    cells[2].text = kKinds[r.kind];
    cells[2].clean = true;
    cells[5].kind = Cell::kNum;
    if (r.bits & kRun) {
      if (r.address > 1) cells[0].shown = name_of(r);
      cells[5].n = r.address;
      return;
    }
    cells[1].kind = Cell::kHex;
    cells[1].digits = 8;
    cells[1].n = r.address;
    cells[3].kind = cells[4].kind = Cell::kText;
    cells[3].text = name_of(r);
    cells[3].clean = !cells[3].text.empty() && (r.bits & kNameClean);
    cells[4].text = fwd_of(r);
    cells[4].clean = !cells[4].text.empty() && (r.bits & kFwdClean);
    cells[5].n = 1;
  }

  bool fold_;
  std::vector<std::unique_ptr<Rec[]>> recs_;
  std::size_t size_ = 0;
  std::vector<std::unique_ptr<char[]>> texts_;
  char* text_at_ = nullptr;
  char* text_end_ = nullptr;
  std::vector<std::uint32_t> widths_;
  std::size_t records_ = 0, used_ = 0;
  std::uint32_t run_ = 0, first_ = 0, last_ = 0;  // the open run of unused slots
};

}  // namespace kordump
