// Mouse, keys and scroll bars through synthesized messages: the notices the parent
// of the grid's parent receives, sorting by title and by export, border drags and
// double clicks, scroll positions.
#include <algorithm>
#include <utility>
#include <vector>

#include "grid_fixture.h"

namespace {
using lumtest::Geometry;
using lumtest::GridTest;
using lumtest::kNoData;
using lumtest::kPoison;

std::vector<WPARAM> g_notes;

LRESULT CALLBACK top_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PARENTNOTIFY && (wp == LUMN_SELECTED || wp == LUMN_SELCLEARED)) g_notes.push_back(wp);
  return DefWindowProcA(w, msg, wp, lp);
}

// A top window that records the notices, a child window inside it, the grid inside that.
class InputTest : public GridTest {
 protected:
  void SetUp() override {
    static ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = top_proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "LumTestTop";
      return RegisterClassA(&wc);
    }();
    (void)atom;
    top_ = CreateWindowExA(0, "LumTestTop", "top", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 800, 600, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(top_, nullptr);
    parent_ = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 700, 500, top_,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
    ShowWindow(top_, SW_SHOW);
    g_notes.clear();
  }
  void TearDown() override {
    GridTest::TearDown();
    DestroyWindow(top_);
    lumtest::pump();
  }
  void shift(bool down) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
  }
  std::vector<DWORD> selection() {
    LumSelection s{};
    EXPECT_TRUE(LumGetSelectedArea(grid_, &s));
    return {s.first_column, s.last_column, s.first_row, s.last_row};
  }
  int hpos() { return GetScrollPos(grid_, SB_HORZ); }
  // The scroll bar keeps its position within range less page, so the first visible
  // column shows in the pixels: where the empty area starts in the column bar, one
  // pixel right of the last column's line. -1 when the columns fill the window.
  int data_end() {
    UpdateWindow(grid_);
    lumtest::pump();
    RECT rc{};
    GetClientRect(grid_, &rc);
    for (int x = 0; x < rc.right; ++x)
      if (lumtest::pixel(grid_, x, 3) == 0xE8FFFF) return x;
    return -1;
  }
  int vpos() { return GetScrollPos(grid_, SB_VERT); }
  int hpos_max() {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    GetScrollInfo(grid_, SB_HORZ, &si);
    return si.nMax - static_cast<int>(si.nPage) + 1;
  }
  HWND top_ = nullptr;
};

