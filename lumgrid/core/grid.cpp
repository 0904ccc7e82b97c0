#include "lumgrid/core/grid.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lumgrid/core/text.h"

namespace lum {
namespace {
using suite::kInvalidParameter;
using suite::kOk;

// Store type codes used by the grid's own tables.
constexpr std::uint32_t kTypeText = 0, kTypeFixed = 9, kTypeBinary = 8;
constexpr std::uint32_t kOptSorted = 0x2, kOptUndo = 0x4;

// Bytes of a value of a cell column's type (texts excepted). Binary values carry no
// length and are stored empty; fixed-length columns cannot be made by the grid.
std::size_t value_size(std::uint32_t type) {
  switch (type) {
    case 1: case 6: return 2;  // short, word
    case 2: case 3: case 7: case 10: return 4;  // long, float, dword, time
    case 4: return 8;  // double
    case 5: return 1;  // byte
    default: return 0;
  }
}
constexpr std::uint32_t kSortOff = 0x2000;

bool has_borders(const LumCellAttributes& a) { return a.left || a.right || a.top || a.bottom; }

// Black text on white, with format 0 and null borders from the zero-fill. Having no borders, the
// record can be stored in many cells without sharing a block.
LumCellAttributes builtin_defaults() {
  LumCellAttributes a{};
  a.text_color = 0;
  a.back_color = 0xFFFFFF;
  a.reserved1 = 0xFFFFFFFF;
  return a;
}

// The store hands out its values read-only; the grid's own records are fixed-length
// items that no other item shares, so the grid edits them where they lie.
template <class T>
T* live(const void* p) {
  // A null pointer passes through as null, which the record lookups below use to report a missing
  // item. T must match the item length the column was defined with.
  return static_cast<T*>(const_cast<void*>(p));
}

// The column records' addresses, read again whenever the layout table may have
// grown: it holds nothing else, so they stay put from one added column to the next.
void fetch_column_records(Grid& g, Tables& t) {
  for (std::uint32_t s = 0; s < g.col_recs.size(); ++s)
    g.col_recs[s] = live<LumColumnRecord>(t.ptr(g.layout, kColumnRecords, s));
}

// "Data needed": the last error is 0 when the grid has rows and columns.
Status need_data(const Grid& g) { return (g.rows == 0 || g.cols == 0) ? kNoGrid : kOk; }
// Numbers are 1-based here: with 3 columns 1 to 3 pass. Refusing 0 also keeps the later col - 1
// from wrapping around.
bool bad_col(const Grid& g, std::uint32_t col) { return col == 0 || col > g.cols; }
bool bad_row(const Grid& g, std::uint32_t row) { return row == 0 || row > g.rows; }

// The border fields by number, read and written as members: the record is packed,
// so a field's address may not be aligned for a pointer.
LumLineSpec* border(const LumCellAttributes& a, int i) {
  switch (i) {
    case 0: return a.left;
    case 1: return a.right;
    case 2: return a.top;
    default: return a.bottom;
  }
}
void set_border(LumCellAttributes& a, int i, LumLineSpec* v) {
  switch (i) {
    case 0: a.left = v; break;
    case 1: a.right = v; break;
    case 2: a.top = v; break;
    default: a.bottom = v; break;
  }
}

// The pointers are cleared after the release, so a second call on the same record frees nothing.
// Only the record passed in is cleared; a copy of it elsewhere still holds the old pointers.
void free_borders(LumCellAttributes& a, Platform& p) {
  for (int i = 0; i < 4; ++i) {
    if (LumLineSpec* b = border(a, i)) p.free_line(b);
    set_border(a, i, nullptr);
  }
}

// A cell record made from the column's defaults: its border blocks are its own.
Status new_cell_record(const LumCellAttributes& defaults, Platform& p, LumCellAttributes& out) {
  out = defaults;
  // The assignment above also copied the border pointers. Left in place, copy_attributes would
  // find source and target to be the same block, and many cells would share and later free it.
  out.left = out.right = out.top = out.bottom = nullptr;
  bool oom = false;
  copy_attributes(defaults, out, p, &oom);
  if (oom) {
    // Blocks made before the failure are released here, so the caller gets a record that owns
    // nothing.
    free_borders(out, p);
    return suite::kOutOfMemory;
  }
  return kOk;
}

// Removes the rows appended past `keep` (of `have`) from a cell column, freeing the
// border blocks of own attribute records on the way.
void drop_cells(Grid& g, Tables& t, Platform& p, std::uint32_t c, std::uint32_t keep, std::uint32_t cells_have,
                std::uint32_t attrs_have) {
  while (cells_have > keep) t.remove_item(g.cells, c, --cells_have);
  g.attrs.truncate(c, keep, attrs_have, [&](LumCellAttributes& a) { free_borders(a, p); });
}

// Copies attributes into one cell. A cell that shares its column's copy gets a
// record of its own only when the copy changes it; a record that cannot be made
// stops the copy as a border block would.
void copy_into_cell(Grid& g, Platform& p, std::uint32_t sc, std::uint32_t sr, const LumCellAttributes& src,
                    bool& oom) {
  const LumCellAttributes* now = g.attrs.find(sc, sr);
  if (!now) return;
  if (!has_borders(src) && src.text_color == now->text_color && src.back_color == now->back_color &&
      src.reserved1 == now->reserved1 && src.format == now->format && src.reserved2 == now->reserved2)
    return;
  LumCellAttributes* dst = g.attrs.own(sc, sr);
  if (!dst) {
    oom = true;
    return;
  }
  copy_attributes(src, *dst, p, &oom);
}

// A new column starts as wide as the row bar, and its previous width is the same, so there is no
// older width to go back to.
LumColumnRecord new_column_record(const Grid& g, Platform& p) {
  LumColumnRecord r{};
  r.width = r.previous_width = g.rowbar_width;
  r.title_text_color = p.window_text_color();
  r.title_back_color = p.button_face_color();
  r.reserved1 = 0xFFFFFFFF;
  r.sort_direction = 1;
  r.defaults = builtin_defaults();
  return r;
}

void set_color(LumCellAttributes& a, std::uint32_t color, std::uint32_t selector) {
  (selector ? a.text_color : a.back_color) = color;
}

// A colour into one cell; a cell that already has it keeps sharing its column's copy.
Status color_cell(Grid& g, std::uint32_t sc, std::uint32_t sr, std::uint32_t color, std::uint32_t selector) {
  const LumCellAttributes* now = g.attrs.find(sc, sr);
  if (!now || (selector ? now->text_color : now->back_color) == color) return kOk;
  LumCellAttributes* a = g.attrs.own(sc, sr);
  if (!a) return suite::kOutOfMemory;
  set_color(*a, color, selector);
  return kOk;
}
}  // namespace

std::uint32_t default_style(std::uint32_t) { return 0x0FFD; }

// Tells whether the size changed, and keeps the old one only then. With current 80 and previous
// 60, setting 80 returns false and keeps 60; setting 100 gives current 100 and previous 80.
bool set_extent(std::int32_t& current, std::int32_t& previous, std::int32_t value) {
  if (current == value) return false;
  previous = current;
  current = value;
  return true;
}

Status build(Grid& g, Tables& t, std::uint32_t style, std::uint32_t growth, std::uint32_t id) {
  g.style = style;
  g.growth = growth;
  g.id = id;
  g.pos = Positions{};
  g.attrs.clear();
  g.row_recs.clear();
  g.types.clear();
  g.options.clear();
  g.col_recs.clear();
  if (g.layout) {
    t.destroy(g.layout);
    g.layout = nullptr;
  }
  try {
    g.row_recs.add_column(0, LumRowRecord{});
  } catch (const std::bad_alloc&) {
    return suite::kOutOfMemory;
  }
  if (Status st = t.create(1, g.layout)) return st;
  return t.define(g.layout, kColumnRecords, kTypeFixed, 0, 4, sizeof(LumColumnRecord));
}

void tear_down(Grid& g, Tables& t, Platform& p) {
  if (g.cells) t.destroy(g.cells);
  g.cells = nullptr;
  g.attrs.each_own([&](LumCellAttributes& a) { free_borders(a, p); });
  g.attrs.clear();
  g.row_recs.clear();
  g.types.clear();
  g.options.clear();
  g.col_recs.clear();
  if (g.layout) t.destroy(g.layout);
  g.layout = nullptr;
  g.rows = g.cols = 0;
  g.pos = Positions{};
}

// Without row numbers, or when measuring fails, the row bar gets the width of a scroll bar. The
// sample's width is used as it is, whereas rowbar_for_count adds 8.
void set_rowbar_width(Grid& g, Platform& p, const char* sample) {
  std::uint32_t w = 0;
  if ((g.style & kStyleRowNumbers) && p.measure_on_window(sample, w))
    g.rowbar_width = static_cast<std::int32_t>(w);
  else
    g.rowbar_width = p.vscroll_width();
}

// Measures the highest row number: 250 rows measure "250" and add 8. Below 10 rows "99" stands in,
// so the bar has room for at least two digits. The buffer holds the ten digits of the largest
// 32-bit count.
void rowbar_for_count(Grid& g, Platform& p) {
  char text[16];
  if (g.rows < 10)
    std::snprintf(text, sizeof text, "99");
  else
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(g.rows));
  std::uint32_t w = 0;
  if ((g.style & kStyleRowNumbers) && p.measure_on_window(text, w))
    g.rowbar_width = static_cast<std::int32_t>(w) + 8;
  else
    g.rowbar_width = p.vscroll_width();
}

