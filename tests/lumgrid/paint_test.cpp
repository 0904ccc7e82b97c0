// Painting under the lock, seen in the window's pixels: the empty grid, and cells
// in the cell colour or their own background.
#include "grid_fixture.h"

namespace {
using lumtest::GridTest;

using lumtest::pixel;
using lumtest::show;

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

namespace {
using lumtest::Geometry;

constexpr COLORREF kLine = 0xC0C0C0, kWhite = 0xFFFFFF, kRed = 0x0000FF;

// Two columns 80 wide, three rows: a grid whose pixels can be named.
class PaintTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    grid_ = create(0x0FFC, 400, 300);
    ASSERT_TRUE(LumAddColumn(grid_, "a", TAV_TYPE_DWORD, TAV_OPT_SORTED));
    ASSERT_TRUE(LumAddColumn(grid_, "b", TAV_TYPE_DWORD, 0));
    for (DWORD r = 1; r <= 3; ++r)
      for (DWORD c = 1; c <= 2; ++c) ASSERT_TRUE(LumSetCell(grid_, c, r, &r, nullptr));
    ASSERT_TRUE(LumSetColumnWidth(grid_, 1, 80));
    ASSERT_TRUE(LumSetColumnWidth(grid_, 2, 80));
  }
  COLORREF at(int x, int y) { return lumtest::pixel(grid_, x, y); }
  const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT),
                 dark = GetSysColor(COLOR_BTNSHADOW);
};

TEST_F(PaintTest, BarsButtonsAndGridLines) {
  show(parent_, grid_);
  const Geometry g(grid_);
  const int w = g.w, h = g.h;
  ASSERT_GT(h, 8);
  ASSERT_NE(light, dark);
  // The corner: raised edges round the button face.
  EXPECT_EQ(at(0, 3), light);
  EXPECT_EQ(at(w - 1, 3), dark);
  EXPECT_EQ(at(3, h - 1), dark);
  EXPECT_EQ(at(3, 3), face);
  // A row button: light at its top and left, dark at its right.
  EXPECT_EQ(at(0, h + 3), light);
  EXPECT_EQ(at(w - 1, h + 3), dark);
  EXPECT_EQ(at(4, h), light);
  // A title button, raised.
  EXPECT_EQ(at(w, 3), light);
  EXPECT_EQ(at(w + 79, 3), dark);
  EXPECT_EQ(at(w + 70, h - 1), dark);
  // Grid lines between rows and columns; the last row's and column's run through the bars.
  EXPECT_EQ(at(w + 40, h), kLine);
  EXPECT_EQ(at(w + 60, 2 * h), kLine);
  EXPECT_EQ(at(w + 80, h + 5), kLine);
  EXPECT_EQ(at(2, 4 * h), kLine);        // below the last row, from the left edge
  EXPECT_EQ(at(w + 160, 3), kLine);      // right of the last column, through the column bar
  EXPECT_EQ(at(w + 161, 3), 0xE8FFFFu);  // then the empty area
  EXPECT_EQ(at(3, 4 * h + 2), 0xE8FFFFu);
  EXPECT_EQ(at(w + 2, h + 2), kWhite);   // a cell in the cell colour
}

TEST_F(PaintTest, RowNumbersInTheRowBar) {
  ASSERT_TRUE(LumShowRowbarNumeric(grid_, TRUE));
  show(parent_, grid_);
  const Geometry g(grid_);
  DWORD digits = 0;
  ASSERT_TRUE(ZonCalcStringLengthWnd(grid_, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), "99", &digits));
  const int rowbar = static_cast<int>(digits) + 8;  // fewer than 10 rows: as wide as "99" and 8
  EXPECT_EQ(at(rowbar - 1, g.h + 3), dark);
  EXPECT_EQ(at(rowbar, g.h + 3), kLine);
  int dark_pixels = 0;
  for (int y = g.h + 1; y < 2 * g.h - 1; ++y)
    for (int x = 1; x < rowbar - 1; ++x) dark_pixels += at(x, y) == 0 ? 1 : 0;
  EXPECT_GT(dark_pixels, 3);  // "1" in black
}

TEST_F(PaintTest, BordersWithAndWithoutInset) {
  LumLineSpec on_line{kRed, 1, 0, 0}, inset{kRed, 1, 0, 1};
  LumCellAttributes a{0, kWhite, 0xFFFFFFFF, 0, 0, &on_line, nullptr, nullptr, nullptr};
  ASSERT_TRUE(LumSetCell(grid_, 2, 2, nullptr, &a));
  a.left = &inset;
  ASSERT_TRUE(LumSetCell(grid_, 2, 3, nullptr, &a));
  show(parent_, grid_);
  const Geometry g(grid_);
  const int x0 = g.w + 80, h = g.h;
  // Without inset: on the vertical grid line, from the line above to the one below.
  EXPECT_EQ(at(x0, 2 * h + 3), kRed);
  EXPECT_EQ(at(x0, 2 * h), kRed);
  EXPECT_EQ(at(x0 + 1, 2 * h + 3), kWhite);
  // With it: on the cell's own leftmost pixels only.
  EXPECT_EQ(at(x0 + 1, 3 * h + 3), kRed);
  EXPECT_EQ(at(x0, 3 * h + 3), kLine);
  EXPECT_EQ(at(x0 + 1, 4 * h), kLine);
}

