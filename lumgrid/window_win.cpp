// The grid's window procedure, the one switch over its messages: creation and
// destruction of the instance, size, background, font and text messages, painting
// under the grid's lock, and the input messages that input_win.cpp handles.
#define LUMGRID_BUILD
#include <cstring>
#include <new>

#include "lumgrid/core/text.h"
#include "lumgrid/shell_win.h"

namespace lumw {
namespace {
constexpr COLORREF kEmptyColor = 0xE8FFFF;

LRESULT on_create(HWND wnd, const CREATESTRUCTA* cs) {
  const auto* info = static_cast<const LumCreateInfo*>(cs->lpCreateParams);
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto* copy = static_cast<LumCreateInfo*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(LumCreateInfo)));
  if (!copy) {
    SetLastError(ERROR_OUTOFMEMORY);
    return -1;
  }
  *copy = *info;
  SetWindowLongPtrA(wnd, kSlotCreateInfo, reinterpret_cast<LONG_PTR>(copy));
  auto* in = new (std::nothrow) Instance;
  if (!in) {
    SetLastError(ERROR_OUTOFMEMORY);
    return -1;
  }
  in->wnd = wnd;
  if (!attach_instance(wnd, in)) {
    delete in;
    SetLastError(ERROR_OUTOFMEMORY);
    return -1;
  }
  in->grid.style = copy->style;
  set_font(*in, nullptr);
  if (const lum::Status st = build(*in, *copy)) {
    SetLastError(st);
    return -1;
  }
  in->empty_brush.reset(CreateSolidBrush(kEmptyColor));
  reset_scroll_bars(wnd);
  return 0;
}

void on_destroy(HWND wnd) {
  if (Instance* in = find(wnd)) {
    detach_instance(wnd);
    {
      // A call still running on another thread finishes before the grid goes.
      suite::Hold hold(in->lock);
      tear_down(*in);
      in->dead = true;
    }
    release(in);
  }
  if (void* copy = reinterpret_cast<void*>(GetWindowLongPtrA(wnd, kSlotCreateInfo))) {
    SetWindowLongPtrA(wnd, kSlotCreateInfo, 0);
    HeapFree(GetProcessHeap(), 0, copy);
  }
}

LRESULT on_get_text(HWND wnd, WPARAM size, char* buffer) {
  Instance* in = find(wnd);
  if (!in || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  suite::Hold hold(in->lock);
  std::memset(buffer, 0, size);
  if (size == 0) return 0;
  lum::copy_cut(buffer, size, in->grid.has_empty_text ? in->grid.empty_text.c_str() : "");
  return static_cast<LRESULT>(std::strlen(buffer));
}

LRESULT on_set_text(HWND wnd, const char* text) {
  Instance* in = find(wnd);
  if (!in) {
    SetLastError(lum::kNoGrid);
    return 0;
  }
  suite::Hold hold(in->lock);
  in->grid.empty_text.clear();
  in->grid.empty_text.shrink_to_fit();
  in->grid.has_empty_text = false;
  if (!text) return 1;
  try {
    in->grid.empty_text.assign(text);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_OUTOFMEMORY);
    return 0;
  }
  in->grid.has_empty_text = true;
  return 1;
}

}  // namespace

LRESULT CALLBACK window_proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      return on_create(wnd, reinterpret_cast<const CREATESTRUCTA*>(lp));
    case WM_DESTROY:
      on_destroy(wnd);
      return 0;
    case WM_SIZE:
      refresh(wnd);
      return 0;
    case WM_ERASEBKGND: {
      // No lock: painting holds it while the system asks for the background.
      Instance* in = find(wnd);
      RECT rc{};
      GetClientRect(wnd, &rc);
      if (in) FillRect(reinterpret_cast<HDC>(wp), &rc, in->empty_brush.get());
      return 1;
    }
    case WM_SETFONT: {
      Instance* in = find(wnd);
      if (!in) {
        SetLastError(lum::kNoGrid);
        return 0;
      }
      {
        suite::Hold hold(in->lock);
        set_font(*in, reinterpret_cast<HFONT>(wp));
      }
      // These refresh the window, so they run after the lock is given back.
      if (lp) {
        LumAutoSizeColumns(wnd);
        LumAutoSizeRows(wnd);
      }
      return 0;
    }
    case WM_GETFONT: {
      Instance* in = find(wnd);
      if (!in) {
        SetLastError(lum::kNoGrid);
        return 0;
      }
      suite::Hold hold(in->lock);
      return reinterpret_cast<LRESULT>(in->font ? in->font : GetStockObject(DEFAULT_GUI_FONT));
    }
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
      // A fill under way reads the colours of its next rows again.
      if (Instance* in = find(wnd)) {
        suite::Hold hold(in->lock);
        in->grid.lag.colors = false;
      }
      return DefWindowProcA(wnd, msg, wp, lp);
    case WM_SETTEXT:
      return on_set_text(wnd, reinterpret_cast<const char*>(lp));
    case WM_GETTEXT:
      return on_get_text(wnd, wp, reinterpret_cast<char*>(lp));
    case WM_PAINT:
      on_paint(wnd);
      return 0;
    // Input is handled first, then the default processing runs as well.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      on_button_down(wnd, lp, msg == WM_RBUTTONDOWN);
      break;
    case WM_MOUSEMOVE:
      on_mouse_move(wnd, lp);
      break;
    case WM_LBUTTONUP:
      on_button_up(wnd, lp);
      break;
    case WM_LBUTTONDBLCLK:
      on_double_click(wnd, lp);
      break;
    case WM_CONTEXTMENU:
    case WM_MBUTTONDOWN:
      SetFocus(wnd);
      break;
    case WM_KEYDOWN:
      on_key_down(wnd, wp);
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      on_scroll(wnd, msg == WM_HSCROLL, wp);
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      on_focus(wnd, msg == WM_SETFOCUS);
      break;
    default:
      break;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}
}  // namespace lumw