std::uint32_t storage_row(const Grid& g, Tables&, std::uint32_t r) {
  return r < g.rows ? g.pos.row_order[r] : kNone;
}

// Columns are appended and never re-ordered.
std::uint32_t storage_col(const Grid& g, Tables&, std::uint32_t c) { return c < g.cols ? c : kNone; }

const LumRowRecord* row_record(const Grid& g, Tables& t, std::uint32_t r) {
  const std::uint32_t s = storage_row(g, t, r);
  return s == kNone ? nullptr : g.row_recs.find(0, s);
}

LumRowRecord* own_row_record(Grid& g, Tables& t, std::uint32_t r) {
  const std::uint32_t s = storage_row(g, t, r);
  return s == kNone ? nullptr : g.row_recs.own(0, s);
}

LumColumnRecord* column_record(const Grid& g, Tables& t, std::uint32_t c) {
  const std::uint32_t s = storage_col(g, t, c);
  return s == kNone || s >= g.col_recs.size() ? nullptr : g.col_recs[s];
}

const LumCellAttributes* cell_attributes(const Grid& g, Tables& t, std::uint32_t c, std::uint32_t r) {
  const std::uint32_t sc = storage_col(g, t, c);
  const std::uint32_t sr = storage_row(g, t, r);
  if (sc == kNone || sr == kNone) return nullptr;
  return g.attrs.find(sc, sr);
}

