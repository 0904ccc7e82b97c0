// The toolbar (buttons of the common commands with fenres icons, greyed by the same
// table as the menus), the status bar's showing and hiding, and the tooltips: on the
// buttons, and the whole text of a sheet cell that its column cuts off.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "fenres.h"
#include "lumgrid.h"
#include "tavstore.h"
#include "tools/korview/options_win.h"
#include "zonutil.h"

namespace korview {
namespace {

constexpr UINT kToolbarId = 5;

struct Button {
  UINT command, icon;  // icon 0: a separator
};
constexpr Button kButtons[] = {
    {700, 111}, {701, 105}, {703, 117}, {0, 0},   {712, 120}, {705, 136}, {0, 0},
    {723, 110}, {718, 129}, {724, 123}, {746, 135}, {0, 0},   {764, 137},
};

int bar_height(HWND w) {
  if (!w || !IsWindowVisible(w)) return 0;
  RECT r{};
  GetWindowRect(w, &r);
  return r.bottom - r.top;
}

// ---- the cells' tooltip

constexpr UINT_PTR kCellSubclass = 7;

struct CellTip {
  HWND grid = nullptr;
  DWORD column = 0, row = 0;  // shown for, 0: none
};

// The column bar is one line of the sheet's font and two pixels high, as the grid
// lays it out.
int title_height(HWND grid) {
  TEXTMETRICA tm{};
  HDC dc = GetDC(grid);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(grid, WM_GETFONT, 0, 0)));
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(grid, dc);
  return tm.tmHeight + 2;
}

// The display column and row at `pt` in the grid and the cell's rectangle; false when
// the point is on no data cell. The row bar is column 0; the scroll positions count
// the columns and rows scrolled past.
bool cell_at(HWND grid, POINT pt, DWORD& column, DWORD& row, RECT& cell) {
  DWORD cols = 0, rows = 0;
  if (!LumGetColCount(grid, &cols) || !LumGetRowCount(grid, &rows) || !cols || !rows) return false;
  const int rowbar = std::max(0, LumGetColumnWidth(grid, 0));
  const int titles = title_height(grid);
  if (pt.x < rowbar || pt.y < titles) return false;
  int x = rowbar;
  DWORD c = static_cast<DWORD>(GetScrollPos(grid, SB_HORZ)) + 1;
  for (; c <= cols; ++c) {
    const int w = LumGetColumnWidth(grid, c);
    if (pt.x < x + w) break;
    x += w;
  }
  if (c > cols) return false;
  int y = titles;
  DWORD r = static_cast<DWORD>(GetScrollPos(grid, SB_VERT)) + 1;
  for (; r <= rows; ++r) {
    LumRowRecord* rec = nullptr;
    const int h = LumGetRowAttributes(grid, r, &rec) && rec ? rec->height : 0;
    if (h <= 0) return false;
    if (pt.y < y + h) break;
    y += h;
  }
  if (r > rows) return false;
  column = c;
  row = r;
  cell = RECT{x, y, x + LumGetColumnWidth(grid, c), y};
  LumRowRecord* rec = nullptr;
  if (LumGetRowAttributes(grid, r, &rec) && rec) cell.bottom = y + rec->height;
  return true;
}

// The text of a text cell that does not fit its column; empty when it fits or is no text.
std::string cut_text(HWND grid, DWORD column, DWORD row, const RECT& cell) {
  DWORD type = 0xFFFFFFFF;
  const void* value = nullptr;
  if (!LumGetColDataType(grid, column, &type) || type != TAV_TYPE_TEXT ||
      !LumGetCellDir(grid, column, row, &value) || !value)
    return std::string();
  const std::string text(static_cast<const char*>(value));
  if (text.empty()) return text;
  DWORD width = 0;
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(grid, WM_GETFONT, 0, 0));
  if (!font) font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  if (!ZonCalcStringLengthWnd(grid, font, text.c_str(), &width)) return std::string();
  // The grid leaves a few pixels of margin inside a cell.
  return static_cast<LONG>(width) + 6 > cell.right - cell.left ? text : std::string();
}