TEST_F(InputTest, SelectionNoticesGoToTheParentsParent) {
  filled(4, 10);
  lumtest::show(parent_, grid_);
  const Geometry g(grid_);
  auto row = [&](int r) { return g.h + g.h * r + g.h / 2; };  // display row r, 0-based
  const DWORD none = 0xFFFFFFFF;
  struct Step {
    const char* what;
    int x, y;
    bool shift;
    std::vector<WPARAM> notes;
    std::vector<DWORD> after;
  } steps[] = {
      {"a cell, nothing selected", g.w + 5, row(1), false, {}, {none, none, none, none}},
      {"row button 3", 3, row(3), false, {LUMN_SELECTED}, {0, 3, 3, 3}},
      {"row button 5", 3, row(5), false, {}, {0, 3, 5, 5}},
      {"shift, row button 7", 3, row(7), true, {}, {0, 3, 5, 7}},
      {"a cell", g.w + 5, row(2), false, {LUMN_SELCLEARED}, {none, none, none, none}},
      {"shift, row button 4, nothing selected", 3, row(4), true, {LUMN_SELECTED}, {0, 3, 4, 4}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    g_notes.clear();
    shift(s.shift);
    lumtest::click(grid_, s.x, s.y);
    shift(false);
    lumtest::pump();  // the notices are posted
    EXPECT_EQ(g_notes, s.notes);
    EXPECT_EQ(selection(), s.after);
  }
  g_notes.clear();
  ASSERT_TRUE(LumSelectAll(grid_));
  EXPECT_EQ(selection(), (std::vector<DWORD>{0, 3, 0, 9}));
  SendMessageA(grid_, WM_KEYDOWN, VK_ESCAPE, 0);
  lumtest::pump();
  EXPECT_EQ(g_notes, std::vector<WPARAM>{LUMN_SELCLEARED});  // all to all posts nothing
  EXPECT_EQ(selection(), (std::vector<DWORD>{none, none, none, none}));
}

TEST_F(InputTest, WithoutASelectionStyleNothingIsSelected) {
  filled(4, 10, 0x0FFC & ~(LUMS_SELECT | LUMS_ROWSELECT | LUMS_SELECTALT));
  SetLastError(kPoison);
  EXPECT_TRUE(LumSelectAll(grid_));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(selection()[0], 0xFFFFFFFFu);
  HWND empty = create();
  LumSelection s{};
  SetLastError(kPoison);
  EXPECT_FALSE(LumSelectAll(empty));
  EXPECT_EQ(GetLastError(), kNoData);
  EXPECT_FALSE(LumGetSelectedArea(empty, &s));
  SetLastError(kPoison);
  EXPECT_FALSE(LumGetSelectedArea(grid_, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  DestroyWindow(empty);
}

std::vector<DWORD> column(HWND grid, DWORD c) {
  DWORD rows = 0;
  LumGetRowCount(grid, &rows);
  std::vector<DWORD> out;
  for (DWORD r = 1; r <= rows; ++r) {
    const void* v = nullptr;
    out.push_back(LumGetCellDir(grid, c, r, &v) ? *static_cast<const DWORD*>(v) : 0);
  }
  return out;
}

TEST_F(InputTest, TitleClicksAndLumSortColumn) {
  grid_ = create();
  ASSERT_TRUE(LumAddColumn(grid_, "sorted", TAV_TYPE_DWORD, TAV_OPT_SORTED));
  ASSERT_TRUE(LumAddColumn(grid_, "plain", TAV_TYPE_DWORD, 0));
  const DWORD values[] = {30, 0, 10, 20};
  for (DWORD r = 1; r <= 4; ++r) {
    ASSERT_TRUE(LumSetCell(grid_, 1, r, values[r - 1] ? &values[r - 1] : nullptr, nullptr));
    ASSERT_TRUE(LumSetCell(grid_, 2, r, &r, nullptr));
  }
  ASSERT_TRUE(LumSetColumnWidth(grid_, 1, 80));
  ASSERT_TRUE(LumSetColumnWidth(grid_, 2, 80));
  lumtest::show(parent_, grid_);
  const Geometry g(grid_);
  const int title1 = g.w + 40, title2 = g.w + 120;
  lumtest::click(grid_, title1, 3);
  EXPECT_EQ(column(grid_, 1), (std::vector<DWORD>{0, 10, 20, 30}));  // ascending, the blank first
  lumtest::click(grid_, title1, 3);
  EXPECT_EQ(column(grid_, 1), (std::vector<DWORD>{30, 20, 10, 0}));  // descending, the blank last
  EXPECT_EQ(column(grid_, 2), (std::vector<DWORD>{1, 4, 3, 2}));     // rows move whole
  // Pressed, moved off, released: no sort.
  lumtest::press(grid_, title1, 3);
  SendMessageA(grid_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(title1, 100));
  lumtest::release(grid_, title1, 100);
  EXPECT_EQ(column(grid_, 1), (std::vector<DWORD>{30, 20, 10, 0}));
  // A column without sort order, and sorting switched off.
  lumtest::click(grid_, title2, 3);
  EXPECT_EQ(column(grid_, 1), (std::vector<DWORD>{30, 20, 10, 0}));
  ASSERT_TRUE(LumEnableSort(grid_, FALSE));
  lumtest::click(grid_, title1, 3);
  EXPECT_EQ(column(grid_, 1), (std::vector<DWORD>{30, 20, 10, 0}));
  // The export: the direction asked, errors in order.
  SetLastError(kPoison);
  EXPECT_TRUE(LumSortColumn(grid_, 1, 0));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(column(grid_, 1), (std::vector<DWORD>{0, 10, 20, 30}));
  EXPECT_TRUE(LumSortColumn(grid_, 1, 0));
  EXPECT_EQ(column(grid_, 1), (std::vector<DWORD>{0, 10, 20, 30}));
  const struct {
    DWORD col, dir, error;
  } bad[] = {{2, 1, LUM_ERROR_NOT_SORTED}, {0, 0, ERROR_INVALID_PARAMETER}, {3, 0, ERROR_INVALID_PARAMETER},
             {1, 2, ERROR_INVALID_PARAMETER}};
  for (const auto& b : bad) {
    SetLastError(kPoison);
    EXPECT_FALSE(LumSortColumn(grid_, b.col, b.dir));
    EXPECT_EQ(GetLastError(), b.error) << b.col << " " << b.dir;
  }
  HWND empty = create();
  SetLastError(kPoison);
  EXPECT_FALSE(LumSortColumn(empty, 1, 0));
  EXPECT_EQ(GetLastError(), kNoData);
  DestroyWindow(empty);
}

TEST_F(InputTest, BorderDragsAndDoubleClicks) {
  filled(3, 5);
  ASSERT_TRUE(LumSetColumnWidth(grid_, 1, 60));
  LumRowRecord* row = nullptr;
  ASSERT_TRUE(LumGetRowAttributes(grid_, 1, &row));
  row->height = 8;
  lumtest::show(parent_, grid_);
  const Geometry g(grid_);
  LumRowRecord* second = nullptr;
  ASSERT_TRUE(LumGetRowAttributes(grid_, 2, &second));
  const int bar = second->height;  // rows and the column bar share the font's height
  // The column border: hover (cursor), press, move, release.
  const int edge = g.w + 60;
  HMODULE lib = GetModuleHandleA("lumgrid.dll");
  const HCURSOR row_cursor = LoadCursorA(lib, MAKEINTRESOURCEA(200)), col_cursor = LoadCursorA(lib, MAKEINTRESOURCEA(201));
  ASSERT_NE(col_cursor, nullptr);
  SendMessageA(grid_, WM_MOUSEMOVE, 0, MAKELPARAM(edge, 3));
  EXPECT_EQ(GetCursor(), col_cursor);
  lumtest::press(grid_, edge, 3);
  const COLORREF before = lumtest::pixel(grid_, edge + 25, 50);
  SendMessageA(grid_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(edge + 25, 3));
  EXPECT_EQ(lumtest::pixel(grid_, edge + 25, 50), before ^ 0xFFFFFFu);  // the drag line, inverted
  lumtest::release(grid_, edge + 25, 3);
  EXPECT_EQ(LumGetColumnWidth(grid_, 1), 85);
  // Row 1 (8 high) from its bottom edge: 10 up leaves it, 5 up makes it 3.
  const int bottom = bar + 8;
  const struct {
    int dy, height;
  } drags[] = {{-10, 8}, {-5, 3}};
  for (const auto& d : drags) {
    row->height = 8;
    LumRefresh(grid_);
    SendMessageA(grid_, WM_MOUSEMOVE, 0, MAKELPARAM(3, bottom));
    EXPECT_EQ(GetCursor(), row_cursor);
    lumtest::press(grid_, 3, bottom);
    SendMessageA(grid_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, bottom + d.dy));
    lumtest::release(grid_, 3, bottom + d.dy);
    EXPECT_EQ(row->height, d.height) << d.dy;
  }
  // A double click on a column border autosizes; the release after it does nothing.
  LumRefresh(grid_);
  const int edge2 = g.w + 85 + LumGetColumnWidth(grid_, 2);
  lumtest::press(grid_, edge2, 3);
  lumtest::release(grid_, edge2, 3);
  SendMessageA(grid_, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(edge2, 3));
  lumtest::release(grid_, edge2 + 30, 3);
  const int sized = LumGetColumnWidth(grid_, 2);
  ASSERT_TRUE(LumAutoSizeColumn(grid_, 2));
  EXPECT_EQ(LumGetColumnWidth(grid_, 2), sized);
  // On a row border: the row back at the grid's row height.
  row->height = 8;
  LumRefresh(grid_);
  SendMessageA(grid_, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, bottom));
  lumtest::release(grid_, 3, bottom);
  EXPECT_EQ(row->height, bar);
}

TEST_F(InputTest, ScrollBarsByLineAndThumbOverZeroWidthColumns) {
  filled(10, 5);
  const int widths[] = {60, 60, 60, 50, 0, 0, 40, 60, 60, 60};
  for (DWORD c = 1; c <= 10; ++c) LumSetColumnWidth(grid_, c, widths[c - 1]);
  lumtest::show(parent_, grid_);
  const Geometry g(grid_);
  auto from = [&](int first) {  // the empty area's start with `first` the first visible column
    int sum = 0;
    for (int c = first; c < 10; ++c) sum += widths[c];
    RECT rc{};
    GetClientRect(grid_, &rc);
    return g.w + sum + 1 < rc.right ? g.w + sum + 1 : -1;
  };
  SendMessageA(grid_, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 3), 0);
  EXPECT_EQ(data_end(), from(3));
  const struct {
    WORD code;
    int first;
  } steps[] = {{SB_LINERIGHT, 4}, {SB_LINERIGHT, 7}, {SB_LINELEFT, 6}, {SB_THUMBTRACK, 6}, {SB_LINELEFT, 3},
               {SB_PAGELEFT, 0}, {SB_LINELEFT, 0}};
  for (const auto& s : steps) {
    SendMessageA(grid_, WM_HSCROLL, MAKEWPARAM(s.code, 1), 0);
    EXPECT_EQ(data_end(), from(s.first)) << s.code << " to " << s.first;
    EXPECT_EQ(hpos(), std::min(s.first, hpos_max()));
  }
  SendMessageA(grid_, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 60), 0);
  EXPECT_EQ(data_end(), from(9));
}