// Every row and column has its record (growth and new columns take back what they
// could not finish), so the kept extents cover every display position.
std::int32_t row_height(const Grid& g, Tables&, std::uint32_t r) {
  return r < g.pos.rows.size() ? g.pos.rows.at(r) : Extents::held(g.row_height);
}

std::int32_t column_width(const Grid& g, Tables&, std::uint32_t c) {
  return c < g.pos.cols.size() ? g.pos.cols.at(c) : Extents::held(g.rowbar_width);
}

namespace {
std::int64_t offset(const Extents& e, std::uint32_t first, std::uint32_t i) {
  if (i <= first) return 0;
  const std::uint32_t n = e.size();
  return e.before(i < n ? i : n) - e.before(first < n ? first : n);
}

// Notes a record handed out; when the note cannot be kept, every record is read again.
void note(std::vector<std::uint32_t>& list, std::vector<bool>& seen, std::uint32_t s, bool& failed) {
  try {
    if (s >= seen.size()) seen.resize(static_cast<std::size_t>(s) + 1, false);
    if (seen[s]) return;
    list.push_back(s);
    seen[s] = true;
  } catch (const std::bad_alloc&) {
    failed = true;
  }
}
}  // namespace

std::int64_t row_offset(const Grid& g, std::uint32_t r) { return offset(g.pos.rows, g.first_row, r); }
std::int64_t column_offset(const Grid& g, std::uint32_t c) { return offset(g.pos.cols, g.first_col, c); }

void settle(const Grid& g, Tables&) {
  Positions& pos = g.pos;
  const auto row = [&](std::uint32_t s) {
    if (s >= pos.row_where.size() || pos.row_where[s] == kNone) return;
    if (const LumRowRecord* rec = g.row_recs.find(0, s)) pos.rows.set(pos.row_where[s], rec->height);
  };
  // Columns are never re-ordered: the storage column is the display column.
  const auto col = [&](std::uint32_t s) {
    if (s >= pos.cols.size()) return;
    if (s < g.col_recs.size() && g.col_recs[s]) pos.cols.set(s, g.col_recs[s]->width);
  };
  if (pos.note_failed) {
    for (std::uint32_t s = 0; s < pos.row_where.size(); ++s) row(s);
    for (std::uint32_t s = 0; s < pos.cols.size(); ++s) col(s);
    return;
  }
  for (std::uint32_t s : pos.noted_rows) row(s);
  for (std::uint32_t s : pos.noted_cols) col(s);
}

Status begin_reorder(const Grid& g, Tables& t, std::vector<std::int32_t>& heights) {
  settle(g, t);
  const Positions& pos = g.pos;
  try {
    heights.assign(g.rows, Extents::held(g.row_height));
  } catch (const std::bad_alloc&) {
    return suite::kOutOfMemory;
  }
  for (std::uint32_t d = 0; d < g.rows; ++d)
    if (pos.row_order[d] < g.rows) heights[pos.row_order[d]] = pos.rows.at(d);
  return kOk;
}

void end_reorder(Grid& g, Tables&, const std::vector<std::int32_t>& heights) {
  Positions& pos = g.pos;
  for (std::uint32_t d = 0; d < g.rows; ++d) pos.row_where[d] = kNone;
  for (std::uint32_t d = 0; d < g.rows; ++d) {
    const std::uint32_t s = pos.row_order[d];
    if (s < g.rows) {
      pos.row_where[s] = d;
      pos.rows.set(d, heights[s]);
    } else {
      pos.rows.set(d, g.row_height);  // a display row without a record: the grid's height
    }
  }
}

bool set_row_height(Grid& g, Tables& t, std::uint32_t r, std::int32_t value) {
  const LumRowRecord* now = row_record(g, t, r);
  if (!now || now->height == value) return false;  // a row that keeps its height keeps sharing
  LumRowRecord* rec = own_row_record(g, t, r);
  if (!rec || !set_extent(rec->height, rec->previous_height, value)) return false;
  g.pos.rows.set(r, value);
  return true;
}

bool set_column_extent(Grid& g, Tables& t, std::uint32_t c, std::int32_t value) {
  LumColumnRecord* rec = column_record(g, t, c);
  if (!rec || !set_extent(rec->width, rec->previous_width, value)) return false;
  g.pos.cols.set(c, value);
  return true;
}

bool cell_text(const Grid& g, Tables& t, Platform& p, Pass& pass, std::uint32_t c, std::uint32_t r, char* out) {
  const std::uint32_t sc = storage_col(g, t, c);
  const std::uint32_t sr = storage_row(g, t, r);
  if (sc == kNone || sr == kNone || !g.cells) {
    out[0] = 0;
    return true;
  }
  if (sc >= g.types.size()) return false;
  const std::uint32_t type = g.types[sc];
  if (type == kTypeBinary || type == kTypeFixed) return false;
  const void* value = t.ptr(g.cells, sc, sr);
  const LumCellAttributes* a = g.attrs.find(sc, sr);
  const std::uint32_t format = a ? a->format : 0;
  return value_text(type, value, format, p, pass, out, kTextBuffer);
}

