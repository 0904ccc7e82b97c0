// Painting under the lock, seen in the window's pixels: the empty grid, and cells
// in the cell colour or their own background.
#include "grid_fixture.h"

namespace {
using lumtest::GridTest;

COLORREF pixel(HWND w, int x, int y) {
  HDC dc = GetDC(w);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(w, dc);
  return c;
}

void show(HWND parent, HWND grid) {
  ShowWindow(parent, SW_SHOW);
  ShowWindow(grid, SW_SHOW);
  LumRefresh(grid);
  UpdateWindow(grid);
  lumtest::pump();
}

TEST_F(GridTest, EmptyGridShowsTheEmptyAreaColour) {
  grid_ = create(0x0FFC, 300, 200);
  ASSERT_TRUE(LumAddColumn(grid_, "no rows yet", TAV_TYPE_TEXT, 0));
  SendMessageA(grid_, WM_SETTEXT, 0, LPARAM("nothing to show"));
  show(parent_, grid_);
  EXPECT_EQ(pixel(grid_, 5, 5), 0xE8FFFFu);
  EXPECT_EQ(pixel(grid_, 150, 190), 0xE8FFFFu);
  // The empty text is drawn in black a little above the middle.
  RECT rc{};
  GetClientRect(grid_, &rc);
  int dark = 0;
  for (int y = rc.bottom / 2 - 8; y < rc.bottom / 2 + 8; ++y)
    for (int x = 0; x < rc.right; ++x) dark += pixel(grid_, x, y) == 0 ? 1 : 0;
  EXPECT_GT(dark, 20);
}

TEST_F(GridTest, CellsInTheCellColourOrTheirOwn) {
  filled(2, 3);
  ASSERT_TRUE(LumSetColumnWidth(grid_, 1, 80));
  ASSERT_TRUE(LumSetColumnWidth(grid_, 2, 80));
  ASSERT_TRUE(LumSetCellColor(grid_, 2, 2, 0xFF0000, 0));  // blue background
  show(parent_, grid_);
  LumRowRecord* row = nullptr;
  ASSERT_TRUE(LumGetRowAttributes(grid_, 1, &row));
  const int h = row->height;
  const int left = GetSystemMetrics(SM_CXVSCROLL);  // the row bar
  // Cell (2, 2) lies right of column 1 and below the column bar and row 1.
  EXPECT_EQ(pixel(grid_, left + 80 + 70, h + h + h / 2 + 1 + h / 4), 0xFF0000u);
  EXPECT_EQ(pixel(grid_, left + 80 + 75, h + h / 2), 0xFFFFFFu);  // cell (2, 1): the cell colour
  // Right of the last column and below the last row: the empty-area colour.
  EXPECT_EQ(pixel(grid_, left + 170, h + 5), 0xE8FFFFu);
  EXPECT_EQ(pixel(grid_, left + 40, h * 5 + 5), 0xE8FFFFu);
}
}  // namespace