// A scroll draws the bar only where its look changes; after every step the bar on
// the screen is the one a full redraw of the frame gives.
TEST_F(InputTest, AScrollBarLooksAsAFullRedrawDrawsIt) {
  filled(1, 3000);
  lumtest::show(parent_, grid_);
  auto bar = [&] {  // the vertical bar's pixels, from the window's own device context
    SCROLLBARINFO sbi{};
    sbi.cbSize = sizeof sbi;
    EXPECT_TRUE(GetScrollBarInfo(grid_, OBJID_VSCROLL, &sbi));
    RECT wr{};
    GetWindowRect(grid_, &wr);
    std::vector<COLORREF> px;
    HDC dc = GetWindowDC(grid_);
    for (int y = sbi.rcScrollBar.top; y < sbi.rcScrollBar.bottom; ++y)
      for (int x = sbi.rcScrollBar.left; x < sbi.rcScrollBar.right; x += 2) px.push_back(GetPixel(dc, x - wr.left, y - wr.top));
    ReleaseDC(grid_, dc);
    return std::make_pair(px, sbi.xyThumbTop);
  };
  const WORD steps[] = {SB_PAGEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_LINEUP, SB_PAGEUP,
                        SB_LINEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_LINEDOWN, SB_PAGEUP, SB_LINEDOWN};
  int moved = 0, stayed = 0, thumb = bar().second;
  for (WORD s : steps) {
    SendMessageA(grid_, WM_VSCROLL, s, 0);
    UpdateWindow(grid_);
    const auto shown = bar();
    RedrawWindow(grid_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    const auto drawn = bar();
    EXPECT_EQ(shown.first, drawn.first) << "after step " << s << " to " << vpos();
    (shown.second != thumb ? moved : stayed) += 1;
    thumb = shown.second;
  }
  EXPECT_GT(moved, 0);
  EXPECT_GT(stayed, 0);
}

TEST_F(InputTest, KeysPageAndJumpTheScrollPositions) {
  filled(12, 100);
  for (DWORD c = 1; c <= 12; ++c) LumSetColumnWidth(grid_, c, 100);
  lumtest::show(parent_, grid_);
  const Geometry g(grid_);
  SetFocus(grid_);
  SendMessageA(grid_, WM_KEYDOWN, VK_NEXT, 0);
  const int page = vpos();
  EXPECT_GT(page, 5);
  SendMessageA(grid_, WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(vpos(), 2 * page);
  SendMessageA(grid_, WM_KEYDOWN, VK_PRIOR, 0);
  SendMessageA(grid_, WM_KEYDOWN, VK_PRIOR, 0);
  EXPECT_EQ(vpos(), 0);
  SendMessageA(grid_, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(data_end(), g.w + 101);  // the last column is the first visible one
  SendMessageA(grid_, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(hpos(), 0);
  EXPECT_EQ(data_end(), -1);
  for (int i = 0; i < 5; ++i) SendMessageA(grid_, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_GT(hpos(), 0);  // the focus pulled the columns along
  // Without the focus style the keys still scroll, and the focus stays.
  DWORD* style = nullptr;
  ASSERT_TRUE(LumGetStyle(grid_, &style));
  *style &= ~LUMS_FOCUS;
  SendMessageA(grid_, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(hpos(), 0);
  SendMessageA(grid_, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(data_end(), g.w + 101);
  for (int i = 0; i < 5; ++i) SendMessageA(grid_, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(data_end(), g.w + 101);
}
}  // namespace
