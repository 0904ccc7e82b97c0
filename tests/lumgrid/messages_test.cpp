// Font and text messages, LumClear and LumGetStyle.
#include <cstring>

#include "grid_fixture.h"

namespace {
using lumtest::GridTest;
using lumtest::kPoison;

HFONT big_font() {
  return CreateFontA(-24, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
}

TEST_F(GridTest, EmptyTextMessages) {
  grid_ = create();
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  SetLastError(kPoison);
  EXPECT_EQ(SendMessageA(grid_, WM_GETTEXT, sizeof buf, LPARAM(buf)), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(SendMessageA(grid_, WM_SETTEXT, 0, LPARAM("0123456789")), 1);
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(SendMessageA(grid_, WM_GETTEXT, 4, LPARAM(buf)), 3);
  EXPECT_EQ(std::memcmp(buf, "012\0xxxx", 8), 0);  // exactly 4 bytes written
  EXPECT_EQ(SendMessageA(grid_, WM_GETTEXT, sizeof buf, LPARAM(buf)), 10);
  EXPECT_STREQ(buf, "0123456789");
  EXPECT_EQ(SendMessageA(grid_, WM_GETTEXT, 0, LPARAM(buf)), 0);
  SetLastError(kPoison);
  EXPECT_EQ(SendMessageA(grid_, WM_GETTEXT, 4, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(SendMessageA(grid_, WM_SETTEXT, 0, 0), 1);  // no empty text any more
  EXPECT_EQ(SendMessageA(grid_, WM_GETTEXT, sizeof buf, LPARAM(buf)), 0);
  EXPECT_STREQ(buf, "");
  SetLastError(kPoison);
  EXPECT_EQ(SendMessageA(parent_, WM_GETTEXT, sizeof buf, LPARAM(buf)), 10);  // not a grid: its own text
}

TEST_F(GridTest, FontMessagesSizeRowsAndColumns) {
  filled(2, 3);
  HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(grid_, WM_GETFONT, 0, 0)), stock);
  HFONT font = big_font();
  ASSERT_NE(font, nullptr);
  // Without the redraw flag: rows and columns keep their sizes.
  const int before = LumGetColumnWidth(grid_, 1);
  SendMessageA(grid_, WM_SETFONT, WPARAM(font), 0);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(grid_, WM_GETFONT, 0, 0)), font);
  EXPECT_EQ(LumGetColumnWidth(grid_, 1), before);
  // With it: autosized in the new font, rows as high as its characters plus 2.
  SendMessageA(grid_, WM_SETFONT, WPARAM(font), 1);
  DWORD title = 0, cell = 0;
  ASSERT_TRUE(ZonCalcStringLengthWnd(grid_, font, "col 1", &title));
  ASSERT_TRUE(ZonCalcStringLengthWnd(grid_, font, "1003", &cell));
  EXPECT_EQ(LumGetColumnWidth(grid_, 1), static_cast<int>(std::max(title + 16, cell + 12)));
  HDC dc = GetDC(grid_);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(grid_, dc);
  LumRowRecord* row = nullptr;
  ASSERT_TRUE(LumGetRowAttributes(grid_, 3, &row));
  EXPECT_EQ(row->height, tm.tmHeight + 2);
  // A null font is the stock GUI font again.
  SendMessageA(grid_, WM_SETFONT, 0, 0);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(grid_, WM_GETFONT, 0, 0)), stock);
  DestroyWindow(grid_);
  grid_ = nullptr;
  EXPECT_NE(GetObjectType(font), 0u);  // the caller's font is never deleted by the grid
  DeleteObject(font);
}

TEST_F(GridTest, ClearKeepsTheFontAndGoesBackToTheCreationStyle) {
  filled(3, 4, 0x0FFC);
  HFONT font = big_font();
  SendMessageA(grid_, WM_SETFONT, WPARAM(font), 0);
  SendMessageA(grid_, WM_SETTEXT, 0, LPARAM("nothing here"));
  DWORD* style = nullptr;
  ASSERT_TRUE(LumGetStyle(grid_, &style));
  *style = 0x0003;  // changed through the live word
  ASSERT_TRUE(LumShowRowbarNumeric(grid_, TRUE));
  SetLastError(kPoison);
  ASSERT_TRUE(LumClear(grid_));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(*style, 0x0FFCu);  // the same word, back to the creation style
  DWORD n = 9;
  ASSERT_TRUE(LumGetColCount(grid_, &n));
  EXPECT_EQ(n, 0u);
  ASSERT_TRUE(LumGetRowCount(grid_, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(grid_, WM_GETFONT, 0, 0)), font);
  char buf[16] = "x";
  EXPECT_EQ(SendMessageA(grid_, WM_GETTEXT, sizeof buf, LPARAM(buf)), 0);
  // The cleared grid works as a new one, in the kept font.
  ASSERT_TRUE(LumAddColumn(grid_, "again", TAV_TYPE_TEXT, 0));
  ASSERT_TRUE(LumSetCell(grid_, 1, 2, "cell", nullptr));
  LumRowRecord* row = nullptr;
  ASSERT_TRUE(LumGetRowAttributes(grid_, 2, &row));
  HDC dc = GetDC(grid_);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(grid_, dc);
  EXPECT_EQ(row->height, tm.tmHeight + 2);
  // Cleared twice in a row, and painted afterwards.
  ASSERT_TRUE(LumClear(grid_));
  ShowWindow(parent_, SW_SHOW);
  ShowWindow(grid_, SW_SHOW);
  UpdateWindow(grid_);
  lumtest::pump();
  DestroyWindow(grid_);
  grid_ = nullptr;
  DeleteObject(font);
}
}  // namespace
