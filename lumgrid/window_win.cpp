// The grid's window procedure: creation and destruction of the instance, size,
// background, font and text messages, and painting under the grid's lock.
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

void fill(HDC dc, const RECT& rc, COLORREF color) {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  suite::UniqueBrush brush(CreateSolidBrush(color));
  if (brush) FillRect(dc, &rc, brush.get());
}

void paint_grid(Instance& in, HDC dc, const RECT& client) {
  lum::Grid& g = in.grid;
  lum::Tables& t = tables();
  WinPlatform platform(in);
  WinPass pass(dc);
  const lum::Rect& da = g.data_area;
  RECT cells{da.left, da.top, da.right, da.bottom};
  if (g.state & 0x1) cells.right = da.left + g.visible_width;
  if (g.state & 0x2) cells.bottom = da.top + g.visible_height;
  fill(dc, cells, g.cell_color);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  if (g.style & lum::kStyleRowbar) fill(dc, RECT{0, da.top, da.left, da.top + g.visible_height}, face);
  char text[lum::kTextBuffer];
  if (g.style & lum::kStyleColbar) {
    fill(dc, RECT{da.left, 0, da.left + g.visible_width, da.top}, face);
    std::int32_t x = da.left;
    for (std::uint32_t c = g.first_col; c < g.first_col + g.visible_cols; ++c) {
      const std::int32_t w = lum::column_width(g, t, c);
      const LumColumnRecord* rec = lum::column_record(g, t, c);
      const std::uint32_t f = rec ? rec->title_format : 0;
      lum::title_text(g, t, c, text, lum::kTitleBuffer);
      RECT rc{x, 0, x + w, da.top};
      if (lum::alignment(f) == 0) rc.left += 4;
      if (lum::alignment(f) == 2) rc.right -= 2;
      SetTextColor(dc, 0);
      DrawTextA(dc, text, -1, &rc, lum::placement_flags(f));
      x += w;
    }
  }
  std::int32_t y = da.top;
  for (std::uint32_t r = g.first_row; r < g.first_row + g.visible_rows; ++r) {
    const std::int32_t h = lum::row_height(g, t, r);
    std::int32_t x = da.left;
    for (std::uint32_t c = g.first_col; c < g.first_col + g.visible_cols; ++c) {
      const std::int32_t w = lum::column_width(g, t, c);
      const LumCellAttributes* a = lum::cell_attributes(g, t, c, r);
      if (a) {
        RECT rc{x + 1, y + 1, x + w, y + h};
        if (a->back_color != g.cell_color) fill(dc, rc, a->back_color);
        if (lum::cell_text(g, t, platform, pass, c, r, text)) {
          if (lum::alignment(a->format) == 0) rc.left += 4;
          if (lum::alignment(a->format) == 2) rc.right -= 2;
          SetTextColor(dc, a->text_color);
          DrawTextA(dc, text, -1, &rc, lum::placement_flags(a->format));
        }
      }
      x += w;
    }
    y += h;
  }
  if (g.state & 0x1) fill(dc, RECT{da.left + g.visible_width + 1, 0, da.right, da.bottom}, g.empty_color);
  if (g.state & 0x2) fill(dc, RECT{0, da.top + g.visible_height + 1, da.right, client.bottom}, g.empty_color);
}

void on_paint(HWND wnd) {
  Instance* in = find(wnd);
  if (!in) {
    PAINTSTRUCT ps;
    BeginPaint(wnd, &ps);
    EndPaint(wnd, &ps);
    return;
  }
  suite::Hold hold(in->lock);
  suite::PaintDc paint(wnd);
  HDC dc = paint.get();
  if (!dc) return;
  suite::Selected font(dc, in->font);
  SetBkMode(dc, TRANSPARENT);
  RECT client{};
  GetClientRect(wnd, &client);
  if (in->grid.rows && in->grid.cols) {
    paint_grid(*in, dc, client);
  } else {
    FillRect(dc, &client, in->empty_brush.get());
    if (in->grid.has_empty_text) {
      RECT rc = client;
      rc.top = rc.top + (client.bottom - client.top) / 2 - 8;
      rc.left += 4;
      rc.right -= 4;
      SetTextColor(dc, 0);
      DrawTextA(dc, in->grid.empty_text.c_str(), -1, &rc, DT_NOPREFIX | DT_WORDBREAK | DT_CENTER);
    }
  }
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
    case WM_SETTEXT:
      return on_set_text(wnd, reinterpret_cast<const char*>(lp));
    case WM_GETTEXT:
      return on_get_text(wnd, wp, reinterpret_cast<char*>(lp));
    case WM_PAINT:
      on_paint(wnd);
      return 0;
    default:
      return DefWindowProcA(wnd, msg, wp, lp);
  }
}
}  // namespace lumw