bool title_text(const Grid& g, Tables& t, std::uint32_t c, char* out, std::size_t cap) {
  // Emptied first, so that after an early false there is still a text to measure; autosize_column
  // relies on this and ignores the result.
  out[0] = 0;
  const std::uint32_t sc = storage_col(g, t, c);
  if (sc == kNone || !g.cells) return false;
  std::uint32_t len = 0;
  if (t.name_length(g.cells, sc, len) != kOk) return false;
  // The name needs len + 1 bytes: with a cap of 64, 63 characters are read straight into out,
  // while 64 go through a full-size copy that is then cut.
  if (len < cap) return t.get_name(g.cells, sc, out) == kOk;
  std::vector<char> whole(static_cast<std::size_t>(len) + 1, 0);
  if (t.get_name(g.cells, sc, whole.data()) != kOk) return false;
  copy_cut(out, cap, whole.data());
  return true;
}

void autosize_column(Grid& g, Tables& t, Platform& p, Pass& pass, std::uint32_t c) {
  char text[kTextBuffer];
  std::uint32_t w = 0;
  title_text(g, t, c, text, sizeof text);
  if (!pass.measure(text, w)) w = 0;
  std::int32_t width = static_cast<std::int32_t>(w) + 16;
  for (std::uint32_t r = 0; r < g.rows; ++r) {
    if (!cell_text(g, t, p, pass, c, r, text)) continue;
    if (!pass.measure(text, w)) continue;
    if (static_cast<std::int32_t>(w) + 12 > width) width = static_cast<std::int32_t>(w) + 12;
  }
  if (LumColumnRecord* rec = column_record(g, t, c)) {
    rec->previous_width = rec->width;
    rec->width = width;
    g.pos.cols.set(c, width);
  }
}

namespace {
// From `first`, the count of positions up to and including the one whose running
// sum first exceeds `limit` (all to the end when none does), and their sum.
void visible_run(const Extents& e, std::uint32_t first, std::int32_t limit, std::uint32_t& count,
                 std::int32_t& sum) {
  const std::uint32_t n = e.size();
  count = 0;
  sum = 0;
  if (first >= n) return;
  const std::int64_t base = e.before(first);
  std::uint32_t end = e.first_reaching(base + std::int64_t{limit} + 1);
  if (end <= first) end = first + 1;  // the first one is counted whatever the limit
  if (end > n) end = n;
  count = end - first;
  sum = to_pixels(e.before(end) - base);
}
}  // namespace

void layout(Grid& g, Tables& t, std::int32_t cw, std::int32_t ch, bool totals) {
  settle(g, t);
  g.data_area = Rect{0, 0, cw, ch};
  if (g.style & kStyleRowbar) g.data_area.left += g.rowbar_width;
  if (g.style & kStyleColbar) g.data_area.top += g.row_height;
  if (totals) {  // a scroll leaves them for the next refresh, as it always has
    g.total_width = to_pixels(g.pos.cols.total());
    g.total_height = to_pixels(g.pos.rows.total());
  }
  visible_run(g.pos.cols, g.first_col, cw, g.visible_cols, g.visible_width);
  visible_run(g.pos.rows, g.first_row, ch, g.visible_rows, g.visible_height);
  g.state = g.visible_width < cw ? (g.state | 0x1) : (g.state & ~0x1u);
  g.state = g.visible_height < ch ? (g.state | 0x2) : (g.state & ~0x2u);
}

namespace {
// The page size comes from the average extent: 10 columns totalling 800 in an area of 400 average
// 80, so the page is 5 and the maximum 9. An average of 0, from a total smaller than n, must not
// reach the division.
ScrollRange range(std::uint32_t n, std::int32_t total, std::int32_t area) {
  if (n == 0) return {};
  const std::int32_t avg = total / static_cast<std::int32_t>(n);
  ScrollRange s;
  s.max = n - 1;
  s.page = avg > 0 && area > 0 ? static_cast<std::uint32_t>(area / avg) : 0;
  return s;
}
}  // namespace

// Uses the totals and data area that layout has left in the grid, so layout with totals has to run
// after a size or count change.
ScrollRange hscroll_range(const Grid& g) {
  return range(g.cols, g.total_width, g.data_area.right - g.data_area.left);
}
ScrollRange vscroll_range(const Grid& g) {
  return range(g.rows, g.total_height, g.data_area.bottom - g.data_area.top);
}

// Copies the fields one by one, because a plain assignment would also take over src's border
// pointers. Border contents go into dst's own blocks, which are allocated where missing, so dst's
// pointers must be null or valid on entry. When an allocation fails, the colours and the borders
// copied so far stay changed.
void copy_attributes(const LumCellAttributes& src, LumCellAttributes& dst, Platform& p, bool* oom) {
  dst.text_color = src.text_color;
  dst.back_color = src.back_color;
  dst.reserved1 = src.reserved1;
  dst.format = src.format;
  dst.reserved2 = src.reserved2;
  for (int i = 0; i < 4; ++i) {
    LumLineSpec* from = border(src, i);
    if (!from) continue;  // copying never removes a border
    LumLineSpec* to = border(dst, i);
    if (!to) {
      to = static_cast<LumLineSpec*>(p.alloc_line());
      if (!to) {
        if (oom) *oom = true;
        return;
      }
      set_border(dst, i, to);
    }
    // Source and target are the same block when a record is copied onto itself, and memcpy must
    // not be given overlapping memory.
    if (to != from) std::memcpy(to, from, sizeof(LumLineSpec));
  }
}