TEST_F(PaintTest, SelectionAndFocusFrame) {
  show(parent_, grid_);
  const Geometry g(grid_);
  const int w = g.w, h = g.h;
  ASSERT_TRUE(LumSelectAll(grid_));
  UpdateWindow(grid_);
  lumtest::pump();
  const COLORREF hi = GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_EQ(at(w + 78, 2 * h - 1), hi);
  EXPECT_EQ(at(w + 158, 4 * h - 1), hi);
  EXPECT_EQ(at(0, h + 3), dark);  // row buttons of selected rows are pressed
  EXPECT_EQ(at(w + 40, 2 * h), kLine);
  // A click on a cell clears the selection and frames that cell while the grid has the focus.
  lumtest::click(grid_, w + 70, h + 3);
  UpdateWindow(grid_);
  lumtest::pump();
  ASSERT_EQ(GetFocus(), grid_);
  EXPECT_EQ(at(w + 78, 2 * h - 1), 0u);   // the frame: inverted white
  EXPECT_EQ(at(w + 1, h + 3), 0u);
  EXPECT_EQ(at(w + 2, h + 2), kWhite);    // inside it
  EXPECT_EQ(at(0, h + 3), light);
  SetFocus(parent_);
  EXPECT_EQ(at(w + 1, h + 3), kWhite);
  SetFocus(grid_);
  EXPECT_EQ(at(w + 1, h + 3), 0u);
}

TEST_F(PaintTest, TitlePressedWhileHeldAndRaisedAfterTheSort) {
  show(parent_, grid_);
  const Geometry g(grid_);
  lumtest::press(grid_, g.w + 40, 3);
  EXPECT_EQ(at(g.w, 3), dark);
  EXPECT_EQ(at(g.w + 79, 3), light);
  lumtest::release(grid_, g.w + 40, 3);
  UpdateWindow(grid_);
  lumtest::pump();
  EXPECT_EQ(at(g.w, 3), light);
  // The corner pressed, then raised again by the release (which selects all).
  lumtest::press(grid_, 3, 3);
  EXPECT_EQ(at(0, 3), dark);
  lumtest::release(grid_, 3, 3);
  UpdateWindow(grid_);
  lumtest::pump();
  EXPECT_EQ(at(0, 3), light);
  EXPECT_EQ(at(g.w + 75, 2 * g.h - 3), GetSysColor(COLOR_HIGHLIGHT));
  // The title click put the focus on the column's first row: its frame inverts the highlight.
  EXPECT_EQ(at(g.w + 79, 2 * g.h - 3), GetSysColor(COLOR_HIGHLIGHT) ^ 0xFFFFFFu);
}

TEST_F(PaintTest, WithoutTheColumnBarTheDataStartsAtTheTop) {
  ASSERT_TRUE(LumShowColbar(grid_, FALSE));
  show(parent_, grid_);
  const Geometry g(grid_);
  EXPECT_EQ(at(g.w + 40, 0), kLine);   // the first row's top line
  EXPECT_EQ(at(g.w + 40, 2), kWhite);  // a cell, not a title
  EXPECT_EQ(at(g.w - 1, 3), dark);     // a row button where the corner was
}
}  // namespace

namespace {
// The window's pixels, read once: a GetPixel per pixel under Wine is slow.
struct Shot {
  explicit Shot(HWND w) {
    GetClientRect(w, &rc);
    HDC win = GetDC(w);
    dc = CreateCompatibleDC(win);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof bi.bmiHeader, rc.right, -rc.bottom, 1, 32, BI_RGB};
    bits = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&px), nullptr, 0);
    old = SelectObject(dc, bits);
    BitBlt(dc, 0, 0, rc.right, rc.bottom, win, 0, 0, SRCCOPY);
    GdiFlush();
    ReleaseDC(w, win);
  }
  ~Shot() {
    SelectObject(dc, old);
    DeleteObject(bits);
    DeleteDC(dc);
  }
  DWORD at(int x, int y) const { return px[y * rc.right + x] & 0xFFFFFF; }
  RECT rc{};
  HDC dc = nullptr;
  HBITMAP bits = nullptr;
  HGDIOBJ old = nullptr;
  DWORD* px = nullptr;
};

