// The grid's window shell: the instance behind a grid window, the bindings of the
// core to tavstore, zonutil and Win32, and the grid's lock.
#pragma once
#include <windows.h>

#include <atomic>

#include "common/handle_win.h"
#include "common/lock_win.h"
#include "lumgrid.h"
#include "lumgrid/core/grid.h"
#include "lumgrid/core/view.h"

namespace lumw {
// Window extra bytes: the instance, then the grid's copy of the creation record.
inline constexpr int kSlotInstance = 0;
inline constexpr int kSlotCreateInfo = 4;
inline constexpr UINT kClassNameId = 1;
inline constexpr int kRowHeightCursor = 200, kColumnWidthCursor = 201;

// One per grid window, made at WM_CREATE. LumClear rebuilds the grid inside it, so
// the lock and the empty-area brush stay. WM_DESTROY empties it and marks it dead;
// it is freed when the last reference goes (the window's own, or a call's).
struct Instance {
  suite::Lock lock;
  std::atomic<long> refs{1};
  bool dead = false;  // under the lock
  lum::Grid grid;
  HWND wnd = nullptr;
  HWND parent = nullptr;
  HFONT font = nullptr;  // the caller's; never deleted here
  suite::UniqueBrush empty_brush;
  // The off-screen picture a paint draws into, kept while the client keeps its size:
  // making one of a window's size cost a fifth of a paint under Wine. Under the lock;
  // the context goes first, so the bitmap is no longer selected when it is deleted.
  suite::UniqueBitmap paint_bits;
  suite::UniqueDc paint_dc;
  HGDIOBJ paint_old = nullptr;
  LONG paint_w = 0, paint_h = 0;
};

HINSTANCE module();
// The two sizing cursors of the library.
HCURSOR row_cursor();
HCURSOR column_cursor();
// The instance of a grid window of this process, or null (not a grid, destroyed).
// For the window's own thread, where the window is destroyed too.
Instance* find(HWND wnd);

// A counted reference to a grid's instance, for calls from any thread: a window
// destroyed meanwhile is never freed under the caller, who finds it dead once it
// holds the lock and reports that there is no instance.
class Ref {
 public:
  explicit Ref(HWND wnd);
  ~Ref();
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Instance* operator->() const { return in_; }
  Instance& operator*() const { return *in_; }
  explicit operator bool() const { return in_ != nullptr; }

 private:
  Instance* in_ = nullptr;
};
// Puts a new instance behind its window; false when it cannot be recorded.
bool attach_instance(HWND wnd, Instance* in);
// Takes the window's instance out of its slot, so that no new reference is made.
void detach_instance(HWND wnd);
// Drops a reference; the last one frees the instance.
void release(Instance* in);

// The table store: tavstore's exports, bound by ordinal.
class TavTables final : public lum::Tables {
 public:
  lum::Status create(std::uint32_t columns, lum::Table& out) override;
  void destroy(lum::Table t) override;
  lum::Status add_column(lum::Table t) override;
  lum::Status delete_column(lum::Table t, std::uint32_t col) override;
  lum::Status define(lum::Table t, std::uint32_t col, std::uint32_t type, std::uint32_t options,
                     std::uint32_t growth, std::uint32_t fixed_len) override;
  void set_name(lum::Table t, std::uint32_t col, const char* name) override;
  lum::Status name_length(lum::Table t, std::uint32_t col, std::uint32_t& out) override;
  lum::Status get_name(lum::Table t, std::uint32_t col, char* buffer) override;
  lum::Status data_type(lum::Table t, std::uint32_t col, std::uint32_t& out) override;
  lum::Status options(lum::Table t, std::uint32_t col, std::uint32_t& out) override;
  lum::Status add_item(lum::Table t, std::uint32_t col, const void* value) override;
  lum::Status remove_item(lum::Table t, std::uint32_t col, std::uint32_t item) override;
  lum::Status update_item(lum::Table t, std::uint32_t col, std::uint32_t item, const void* value) override;
  lum::Status get_item(lum::Table t, std::uint32_t col, std::uint32_t item, void* buffer) override;
  lum::Status item_from_sort(lum::Table t, std::uint32_t col, std::uint32_t sort, std::uint32_t& out) override;
  const void* ptr(lum::Table t, std::uint32_t col, std::uint32_t item) override;
};
TavTables& tables();

// Platform services for one grid: its window and font.
class WinPlatform final : public lum::Platform {
 public:
  explicit WinPlatform(const Instance& in) : in_(in) {}
  std::uint32_t window_text_color() override;
  std::uint32_t button_face_color() override;
  void* alloc_line() override;
  void free_line(void* p) override;
  bool measure_on_window(const char* text, std::uint32_t& width) override;
  std::int32_t vscroll_width() override;
  void binary_text(std::uint32_t value, unsigned width, char* out) override;
  bool time_parts(std::uint32_t tav_time, lum::TimeParts& out) override;
  bool date_text(std::uint32_t tav_time, std::uint32_t mode, char* out80) override;