Status grow_rows(Grid& g, Tables& t, Platform& p, std::uint32_t n, std::uint32_t value_col, const void* value,
                 bool defer) {
  if (n <= g.rows) return kOk;
  defer = defer && n == g.rows + 1 && !g.lag.count;
  const auto left_out = [&](std::uint32_t c) { return defer && c != value_col && !(g.options[c] & kOptUndo); };
  // Room for the kept positions first, so that nothing past the store can fail.
  Positions& pos = g.pos;
  if (!pos.rows.reserve(n) || !Extents::room(pos.row_order, n) || !Extents::room(pos.row_where, n))
    return suite::kOutOfMemory;
  if (defer) {
    try {
      g.lag.cols.reserve(g.cols);
    } catch (const std::bad_alloc&) {
      return suite::kOutOfMemory;
    }
  }
  Status st = kOk;
  std::uint32_t c = 0;
  std::uint32_t cells_have = g.rows, attrs_have = g.rows;
  for (; c < g.cols; ++c) {
    // Only a holder of the record's address can have changed a column's defaults
    // (handed out records are noted); the others keep the built-in ones.
    const bool handed_out = pos.note_failed || (c < pos.col_noted.size() && pos.col_noted[c]);
    const LumColumnRecord* rec = handed_out && c < g.col_recs.size() ? g.col_recs[c] : nullptr;
    const LumCellAttributes defaults = rec ? rec->defaults : builtin_defaults();
    cells_have = attrs_have = g.rows;
    for (std::uint32_t r = g.rows; r < n && st == kOk && !left_out(c); ++r) {
      const bool set_now = r == n - 1 && c == value_col;
      if ((st = t.add_item(g.cells, c, set_now ? value : nullptr)) != kOk) break;
      ++cells_have;
    }
    if (st != kOk) break;
    // Borders are copied into each new cell, which so needs a record of its own;
    // without them, the new rows share one copy of the defaults.
    try {
      if (!has_borders(defaults)) {
        g.attrs.share(c, g.rows, defaults);
        attrs_have = n;
      }
      for (; attrs_have < n; ++attrs_have) {
        LumCellAttributes a;
        if ((st = new_cell_record(defaults, p, a)) != kOk) break;
        try {
          g.attrs.own_new(c, attrs_have, a);
        } catch (const std::bad_alloc&) {
          free_borders(a, p);
          throw;
        }
      }
    } catch (const std::bad_alloc&) {
      st = suite::kOutOfMemory;
    }
    if (st != kOk) break;
  }
  if (st == kOk) {
    LumRowRecord rec{};
    rec.height = rec.previous_height = g.row_height;
    if (!defer || !g.lag.colors) {
      g.lag.text_color = p.window_text_color();
      g.lag.back_color = p.button_face_color();
      g.lag.colors = defer;
    }
    rec.text_color = g.lag.text_color;
    rec.back_color = g.lag.back_color;
    rec.reserved1 = 0xFFFFFFFF;
    try {
      g.row_recs.share(0, g.rows, rec);
    } catch (const std::bad_alloc&) {
      st = suite::kOutOfMemory;
    }
  }
  if (st == kOk) {
    for (std::uint32_t r = g.rows; r < n; ++r) {
      pos.rows.push(g.row_height);
      pos.row_order.push_back(r);  // a new row shows at its own storage position
      pos.row_where.push_back(r);
    }
    if (defer) {
      g.lag.cols.assign(g.cols, 0);
      for (std::uint32_t k = 0; k < g.cols; ++k)
        if (left_out(k)) g.lag.cols[k] = 1, ++g.lag.count;
    }
    g.rows = n;
    return kOk;
  }
  // Every column keeps exactly one item per row: take back what this growth added.
  // c is the column that failed, or the column count when the row records did.
  for (std::uint32_t k = 0; k < c; ++k) drop_cells(g, t, p, k, g.rows, left_out(k) ? g.rows : n, n);
  if (c < g.cols) drop_cells(g, t, p, c, g.rows, cells_have, attrs_have);
  g.row_recs.truncate(0, g.rows, n);
  return st;
}

Status add_column(Grid& g, Tables& t, Platform& p, const char* title, std::uint32_t type, std::uint32_t options) {
  const std::uint32_t c = g.cols;
  const bool first = c == 0;
  Status st = kOk;
  if (first) {
    if ((st = t.create(1, g.cells)) != kOk) return st;
  } else {
    if ((st = t.add_column(g.cells)) != kOk) return st;
  }
  bool record_added = false, attrs_added = false;
  st = t.define(g.cells, c, type, options, g.growth, 0);
  if (st == kOk) t.set_name(g.cells, c, title);
  if (st == kOk) {
    const LumColumnRecord rec = new_column_record(g, p);
    if ((st = t.add_item(g.layout, kColumnRecords, &rec)) == kOk) record_added = true;
  }
  // Every row exists in every column: a column added late gets null cells with the
  // built-in default attributes for the rows that are already there.
  if (st == kOk) {
    try {
      g.attrs.add_column(g.rows, builtin_defaults());
      attrs_added = true;
      g.types.reserve(c + 1);
      g.options.reserve(c + 1);
      g.col_recs.reserve(c + 1);
    } catch (const std::bad_alloc&) {
      st = suite::kOutOfMemory;
    }
  }
  if (st == kOk) {
    for (std::uint32_t r = 0; r < g.rows; ++r)
      if ((st = t.add_item(g.cells, c, nullptr)) != kOk) break;
  }
  if (st == kOk && !g.pos.cols.reserve(c + 1)) st = suite::kOutOfMemory;
  if (st == kOk) {
    g.pos.cols.push(g.rowbar_width);
    g.types.push_back(type);  // room reserved above
    g.options.push_back(options);
    g.col_recs.push_back(nullptr);
    fetch_column_records(g, t);
    ++g.cols;
    return kOk;
  }
  if (attrs_added) g.attrs.drop_last_column();
  if (record_added) t.remove_item(g.layout, kColumnRecords, c);
  fetch_column_records(g, t);
  if (first) {
    t.destroy(g.cells);
    g.cells = nullptr;
  } else {
    t.delete_column(g.cells, c);
  }
  return st;
}

