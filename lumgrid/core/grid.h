// A grid's instance: its settings, geometry and the three store tables, and every
// data operation of the interface. Positions taken by the operations are numbers
// from 1 in display order; the instance keeps 0-based display positions. The
// window shell finds the instance, holds the grid's lock and publishes the status.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lumgrid/core/binding.h"
#include "lumgrid/core/shared_records.h"
#include "lumgrid/core/extents.h"
#include "lumgrid_records.h"

namespace lum {
inline constexpr Status kNoGrid = 0x20000006;      // no instance, or no rows or columns
inline constexpr Status kNotSorted = 0x20000008;   // the sort column keeps no sort order
// Result 0 with last error 0: nothing changed, a missing record, a value of length 0.
inline constexpr Status kNothing = suite::kNo;
inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Result 1 with last error ERROR_OUTOFMEMORY: the attributes were copied, but a
// border block could not be made and the copy stopped there.
inline constexpr Status kBordersLost = 0xFFFFFFFEu;

// Style bits.
inline constexpr std::uint32_t kStyleDefault = 0x1, kStyleBorder = 0x2, kStyleRowbar = 0x4,
                               kStyleColbar = 0x8, kStyleRowNumbers = 0x1000;
// The style LUMS_DEFAULT asks for, from the caller's style.
std::uint32_t default_style(std::uint32_t style);

// The layout table holds the column records. The rows' records and display order
// are the grid's own (row_recs, Positions::row_order); columns are never re-ordered.
inline constexpr std::uint32_t kColumnRecords = 0;

struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where the rows and columns lie, kept beside the layout table so that geometry
// never adds up extents from the start. The row and column records stay the truth:
// the grid writes their extents through set_row_height and set_column_extent, and a
// record handed out by pointer (LumGetRowAttributes, LumGetColAttributes) is noted,
// since its holder may write the extent there; settle reads the noted ones again
// before geometry is used. The row order lives here alone (the sort rewrites it).
struct Positions {
  Extents rows, cols;                     // by display position
  std::vector<std::uint32_t> row_order;   // storage row of each display row
  std::vector<std::uint32_t> row_where;   // display row of each storage row
  std::vector<std::uint32_t> noted_rows, noted_cols;  // storage positions handed out
  std::vector<bool> row_noted, col_noted;
  bool note_failed = false;  // a hand-out could not be noted: settle reads every record
};

// A new row's cells that the store does not hold yet. set_cell_deferred grows the
// grid by one row without the other columns' null items, so that each of them
// takes its first value as a new item instead of a null and then an update (half
// the store's work when a caller fills row by row); flush_cells adds the nulls
// still missing. Every other operation runs on a flushed grid: the shell flushes
// under the lock before it. Columns with versions are never left out: their null
// is a version that undo returns to.
// A fill's new rows take the system colours read at its first row: reading them
// is a call into the platform for each row (under Wine, a tenth of the row's
// cost). They are read again after any other operation, and after the system's
// colours change.
struct Lag {
  std::vector<std::uint8_t> cols;  // by storage column: 1 when its last item is missing
  std::uint32_t count = 0;
  bool colors = false;  // text_color and back_color hold the fill's colours
  std::uint32_t text_color = 0, back_color = 0;
};

struct Grid {
  std::uint32_t cell_color = 0xFFFFFF;
  std::uint32_t empty_color = 0xE8FFFF;
  LumSelection selection{kNone, kNone, kNone, kNone};
  LumLineSpec hline{0xC0C0C0, 1, 0, 0};
  LumLineSpec vline{0xC0C0C0, 1, 0, 0};
  std::uint32_t state = 0;
  std::uint32_t style = 0;
  Rect drag_line;
  std::int32_t drag_x = 0, drag_y = 0;
  std::uint32_t drag_row = 0, drag_col = 0;
  std::uint32_t first_col = 0, visible_cols = 0;
  std::int32_t visible_width = 0;
  std::uint32_t first_row = 0, visible_rows = 0;
  std::int32_t visible_height = 0;
  std::uint32_t growth = 1;
  std::uint32_t rows = 0, cols = 0;
  std::uint32_t focus_row = 0, focus_col = 0;
  Table cells = nullptr, layout = nullptr;
  SharedRecords<LumCellAttributes> attrs;  // by storage column and row
  SharedRecords<LumRowRecord> row_recs;     // one column, by storage row
  std::vector<std::uint32_t> types, options;  // each storage column's, fixed when it is made
  std::vector<LumColumnRecord*> col_recs;     // where the layout table keeps each column's record
  std::uint32_t id = 0;
  std::int32_t rowbar_width = 0;
  std::int32_t row_height = 0;
  std::int32_t total_width = 0, total_height = 0;
  bool has_empty_text = false;
  std::string empty_text;
  Rect data_area;
  // Noting a hand-out changes no setting: it is done by lookups of a const grid.
  mutable Positions pos;
  Lag lag;
};

// Creation from the settings of the creation record: the layout table and the
// defaults. row_height comes from the font and is set by the shell.
Status build(Grid& g, Tables& t, std::uint32_t style, std::uint32_t growth, std::uint32_t id);
// Frees the tables and every border block the cells own.
void tear_down(Grid& g, Tables& t, Platform& p);
// Row bar width for the style's row-number bit: "9999" at creation, the row count
// ("99" below 10) when switched on later.
void set_rowbar_width(Grid& g, Platform& p, const char* sample);
void rowbar_for_count(Grid& g, Platform& p);

// Lookups (0-based display positions).
std::uint32_t storage_row(const Grid& g, Tables& t, std::uint32_t r);
std::uint32_t storage_col(const Grid& g, Tables& t, std::uint32_t c);
// A row's record to read, and its own record to write or hand out (null when
// memory is short).
const LumRowRecord* row_record(const Grid& g, Tables& t, std::uint32_t r);
LumRowRecord* own_row_record(Grid& g, Tables& t, std::uint32_t r);
LumColumnRecord* column_record(const Grid& g, Tables& t, std::uint32_t c);
// What a cell's attributes are (its own record or the copy it shares), to read.
const LumCellAttributes* cell_attributes(const Grid& g, Tables& t, std::uint32_t c, std::uint32_t r);
// Geometry reads a row's height or a column's width held to [0, kMaxExtent]: the
// records can be written directly with any int, and the sums below are taken in 64
// bits and held to +-kMaxPixels, so no position overflows, even two of them added.
inline constexpr std::int32_t kMaxExtent = 1 << 24;
inline constexpr std::int32_t kMaxPixels = 1 << 29;
inline std::int32_t to_pixels(std::int64_t v) {
  return static_cast<std::int32_t>(v > kMaxPixels ? kMaxPixels : v < -kMaxPixels ? -kMaxPixels : v);
}
std::int32_t row_height(const Grid& g, Tables& t, std::uint32_t r);
std::int32_t column_width(const Grid& g, Tables& t, std::uint32_t c);
// Offsets from the first visible row or column to the top or left edge of r or c
// (0 for those before the first visible one), in 64 bits.
std::int64_t row_offset(const Grid& g, std::uint32_t r);
std::int64_t column_offset(const Grid& g, std::uint32_t c);
// Reads the extents of the records handed out by pointer again: at the start of a
// layout, a paint, an input message or an export that uses positions.
void settle(const Grid& g, Tables& t);
// Sorting rewrites the row order map; the kept order and positions follow it. The
// heights by storage row are taken first, so that following the new order cannot fail.
Status begin_reorder(const Grid& g, Tables& t, std::vector<std::int32_t>& heights);
void end_reorder(Grid& g, Tables& t, const std::vector<std::int32_t>& heights);
// A row's height or a column's width changed by the grid (drags, autosizing); false
// when the record is missing or keeps its value (set_extent).
bool set_row_height(Grid& g, Tables& t, std::uint32_t r, std::int32_t value);
bool set_column_extent(Grid& g, Tables& t, std::uint32_t c, std::int32_t value);

// Display text of a cell into kTextBuffer bytes; false when it has no text form.
bool cell_text(const Grid& g, Tables& t, Platform& p, Pass& pass, std::uint32_t c, std::uint32_t r, char* out);
// A column's title into cap bytes (cut to fit).
bool title_text(const Grid& g, Tables& t, std::uint32_t c, char* out, std::size_t cap);
// Width a column needs: its title + 16, its widest cell text + 12.
void autosize_column(Grid& g, Tables& t, Platform& p, Pass& pass, std::uint32_t c);

// Layout pass over a client rectangle of the given size. The totals cost a pass
// over every row; a scroll, which changes no size, leaves them (totals false).
void layout(Grid& g, Tables& t, std::int32_t client_w, std::int32_t client_h, bool totals = true);
// Scroll bar page and maximum: the average extent's count in the data area.
struct ScrollRange {
  std::uint32_t max = 0, page = 1;
};
ScrollRange hscroll_range(const Grid& g);
ScrollRange vscroll_range(const Grid& g);

// The exported operations. Columns and rows are numbers from 1.
Status add_column(Grid& g, Tables& t, Platform& p, const char* title, std::uint32_t type, std::uint32_t options);
Status get_col_title(Grid& g, Tables& t, std::uint32_t col, char* buffer);
Status get_col_data_type(Grid& g, Tables& t, std::uint32_t col, std::uint32_t* out);
Status set_col_data(Grid& g, Tables& t, std::uint32_t col, std::uint32_t value, std::uint32_t selector);
Status get_col_data(Grid& g, Tables& t, std::uint32_t col, std::uint32_t* out, std::uint32_t selector);
Status set_col_color(Grid& g, Tables& t, std::uint32_t col, std::uint32_t color, std::uint32_t selector);
Status set_col_cells(Grid& g, Tables& t, Platform& p, std::uint32_t col, const LumCellAttributes* a);
Status set_column_width(Grid& g, Tables& t, std::uint32_t col, std::int32_t width);
Status get_column_width(Grid& g, Tables& t, std::uint32_t col, std::int32_t& out);
Status check_column(Grid& g, std::uint32_t col);  // data needed, then the number
Status autosize_columns(Grid& g, Tables& t, Platform& p, Pass& pass);
Status get_col_attributes(Grid& g, Tables& t, std::uint32_t col, LumColumnRecord** out);

Status set_row_data(Grid& g, Tables& t, std::uint32_t row, std::uint32_t value, std::uint32_t selector);
Status get_row_data(Grid& g, Tables& t, std::uint32_t row, std::uint32_t* out, std::uint32_t selector);
Status set_row_color(Grid& g, Tables& t, std::uint32_t row, std::uint32_t color, std::uint32_t selector);
Status set_row_cells(Grid& g, Tables& t, Platform& p, std::uint32_t row, const LumCellAttributes* a);
Status autosize_rows(Grid& g, Tables& t);
Status get_row_attributes(Grid& g, Tables& t, std::uint32_t row, LumRowRecord** out);

Status set_cell(Grid& g, Tables& t, Platform& p, std::uint32_t col, std::uint32_t row, const void* value,
                const LumCellAttributes* a);
Status get_cell(Grid& g, Tables& t, Platform& p, std::uint32_t col, std::uint32_t row, void* buffer,
                LumCellAttributes* a);
Status get_cell_dir(Grid& g, Tables& t, std::uint32_t col, std::uint32_t row, const void** out);
// set_cell for a caller that flushes before any other operation: a cell of a new
// last row may be left out of the store until its value comes or flush_cells runs.
Status set_cell_deferred(Grid& g, Tables& t, Platform& p, std::uint32_t col, std::uint32_t row, const void* value,
                         const LumCellAttributes* a);
// The null items set_cell_deferred left out, into the store, and the fill's
// colours forgotten. On a failure the columns not yet done stay left out, and the
// grid must not be used but to flush.
Status flush_cells(Grid& g, Tables& t);
Status set_cell_color(Grid& g, Tables& t, std::uint32_t col, std::uint32_t row, std::uint32_t color,
                      std::uint32_t selector);
Status get_cell_attributes(Grid& g, Tables& t, std::uint32_t col, std::uint32_t row, LumCellAttributes** out);

Status show_bar(Grid& g, std::uint32_t bit, bool on);
Status show_rowbar_numeric(Grid& g, Platform& p, bool on);
Status enable_sort(Grid& g, bool on);

// Setting a width or height: the previous one keeps the old value; false when
// nothing changes.
bool set_extent(std::int32_t& current, std::int32_t& previous, std::int32_t value);
// Grows the grid to n rows in every column; the last new cell of storage column
// value_col holds `value` in place of the null value. `defer` (one new row on a
// flushed grid): the other columns without versions get no item, and are noted in
// g.lag.
Status grow_rows(Grid& g, Tables& t, Platform& p, std::uint32_t n, std::uint32_t value_col = kNone,
                 const void* value = nullptr, bool defer = false);
// Copies attributes into a cell's record: never removes a border; a border block
// that cannot be made leaves ERROR_OUTOFMEMORY in *oom and stops the copy.
void copy_attributes(const LumCellAttributes& src, LumCellAttributes& dst, Platform& p, bool* oom);
}  // namespace lum