 private:
  const Instance& in_;
};

// One pass over many cells on a device context that has the grid's font selected:
// the user's thousands separator is read at the first number that needs it, and
// the widths of the printable ASCII characters at the first text measured.
class WinPass final : public lum::Pass {
 public:
  explicit WinPass(HDC dc) : dc_(dc) {}
  char thousands_separator() override;
  bool measure(const char* text, std::uint32_t& width) override;

 private:
  bool extent(const char* text, int len, std::uint32_t& width);
  void read_widths();
  HDC dc_;
  bool have_sep_ = false;
  char sep_ = ',';
  enum class Widths { Unread, Summed, Measured } widths_ = Widths::Unread;
  int checks_ = 0;         // texts still measured both ways before the sums are trusted alone
  INT width_[95] = {};     // characters 0x20 to 0x7E
};

// Sets the grid's font (null: DEFAULT_GUI_FONT), its row height and row bar width.
void set_font(Instance& in, HFONT font);
// Builds the grid from the creation record; false on failure.
lum::Status build(Instance& in, const LumCreateInfo& info);
// Frees everything the grid holds but the lock and the brush.
void tear_down(Instance& in);
// Layout pass under the lock, then scroll bars, invalidation and the frame repaint
// after releasing it: nothing that sends the window a message runs under the lock.
LRESULT refresh(HWND wnd);
// Scroll bars: range 0 to 0, page 1, not redrawn.
void reset_scroll_bars(HWND wnd);

// Does what an input handler or an export left in `fx`, with the grid's lock given
// back: drawing into the window, scrolling, invalidating, posting, refreshing.
void run_effects(HWND wnd, HFONT font, HWND parent, const lum::Effects& fx);
// Mouse, keyboard, scroll and focus messages, from the window procedure, which lets
// the default processing follow.
void on_button_down(HWND wnd, LPARAM lp, bool right);
void on_mouse_move(HWND wnd, LPARAM lp);
void on_button_up(HWND wnd, LPARAM lp);
void on_double_click(HWND wnd, LPARAM lp);
void on_key_down(HWND wnd, WPARAM vk);
void on_scroll(HWND wnd, bool horizontal, WPARAM wp);
void on_focus(HWND wnd, bool gained);
// The focus frame of a cell rectangle, inverted (a second time removes it).
void invert_frame(HDC dc, const lum::Rect& r);
// Draws a button's edges: raised, or pressed with the pens exchanged.
void draw_pressed_title(HDC dc, HFONT font, const lum::Rect& r, const char* title, std::uint32_t format,
                        COLORREF color);
void draw_pressed_corner(HDC dc, const lum::Rect& r);
void on_paint(HWND wnd);

LRESULT CALLBACK window_proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
}  // namespace lumw