// The empty grid is tested first, so it gives kNoGrid and not the parameter error that a bad
// number gets.
Status check_column(Grid& g, std::uint32_t col) {
  if (Status st = need_data(g)) return st;
  return bad_col(g, col) ? kInvalidParameter : kOk;
}

// No buffer size is passed, so the caller must have room for the title and its NUL. The buffer is
// emptied only after the checks, and a grid without rows is refused even if the column exists.
Status get_col_title(Grid& g, Tables& t, std::uint32_t col, char* buffer) {
  if (Status st = need_data(g)) return st;
  if (!buffer || bad_col(g, col)) return kInvalidParameter;
  buffer[0] = 0;
  const std::uint32_t sc = storage_col(g, t, col - 1);
  if (sc == kNone) return kInvalidParameter;
  return t.get_name(g.cells, sc, buffer);
}

Status get_col_data_type(Grid& g, Tables& t, std::uint32_t col, std::uint32_t* out) {
  if (Status st = need_data(g)) return st;
  if (!out || bad_col(g, col)) return kInvalidParameter;
  const std::uint32_t sc = storage_col(g, t, col - 1);
  if (sc == kNone) return kInvalidParameter;
  return t.data_type(g.cells, sc, *out);
}

// A selector other than 0 addresses user1, and 0 user2; the getter and the row versions choose the
// same way.
Status set_col_data(Grid& g, Tables& t, std::uint32_t col, std::uint32_t value, std::uint32_t selector) {
  if (Status st = check_column(g, col)) return st;
  LumColumnRecord* rec = column_record(g, t, col - 1);
  if (!rec) return kNothing;
  (selector ? rec->user1 : rec->user2) = value;
  return kOk;
}

Status get_col_data(Grid& g, Tables& t, std::uint32_t col, std::uint32_t* out, std::uint32_t selector) {
  if (Status st = need_data(g)) return st;
  if (!out || bad_col(g, col)) return kInvalidParameter;
  const LumColumnRecord* rec = column_record(g, t, col - 1);
  if (!rec) return kNothing;
  *out = selector ? rec->user1 : rec->user2;
  return kOk;
}

Status set_col_color(Grid& g, Tables& t, std::uint32_t col, std::uint32_t color, std::uint32_t selector) {
  if (Status st = check_column(g, col)) return st;
  const std::uint32_t sc = storage_col(g, t, col - 1);
  if (sc != kNone) g.attrs.each_record(sc, [&](LumCellAttributes& a) { set_color(a, color, selector); });
  return kOk;
}

Status set_col_cells(Grid& g, Tables& t, Platform& p, std::uint32_t col, const LumCellAttributes* src) {
  if (!src || bad_col(g, col)) return kInvalidParameter;
  const std::uint32_t sc = storage_col(g, t, col - 1);
  if (sc == kNone) return kOk;
  bool oom = false;
  if (!has_borders(*src)) {  // the same change for every cell: each record once, nothing to allocate
    g.attrs.each_record(sc, [&](LumCellAttributes& a) { copy_attributes(*src, a, p, &oom); });
    return kOk;
  }
  for (std::uint32_t r = 0; r < g.rows && !oom; ++r) copy_into_cell(g, p, sc, storage_row(g, t, r), *src, oom);
  return oom ? kBordersLost : kOk;
}

Status set_column_width(Grid& g, Tables& t, std::uint32_t col, std::int32_t width) {
  if (Status st = check_column(g, col)) return st;
  return set_column_extent(g, t, col - 1, width) ? kOk : kNothing;
}

Status get_column_width(Grid& g, Tables& t, std::uint32_t col, std::int32_t& out) {
  if (Status st = check_column(g, col)) return st;
  const LumColumnRecord* rec = column_record(g, t, col - 1);
  out = rec ? rec->width : g.rowbar_width;  // what was set, not the geometry's reading
  return kOk;
}

Status autosize_columns(Grid& g, Tables& t, Platform& p, Pass& pass) {
  if (Status st = need_data(g)) return st;
  for (std::uint32_t c = 0; c < g.cols; ++c) autosize_column(g, t, p, pass, c);
  // Measured again only when row numbers show, as the width then depends on the row count.
  if (g.style & kStyleRowNumbers) rowbar_for_count(g, p);
  return kOk;
}

