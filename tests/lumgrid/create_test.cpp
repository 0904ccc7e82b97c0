// The window class, the library's resources, creation styles and the instance's
// starting state, through the DLL with real windows.
#include <cstring>

#include "grid_fixture.h"

namespace {
using lumtest::GridTest;

HMODULE lib() { return GetModuleHandleA("lumgrid.dll"); }

TEST(LumExports, EveryNameAtItsOrdinal) {
  const char* names[] = {"LumCreate", "LumClear", "LumRefresh", "LumGetStyle", "LumAddColumn", "LumGetColCount",
                         "LumGetColTitle", "LumGetColDataType", "LumSetColData", "LumGetColData", "LumSetColColor",
                         "LumSetColCells", "LumSetColumnWidth", "LumGetColumnWidth", "LumAutoSizeColumn",
                         "LumAutoSizeColumns", "LumGetColAttributes", "LumGetRowCount", "LumSetRowData",
                         "LumGetRowData", "LumSetRowColor", "LumSetRowCells", "LumAutoSizeRows",
                         "LumGetRowAttributes", "LumSetCell", "LumGetCell", "LumGetCellDir", "LumSetCellColor",
                         "LumGetCellAttributes", "LumShowColbar", "LumShowRowbar", "LumShowRowbarNumeric",
                         "LumEnableSort", "LumSortColumn", "LumSelectAll", "LumGetSelectedArea",
                         "LumSaveToFile"};
  for (WORD i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    FARPROC by_name = GetProcAddress(lib(), names[i]);
    EXPECT_NE(by_name, nullptr);
    EXPECT_EQ(by_name, GetProcAddress(lib(), MAKEINTRESOURCEA(i + 1)));
  }
}

TEST(LumClass, RegisteredWithItsPropertiesAndResources) {
  char name[64] = {};
  ASSERT_GT(LoadStringA(lib(), 1, name, sizeof name), 0);
  EXPECT_STREQ(name, LUM_CLASS_NAME);
  WNDCLASSA wc{};
  ASSERT_TRUE(GetClassInfoA(lib(), LUM_CLASS_NAME, &wc));
  EXPECT_EQ(wc.style, 0x400Bu);
  EXPECT_EQ(wc.cbClsExtra, 0);
  EXPECT_EQ(wc.cbWndExtra, 16);
  EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(wc.hbrBackground, nullptr);
  EXPECT_EQ(wc.hIcon, nullptr);
  // A global class: found whatever module a caller names.
  EXPECT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), LUM_CLASS_NAME, &wc));

  // The two sizing cursors: 32 x 32 monochrome, with their hot spots.
  const struct {
    int id;
    DWORD hx, hy;
  } cursors[] = {{200, 9, 7}, {201, 11, 9}};
  for (const auto& c : cursors) {
    HCURSOR cur = LoadCursorA(lib(), MAKEINTRESOURCEA(c.id));
    ASSERT_NE(cur, nullptr) << c.id;
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(cur, &ii)) << c.id;
    EXPECT_FALSE(ii.fIcon);
    EXPECT_EQ(ii.xHotspot, c.hx) << c.id;
    EXPECT_EQ(ii.yHotspot, c.hy) << c.id;
    BITMAP bm{};
    ASSERT_TRUE(GetObjectA(ii.hbmMask, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, 32);
    EXPECT_EQ(bm.bmHeight, 64);  // monochrome: mask and image in one bitmap
    EXPECT_EQ(ii.hbmColor, nullptr);
    DeleteObject(ii.hbmMask);
  }
}

