// The grid's core driven by byte-coded sequences of what its callers and its
// window do: columns and cells of every type and format word, widths and heights
// of any int, colours and borders, sorting, the mouse, the keys, scrolling, sizes,
// saving and clearing, each followed by the layout and a paint's reads as the
// window would run them. After every step the grid's invariants must hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lumgrid/core/view.h"
#include "tests/native/lumgrid/engine_binding.h"

namespace {
using lum::kNone;

struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t byte() { return n ? (--n, *p++) : 0; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }
  // Mostly small, now and then anything: the extremes are where sums overflow.
  std::int32_t extent() {
    const std::uint8_t k = byte();
    if (k < 0xF0) return k;
    return static_cast<std::int32_t>(u32());
  }
  // Pointer coordinates are 16-bit in the window's messages.
  std::int32_t coord() { return static_cast<std::int16_t>(byte() | byte() << 8) % 700; }
};

class Collect : public lum::Sink {
 public:
  std::size_t bytes = 0;
  bool fail = false;
  bool write(const char*, std::size_t n) override {
    bytes += n;
    return !fail;
  }
};

[[noreturn]] void broken(int step, const char* what) {
  std::fprintf(stderr, "grid invariant broken after step %d: %s\n", step, what);
  std::abort();
}

const char* check(const lum::Grid& g, lumtest::EngineTables& t) {
  const LumSelection& s = g.selection;
  const bool none = s.first_column == kNone && s.last_column == kNone && s.first_row == kNone && s.last_row == kNone;
  if (!none) {
    if (s.first_column > s.last_column || s.first_row > s.last_row) return "selection out of order";
    if (s.last_column >= g.cols || s.last_row >= g.rows) return "selection outside the grid";
  }
  if (g.rows && g.focus_row >= g.rows) return "focus row outside the grid";
  if (g.cols && g.focus_col >= g.cols) return "focus column outside the grid";
  if (g.cols ? g.first_col >= g.cols : g.first_col != 0) return "first visible column";
  if (g.rows ? g.first_row >= g.rows : g.first_row != 0) return "first visible row";
  if (g.visible_cols > g.cols - g.first_col || g.visible_rows > g.rows - g.first_row) return "visible count";
  if (g.pos.row_order.size() != g.rows || !g.row_recs.covers(0, g.rows))
    return "row layout count";
  if (t.count(g.layout, lum::kColumnRecords) != g.cols)
    return "column layout count";
  if (g.attrs.columns() != g.cols || g.types.size() != g.cols || g.options.size() != g.cols ||
      g.col_recs.size() != g.cols)
    return "column lists";
  for (std::uint32_t c = 0; c < g.cols; ++c)
    if (g.col_recs[c] != t.ptr(g.layout, lum::kColumnRecords, c)) return "column record address";
  for (std::uint32_t c = 0; c < g.cols; ++c)
    if (t.count(g.cells, c) != g.rows || !g.attrs.covers(c, g.rows)) return "cells per column";
  for (std::uint32_t r = 0; r < g.rows; ++r)
    if (lum::storage_row(g, t, r) >= g.rows) return "row order";
  return "";
}

// What painting reads: every visible cell's rectangle, attributes and text.
void paint(lum::Grid& g, lumtest::EngineTables& t, lumtest::FakePlatform& p, lumtest::FakePass& pass) {
  char text[lum::kTextBuffer];
  lum::Rect r;
  (void)lum::focus_frame(g, t, r);
  (void)lum::corner_rect(g);
  // At most 16 x 16 cells: rows of no height make every row visible, and each cell's
  // rectangle is a walk from the first visible one.
  const std::uint32_t rows = g.visible_rows < 16 ? g.visible_rows : 16;
  const std::uint32_t cols = g.visible_cols < 16 ? g.visible_cols : 16;
  for (std::uint32_t row = g.first_row; row < g.first_row + rows && row < g.rows; ++row)
    for (std::uint32_t c = g.first_col; c < g.first_col + cols && c < g.cols; ++c) {
      if (!lum::cell_attributes(g, t, c, row) || !lum::cell_rect(g, t, c, row, r)) continue;
      (void)lum::selected(g, c, row);
      if (lum::cell_text(g, t, p, pass, c, row, text) && std::strlen(text) >= sizeof text) __builtin_trap();
      if (row == g.first_row) (void)lum::title_rect(g, t, c, r);
    }
}

