// Mouse, keyboard, scroll and focus messages. Each handler runs the core under the
// grid's lock and then, with the lock given back, does what the core listed: taking
// the focus, scrolling, setting scroll bars and refreshing all send the window
// messages whose handlers take the lock themselves.
#define LUMGRID_BUILD
#include <windowsx.h>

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
    if (in->dead) return;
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

void frame(HDC dc, const lum::Rect& r) {
  suite::UniqueRegion outer(CreateRectRgn(r.left, r.top, r.right, r.bottom));
  suite::UniqueRegion inner(CreateRectRgn(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1));
  if (outer && inner && CombineRgn(outer.get(), outer.get(), inner.get(), RGN_XOR) != ERROR) InvertRgn(dc, outer.get());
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
        if (dc) frame(dc.get(), e.rect);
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
      case lum::Fx::VScrollPos: {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_POS;
        si.nPos = static_cast<int>(e.value);
        SetScrollInfo(wnd, e.kind == lum::Fx::HScrollPos ? SB_HORZ : SB_VERT, &si, TRUE);
        break;
      }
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

void input_message(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Pointer positions are signed: with the mouse captured, a pointer left of or
  // above the window is a negative position, not a very large one.
  const std::int32_t x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  lum::Tables& t = tables();
  switch (msg) {
    case WM_LBUTTONDOWN: {
      if (!has_data(wnd)) return;
      SetFocus(wnd);
      SetCapture(wnd);
      const bool shift = GetKeyState(VK_SHIFT) < 0;
      handle(wnd, [&](Instance& in, lum::Effects& fx) { lum::button_down(in.grid, t, x, y, shift, fx); });
      return;
    }
    case WM_MOUSEMOVE:
      handle(wnd, [&](Instance& in, lum::Effects& fx) { lum::mouse_move(in.grid, t, x, y, fx); });
      return;
    case WM_LBUTTONUP:
      ReleaseCapture();
      handle(wnd, [&](Instance& in, lum::Effects& fx) { lum::button_up(in.grid, t, x, y, fx); });
      return;
    case WM_LBUTTONDBLCLK:
      handle(wnd, [&](Instance& in, lum::Effects& fx) {
        suite::WindowDc dc(wnd);
        suite::Selected sel(dc.get(), in.font);
        WinPass pass(dc.get());
        WinPlatform p(in);
        lum::double_click(in.grid, t, p, pass, x, y, fx);
      });
      return;
    case WM_RBUTTONDOWN:
      if (!has_data(wnd)) return;
      SetFocus(wnd);
      SetCapture(wnd);
      handle(wnd, [&](Instance& in, lum::Effects& fx) { lum::right_down(in.grid, t, x, y, fx); });
      return;
    case WM_CONTEXTMENU:
    case WM_MBUTTONDOWN:
      SetFocus(wnd);
      return;
    case WM_KEYDOWN:
      handle(wnd, [&](Instance& in, lum::Effects& fx) { lum::key_down(in.grid, t, static_cast<std::uint32_t>(wp), fx); });
      return;
    case WM_HSCROLL: {
      const std::uint32_t pos = thumb(wnd, SB_HORZ, wp);
      handle(wnd, [&](Instance& in, lum::Effects& fx) { lum::on_hscroll(in.grid, t, LOWORD(wp), pos, fx); });
      return;
    }
    case WM_VSCROLL: {
      const std::uint32_t pos = thumb(wnd, SB_VERT, wp);
      handle(wnd, [&](Instance& in, lum::Effects& fx) { lum::on_vscroll(in.grid, t, LOWORD(wp), pos, fx); });
      return;
    }
    case WM_SETFOCUS:
      handle(wnd, [&](Instance& in, lum::Effects& fx) { lum::set_focus(in.grid, t, fx); });
      return;
    case WM_KILLFOCUS:
      handle(wnd, [&](Instance& in, lum::Effects& fx) { lum::kill_focus(in.grid, t, fx); });
      return;
    default:
      return;
  }
}
}  // namespace lumw