void hide_tip(App& a, CellTip& t) {
  if (!t.column) return;
  TTTOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = a.frame;
  ti.uId = reinterpret_cast<UINT_PTR>(t.grid);
  SendMessageA(a.cell_tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
  t.column = t.row = 0;
}

LRESULT CALLBACK cell_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  auto* a = reinterpret_cast<App*>(data);
  static CellTip tip;  // one pointer, one tip
  switch (msg) {
    case WM_MOUSEMOVE: {
      if (!a->cell_tip || !a->options.tooltips) break;
      TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, w, 0};
      TrackMouseEvent(&tme);
      POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      DWORD c = 0, r = 0;
      RECT cell{};
      const bool hit = cell_at(w, pt, c, r, cell);
            if (!hit) {
        hide_tip(*a, tip);
        break;
      }
      if (tip.grid == w && tip.column == c && tip.row == r) break;
      hide_tip(*a, tip);
      const std::string text = cut_text(w, c, r, cell);
      if (text.empty()) break;
      TTTOOLINFOA ti{};
      ti.cbSize = sizeof ti;
      ti.hwnd = a->frame;
      ti.uId = reinterpret_cast<UINT_PTR>(w);
      ti.lpszText = const_cast<char*>(text.c_str());
      SendMessageA(a->cell_tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
      POINT at{cell.left, cell.top};
      ClientToScreen(w, &at);
      SendMessageA(a->cell_tip, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
      SendMessageA(a->cell_tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
      tip = CellTip{w, c, r};
      break;
    }
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_VSCROLL:
    case WM_HSCROLL:
      if (tip.grid == w) hide_tip(*a, tip);
      break;
    case WM_NCDESTROY:
      if (tip.grid == w) {
        hide_tip(*a, tip);
        tip.grid = nullptr;
      }
      if (a->cell_tip) {
        TTTOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = a->frame;
        ti.uId = reinterpret_cast<UINT_PTR>(w);
        SendMessageA(a->cell_tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
      }
      RemoveWindowSubclass(w, cell_proc, kCellSubclass);
      break;
  }
  return DefSubclassProc(w, msg, wp, lp);
}

}  // namespace

std::string button_tip(const App& a, UINT id) {
  char buf[200] = {};
  if (!GetMenuStringA(GetMenu(a.frame), id, buf, sizeof buf, MF_BYCOMMAND)) return fen_text(id);
  std::string s;
  for (const char* p = buf; *p && *p != '\t'; ++p)
    if (*p != '&') s += *p;
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
  return s;
}

HWND create_toolbar(App& a) {
  HINSTANCE inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(a.frame, GWLP_HINSTANCE));
  a.toolbar = CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr,
                              WS_CHILD | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_TOP | CCS_NODIVIDER, 0, 0, 0, 0, a.frame,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kToolbarId)), inst, nullptr);
  if (!a.toolbar) return nullptr;
  SendMessageA(a.toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 16, 4);
  std::vector<TBBUTTON> buttons;
  for (const Button& b : kButtons) {
    TBBUTTON t{};
    if (!b.command) {
      t.fsStyle = BTNS_SEP;
    } else {
      HICON icon = FenIcon(b.icon, 1);
      t.iBitmap = icon ? ImageList_AddIcon(images, icon) : I_IMAGENONE;
      if (icon) DestroyIcon(icon);
      t.idCommand = static_cast<int>(b.command);
      t.fsState = TBSTATE_ENABLED;
      t.fsStyle = BTNS_BUTTON;
    }
    buttons.push_back(t);
  }
  // The toolbar keeps the list and frees it with itself.
  SendMessageA(a.toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  SendMessageA(a.toolbar, TB_ADDBUTTONSA, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
  SendMessageA(a.toolbar, TB_AUTOSIZE, 0, 0);
  a.cell_tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0,
                               0, a.frame, nullptr, inst, nullptr);
  if (a.cell_tip) SendMessageA(a.cell_tip, TTM_SETMAXTIPWIDTH, 0, 800);
  return a.toolbar;
}

void update_toolbar(App& a) {
  if (!a.toolbar || !IsWindowVisible(a.toolbar)) return;
  for (const Button& b : kButtons)
    if (b.command) {
      const bool on = command_enabled(a, b.command);
      if ((SendMessageA(a.toolbar, TB_ISBUTTONENABLED, b.command, 0) != 0) != on)
        SendMessageA(a.toolbar, TB_ENABLEBUTTON, b.command, MAKELPARAM(on, 0));
    }
}

void apply_bars(App& a) {
  if (a.toolbar) ShowWindow(a.toolbar, a.options.toolbar ? SW_SHOWNA : SW_HIDE);
  if (a.status) ShowWindow(a.status, a.options.status_bar ? SW_SHOWNA : SW_HIDE);
  if (a.toolbar)
    if (HWND tips = reinterpret_cast<HWND>(SendMessageA(a.toolbar, TB_GETTOOLTIPS, 0, 0)))
      SendMessageA(tips, TTM_ACTIVATE, a.options.tooltips, 0);
  if (!a.options.tooltips && a.cell_tip) ShowWindow(a.cell_tip, SW_HIDE);
  update_toolbar(a);
  if (a.frame) {
    RECT rc{};
    GetClientRect(a.frame, &rc);
    SendMessageA(a.frame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
  }
}

int toolbar_height(const App& a) { return bar_height(a.toolbar); }
int status_height(const App& a) { return bar_height(a.status); }

void watch_cells(App& a, HWND grid) {
  if (!a.cell_tip || !grid) return;
  TTTOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_TRANSPARENT;
  ti.hwnd = a.frame;
  ti.uId = reinterpret_cast<UINT_PTR>(grid);
  ti.lpszText = const_cast<char*>("");
  SendMessageA(a.cell_tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  SetWindowSubclass(grid, cell_proc, kCellSubclass, reinterpret_cast<DWORD_PTR>(&a));
}

}  // namespace korview