// Every cell text lands on the pixels DrawTextA gives it in the cell's box: each
// alignment, texts that fit and texts cut at the box's edge, glyphs reaching left
// of their origin, and rows lower and taller than the font.
TEST_F(GridTest, CellTextsWhereDrawTextPutsThem) {
  const char* texts[] = {"1", "jij Wq", "12,345,678", "a text far wider than the cell it is in", "tab\there"};
  const DWORD formats[] = {0, LUMF_CENTER, LUMF_RIGHT, LUMF_ENDELLIPSIS};
  const int heights[] = {0, 6, 30};  // 0: the grid's own
  grid_ = create(0x0FFC, 700, 560);
  for (DWORD c = 1; c <= 4; ++c) ASSERT_TRUE(LumAddColumn(grid_, "t", TAV_TYPE_TEXT, 0));
  DWORD row = 0;
  for (int h : heights)
    for (const char* text : texts) {
      ++row;
      for (DWORD c = 1; c <= 4; ++c) {
        LumCellAttributes a{0, kWhite, 0, formats[c - 1], 0, nullptr, nullptr, nullptr, nullptr};
        ASSERT_TRUE(LumSetCell(grid_, c, row, text, &a));
      }
      LumRowRecord* rec = nullptr;
      ASSERT_TRUE(LumGetRowAttributes(grid_, row, &rec));
      if (h) rec->height = h;
    }
  for (DWORD c = 1; c <= 4; ++c) ASSERT_TRUE(LumSetColumnWidth(grid_, c, 90));
  show(parent_, grid_);
  const Shot shot(grid_);
  const Geometry g(grid_);
  HDC ref = CreateCompatibleDC(shot.dc);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof bi.bmiHeader, 90, -40, 1, 32, BI_RGB};
  DWORD* px = nullptr;
  HBITMAP bits = CreateDIBSection(ref, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&px), nullptr, 0);
  HGDIOBJ old_bits = SelectObject(ref, bits);
  HGDIOBJ old_font = SelectObject(ref, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(ref, TRANSPARENT);
  int top = g.h;  // below the column bar
  for (DWORD r = 1; r <= row; ++r) {
    LumRowRecord* rec = nullptr;
    ASSERT_TRUE(LumGetRowAttributes(grid_, r, &rec));
    const int h = rec->height;
    for (DWORD c = 1; c <= 4; ++c) {
      // The cell inside its grid lines, and the text's box in it (4 in from the left, 2 from the right).
      const RECT cell{g.w + 90 * static_cast<int>(c - 1) + 1, top + 1, g.w + 90 * static_cast<int>(c), top + h};
      const int w = cell.right - cell.left, ch = cell.bottom - cell.top;
      RECT box{0, 0, w, ch};
      const DWORD f = formats[c - 1];
      if (f & LUMF_RIGHT) box.right -= 2;
      else if (!(f & LUMF_CENTER)) box.left += 4;
      const RECT all{0, 0, 90, 40};
      FillRect(ref, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      const UINT align = (f & LUMF_RIGHT) ? DT_RIGHT : (f & LUMF_CENTER) ? DT_CENTER : DT_LEFT;
      DrawTextA(ref, texts[(r - 1) % 5], -1, &box,
                DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | align | ((f & LUMF_ENDELLIPSIS) ? DT_END_ELLIPSIS : 0));
      GdiFlush();
      int differ = 0;
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < w; ++x) differ += shot.at(cell.left + x, cell.top + y) != (px[y * 90 + x] & 0xFFFFFF);
      EXPECT_EQ(differ, 0) << "row " << r << " column " << c << ": \"" << texts[(r - 1) % 5] << "\"";
    }
    top += h;
  }
  SelectObject(ref, old_font);
  SelectObject(ref, old_bits);
  DeleteObject(bits);
  DeleteDC(ref);
}
}  // namespace

namespace {
// A scroll moves what stays and draws only what it exposes: the window then shows
// what a full repaint at the new position shows, for lines and pages either way.
TEST_F(GridTest, ScrolledPixelsAreThoseOfAFullRepaint) {
  filled(4, 200);
  ASSERT_TRUE(LumShowRowbarNumeric(grid_, TRUE));
  LumCellAttributes a{0, 0x00FFFF, 0, LUMF_RIGHT, 0, nullptr, nullptr, nullptr, nullptr};
  for (DWORD r = 1; r <= 200; r += 7) ASSERT_TRUE(LumSetCell(grid_, 2, r, &r, &a));
  show(parent_, grid_);
  const struct {
    WORD code;
    int times;
  } steps[] = {{SB_LINEDOWN, 1}, {SB_LINEDOWN, 3}, {SB_PAGEDOWN, 1}, {SB_LINEUP, 2}, {SB_PAGEDOWN, 2}, {SB_PAGEUP, 1}};
  for (const auto& step : steps) {
    for (int i = 0; i < step.times; ++i) SendMessageA(grid_, WM_VSCROLL, step.code, 0);
    UpdateWindow(grid_);
    const Shot scrolled(grid_);
    InvalidateRect(grid_, nullptr, TRUE);
    UpdateWindow(grid_);
    const Shot full(grid_);
    int differ = 0;
    for (int y = 0; y < full.rc.bottom; ++y)
      for (int x = 0; x < full.rc.right; ++x) differ += scrolled.at(x, y) != full.at(x, y);
    EXPECT_EQ(differ, 0) << "after scroll code " << step.code << " x" << step.times;
  }
}
}  // namespace