void attributes(Reader& in, LumCellAttributes& a, LumLineSpec& line) {
  a = LumCellAttributes{};
  a.text_color = in.byte() * 0x10101u;
  a.back_color = in.byte() & 1 ? 0xFFFFFF : 0x123456;
  a.format = in.u32();
  line = LumLineSpec{0x0000FF, static_cast<std::uint8_t>(in.byte() % 4), 0, in.byte() & 1u};
  const std::uint8_t b = in.byte();
  a.left = b & 1 ? &line : nullptr;
  a.right = b & 2 ? &line : nullptr;
  a.top = b & 4 ? &line : nullptr;
  a.bottom = b & 8 ? &line : nullptr;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  lumtest::EngineTables t;
  lumtest::FakePlatform p;
  lumtest::FakePass pass;
  lum::Grid g;
  const std::uint32_t style = in.u32() | lum::kStyleDefault * (in.byte() & 1);
  const std::uint32_t growth = 1 + in.byte() % 16;
  if (lum::build(g, t, style, growth, 5)) return 0;
  g.row_height = 16;
  lum::set_rowbar_width(g, p, "9999");
  std::int32_t cw = 400, ch = 300;
  for (int step = 0; in.n && step < 300; ++step) {
    lum::Effects fx;
    const std::uint8_t op = in.byte();
    const std::uint32_t col = in.byte() % (g.cols + 2);  // 0 and one past the end are errors
    // Now and then a row past the end (the growth moves the stores); the grid stays
    // small enough that every step can afford the checks over all rows.
    const std::uint32_t row =
        in.byte() % 4 == 0 && g.rows < 3000 ? g.rows + 1 + in.byte() % 64 : in.byte() % (g.rows + 2);
    LumCellAttributes a;
    LumLineSpec line;
    switch (op % 24) {
      case 0: {
        const std::string title(in.byte() % 40, 'T');
        (void)lum::add_column(g, t, p, in.byte() & 1 ? title.c_str() : nullptr, in.byte() % 12,
                              in.byte() & 0xF);
        break;
      }
      case 1: case 2: case 3: {
        unsigned char value[80] = {};
        for (unsigned i = 0, len = in.byte() % 70; i < len; ++i) value[i] = 'a' + in.byte() % 26;
        for (int i = 0; i < 8; ++i) value[70 + i] = in.byte();
        const void* v = in.byte() & 1 ? value : value + 70;  // a text, or numbers' bytes
        const std::uint8_t how = in.byte();
        if (how & 1) v = nullptr;
        const void* own = nullptr;
        // A value or attributes the grid handed out, set again (maybe past the end);
        // a value only into its own column, since a caller's value must be of the column's type.
        if ((how & 2) && g.rows && lum::get_cell_dir(g, t, col, 1 + in.byte() % g.rows, &own) == 0) v = own;
        LumCellAttributes* mine = nullptr;
        const LumCellAttributes* at = nullptr;
        if (how & 4) {
          attributes(in, a, line);
          at = &a;
        } else if ((how & 8) && g.cols && g.rows && lum::get_cell_attributes(g, t, 1, 1, &mine) == 0) {
          at = mine;
        }
        if (!(how & 16)) {
          (void)lum::set_cell(g, t, p, col, row, v, at);
          break;
        }
        // A fill cell by cell, as LumSetCell runs it: a cell that may make a new last
        // row, a few more of that row, then the flush the shell runs before anything else.
        (void)lum::set_cell_deferred(g, t, p, col, row, v, at);
        for (int k = in.byte() % 6; k > 0; --k)
          (void)lum::set_cell_deferred(g, t, p, in.byte() % (g.cols + 2), g.rows, in.byte() & 1 ? value : value + 70,
                                       nullptr);
        (void)lum::flush_cells(g, t);
        break;
      }
      case 4: (void)lum::set_column_width(g, t, col, in.extent()); break;
      case 5: {
        LumRowRecord* rec = nullptr;
        if (lum::get_row_attributes(g, t, row, &rec) == 0 && rec) rec->height = in.extent();
        break;
      }
      case 6: {
        LumColumnRecord* rec = nullptr;
        if (lum::get_col_attributes(g, t, col, &rec) == 0 && rec) {
          rec->width = in.extent();
          rec->title_format = in.u32();
        }
        break;
      }
      case 7:
        attributes(in, a, line);
        (void)(in.byte() & 1 ? lum::set_col_cells(g, t, p, col, &a) : lum::set_row_cells(g, t, p, row, &a));
        break;
      case 8: {
        const std::uint32_t v = in.u32(), sel = in.byte() & 1;
        std::uint32_t out = 0;
        switch (in.byte() % 6) {
          case 0: (void)lum::set_col_color(g, t, col, v, sel); break;
          case 1: (void)lum::set_row_color(g, t, row, v, sel); break;
          case 2: (void)lum::set_cell_color(g, t, col, row, v, sel); break;
          case 3: (void)lum::set_col_data(g, t, col, v, sel); (void)lum::get_col_data(g, t, col, &out, sel); break;
          case 4: (void)lum::set_row_data(g, t, row, v, sel); (void)lum::get_row_data(g, t, row, &out, sel); break;
          default: (void)lum::get_col_data_type(g, t, col, &out); break;
        }
        break;
      }
      case 9:
        if (in.byte() & 1) (void)lum::autosize_columns(g, t, p, pass);
        else if (g.cols && col && col <= g.cols) lum::autosize_column(g, t, p, pass, col - 1);
        break;
      case 10: (void)lum::autosize_rows(g, t); break;
      case 11: (void)lum::sort_column(g, t, col, in.byte() % 3); break;
      case 12: (void)lum::enable_sort(g, in.byte() & 1); break;
      case 13: (void)lum::select_all(g, t, fx); break;
      case 14: {
        const std::int32_t x = in.coord(), y = in.coord();
        switch (in.byte() % 5) {
          case 0: lum::button_down(g, t, x, y, in.byte() & 1, fx); break;
          case 1: lum::mouse_move(g, t, x, y, fx); break;
          case 2: lum::button_up(g, t, x, y, fx); break;
          case 3: lum::double_click(g, t, p, pass, x, y, fx); break;
          default: lum::right_down(g, t, x, y, fx); break;
        }
        break;
      }
      case 15: case 16: {
        static const std::uint32_t kKeys[] = {0x0D, 0x1B, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x41};
        lum::key_down(g, t, kKeys[in.byte() % 11], fx);
        break;
      }
      case 17: (in.byte() & 1 ? lum::set_focus : lum::kill_focus)(g, t, fx); break;
      case 18: {
        const std::uint32_t code = in.byte() % 9, thumb = in.byte() % (g.rows + g.cols + 3);
        (in.byte() & 1 ? lum::on_hscroll : lum::on_vscroll)(g, t, code, thumb, fx);
        break;
      }
      case 19:
        cw = static_cast<std::uint16_t>(in.byte() << 4 | in.byte());
        ch = static_cast<std::uint16_t>(in.byte() << 4 | in.byte());
        break;
      case 20: {
        Collect sink;
        sink.fail = in.byte() % 8 == 0;
        if (lum::check_save(g) == 0) (void)lum::save_text(g, t, p, pass, in.byte() & 1, in.byte() & 1, sink);
        break;
      }
      case 21:
        lum::tear_down(g, t, p);
        g = lum::Grid{};
        if (lum::build(g, t, style, growth, 5)) return 0;
        g.row_height = 16;
        lum::set_rowbar_width(g, p, "9999");
        break;
      case 22: {
        const std::uint32_t bit = in.byte() % 3;
        if (bit == 2) (void)lum::show_rowbar_numeric(g, p, in.byte() & 1);
        else (void)lum::show_bar(g, bit ? lum::kStyleColbar : lum::kStyleRowbar, in.byte() & 1);
        break;
      }
      default: {
        char buf[1024];
        LumCellAttributes out{};
        LumSelection sel{};
        (void)lum::get_selected_area(g, &sel);
        // Texts stay under 70 characters here, so the buffer holds every value.
        (void)lum::get_cell(g, t, p, col, row, buf, in.byte() & 1 ? &out : nullptr);
        for (LumLineSpec* b : {out.left, out.right, out.top, out.bottom})  // the caller's copies
          if (b) p.free_line(b);
        (void)lum::get_col_title(g, t, col, buf);
        break;
      }
    }
    // The window's part: a refresh lays the grid out again; every step paints.
    lum::layout(g, t, cw, ch, fx.has(lum::Fx::Refresh) || op % 3 == 0);
    (void)lum::hscroll_range(g);
    (void)lum::vscroll_range(g);
    paint(g, t, p, pass);
    if (const char* bad = check(g, t); *bad) broken(step, bad);
  }
  lum::tear_down(g, t, p);
  if (t.live_tables != 0 || p.lines_alive != 0) broken(-1, "tables or borders left after tear-down");
  return 0;
}