Status get_col_attributes(Grid& g, Tables& t, std::uint32_t col, LumColumnRecord** out) {
  if (!out || bad_col(g, col)) return kInvalidParameter;
  LumColumnRecord* rec = column_record(g, t, col - 1);
  if (!rec) return kInvalidParameter;
  note(g.pos.noted_cols, g.pos.col_noted, storage_col(g, t, col - 1), g.pos.note_failed);
  *out = rec;
  return kOk;
}

Status set_row_data(Grid& g, Tables& t, std::uint32_t row, std::uint32_t value, std::uint32_t selector) {
  if (Status st = need_data(g)) return st;
  if (bad_row(g, row)) return kInvalidParameter;
  const LumRowRecord* now = row_record(g, t, row - 1);
  if (!now) return kNothing;
  if ((selector ? now->user1 : now->user2) == value) return kOk;
  LumRowRecord* rec = own_row_record(g, t, row - 1);
  if (!rec) return suite::kOutOfMemory;
  (selector ? rec->user1 : rec->user2) = value;
  return kOk;
}

Status get_row_data(Grid& g, Tables& t, std::uint32_t row, std::uint32_t* out, std::uint32_t selector) {
  if (Status st = need_data(g)) return st;
  if (!out || bad_row(g, row)) return kInvalidParameter;
  const LumRowRecord* rec = row_record(g, t, row - 1);
  if (!rec) return kNothing;
  *out = selector ? rec->user1 : rec->user2;
  return kOk;
}

Status set_row_color(Grid& g, Tables& t, std::uint32_t row, std::uint32_t color, std::uint32_t selector) {
  if (Status st = need_data(g)) return st;
  if (bad_row(g, row)) return kInvalidParameter;
  const std::uint32_t sr = storage_row(g, t, row - 1);
  if (sr == kNone) return kOk;
  for (std::uint32_t c = 0; c < g.cols; ++c)
    if (Status st = color_cell(g, storage_col(g, t, c), sr, color, selector)) return st;
  return kOk;
}

Status set_row_cells(Grid& g, Tables& t, Platform& p, std::uint32_t row, const LumCellAttributes* src) {
  if (!src || row == 0) return kInvalidParameter;
  if (row > g.rows)
    if (Status st = grow_rows(g, t, p, row)) return st;
  const std::uint32_t sr = storage_row(g, t, row - 1);
  if (sr == kNone) return kOk;
  bool oom = false;
  for (std::uint32_t c = 0; c < g.cols && !oom; ++c) copy_into_cell(g, p, storage_col(g, t, c), sr, *src, oom);
  return oom ? kBordersLost : kOk;
}

Status autosize_rows(Grid& g, Tables& t) {
  if (Status st = need_data(g)) return st;
  for (std::uint32_t r = 0; r < g.rows; ++r) set_row_height(g, t, r, g.row_height);
  return kOk;
}

Status get_row_attributes(Grid& g, Tables& t, std::uint32_t row, LumRowRecord** out) {
  if (!out || bad_row(g, row)) return kInvalidParameter;
  if (!row_record(g, t, row - 1)) return kInvalidParameter;
  // The caller may write through the address: the row needs a record of its own.
  LumRowRecord* rec = own_row_record(g, t, row - 1);
  if (!rec) return suite::kOutOfMemory;
  note(g.pos.noted_rows, g.pos.row_noted, storage_row(g, t, row - 1), g.pos.note_failed);
  *out = rec;
  return kOk;
}

namespace {
// set_cell, and set_cell_deferred's new last row (`defer`).
Status put_cell(Grid& g, Tables& t, Platform& p, std::uint32_t col, std::uint32_t row, const void* value,
                const LumCellAttributes* a, bool defer) {
  if (bad_col(g, col) || row == 0) return kInvalidParameter;
  bool added = false;  // the growth added the value itself
  // The value and attributes may come from this grid's own stores (LumGetCellDir,
  // LumGetCellAttributes), which growing the rows moves: they are copied first.
  std::string text;
  unsigned char bytes[8] = {};
  LumCellAttributes held{};
  if (row > g.rows) {
    if (value) {
      const std::uint32_t type = g.types[storage_col(g, t, col - 1)];
      if (type == kTypeText) {
        text = static_cast<const char*>(value);
        value = text.c_str();
      } else {
        std::memcpy(bytes, value, value_size(type));
        value = bytes;
      }
    }
    if (a) {
      held = *a;
      a = &held;
    }
    // In a column that keeps neither a sort order nor versions, adding the value
    // leaves the store as adding a null and updating it would (and the value
    // shares the record of an equal one): one store call less per new row. A
    // deferred row adds it to a sorted column too, since nothing else is placed in
    // that column between the two; a column with versions takes the null and then
    // the value, whose version undo returns from.
    const std::uint32_t sc = storage_col(g, t, col - 1);
    added = defer ? !(g.options[sc] & kOptUndo) : value && !(g.options[sc] & (kOptSorted | kOptUndo));
    if (Status st = grow_rows(g, t, p, row, added ? sc : kNone, value, defer)) return st;
  }
  const std::uint32_t sc = storage_col(g, t, col - 1);
  const std::uint32_t sr = storage_row(g, t, row - 1);
  if (sc == kNone || sr == kNone) return kInvalidParameter;
  if (!added)
    if (Status st = t.update_item(g.cells, sc, sr, value)) return st;
  if (a) {
    bool oom = false;
    copy_into_cell(g, p, sc, sr, *a, oom);
    if (oom) return kBordersLost;
  }
  return kOk;
}
}  // namespace