// The styles a grid window is created with, seen by a hook before the window exists:
// the scroll bars hide themselves afterwards while there is nothing to scroll.
struct Created {
  DWORD style = 0, ex_style = 0;
};
Created g_created;
LRESULT CALLBACK on_create(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND) {
    const CREATESTRUCTA* cs = reinterpret_cast<CBT_CREATEWNDA*>(lp)->lpcs;
    if (HIWORD(reinterpret_cast<UINT_PTR>(cs->lpszClass)) && lstrcmpiA(cs->lpszClass, LUM_CLASS_NAME) == 0)
      g_created = {static_cast<DWORD>(cs->style), cs->dwExStyle};
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(GridTest, CreationStyles) {
  HHOOK hook = SetWindowsHookExA(WH_CBT, on_create, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  const struct {
    DWORD style, rewritten;
    bool border;
  } cases[] = {{0x1, 0x0FFD, false}, {0x3, 0x0FFD, false}, {0x1 | 0x1000 | 0x80000, 0x0FFD, false},
               {0x2, 0x2, true},     {0x0FFC, 0x0FFC, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    HWND g = create(c.style);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(info_.style, c.rewritten);  // the caller's record, in place
    EXPECT_EQ(g_created.style, c.border ? 0x40B00000u : 0x40300000u);
    EXPECT_TRUE(g_created.ex_style & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(GetWindowLongA(g, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(GetDlgCtrlID(g), 77);
    EXPECT_EQ(GetParent(g), parent_);
    DWORD* style = nullptr;
    ASSERT_TRUE(LumGetStyle(g, &style));
    EXPECT_EQ(*style, c.rewritten);
    // The grid keeps its own copy of the creation record.
    const auto* copy = reinterpret_cast<const LumCreateInfo*>(GetWindowLongPtrA(g, 4));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &info_);
    EXPECT_EQ(std::memcmp(copy, &info_, sizeof info_), 0);
    DestroyWindow(g);
  }
  UnhookWindowsHookEx(hook);
  SetLastError(lumtest::kPoison);
  info_.growth = 0;
  EXPECT_EQ(LumCreate(&info_), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(LumCreate(nullptr), nullptr);
}

TEST_F(GridTest, NewGridStartsEmptyWithRowBarOfItsStyle) {
  grid_ = create(0x0FFC);
  DWORD n = 99;
  SetLastError(lumtest::kPoison);
  ASSERT_TRUE(LumGetColCount(grid_, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(GetLastError(), 0u);
  ASSERT_TRUE(LumGetRowCount(grid_, &n));
  EXPECT_EQ(n, 0u);
  SetLastError(lumtest::kPoison);
  EXPECT_FALSE(LumShowColbar(grid_, TRUE));
  EXPECT_EQ(GetLastError(), lumtest::kNoData);
  // New columns are as wide as the row bar: a scroll bar's width without row numbers,
  // "9999" in the grid's font with them.
  ASSERT_TRUE(LumAddColumn(grid_, "a", TAV_TYPE_DWORD, 0));
  const DWORD v = 1;
  ASSERT_TRUE(LumSetCell(grid_, 1, 1, &v, nullptr));
  EXPECT_EQ(LumGetColumnWidth(grid_, 1), GetSystemMetrics(SM_CXVSCROLL));
  HWND numbered = create(0x0FFC | LUMS_ROWNUMBERS);
  ASSERT_TRUE(LumAddColumn(numbered, "a", TAV_TYPE_DWORD, 0));
  ASSERT_TRUE(LumSetCell(numbered, 1, 1, &v, nullptr));
  DWORD w = 0;
  ASSERT_TRUE(ZonCalcStringLengthWnd(numbered, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), "9999", &w));
  EXPECT_EQ(LumGetColumnWidth(numbered, 1), static_cast<int>(w));
  // New rows are as high as the font's character height plus 2.
  LumRowRecord* row = nullptr;
  ASSERT_TRUE(LumGetRowAttributes(numbered, 1, &row));
  HDC dc = GetDC(numbered);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(numbered, dc);
  EXPECT_EQ(row->height, tm.tmHeight + 2);
  EXPECT_EQ(row->previous_height, tm.tmHeight + 2);
  EXPECT_EQ(row->text_color, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(row->back_color, GetSysColor(COLOR_BTNFACE));
  DestroyWindow(numbered);
  // A destroyed grid has no instance.
  HWND gone = create();
  DestroyWindow(gone);
  SetLastError(lumtest::kPoison);
  EXPECT_FALSE(LumAddColumn(gone, "x", TAV_TYPE_TEXT, 0));
  EXPECT_EQ(GetLastError(), lumtest::kNoData);
}
}  // namespace
