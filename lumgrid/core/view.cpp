/*
 * Turns pointer, key and scroll input into changes of the grid's state and an ordered list of
 * effects for the caller to carry out; nothing is painted here. A pointer event goes through
 * hit_test, and its hit decides whether the focus moves, the selection changes, a title is pressed
 * or a border is dragged. Presses and drags span several calls: button_down sets state bits,
 * mouse_move follows them, and button_up does the sorting or resizing and clears them. Scrolling
 * works on running sums of the extents, then lays the grid out again, so later rectangles in the
 * same call use the new position. Sorting rewrites the row order between begin_reorder and
 * end_reorder. Saving writes titles and cells as tab-separated text.
 */
#include "lumgrid/core/view.h"

#include <cstring>
#include <utility>
#include <vector>

namespace lum {
namespace {
using suite::kInvalidParameter;
using suite::kOk;
// The bit in a storage column's options without which its title cannot be pressed and both sort
// functions answer kNotSorted.
constexpr std::uint32_t kOptSorted = 0x2;

// A bar that the style leaves out counts as 0 pixels, so callers can subtract the result from a
// pointer position without testing the style again.
std::int32_t rowbar_w(const Grid& g) { return (g.style & kStyleRowbar) ? g.rowbar_width : 0; }
std::int32_t colbar_h(const Grid& g) { return (g.style & kStyleColbar) ? g.row_height : 0; }
bool has_data(const Grid& g) { return g.rows != 0 && g.cols != 0; }
bool can_select(const Grid& g) { return (g.style & (kStyleSelect | kStyleRowSelect | kStyleSelectAlt)) != 0; }
// Left and top belong to the rectangle, right and bottom do not, so a point on a shared edge falls
// in one neighbour.
bool in(const Rect& r, std::int32_t x, std::int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}
Effect fx_rect(Fx kind, const Rect& r) { return Effect{kind, r, {}, 0, 0, 0}; }
Effect fx_value(Fx kind, std::uint32_t v) { return Effect{kind, {}, {}, 0, 0, v}; }

// The first visible position at which the summed extents reach `at`, from the first
// visible one; `end` when none does.
std::int32_t position_at(const Extents& e, std::uint32_t first, std::uint32_t visible, std::uint32_t count,
                         std::int32_t at) {
  // Callers rule out a count of 0 first, because count - 1 would wrap. When the visible range
  // takes in the last position, end becomes count itself, so the result can be one past the last;
  // move_focus turns such a target away.
  std::uint32_t end = first + visible;
  if (end > count - 1) end = count;
  if (first >= end) return static_cast<std::int32_t>(end);
  // With extents 50, 30, 40, first 0 and at 60, the sums are 0, 50, 80, 120: the sum after 2 is
  // the first to reach 60, so the position is 1. At 50 it is still 0, as a far edge belongs to the
  // position before it.
  const std::uint32_t k = e.first_reaching(e.before(first) + at);  // the sum after k - 1 reaches it
  const std::uint32_t i = k > first ? k - 1 : first;
  return static_cast<std::int32_t>(i < end ? i : end);
}

// A border hit: the pointer on, or up to 2 pixels before, the far edge of a visible
// one. The sums never fall, so only the first far edge at or past the pointer can be it.
bool on_border(const Extents& e, std::uint32_t first, std::uint32_t visible, std::int32_t at) {
  const std::uint32_t n = e.size();
  if (first >= n) return false;
  const std::int64_t base = e.before(first);
  std::uint32_t k = e.first_reaching(base + at);
  // The near edge of the first visible one is no border, so the search starts at its far edge.
  // With a first extent of 50, pointers 48 to 50 hit and 47 does not. position_at gives the same
  // position for these pointers, so the hit names the one whose edge is dragged.
  if (k < first + 1) k = first + 1;
  return k <= first + visible && k <= n && e.before(k) - base <= std::int64_t{at} + 2;
}

// Pixel rectangle of the selection, when it reaches the visible range.
bool selection_rect(const Grid& g, Tables& t, Rect& out) {
  const LumSelection& s = g.selection;
  if (s.first_column == kNone) return false;
  // The far bounds are inclusive because the one at first plus visible may still show in part.
  if (s.last_column < g.first_col || s.last_row < g.first_row || s.first_column > g.first_col + g.visible_cols ||
      s.first_row > g.first_row + g.visible_rows)
    return false;
  // The rectangle spans from the near corner of the first cell to the far corner of the last, so
  // both cells must have records.
  Rect a, b;
  if (!cell_rect(g, t, s.first_column, s.first_row, a) || !cell_rect(g, t, s.last_column, s.last_row, b))
    return false;
  out = Rect{a.left, a.top, b.right, b.bottom};
  if (s.first_column == 0) out.left = rowbar_w(g);
  if (s.first_row == 0) out.top = colbar_h(g);
  out.left = 0;  // the row bar shows the selected rows too
  // cell_rect starts one pixel inside the cell, so this takes in the line above the selection.
  out.top -= 1;
  return true;
}

// The same effect takes the old frame away and draws the new one, so calls come in pairs around a
// change: before the focus cell moves, and after.
void frame_effect(const Grid& g, Tables& t, Effects& fx) {
  Rect r;
  if (focus_frame(g, t, r)) fx.add(fx_rect(Fx::FocusFrame, r));
}

// After a scroll: the strip at the far edge, the new position, the layout.
void after_scroll(Grid& g, Tables& t, bool horizontal, std::uint32_t pos, bool thumb, Effects& fx) {
  // The new position must be stored before relayout, which works from it. A thumb move emits no
  // Scroll effect, so it asks for a full Refresh instead.
  const Rect& da = g.data_area;
  if (horizontal) {
    g.first_col = pos;
    fx.add(fx_rect(Fx::Invalidate, Rect{da.right - 2, 0, da.right, da.bottom}));
  } else {
    g.first_row = pos;
    fx.add(fx_rect(Fx::Invalidate, Rect{0, da.bottom - 2, da.right, da.bottom}));
  }
  relayout(g, t);
  fx.add(fx_value(horizontal ? Fx::HScrollPos : Fx::VScrollPos, pos));
  if (thumb) fx.add(Fx::Refresh);
}

struct Axis {
  bool horizontal;
  std::uint32_t first, visible, count;
  std::int32_t area;  // the data area's width or height
};

// Scroll arithmetic along one axis: the new first position and the pixels moved
// (positive: the contents move right or down). False when nothing is done. Runs of
// positions of no extent are passed over by the sums, not one by one.
bool scroll_axis(const Axis& a, const Extents& e, std::uint32_t code, std::uint32_t thumb, std::uint32_t& pos,
                 std::int32_t& moved) {
  // Taking the smaller of the two keeps each index below inside the extents, and the test for 0
  // keeps n - 1 from wrapping.
  const std::uint32_t n = a.count < e.size() ? a.count : e.size();
  std::uint32_t f = a.first;
  moved = 0;
  if (n == 0) return false;
  switch (code) {
    case 0: {  // a line back, over positions of no extent
      if (f == 0) return false;
      if (f > n) f = n;
      // The last one before f with an extent, or 0.
      const std::uint32_t k = e.first_reaching(e.before(f));
      // With extents 40, 0, 0, 30 and f at 3, the sum before f is 40, which is first reached after
      // one position: i is 0 and the contents move by 40. When nothing before f has an extent, k
      // is 0 and the scroll ends at position 0.
      const std::uint32_t i = k > 0 ? k - 1 : 0;
      moved = e.at(i);
      f = i;
      break;
    }
    case 1: {  // a line on, over positions of no extent
      if (f >= n - 1) return false;
      // The first one from f with an extent, or the last.
      std::uint32_t i = e.first_reaching(e.before(f) + 1) - 1;
      // With extents 0, 0, 25, 60 and f at 0, i is 2: the contents move back by 25 and position 3
      // becomes the first. When nothing from f on has an extent, i is held at the last position.
      if (i > n - 1) i = n - 1;
      moved = -e.at(i);
      f = i + 1 < n ? i + 1 : n - 1;
      break;
    }
    case 2: {  // a page back: as many as fit in the data area
      if (f == 0) return false;
      if (f > n) f = n;
      const std::int64_t end = e.before(f);
      // With rows of 30, an area of 100 and f at 10, the sum before f is 300. The first sum to
      // reach 200 is 210, after 7 rows, so j is 7 and the contents move by 90: three whole rows
      // fit.
      std::uint32_t j = e.first_reaching(end - a.area);
      if (j > f) j = f;  // a data area of no height takes none
      moved = static_cast<std::int32_t>(end - e.before(j));
      f = j;
      break;
    }
    case 3: {  // a page on: the one cut off at the far edge becomes the first
      if (f >= n - 1) return false;
      // The visible count includes the one cut off, so at least two are needed to have a whole one
      // to pass. With fewer, the position and the pixels moved stay as they were, yet the function
      // still returns true.
      if (a.visible >= 2) {
        std::uint32_t last = f + a.visible - 2;
        if (last > n - 1) last = n - 1;
        const std::int64_t base = e.before(f);
        std::uint32_t i = last + 1;
        // Rows also stop before the one that would pass the data area's height.
        if (!a.horizontal) {
          // The + 1 lets a row that ends exactly at the far edge count as fitting. With rows of 20
          // and an area of 100, the first sum to reach 101 is 120, after 6 rows, so stop is 5;
          // without it stop would be 4.
          const std::uint32_t k = e.first_reaching(base + std::int64_t{a.area} + 1);
          const std::uint32_t stop = k > f ? k - 1 : f;  // the one whose sum passes the area
          if (stop < i) i = stop;
        }
        moved = -to_pixels(e.before(i) - base);
        f = i < n ? i : n - 1;
      }
      break;
    }
    // The thumb position is taken directly, held to the last one. moved stays 0, and the callers
    // emit no Scroll effect for this code.
    case 4:
      f = thumb < n - 1 ? thumb : n - 1;
      break;
    default:
      return false;
  }
  pos = f;
  return true;
}

// The drag line at the pointer, only while it lies inside the data area.
void move_drag_line(Grid& g, std::int32_t x, std::int32_t y, bool column, Effects& fx) {
  const Rect& da = g.data_area;
  fx.add(column ? Fx::ColumnCursor : Fx::RowCursor);
  const bool inside = column ? (x > da.left && x < da.right) : (y > da.top && y < da.bottom);
  // Outside the data area the line stays where it was last drawn; the cursor effect has already
  // been added.
  if (!inside) return;
  // Inverting the old line again removes it, and inverting the new one shows it. At the start of a
  // drag drag_line is empty, because button_up resets it, so the first inversion touches nothing.
  fx.add(fx_rect(Fx::Invert, g.drag_line));
  g.drag_line = column ? Rect{x, 0, x + 1, da.bottom} : Rect{0, y, da.right, y + 1};
  fx.add(fx_rect(Fx::Invert, g.drag_line));
}
}  // namespace

// Keeps the right and bottom edges of the present data area, so it suits a change of position or
// extents, not a change of window size.
void relayout(Grid& g, Tables& t) { layout(g, t, g.data_area.right, g.data_area.bottom, false); }

bool cell_rect(const Grid& g, Tables& t, std::uint32_t c, std::uint32_t r, Rect& out) {
  if (!has_data(g) || !row_record(g, t, r) || !column_record(g, t, c)) return false;
  // The sums are kept in 64 bits and narrowed at the end, since offsets in a long grid can pass 32
  // bits. A start of 80 and a width of 40 give left 81 and right 120; the pixel at 80 is left to
  // the grid line. A width of 0 gives a right edge below the left one.
  const std::int64_t x0 = g.data_area.left + column_offset(g, c), y0 = g.data_area.top + row_offset(g, r);
  out = Rect{to_pixels(x0 + 1), to_pixels(y0 + 1), to_pixels(x0 + column_width(g, t, c)),
             to_pixels(y0 + row_height(g, t, r))};
  return true;
}

std::int32_t column_at(const Grid& g, Tables&, std::int32_t x) {
  const std::int32_t w = rowbar_w(g);
  // Past the last column there is nothing to hit, so the answer is -1. Callers test for it before
  // they use the column as an unsigned number.
  if ((g.state & kColsEndEarly) && g.visible_width < x - w) return -1;
  if (g.cols == 0) return -1;
  return position_at(g.pos.cols, g.first_col, g.visible_cols, g.cols, x - w);
}

std::int32_t row_at(const Grid& g, Tables&, std::int32_t y) {
  const std::int32_t h = colbar_h(g);
  if ((g.state & kRowsEndEarly) && g.visible_height < y - h) return -1;
  if (g.rows == 0) return -1;
  return position_at(g.pos.rows, g.first_row, g.visible_rows, g.rows, y - h);
}

Hit hit_test(const Grid& g, Tables& t, std::int32_t x, std::int32_t y) {
  const std::int32_t w = rowbar_w(g), h = colbar_h(g);
  Hit hit;
  // The data area is tested first, so the bar tests below see only points outside it. Titles take
  // the strip right of the row bar, row buttons the strip below the titles, and the corner what
  // lies in both bars.
  if (in(g.data_area, x, y)) {
    if (x > w + g.visible_width && (g.state & kColsEndEarly))
      hit.code = HitCode::RightOfData;
    else if (y > h + g.visible_height && (g.state & kRowsEndEarly))
      hit.code = HitCode::BelowData;
    else
      hit = Hit{HitCode::Cell, column_at(g, t, x), row_at(g, t, y)};
  } else if (x > w && y <= h) {
    hit = Hit{HitCode::Title, column_at(g, t, x), -1};
    // Only the code changes on a border hit: the column found for the title is kept and is the one
    // to resize. Without the sizing style the point stays a plain title.
    if ((g.style & kStyleColSize) &&
        on_border(g.pos.cols, g.first_col, g.visible_cols, x - w))
      hit.code = HitCode::ColBorder;
  } else if (x <= w && y > h && y <= g.data_area.bottom) {
    hit = Hit{HitCode::RowButton, -1, row_at(g, t, y)};
    if ((g.style & kStyleRowSize) &&
        on_border(g.pos.rows, g.first_row, g.visible_rows, y - h))
      hit.code = HitCode::RowBorder;
  } else if (x <= w && y <= h) {
    hit.code = HitCode::Corner;
  }
  return hit;
}

bool title_rect(const Grid& g, Tables& t, std::uint32_t c, Rect& out) {
  // Row 0 serves only for the horizontal edges; top and bottom are replaced, so the result holds
  // when that row is scrolled away. A grid without rows has no title rectangle.
  if (!cell_rect(g, t, c, 0, out)) return false;
  out.left -= 1;
  out.top = 0;
  out.bottom = colbar_h(g);
  return true;
}

// Uses the bar sizes whatever the style says, so callers check that both bars are shown.
Rect corner_rect(const Grid& g) { return Rect{0, 0, g.rowbar_width, g.row_height}; }

bool focus_frame(const Grid& g, Tables& t, Rect& out) {
  // Without the input focus there is no frame, so set_focus must set kHasFocus before it asks for
  // one and kill_focus must clear it after.
  if (!(g.style & kStyleFocus) || !(g.state & kHasFocus)) return false;
  const std::uint32_t c = g.focus_col, r = g.focus_row;
  if (c < g.first_col || c > g.first_col + g.visible_cols || r < g.first_row || r > g.first_row + g.visible_rows)
    return false;
  return cell_rect(g, t, c, r, out);
}

bool selected(const Grid& g, std::uint32_t c, std::uint32_t r) {
  const LumSelection& s = g.selection;
  return s.first_column != kNone && c >= s.first_column && c <= s.last_column && r >= s.first_row && r <= s.last_row;
}

bool row_selected(const Grid& g, std::uint32_t r) {
  const LumSelection& s = g.selection;
  // Columns are left out of the test: a row counts as selected when one of its cells is.
  return s.first_row != kNone && r >= s.first_row && r <= s.last_row;
}

void set_selection(Grid& g, Tables& t, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   Effects& fx) {
  // Without a selecting style this does nothing at all, so clearing and select_all have no effect
  // either.
  if (!can_select(g)) return;
  Rect r;
  // The old area is invalidated before the selection is replaced and the new one after, so both
  // get repainted.
  if (selection_rect(g, t, r)) fx.add(fx_rect(Fx::Invalidate, r));
  // Each axis is put in order by itself: corners at column 4, row 7 and column 2, row 9 become
  // columns 2 to 4 and rows 7 to 9.
  if (a > c) std::swap(a, c);
  if (b > d) std::swap(b, d);
  // This is a reference, so was_empty must be worked out before g.selection is assigned. A notice
  // goes out only when the selection turns from empty to filled or back; changing one filled
  // selection into another sends none.
  const LumSelection& old = g.selection;
  const bool was_empty =
      old.first_column == kNone && old.last_column == kNone && old.first_row == kNone && old.last_row == kNone;
  const bool now_empty = a == kNone && b == kNone && c == kNone && d == kNone;
  std::uint32_t note = 0;
  if (now_empty && !was_empty) note = kNotifySelCleared;
  if (!now_empty && was_empty) note = kNotifySelected;
  g.selection = LumSelection{a, c, b, d};
  if (a != kNone && selection_rect(g, t, r)) fx.add(fx_rect(Fx::Invalidate, r));
  if (note) fx.add(fx_value(Fx::Notify, note));
}

void clear_selection(Grid& g, Tables& t, Effects& fx) { set_selection(g, t, kNone, kNone, kNone, kNone, fx); }

void move_focus(Grid& g, Tables& t, std::uint32_t c, std::uint32_t r, Effects& fx) {
  c &= 0xFFFF;
  r &= 0xFFFF;
  // A target past the last column or row is dropped here, which lets key_down add one without a
  // bounds check.
  if (!(g.state & kHasFocus) || !(g.style & kStyleFocus) || c + 1 > g.cols || r + 1 > g.rows) return;
  // The frame must go before any scroll below, while the layout still gives the place where it was
  // drawn.
  frame_effect(g, t, fx);  // the old frame goes
  Rect cell;
  // At most one line is scrolled along each axis. The test against focus_col keeps a column that
  // is cut off or wider than the data area from scrolling again when just the row changes.
  if (c < g.first_col)
    scroll_columns(g, t, 0, 0, fx);
  else if (cell_rect(g, t, c, r, cell) && cell.right > g.data_area.right && c != g.focus_col)
    scroll_columns(g, t, 1, 0, fx);
  if (r < g.first_row)
    scroll_rows(g, t, 0, 0, fx);
  else if (cell_rect(g, t, c, r, cell) && cell.bottom > g.data_area.bottom && r != g.focus_row)
    scroll_rows(g, t, 1, 0, fx);
  g.focus_col = c;
  g.focus_row = r;
  frame_effect(g, t, fx);
}

bool scroll_columns(Grid& g, Tables& t, std::uint32_t code, std::uint32_t thumb, Effects& fx) {
  const Axis a{true, g.first_col, g.visible_cols, g.cols, g.data_area.right - g.data_area.left};
  std::uint32_t pos = 0;
  std::int32_t moved = 0;
  if (!scroll_axis(a, g.pos.cols, code, thumb, pos, moved)) return false;
  if (code != 4) {
    // The area starts at the top of the window so that the titles move with their columns;
    // scroll_rows likewise starts at the left so that the row buttons move along.
    const Rect area{g.data_area.left, 0, g.data_area.right, g.data_area.bottom};
    fx.add(Effect{Fx::Scroll, area, Rect{area.left + 1, area.top, area.right - 1, area.bottom}, moved, 0, 0});
  }
  after_scroll(g, t, true, pos, code == 4, fx);
  return true;
}

bool scroll_rows(Grid& g, Tables& t, std::uint32_t code, std::uint32_t thumb, Effects& fx) {
  const Axis a{false, g.first_row, g.visible_rows, g.rows, g.data_area.bottom - g.data_area.top};
  std::uint32_t pos = 0;
  std::int32_t moved = 0;
  if (!scroll_axis(a, g.pos.rows, code, thumb, pos, moved)) return false;
  if (code != 4) {
    const Rect area{0, g.data_area.top, g.data_area.right, g.data_area.bottom};
    fx.add(Effect{Fx::Scroll, area, Rect{area.left, area.top + 1, area.right, area.bottom - 1}, 0, moved, 0});
  }
  after_scroll(g, t, false, pos, code == 4, fx);
  return true;
}

void on_hscroll(Grid& g, Tables& t, std::uint32_t code, std::uint32_t thumb, Effects& fx) {
  // The scroll comes first because g.first_col, read in the next call, must be the new one. The
  // focus then follows to the first visible column in the same row.
  scroll_columns(g, t, code, thumb, fx);
  move_focus(g, t, g.first_col, g.focus_row, fx);
}

void on_vscroll(Grid& g, Tables& t, std::uint32_t code, std::uint32_t thumb, Effects& fx) {
  scroll_rows(g, t, code, thumb, fx);
  move_focus(g, t, g.focus_col, g.first_row, fx);
}

void key_down(Grid& g, Tables& t, std::uint32_t vk, Effects& fx) {
  std::uint32_t c = g.focus_col, r = g.focus_row;
  bool refresh = false;
  switch (vk) {
    case kReturn:
    case kDown: ++r; break;
    // Before the first row or column there is nothing: the 16-bit target must not
    // wrap round to row 65535 of a long grid.
    case kUp: if (r == 0) r = kNone; else --r; break;
    case kLeft: if (c == 0) c = kNone; else --c; break;
    case kRight: ++c; break;
    case kPrior:
      // The page scroll has already changed first_row when it is read, so the focus lands on the
      // new top row and needs no further vertical scroll.
      scroll_rows(g, t, 2, 0, fx);
      r = g.first_row;
      break;
    case kNext:
      scroll_rows(g, t, 3, 0, fx);
      r = g.first_row;
      break;
    case kHome:
      // Home and End set the first column directly and emit no Scroll effect, so the Refresh at
      // the end repaints the moved contents.
      g.first_col = 0;
      relayout(g, t);
      fx.add(fx_value(Fx::HScrollPos, 0));
      c = 0;
      refresh = true;
      break;
    case kEnd:
      c = g.cols ? g.cols - 1 : 0;
      // When the columns end inside the data area, the last one is already in view and the
      // position can stay. Otherwise the last column becomes the first visible one.
      if (!(g.state & kColsEndEarly) && g.cols) {
        g.first_col = g.cols - 1;
        relayout(g, t);
        fx.add(fx_value(Fx::HScrollPos, g.first_col));
      }
      refresh = true;
      break;
    case kEscape: break;
    default: return;
  }
  // Each key handled above drops the selection; Escape does nothing more. Keys that are not
  // handled have returned and leave it alone.
  clear_selection(g, t, fx);
  if (vk != kEscape && c != kNone && r != kNone) move_focus(g, t, c, r, fx);
  if (refresh) fx.add(Fx::Refresh);
}

void set_focus(Grid& g, Tables& t, Effects& fx) {
  g.state |= kHasFocus;
  frame_effect(g, t, fx);
}

void kill_focus(Grid& g, Tables& t, Effects& fx) {
  // The frame has to be taken away while kHasFocus is still set, as focus_frame finds none without
  // it.
  frame_effect(g, t, fx);
  g.state &= ~kHasFocus;
}

void button_down(Grid& g, Tables& t, std::int32_t x, std::int32_t y, bool shift, Effects& fx) {
  if (!has_data(g)) return;
  const Hit hit = hit_test(g, t, x, y);
  switch (hit.code) {
    case HitCode::Cell:
      clear_selection(g, t, fx);
      move_focus(g, t, static_cast<std::uint32_t>(hit.col), static_cast<std::uint32_t>(hit.row), fx);
      break;
    case HitCode::Title: {
      if (hit.col == -1) break;
      const std::uint32_t c = static_cast<std::uint32_t>(hit.col);
      // This may scroll the columns, so the title's rectangle is worked out afterwards, at its new
      // place.
      move_focus(g, t, c, 0, fx);
      const std::uint32_t sc = storage_col(g, t, c);
      std::uint32_t options = 0;
      if (sc != kNone && t.options(g.cells, sc, options) == kOk && (options & kOptSorted) && !(g.state & kSortOff)) {
        Rect r;
        if (title_rect(g, t, c, r)) {
          title_text(g, t, c, fx.title, sizeof fx.title);
          const LumColumnRecord* rec = column_record(g, t, c);
          fx.title_format = rec ? rec->title_format : 0;
          fx.title_color = rec ? rec->title_text_color : 0;
          fx.add(fx_rect(Fx::PressedTitle, r));
        }
        // The pressed title is remembered in drag_col, which the border drag also uses. The sort
        // itself waits for button_up.
        g.drag_col = c;
        g.state |= kTitlePressed | kTitleDrawnPressed;
      }
      break;
    }
    case HitCode::RowButton: {
      const std::uint32_t r = static_cast<std::uint32_t>(hit.row);
      if (g.style & kStyleRowSelect) {
        if (hit.row < 0 || r >= g.rows) return;  // no such row: no button-down state either
        const std::uint32_t last = g.cols - 1;
        // Shift extends from the selection's first row; with nothing selected
        // there is no anchor, and the clicked row alone is selected.
        if (shift && g.selection.first_row != kNone)
          set_selection(g, t, g.selection.first_column, g.selection.first_row, last, r, fx);
        else
          set_selection(g, t, 0, r, last, r, fx);
      }
      move_focus(g, t, g.first_col, r, fx);
      break;
    }
    case HitCode::ColBorder:
      // mouse_move sets this bit when the pointer rests on a column border, so a press that no
      // such move came before starts no drag.
      if (!(g.state & kColCursor)) break;
      g.drag_x = x;
      g.drag_col = static_cast<std::uint32_t>(hit.col);
      if (hit.col == -1) break;
      move_drag_line(g, x, y, true, fx);
      g.state |= kColDrag;
      break;
    case HitCode::RowBorder:
      if (!(g.state & kRowCursor)) break;
      g.drag_y = y;
      g.drag_row = static_cast<std::uint32_t>(hit.row);
      if (hit.row == -1) break;
      move_drag_line(g, x, y, false, fx);
      g.state |= kRowDrag;
      break;
    case HitCode::Corner:
      // Without both bars there is no corner button to press: the point at the
      // origin is then a cell or a title, which the release would never repaint.
      if ((g.style & kStyleRowbar) && (g.style & kStyleColbar)) fx.add(fx_rect(Fx::PressedCorner, corner_rect(g)));
      g.state |= kCornerPressed;
      break;
    default:
      fx.add(Fx::ReleaseCapture);
      break;
  }
  g.state |= kButtonDown;
}

void mouse_move(Grid& g, Tables& t, std::int32_t x, std::int32_t y, Effects& fx) {
  if (!has_data(g)) return;
  if (g.state & (kRowDrag | kColDrag)) {
    move_drag_line(g, x, y, (g.state & kColDrag) != 0, fx);
    return;
  }
  // The cursor bits are worked out anew on each move outside a drag, so button_down sees whether
  // the last move ended on a border.
  g.state &= ~(kRowCursor | kColCursor);
  const bool sorting = !(g.state & kSortOff);
  // While the button is held for something other than a title, moves have no effect as long as
  // sorting is on.
  if ((g.state & kButtonDown) && !(g.state & kTitlePressed) && sorting) return;
  const Hit hit = hit_test(g, t, x, y);
  const bool pressed = (g.state & kTitlePressed) && sorting;
  const bool on_pressed = hit.code == HitCode::Title && hit.col >= 0 && static_cast<std::uint32_t>(hit.col) == g.drag_col;
  // Leaving the pressed title draws it raised again but keeps kTitlePressed, so coming back
  // presses it once more. button_up sorts only while it is drawn pressed, so letting go elsewhere
  // cancels the sort.
  if (pressed && !on_pressed && (g.state & kTitleDrawnPressed)) {
    Rect r;
    if (title_rect(g, t, g.drag_col, r)) {
      r.bottom += 1;
      fx.add(fx_rect(Fx::Invalidate, r));
    }
    g.state &= ~kTitleDrawnPressed;
  }
  if (hit.code == HitCode::Title) {
    if (on_pressed && pressed && !(g.state & kTitleDrawnPressed)) {
      Rect r;
      if (title_rect(g, t, g.drag_col, r)) {
        title_text(g, t, g.drag_col, fx.title, sizeof fx.title);
        const LumColumnRecord* rec = column_record(g, t, g.drag_col);
        fx.title_format = rec ? rec->title_format : 0;
        fx.title_color = rec ? rec->title_text_color : 0;
        fx.add(fx_rect(Fx::PressedTitle, r));
      }
      g.state |= kTitleDrawnPressed;
    }
    return;
  }
  if ((hit.code == HitCode::ColBorder || hit.code == HitCode::RowBorder) && !(g.state & kButtonDown)) {
    const bool col = hit.code == HitCode::ColBorder;
    fx.add(col ? Fx::ColumnCursor : Fx::RowCursor);
    g.state |= col ? kColCursor : kRowCursor;
  }
}

void button_up(Grid& g, Tables& t, std::int32_t x, std::int32_t y, Effects& fx) {
  if (!has_data(g)) return;
  g.state &= ~kButtonDown;
  if (g.state & kCornerPressed) {
    select_all(g, t, fx);
    g.state &= ~kCornerPressed;
    if ((g.style & kStyleRowbar) && (g.style & kStyleColbar)) fx.add(fx_rect(Fx::Invalidate, corner_rect(g)));
    return;
  }
  bool refresh = false;
  // The title bits are read here and must be cleared only afterwards, together with any press that
  // was not drawn.
  if ((g.state & kTitlePressed) && (g.state & kTitleDrawnPressed) && !(g.state & kSortOff)) {
    sort_by(g, t, g.drag_col);
    refresh = true;
  }
  g.state &= ~(kTitlePressed | kTitleDrawnPressed);
  // The release that ends a double click must not resize: double_click has already set the size.
  if (g.state & kDoubleClick) {
    g.state &= ~kDoubleClick;
    if (refresh) fx.add(Fx::Refresh);
    return;
  }
  const Rect& da = g.data_area;
  if (g.state & kRowDrag) {
    g.state &= ~(kRowDrag | kRowCursor);
    // A release below the data area counts as one just inside its bottom edge, which limits how
    // far a row can grow in one drag.
    if (y > da.bottom) y = da.bottom - 1;
    if (row_record(g, t, g.drag_row)) {
      const std::int32_t h = row_height(g, t, g.drag_row), y0 = g.drag_y;
      // With a height of 20 and a drag from y 100, a release at 112 gives 32 and one at 90 gives
      // 10. At 70 the row would shrink by 30, more than it has, so it keeps its 20.
      std::int32_t nh = h;
      if (y > y0)
        nh = h + (y - y0);
      else if (y0 - y < h)
        nh = h - (y0 - y);
      if (set_row_height(g, t, g.drag_row, nh)) refresh = true;
    }
  }
  if (g.state & kColDrag) {
    g.state &= ~(kColDrag | kColCursor);
    if (x > da.right) x = da.right - 1;
    if (column_record(g, t, g.drag_col)) {
      const std::int32_t w = column_width(g, t, g.drag_col), x0 = g.drag_x;
      std::int32_t nw = w;
      if (x > x0)
        nw = w + (x - x0);
      else if (x0 - x < w)
        nw = w - (x0 - x);
      if (set_column_extent(g, t, g.drag_col, nw)) refresh = true;
    }
  }
  if (refresh)
    fx.add(Fx::Refresh);
  else
    fx.add(fx_rect(Fx::Invalidate, g.drag_line));
  // The line must be empty before the next drag, whose first step inverts whatever is stored here.
  g.drag_line = Rect{};
  g.drag_x = g.drag_y = 0;
  g.drag_row = g.drag_col = 0;
}

void double_click(Grid& g, Tables& t, Platform& p, Pass& pass, std::int32_t x, std::int32_t y, Effects& fx) {
  if (!has_data(g)) return;
  // Set whatever was hit, so that the next button_up ends early and clears it.
  g.state |= kDoubleClick;
  const Hit hit = hit_test(g, t, x, y);
  if (hit.code == HitCode::ColBorder && hit.col != -1) {
    autosize_column(g, t, p, pass, static_cast<std::uint32_t>(hit.col));
    fx.add(Fx::Refresh);
  } else if (hit.code == HitCode::RowBorder && hit.row != -1) {
    // A row border goes back to the grid's own row height, where a column border is fitted by
    // autosize_column.
    if (set_row_height(g, t, static_cast<std::uint32_t>(hit.row), g.row_height)) fx.add(Fx::Refresh);
  }
}

void right_down(Grid& g, Tables& t, std::int32_t x, std::int32_t y, Effects& fx) {
  if (!has_data(g)) return;
  const Hit hit = hit_test(g, t, x, y);
  // Unlike a left press, this moves the focus and keeps the selection.
  if (hit.code == HitCode::Cell)
    move_focus(g, t, static_cast<std::uint32_t>(hit.col), static_cast<std::uint32_t>(hit.row), fx);
  fx.add(Fx::ReleaseCapture);
}

namespace {
// The row order in the order of storage column sc; a row whose sort position
// cannot be read keeps its place.
void write_order(Grid& g, Tables& t, std::uint32_t sc, std::uint32_t direction) {
  const std::uint32_t n = g.rows;
  // Direction 0 copies the sort order as it is: display row s shows the item at sort position s.
  if (direction == 0) {
    for (std::uint32_t s = 0; s < n; ++s) {
      std::uint32_t item = 0;
      if (t.item_from_sort(g.cells, sc, s, item) != kOk) continue;
      g.pos.row_order[s] = item;
    }
  } else {
    // Direction 1 walks the sort order from its end. If positions 0 to 4 hold items 3, 1, 4, 0, 2
    // and item 3 is blank, the display becomes 2, 0, 4, 1, 3. Several blanks keep their sort order
    // at the bottom, since the last of them is placed lowest.
    std::uint32_t top = 0, bottom = n - 1;
    for (std::uint32_t s = n; s-- > 0;) {
      std::uint32_t item = 0;
      if (t.item_from_sort(g.cells, sc, s, item) != kOk) break;
      // Rows with a value fill the display from the top, blank ones from the bottom.
      const bool blank = t.ptr(g.cells, sc, item) == nullptr;
      g.pos.row_order[blank ? bottom : top] = item;
      if (blank)
        --bottom;
      else
        ++top;
    }
  }
}
}  // namespace

Status sort_by(Grid& g, Tables& t, std::uint32_t c) {
  const std::uint32_t sc = storage_col(g, t, c);
  std::uint32_t options = 0;
  if (sc == kNone || !g.cells || t.options(g.cells, sc, options) != kOk || !(options & kOptSorted))
    return kNotSorted;
  LumColumnRecord* rec = column_record(g, t, c);
  if (!rec) return kInvalidParameter;
  std::vector<std::int32_t> heights;
  // This step can fail, so it comes before the direction is flipped; on an error the column keeps
  // its direction and the order is untouched. The heights it fills are handed to end_reorder once
  // the new order is written.
  if (Status st = begin_reorder(g, t, heights)) return st;
  rec->sort_direction = rec->sort_direction == 0 ? 1 : 0;
  write_order(g, t, sc, rec->sort_direction);
  end_reorder(g, t, heights);
  return kOk;
}

Status sort_column(Grid& g, Tables& t, std::uint32_t col, std::uint32_t direction) {
  if (!has_data(g)) return kNoGrid;
  // Columns are counted from 1 here and from 0 in sort_by, hence the col - 1 below.
  if (col == 0 || col > g.cols || direction > 1) return kInvalidParameter;
  const std::uint32_t sc = storage_col(g, t, col - 1);
  std::uint32_t options = 0;
  if (sc == kNone || t.options(g.cells, sc, options) != kOk || !(options & kOptSorted)) return kNotSorted;
  LumColumnRecord* rec = column_record(g, t, col - 1);
  if (!rec) return kInvalidParameter;
  // sort_by flips the stored direction before it sorts, so the opposite is stored first: for
  // direction 1 this stores 0, and the flip makes it 1.
  rec->sort_direction = direction == 0 ? 1 : 0;
  return sort_by(g, t, col - 1);
}

Status select_all(Grid& g, Tables& t, Effects& fx) {
  if (!has_data(g)) return kNoGrid;
  settle(g, t);
  set_selection(g, t, 0, 0, g.cols - 1, g.rows - 1, fx);
  return kOk;
}

Status get_selected_area(Grid& g, LumSelection* out) {
  if (!has_data(g)) return kNoGrid;
  if (!out) return kInvalidParameter;
  *out = g.selection;
  // With nothing selected the copy holds kNone, and the status is still kOk.
  return kOk;
}

// The same test that save_text starts with, for a caller that wants the answer before it has a
// sink.
Status check_save(const Grid& g) { return has_data(g) ? kOk : kNoGrid; }

Status save_text(const Grid& g, Tables& t, Platform& p, Pass& pass, bool whole, bool titles, Sink& out) {
  if (!has_data(g)) return kNoGrid;
  std::uint32_t c1 = 0, c2 = g.cols - 1, r1 = 0, r2 = g.rows - 1;
  if (!whole) {
    const LumSelection& s = g.selection;
    // A bound of kNone keeps its default, so asking for the selection when there is none saves the
    // whole grid.
    if (s.first_column != kNone) c1 = s.first_column;
    if (s.first_row != kNone) r1 = s.first_row;
    if (s.last_column != kNone) c2 = s.last_column;
    if (s.last_row != kNone) r2 = s.last_row;
  }
  char text[kTextBuffer];
  auto put = [&](const char* s) { return out.write(s, std::strlen(s)); };
  if (titles) {
    for (std::uint32_t c = c1; c <= c2; ++c) {
      // A title or cell without text writes nothing, but its tab still follows, so later columns
      // stay in line.
      if (title_text(g, t, c, text, sizeof text) && !put(text)) return kSinkFailed;
      if (c != c2 && !put("\t")) return kSinkFailed;
    }
    if (!put("\r\n")) return kSinkFailed;
  }
  for (std::uint32_t r = r1; r <= r2; ++r) {
    for (std::uint32_t c = c1; c <= c2; ++c) {
      if (cell_text(g, t, p, pass, c, r, text) && !put(text)) return kSinkFailed;
      if (c != c2 && !put("\t")) return kSinkFailed;
    }
    // Row breaks stand between rows, with none after the last: two columns and two rows give a,
    // tab, b, CR LF, c, tab, d. A failed write stops at once, and what the sink already took stays
    // there.
    if (r != r2 && !put("\r\n")) return kSinkFailed;
  }
  return kOk;
}
}  // namespace lum