Status set_cell(Grid& g, Tables& t, Platform& p, std::uint32_t col, std::uint32_t row, const void* value,
                const LumCellAttributes* a) {
  return put_cell(g, t, p, col, row, value, a, false);
}

namespace {
Status add_left_out(Grid& g, Tables& t) {
  for (std::uint32_t c = 0; g.lag.count && c < g.lag.cols.size(); ++c) {
    if (!g.lag.cols[c]) continue;
    if (Status st = t.add_item(g.cells, c, nullptr)) return st;
    g.lag.cols[c] = 0;
    --g.lag.count;
  }
  return kOk;
}
}  // namespace

Status flush_cells(Grid& g, Tables& t) {
  g.lag.colors = false;
  return add_left_out(g, t);
}

Status set_cell_deferred(Grid& g, Tables& t, Platform& p, std::uint32_t col, std::uint32_t row, const void* value,
                         const LumCellAttributes* a) {
  if (bad_col(g, col) || row == 0) return kInvalidParameter;
  const std::uint32_t sc = storage_col(g, t, col - 1);
  if (g.lag.count && row == g.rows && sc < g.lag.cols.size() && g.lag.cols[sc]) {
    // The cell's first value: the column's last item, added now. A failure leaves
    // the cell null, as a failed update would.
    if (Status st = t.add_item(g.cells, sc, value)) return st;
    g.lag.cols[sc] = 0;
    --g.lag.count;
    if (a) {
      bool oom = false;
      copy_into_cell(g, p, sc, storage_row(g, t, row - 1), *a, oom);
      if (oom) return kBordersLost;
    }
    return kOk;
  }
  if (Status st = add_left_out(g, t)) return st;
  // One new row: its other cells wait for their values.
  const bool defer = row == g.rows + 1;
  if (!defer) g.lag.colors = false;
  return put_cell(g, t, p, col, row, value, a, defer);
}

Status get_cell(Grid& g, Tables& t, Platform& p, std::uint32_t col, std::uint32_t row, void* buffer,
                LumCellAttributes* a) {
  if (bad_col(g, col) || bad_row(g, row)) return kInvalidParameter;
  const std::uint32_t sc = storage_col(g, t, col - 1);
  const std::uint32_t sr = storage_row(g, t, row - 1);
  if (sc == kNone || sr == kNone) return kInvalidParameter;
  if (Status st = t.get_item(g.cells, sc, sr, buffer)) return st;
  if (a)
    if (const LumCellAttributes* src = g.attrs.find(sc, sr)) {
      bool oom = false;
      copy_attributes(*src, *a, p, &oom);
      if (oom) return kBordersLost;
    }
  return kOk;
}

// Gives the address of the stored value without copying it. kNothing comes with a null address,
// which the store returns for a value of length 0 and on failure.
Status get_cell_dir(Grid& g, Tables& t, std::uint32_t col, std::uint32_t row, const void** out) {
  if (!out || bad_col(g, col) || bad_row(g, row)) return kInvalidParameter;
  const std::uint32_t sc = storage_col(g, t, col - 1);
  const std::uint32_t sr = storage_row(g, t, row - 1);
  if (sc == kNone || sr == kNone) return kInvalidParameter;
  *out = t.ptr(g.cells, sc, sr);
  return *out ? kOk : kNothing;
}

Status set_cell_color(Grid& g, Tables& t, std::uint32_t col, std::uint32_t row, std::uint32_t color,
                      std::uint32_t selector) {
  if (bad_row(g, row) || bad_col(g, col)) return kInvalidParameter;
  const std::uint32_t sc = storage_col(g, t, col - 1), sr = storage_row(g, t, row - 1);
  if (sc == kNone || sr == kNone) return kOk;
  return color_cell(g, sc, sr, color, selector);
}

Status get_cell_attributes(Grid& g, Tables& t, std::uint32_t col, std::uint32_t row, LumCellAttributes** out) {
  if (!out || bad_col(g, col) || bad_row(g, row)) return kInvalidParameter;
  const std::uint32_t sc = storage_col(g, t, col - 1), sr = storage_row(g, t, row - 1);
  if (sc == kNone || sr == kNone || !g.attrs.find(sc, sr)) return kInvalidParameter;
  // The caller may write through the address: the cell needs a record of its own.
  LumCellAttributes* a = g.attrs.own(sc, sr);
  if (!a) return suite::kOutOfMemory;
  *out = a;
  return kOk;
}

// Only flips the style bit; the data area follows when layout runs next.
Status show_bar(Grid& g, std::uint32_t bit, bool on) {
  if (Status st = need_data(g)) return st;
  g.style = on ? (g.style | bit) : (g.style & ~bit);
  return kOk;
}

// The width is worked out for both settings: switched off, the row bar falls back to the scroll
// bar's width. On an empty grid neither the style nor the width changes.
Status show_rowbar_numeric(Grid& g, Platform& p, bool on) {
  if (Status st = show_bar(g, kStyleRowNumbers, on)) return st;
  rowbar_for_count(g, p);
  return kOk;
}

// The bit means "off", so enabling clears it. Unlike show_bar, this also works on an empty grid.
Status enable_sort(Grid& g, bool on) {
  g.state = on ? (g.state & ~kSortOff) : (g.state | kSortOff);
  return kOk;
}
}  // namespace lum
