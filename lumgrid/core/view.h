// What the user sees and does with a grid: cell rectangles, hit testing, the
// selection, the focus cell, scrolling by columns and rows, the mouse and the
// keys, sorting by a column and the saved text. Handlers change the grid here and
// list what the window must then do (draw, scroll, post, refresh); the shell does
// that after giving the grid's lock back, since some of it sends the window messages.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lumgrid/core/grid.h"
#include "lumgrid/core/text.h"

namespace lum {
// State bits.
inline constexpr std::uint32_t kColsEndEarly = 0x1, kRowsEndEarly = 0x2, kButtonDown = 0x4, kDoubleClick = 0x8,
                               kRowCursor = 0x10, kRowDrag = 0x20, kColCursor = 0x40, kColDrag = 0x80,
                               kTitlePressed = 0x800, kTitleDrawnPressed = 0x1000, kSortOff = 0x2000,
                               kHasFocus = 0x4000, kCornerPressed = 0x8000;
// Style bits beyond the bars.
inline constexpr std::uint32_t kStyleHLines = 0x10, kStyleVLines = 0x20, kStyleFocus = 0x40, kStyleSelect = 0x80,
                               kStyleRowSelect = 0x100, kStyleSelectAlt = 0x200, kStyleRowSize = 0x400,
                               kStyleColSize = 0x800;
inline constexpr std::uint32_t kNotifySelCleared = 0x40D, kNotifySelected = 0x40E;

enum class HitCode : std::uint32_t { None = 0, Cell, Title, RowButton, ColBorder, RowBorder, Corner, RightOfData, BelowData };
struct Hit {
  HitCode code = HitCode::None;
  std::int32_t col = -1, row = -1;
};

// What a handler leaves for the window to do, in order.
enum class Fx : std::uint8_t {
  Invert,        // invert rect (a drag line)
  FocusFrame,    // invert the one-pixel frame inside rect
  Scroll,        // move the pixels of rect by dx, dy, clipped to clip
  Invalidate,    // invalidate rect, erasing
  HScrollPos,    // horizontal scroll bar position: value
  VScrollPos,
  Refresh,
  Notify,        // post the selection notification `value`
  PressedTitle,  // draw rect as the pressed title (text in Effects::title)
  PressedCorner,
  RowCursor,
  ColumnCursor,
  ReleaseCapture,
};
struct Effect {
  Fx kind = Fx::Refresh;
  Rect rect{}, clip{};
  std::int32_t dx = 0, dy = 0;
  std::uint32_t value = 0;
};
struct Effects {
  static constexpr std::size_t kMax = 32;
  Effect list[kMax];
  std::size_t count = 0;
  char title[kTitleBuffer] = {};
  std::uint32_t title_format = 0, title_color = 0;
  void add(const Effect& e) {
    if (count < kMax) list[count++] = e;
  }
  void add(Fx kind) { add(Effect{kind, {}, {}, 0, 0, 0}); }
  bool has(Fx kind) const {
    for (std::size_t i = 0; i < count; ++i)
      if (list[i].kind == kind) return true;
    return false;
  }
};

// The layout pass again after a scroll, over the client size the grid last saw;
// the totals stay, since scrolling changes no width or height.
void relayout(Grid& g, Tables& t);
// Cell rectangle of (c, r): false when there are no rows or columns or no records.
bool cell_rect(const Grid& g, Tables& t, std::uint32_t c, std::uint32_t r, Rect& out);
std::int32_t column_at(const Grid& g, Tables& t, std::int32_t x);
std::int32_t row_at(const Grid& g, Tables& t, std::int32_t y);
Hit hit_test(const Grid& g, Tables& t, std::int32_t x, std::int32_t y);
// Rectangle of a title button (the pressed look) and of the corner button.
bool title_rect(const Grid& g, Tables& t, std::uint32_t c, Rect& out);
Rect corner_rect(const Grid& g);
// Focus frame rectangle of the focus cell, when a frame is to be drawn there.
bool focus_frame(const Grid& g, Tables& t, Rect& out);
bool selected(const Grid& g, std::uint32_t c, std::uint32_t r);
bool row_selected(const Grid& g, std::uint32_t r);

// Selection from columns a to c and rows b to d (kNone four times clears it).
void set_selection(Grid& g, Tables& t, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   Effects& fx);
void clear_selection(Grid& g, Tables& t, Effects& fx);
// Moves the focus to (c, r), taken as 16-bit values; scrolls at most a line each way.
void move_focus(Grid& g, Tables& t, std::uint32_t c, std::uint32_t r, Effects& fx);

// Scroll bar requests. Codes as the platform's: 0 line, 1 line on, 2 page back,
// 3 page on, 4 thumb position; false when the request does nothing.
bool scroll_columns(Grid& g, Tables& t, std::uint32_t code, std::uint32_t thumb, Effects& fx);
bool scroll_rows(Grid& g, Tables& t, std::uint32_t code, std::uint32_t thumb, Effects& fx);
// WM_HSCROLL and WM_VSCROLL: the scroll, then the focus on the first visible column or row.
void on_hscroll(Grid& g, Tables& t, std::uint32_t code, std::uint32_t thumb, Effects& fx);
void on_vscroll(Grid& g, Tables& t, std::uint32_t code, std::uint32_t thumb, Effects& fx);
// Virtual-key codes the grid answers.
enum Key : std::uint32_t {
  kReturn = 0x0D, kEscape = 0x1B, kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24,
  kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28
};
void key_down(Grid& g, Tables& t, std::uint32_t vk, Effects& fx);
void set_focus(Grid& g, Tables& t, Effects& fx);
void kill_focus(Grid& g, Tables& t, Effects& fx);

// The mouse, with client coordinates. The window has taken the focus and the mouse
// capture before button_down runs.
void button_down(Grid& g, Tables& t, std::int32_t x, std::int32_t y, bool shift, Effects& fx);
void mouse_move(Grid& g, Tables& t, std::int32_t x, std::int32_t y, Effects& fx);
void button_up(Grid& g, Tables& t, std::int32_t x, std::int32_t y, Effects& fx);
void double_click(Grid& g, Tables& t, Platform& p, Pass& pass, std::int32_t x, std::int32_t y, Effects& fx);
void right_down(Grid& g, Tables& t, std::int32_t x, std::int32_t y, Effects& fx);

// Sorts the display rows by display column c in the direction after flipping the
// column's last one; LumSortColumn first sets that to the opposite of the request.
Status sort_by(Grid& g, Tables& t, std::uint32_t c);
// The exports (columns from 1).
Status sort_column(Grid& g, Tables& t, std::uint32_t col, std::uint32_t direction);
Status select_all(Grid& g, Tables& t, Effects& fx);
Status get_selected_area(Grid& g, LumSelection* out);

// Where saved text goes; false stops the save (the sink keeps the reason).
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool write(const char* bytes, std::size_t n) = 0;
};
// Tab-separated text of the grid, or of its selected area, lines ended by CR LF
// but the last. kNoGrid without rows or columns; `failed` when the sink stopped.
inline constexpr Status kSinkFailed = 0xFFFFFFFDu;
Status check_save(const Grid& g);
Status save_text(const Grid& g, Tables& t, Platform& p, Pass& pass, bool whole, bool titles, Sink& out);
}  // namespace lum
