// Mouse, keyboard, scroll and focus messages. Each handler runs the core under the
// grid's lock and then, with the lock given back, does what the core listed: taking
// the focus, scrolling, setting scroll bars and refreshing all send the window
// messages whose handlers take the lock themselves.
#define LUMGRID_BUILD
#include <windowsx.h>

#include <cstring>

#include "lumgrid/shell_win.h"

namespace lumw {
namespace {
// Runs body(instance, effects) under the lock, then the effects without it.
template <class Body>
void handle(HWND wnd, Body&& body) {
  Ref in(wnd);
  if (!in) return;
  lum::Effects fx;
  HFONT font = nullptr;
  HWND parent = nullptr;
  {
    suite::Hold hold(in->lock);
    if (in->dead || lum::flush_cells(in->grid, tables())) return;
    lum::settle(in->grid, tables());  // positions as a record's holder left them
    body(*in, fx);
    font = in->font;
    parent = in->parent;
  }
  run_effects(wnd, font, parent, fx);
}

bool has_data(HWND wnd) {
  Ref in(wnd);
  if (!in) return false;
  suite::Hold hold(in->lock);
  return !in->dead && in->grid.rows && in->grid.cols;
}

// Pointer positions are signed: with the mouse captured, a pointer left of or
// above the window is a negative position, not a very large one.
std::int32_t px(LPARAM lp) { return GET_X_LPARAM(lp); }
std::int32_t py(LPARAM lp) { return GET_Y_LPARAM(lp); }

// A scroll bar's new position, drawn only where the bar looks different: a step
// of a few rows in many thousands leaves the thumb on the same pixels, and under
// Wine drawing the bar is half of a page scroll. The bar's geometry and states
// before and after decide.
void set_scroll_pos(HWND wnd, int bar, int pos) {
  const LONG object = bar == SB_HORZ ? OBJID_HSCROLL : OBJID_VSCROLL;
  SCROLLBARINFO before{}, after{};
  before.cbSize = after.cbSize = sizeof(SCROLLBARINFO);
  SCROLLINFO old{};
  old.cbSize = sizeof old;
  old.fMask = SIF_POS;
  const bool known = GetScrollBarInfo(wnd, object, &before) && GetScrollInfo(wnd, bar, &old);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  if (!known) {
    SetScrollInfo(wnd, bar, &si, TRUE);
    return;
  }
  SetScrollInfo(wnd, bar, &si, FALSE);
  if (GetScrollBarInfo(wnd, object, &after) && std::memcmp(&before, &after, sizeof before) == 0) return;
  // It looks different: back to where it was, then to the new place with its drawing.
  SetScrollInfo(wnd, bar, &old, FALSE);
  SetScrollInfo(wnd, bar, &si, TRUE);
}

// The thumb position of a scroll request: 16 bits in the message; the scroll bar's
// tracking position carries the rest for grids of more than 65,535 rows.
std::uint32_t thumb(HWND wnd, int bar, WPARAM wp) {
  const std::uint32_t hi = HIWORD(wp);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_TRACKPOS;
  if (GetScrollInfo(wnd, bar, &si) && si.nTrackPos > 0xFFFF &&
      (static_cast<std::uint32_t>(si.nTrackPos) & 0xFFFF) == hi)
    return static_cast<std::uint32_t>(si.nTrackPos);
  return hi;
}
}  // namespace

void run_effects(HWND wnd, HFONT font, HWND parent, const lum::Effects& fx) {
  for (std::size_t i = 0; i < fx.count; ++i) {
    const lum::Effect& e = fx.list[i];
    const RECT rc{e.rect.left, e.rect.top, e.rect.right, e.rect.bottom};
    switch (e.kind) {
      case lum::Fx::Invert: {
        suite::WindowDc dc(wnd);
        if (dc) InvertRect(dc.get(), &rc);
        break;
      }
      case lum::Fx::FocusFrame: {
        suite::WindowDc dc(wnd);
        if (dc) invert_frame(dc.get(), e.rect);
        break;
      }
      case lum::Fx::Scroll: {
        const RECT clip{e.clip.left, e.clip.top, e.clip.right, e.clip.bottom};
        ScrollWindow(wnd, e.dx, e.dy, &rc, &clip);
        break;
      }
      case lum::Fx::Invalidate:
        InvalidateRect(wnd, &rc, TRUE);
        break;
      case lum::Fx::HScrollPos:
      case lum::Fx::VScrollPos:
        set_scroll_pos(wnd, e.kind == lum::Fx::HScrollPos ? SB_HORZ : SB_VERT, static_cast<int>(e.value));
        break;
      case lum::Fx::Refresh:
        refresh(wnd);
        break;
      case lum::Fx::Notify:
        // To the parent of the grid's parent, posted so that it never runs inside a
        // call. A grid whose parent has none tells no one: a post to no window would
        // land in the thread's queue as a message of no window.
        if (HWND to = GetParent(parent)) PostMessageA(to, WM_PARENTNOTIFY, e.value, 0);
        break;
      case lum::Fx::PressedTitle: {
        suite::WindowDc dc(wnd);
        if (dc) draw_pressed_title(dc.get(), font, e.rect, fx.title, fx.title_format, fx.title_color);
        break;
      }
      case lum::Fx::PressedCorner: {
        suite::WindowDc dc(wnd);
        if (dc) draw_pressed_corner(dc.get(), e.rect);
        break;
      }
      case lum::Fx::RowCursor:
        SetCursor(row_cursor());
        break;
      case lum::Fx::ColumnCursor:
        SetCursor(column_cursor());
        break;
      case lum::Fx::ReleaseCapture:
        ReleaseCapture();
        break;
    }
  }
}

void on_button_down(HWND wnd, LPARAM lp, bool right) {
  if (!has_data(wnd)) return;
  SetFocus(wnd);
  SetCapture(wnd);
  const std::int32_t x = px(lp), y = py(lp);
  lum::Tables& t = tables();
  if (right) {
    handle(wnd, [&](Instance& in, lum::Effects& fx) { lum::right_down(in.grid, t, x, y, fx); });
    return;
  }
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  handle(wnd, [&](Instance& in, lum::Effects& fx) { lum::button_down(in.grid, t, x, y, shift, fx); });
}

void on_mouse_move(HWND wnd, LPARAM lp) {
  handle(wnd, [&](Instance& in, lum::Effects& fx) { lum::mouse_move(in.grid, tables(), px(lp), py(lp), fx); });
}

void on_button_up(HWND wnd, LPARAM lp) {
  ReleaseCapture();
  handle(wnd, [&](Instance& in, lum::Effects& fx) { lum::button_up(in.grid, tables(), px(lp), py(lp), fx); });
}

void on_double_click(HWND wnd, LPARAM lp) {
  handle(wnd, [&](Instance& in, lum::Effects& fx) {
    suite::WindowDc dc(wnd);
    suite::Selected sel(dc.get(), in.font);
    WinPass pass(dc.get());
    WinPlatform p(in);
    lum::double_click(in.grid, tables(), p, pass, px(lp), py(lp), fx);
  });
}

void on_key_down(HWND wnd, WPARAM vk) {
  handle(wnd, [&](Instance& in, lum::Effects& fx) {
    lum::key_down(in.grid, tables(), static_cast<std::uint32_t>(vk), fx);
  });
}

void on_scroll(HWND wnd, bool horizontal, WPARAM wp) {
  const std::uint32_t pos = thumb(wnd, horizontal ? SB_HORZ : SB_VERT, wp);
  handle(wnd, [&](Instance& in, lum::Effects& fx) {
    if (horizontal)
      lum::on_hscroll(in.grid, tables(), LOWORD(wp), pos, fx);
    else
      lum::on_vscroll(in.grid, tables(), LOWORD(wp), pos, fx);
  });
}

void on_focus(HWND wnd, bool gained) {
  handle(wnd, [&](Instance& in, lum::Effects& fx) {
    if (gained)
      lum::set_focus(in.grid, tables(), fx);
    else
      lum::kill_focus(in.grid, tables(), fx);
  });
}
}  // namespace lumw
