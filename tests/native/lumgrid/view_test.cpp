// The grid's view on the table engine: hit testing, scrolling by columns and rows,
// the keys, the selection and its notices, dragging borders, sorting and the saved
// text, each with the effects the window is left to carry out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_binding.h"
#include "lumgrid/core/view.h"

namespace {
using lum::Effects;
using lum::Fx;
using lum::HitCode;
using lumtest::EngineTables;
using lumtest::FakePass;
using lumtest::FakePlatform;

constexpr std::uint32_t kDword = 7, kSorted = 0x2;
constexpr std::uint32_t kStyle = 0x0FFC;  // both bars, lines, focus, every selection and sizing bit
constexpr std::uint32_t kNone = lum::kNone;

class ViewTest : public ::testing::Test {
 protected:
  // `options` are those of the first column; the others keep no sort order.
  void make(std::uint32_t cols, std::uint32_t rows, std::uint32_t style = kStyle, std::uint32_t options = 0) {
    ASSERT_EQ(lum::build(g, t, style, 8, 5), 0u);
    g.row_height = 16;
    lum::set_rowbar_width(g, p, "9999");  // no row numbers: the scroll bar's 17
    for (std::uint32_t c = 0; c < cols; ++c)
      ASSERT_EQ(lum::add_column(g, t, p, ("col" + std::to_string(c)).c_str(), kDword, c ? 0 : options), 0u);
    for (std::uint32_t r = 1; r <= rows; ++r)
      for (std::uint32_t c = 1; c <= cols; ++c) {
        const std::uint32_t v = c * 1000 + r;
        ASSERT_EQ(lum::set_cell(g, t, p, c, r, &v, nullptr), 0u);
      }
  }
  void widths(std::initializer_list<int> w) {
    std::uint32_t c = 1;
    for (int x : w) lum::set_column_width(g, t, c++, x);
  }
  // A row's record as a caller gets it, to write its height.
  LumRowRecord* handed(std::uint32_t r) {
    LumRowRecord* rec = nullptr;
    EXPECT_EQ(lum::get_row_attributes(g, t, r + 1, &rec), 0u);
    return rec;
  }
  void heights(int h) {
    for (std::uint32_t r = 0; r < g.rows; ++r) handed(r)->height = h;
  }
  void TearDown() override {
    lum::tear_down(g, t, p);
    EXPECT_EQ(t.live_tables, 0);
  }
  std::vector<std::uint32_t> notes(const Effects& fx) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < fx.count; ++i)
      if (fx.list[i].kind == Fx::Notify) out.push_back(fx.list[i].value);
    return out;
  }
  std::string text(std::uint32_t c, std::uint32_t r) {
    char out[lum::kTextBuffer];
    return lum::cell_text(g, t, p, pass, c, r, out) ? out : "<none>";
  }
  lum::Grid g;
  EngineTables t;
  FakePlatform p;
  FakePass pass;
};

TEST_F(ViewTest, HitCodesOverTheWindow) {
  make(3, 5);
  widths({50, 60, 70});
  lum::layout(g, t, 300, 200);  // data area from (17, 16); columns end at 197, rows at 96
  struct Case {
    int x, y;
    HitCode code;
    int col, row;
  } cases[] = {
      {5, 5, HitCode::Corner, -1, -1},
      {42, 24, HitCode::Cell, 0, 0},
      {72, 36, HitCode::Cell, 1, 1},
      {17 + 180 + 5, 30, HitCode::RightOfData, -1, -1},
      {40, 16 + 80 + 6, HitCode::BelowData, -1, -1},
      {17 + 30, 8, HitCode::Title, 0, -1},
      {17 + 47, 8, HitCode::Title, 0, -1},      // 3 pixels before the edge: not on it
      {17 + 48, 8, HitCode::ColBorder, 0, -1},  // 2 pixels before
      {17 + 50, 8, HitCode::ColBorder, 0, -1},  // on the edge
      {17 + 51, 8, HitCode::Title, 1, -1},      // past it
      {5, 24, HitCode::RowButton, -1, 0},
      {5, 31, HitCode::RowBorder, -1, 0},
      {5, 150, HitCode::RowButton, -1, -1},  // below the last row
      {5, 201, HitCode::None, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    const lum::Hit h = lum::hit_test(g, t, c.x, c.y);
    EXPECT_EQ(h.code, c.code);
    EXPECT_EQ(h.col, c.col);
    EXPECT_EQ(h.row, c.row);
  }
  // Without the sizing bits a border is a title or a row button.
  g.style &= ~(lum::kStyleColSize | lum::kStyleRowSize);
  EXPECT_EQ(lum::hit_test(g, t, 17 + 50, 8).code, HitCode::Title);
  EXPECT_EQ(lum::hit_test(g, t, 5, 31).code, HitCode::RowButton);
}

TEST_F(ViewTest, CellRectangleLiesInsideTheGridLines) {
  make(3, 5);
  widths({50, 60, 70});
  lum::layout(g, t, 300, 200);
  lum::Rect r;
  ASSERT_TRUE(lum::cell_rect(g, t, 1, 2, r));
  EXPECT_EQ(r.left, 17 + 50 + 1);
  EXPECT_EQ(r.top, 16 + 32 + 1);
  EXPECT_EQ(r.right, 17 + 50 + 60);
  EXPECT_EQ(r.bottom, 16 + 48);
  EXPECT_FALSE(lum::cell_rect(g, t, 3, 0, r));  // no such column
}

// Widths and heights of any int, set or written into the records: the layout, the
// hit tests, cell rectangles, scrolls and drags stay defined (the sanitizer run
// fails on an overflow) and keep what was set.
TEST_F(ViewTest, ExtremeWidthsAndHeightsNeverOverflowThePositions) {
  constexpr int kMax = 0x7FFFFFFF, kMin = -0x7FFFFFFF - 1;
  make(4, 6);
  widths({kMax, kMax, kMin, kMax});
  for (std::uint32_t r = 0; r < g.rows; ++r) handed(r)->height = r % 2 ? kMax : kMin;
  lum::layout(g, t, 300, 200);
  int w = 0;
  ASSERT_EQ(lum::get_column_width(g, t, 1, w), 0u);
  EXPECT_EQ(w, kMax);  // the record keeps what was set
  EXPECT_EQ(g.visible_cols, 1u);
  EXPECT_GT(g.total_width, g.visible_width);
  EXPECT_GT(g.total_height, 0);
  lum::Rect far;
  ASSERT_TRUE(lum::cell_rect(g, t, 3, 5, far));
  EXPECT_GT(far.left, 300);
  EXPECT_LE(far.left, far.right);
  EXPECT_EQ(lum::hit_test(g, t, 100, 100).code, HitCode::Cell);
  Effects fx;
  for (std::uint32_t code : {1u, 3u, 0u, 2u, 4u}) {
    lum::on_hscroll(g, t, code, 2, fx);
    lum::on_vscroll(g, t, code, 3, fx);
  }
  lum::select_all(g, t, fx);
  lum::set_focus(g, t, fx);
  for (std::uint32_t vk : {0x23u, 0x24u, 0x22u, 0x21u, 0x27u, 0x28u}) lum::key_down(g, t, vk, fx);
  // A column drag and a row drag from borders far out of view.
  g.state |= 0x40;
  lum::button_down(g, t, 17, 30, false, fx);
  lum::button_up(g, t, 299, 30, fx);
  g.state |= 0x10;
  lum::button_down(g, t, 5, 16, false, fx);
  lum::button_up(g, t, 5, 199, fx);
  EXPECT_LE(g.first_col, 3u);
  EXPECT_LE(g.first_row, 5u);
}

TEST_F(ViewTest, LineScrollsPassOverZeroWidthColumns) {
  make(10, 3);
  widths({30, 30, 30, 50, 0, 0, 40, 30, 30, 30});
  g.first_col = 3;
  lum::layout(g, t, 300, 200);
  struct Step {
    std::uint32_t code, first;
    int dx;
  } steps[] = {{1, 4, -50}, {1, 7, -40}, {0, 6, 40}};
  for (const Step& s : steps) {
    Effects fx;
    ASSERT_TRUE(lum::scroll_columns(g, t, s.code, 0, fx));
    EXPECT_EQ(g.first_col, s.first);
    ASSERT_GE(fx.count, 3u);
    EXPECT_EQ(fx.list[0].kind, Fx::Scroll);
    EXPECT_EQ(fx.list[0].dx, s.dx);
    EXPECT_EQ(fx.list[0].clip.left, fx.list[0].rect.left + 1);  // clipped one pixel in
    EXPECT_EQ(fx.list[1].kind, Fx::Invalidate);                 // the strip at the right edge
    EXPECT_EQ(fx.list[1].rect.right - fx.list[1].rect.left, 2);
    EXPECT_EQ(fx.list[2].kind, Fx::HScrollPos);
    EXPECT_EQ(fx.list[2].value, s.first);
  }
  Effects fx;
  g.first_col = 0;
  EXPECT_FALSE(lum::scroll_columns(g, t, 0, 0, fx));  // nothing left of column 0
  g.first_col = 9;
  EXPECT_FALSE(lum::scroll_columns(g, t, 1, 0, fx));  // nor right of the last
  EXPECT_FALSE(lum::scroll_columns(g, t, 5, 0, fx));  // thumb tracking does not scroll
  EXPECT_EQ(fx.count, 0u);
  EXPECT_TRUE(lum::scroll_columns(g, t, 4, 2, fx));
  EXPECT_EQ(g.first_col, 2u);
  EXPECT_TRUE(fx.has(Fx::Refresh));
  EXPECT_FALSE(fx.has(Fx::Scroll));
  EXPECT_TRUE(lum::scroll_columns(g, t, 4, 99, fx));
  EXPECT_EQ(g.first_col, 9u);  // the thumb stops at the last column
}

TEST_F(ViewTest, PagesMakeTheCutOffOneTheFirst) {
  make(12, 3);
  widths({60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60});
  g.first_col = 3;
  lum::layout(g, t, 280, 200);  // columns 3 to 7 counted, 7 cut off
  ASSERT_EQ(g.visible_cols, 5u);
  Effects fx;
  ASSERT_TRUE(lum::scroll_columns(g, t, 3, 0, fx));
  EXPECT_EQ(g.first_col, 7u);
  EXPECT_EQ(fx.list[0].dx, -240);
  // A page back takes what fits in the data area (263 pixels): four columns.
  ASSERT_TRUE(lum::scroll_columns(g, t, 2, 0, fx));
  EXPECT_EQ(g.first_col, 3u);
}

TEST_F(ViewTest, PageDownStopsBeforeTheRowThatPassesTheDataArea) {
  make(2, 100);
  lum::layout(g, t, 300, 316);  // data area 300 high, 20 rows of 16 counted
  ASSERT_EQ(g.visible_rows, 20u);
  g.state |= lum::kHasFocus;
  Effects fx;
  lum::key_down(g, t, lum::kNext, fx);
  EXPECT_EQ(g.first_row, 18u);
  EXPECT_EQ(g.focus_row, 18u);
  lum::key_down(g, t, lum::kPrior, fx);
  EXPECT_EQ(g.first_row, 0u);
  EXPECT_EQ(g.focus_row, 0u);
}

TEST_F(ViewTest, KeysMoveTheFocusWithinTheGrid) {
  make(8, 4);
  widths({100, 100, 100, 100, 100, 100, 100, 100});
  lum::layout(g, t, 300, 200);
  g.state |= lum::kHasFocus;
  const struct {
    std::uint32_t key, col, row, first_col;
  } steps[] = {
      {lum::kLeft, 0, 0, 0},    // nothing before column 0
      {lum::kUp, 0, 0, 0},      // nor above row 0 (no wrap to row 65535)
      {lum::kDown, 0, 1, 0},    {lum::kReturn, 0, 2, 0}, {lum::kDown, 0, 3, 0},
      {lum::kDown, 0, 3, 0},    // the last row
      {lum::kRight, 1, 3, 0},
      {lum::kRight, 2, 3, 1},   // column 2 ends past the right edge: one column scrolled
      {lum::kRight, 3, 3, 2},
      {lum::kEnd, 7, 3, 7},     // columns do not all fit: the last becomes the first visible
      {lum::kHome, 0, 3, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.key);
    Effects fx;
    lum::key_down(g, t, s.key, fx);
    EXPECT_EQ(g.focus_col, s.col);
    EXPECT_EQ(g.focus_row, s.row);
    EXPECT_EQ(g.first_col, s.first_col);
  }
  // Without the focus style the keys still scroll, but the focus stays.
  g.style &= ~lum::kStyleFocus;
  Effects fx;
  lum::key_down(g, t, lum::kEnd, fx);
  EXPECT_EQ(g.first_col, 7u);
  EXPECT_EQ(g.focus_col, 0u);
  EXPECT_FALSE(fx.has(Fx::FocusFrame));
  EXPECT_TRUE(fx.has(Fx::Refresh));
}

TEST_F(ViewTest, EndOnAGridThatFitsOnlyMovesTheFocus) {
  make(3, 2);
  lum::layout(g, t, 300, 200);
  g.state |= lum::kHasFocus;
  Effects fx;
  lum::key_down(g, t, lum::kEnd, fx);
  EXPECT_EQ(g.focus_col, 2u);
  EXPECT_EQ(g.first_col, 0u);
}

TEST_F(ViewTest, FocusFrameGoesAndComesWithTheKeyboardFocus) {
  make(3, 3);
  lum::layout(g, t, 300, 200);
  Effects on;
  lum::set_focus(g, t, on);
  ASSERT_EQ(on.count, 1u);
  EXPECT_EQ(on.list[0].kind, Fx::FocusFrame);
  Effects off;
  lum::kill_focus(g, t, off);
  ASSERT_EQ(off.count, 1u);  // the same frame, inverted once more
  EXPECT_EQ(off.list[0].rect.left, on.list[0].rect.left);
  EXPECT_FALSE(g.state & lum::kHasFocus);
  Effects none;
  lum::move_focus(g, t, 1, 1, none);  // without the keyboard focus nothing moves
  EXPECT_EQ(g.focus_col, 0u);
}

// Row buttons are at x 5; display row r is at y 16 + 16 r + 8.
int row_y(int r) { return 16 + 16 * r + 8; }

TEST_F(ViewTest, RowButtonsSelectAndNotifyOnlyOnEdges) {
  make(4, 10);
  lum::layout(g, t, 400, 300);
  g.state |= lum::kHasFocus;
  struct Step {
    const char* what;
    int x, y;
    bool shift;
    std::vector<std::uint32_t> notes;
    LumSelection after;
  } steps[] = {
      {"shift, nothing selected", 5, row_y(4), true, {lum::kNotifySelected}, {0, 3, 4, 4}},  // the row alone
      {"a cell", 60, row_y(1), false, {lum::kNotifySelCleared}, {kNone, kNone, kNone, kNone}},
      {"a cell again", 60, row_y(2), false, {}, {kNone, kNone, kNone, kNone}},
      {"row 3", 5, row_y(3), false, {lum::kNotifySelected}, {0, 3, 3, 3}},
      {"row 5", 5, row_y(5), false, {}, {0, 3, 5, 5}},
      {"shift row 7", 5, row_y(7), true, {}, {0, 3, 5, 7}},
      {"shift row 2", 5, row_y(2), true, {}, {0, 3, 2, 5}},
      {"a cell", 60, row_y(1), false, {lum::kNotifySelCleared}, {kNone, kNone, kNone, kNone}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Effects fx;
    lum::button_down(g, t, s.x, s.y, s.shift, fx);
    lum::button_up(g, t, s.x, s.y, fx);
    EXPECT_EQ(notes(fx), s.notes);
    const LumSelection& sel = g.selection;
    EXPECT_EQ(std::vector<std::uint32_t>({sel.first_column, sel.last_column, sel.first_row, sel.last_row}),
              std::vector<std::uint32_t>({s.after.first_column, s.after.last_column, s.after.first_row,
                                          s.after.last_row}));
  }
  EXPECT_EQ(g.focus_row, 1u);
  EXPECT_EQ(g.focus_col, 2u);  // columns are as wide as the row bar: x 60 is in column 2
}

TEST_F(ViewTest, SelectAllAndTheCorner) {
  make(4, 10);
  lum::layout(g, t, 400, 300);
  Effects fx;
  ASSERT_EQ(lum::select_all(g, t, fx), 0u);
  LumSelection s{};
  ASSERT_EQ(lum::get_selected_area(g, &s), 0u);
  EXPECT_EQ(std::vector<std::uint32_t>({s.first_column, s.last_column, s.first_row, s.last_row}),
            std::vector<std::uint32_t>({0, 3, 0, 9}));
  EXPECT_EQ(notes(fx), std::vector<std::uint32_t>{lum::kNotifySelected});
  EXPECT_EQ(lum::get_selected_area(g, nullptr), suite::kInvalidParameter);
  // Pressing the corner draws it pressed; the release selects all and repaints it.
  lum::clear_selection(g, t, fx);
  Effects down, up;
  lum::button_down(g, t, 3, 3, false, down);
  EXPECT_TRUE(down.has(Fx::PressedCorner));
  lum::button_up(g, t, 3, 3, up);
  EXPECT_EQ(g.selection.last_row, 9u);
  EXPECT_TRUE(up.has(Fx::Invalidate));
  // Without the column bar the origin still selects all, but draws no pressed corner.
  lum::clear_selection(g, t, fx);
  g.style &= ~lum::kStyleColbar;
  lum::layout(g, t, 400, 300);
  Effects bare;
  lum::button_down(g, t, 0, 0, false, bare);
  EXPECT_FALSE(bare.has(Fx::PressedCorner));
  lum::button_up(g, t, 0, 0, bare);
  EXPECT_EQ(g.selection.last_row, 9u);
  g.style |= lum::kStyleColbar;
  lum::layout(g, t, 400, 300);
  // Without a selection style nothing is ever selected, and the call still succeeds.
  lum::clear_selection(g, t, fx);
  g.style &= ~(lum::kStyleSelect | lum::kStyleRowSelect | lum::kStyleSelectAlt);
  Effects none;
  EXPECT_EQ(lum::select_all(g, t, none), 0u);
  EXPECT_EQ(g.selection.first_column, kNone);
  EXPECT_EQ(none.count, 0u);
}

TEST_F(ViewTest, DraggingARowBorderNeverMakesItEmpty) {
  make(2, 5);
  heights(8);
  lum::layout(g, t, 300, 200);
  const int border_y = 16 + 8;  // the bottom of row 0
  struct Case {
    int to;
    int height;
  } cases[] = {{border_y - 10, 8}, {border_y - 5, 3}, {border_y + 7, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    Effects fx;
    lum::mouse_move(g, t, 5, border_y, fx);
    ASSERT_TRUE(fx.has(Fx::RowCursor));
    lum::button_down(g, t, 5, border_y, false, fx);
    ASSERT_TRUE(g.state & lum::kRowDrag);
    lum::mouse_move(g, t, 5, c.to, fx);
    Effects up;
    lum::button_up(g, t, 5, c.to, up);
    EXPECT_EQ(lum::row_height(g, t, 0), c.height);
    EXPECT_EQ(up.has(Fx::Refresh), c.height != 8);
    EXPECT_FALSE(g.state & (lum::kRowDrag | lum::kButtonDown));
    handed(0)->height = 8;
    lum::layout(g, t, 300, 200);
  }
}

TEST_F(ViewTest, DoubleClickOnAColumnBorderAutosizesAndTheReleaseDoesNothing) {
  make(2, 3);
  widths({30, 30});
  lum::layout(g, t, 300, 200);
  Effects fx;
  lum::double_click(g, t, p, pass, 17 + 30, 8, fx);
  // "col0" is 28 pixels + 16; cells "1001" 28 + 12.
  EXPECT_EQ(lum::column_width(g, t, 0), 44);
  EXPECT_TRUE(fx.has(Fx::Refresh));
  Effects up;
  lum::button_up(g, t, 17 + 30, 8, up);
  EXPECT_FALSE(g.state & lum::kDoubleClick);
  EXPECT_EQ(up.count, 0u);
}

TEST_F(ViewTest, TitleClicksSortAscendingThenDescendingWithBlanksLast) {
  make(2, 0, kStyle, kSorted);
  const std::uint32_t v[] = {30, 10, 20};
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 1, &v[0], nullptr), 0u);
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 2, nullptr, nullptr), 0u);
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 3, &v[1], nullptr), 0u);
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 4, &v[2], nullptr), 0u);
  lum::layout(g, t, 300, 200);
  g.state |= lum::kHasFocus;
  auto column = [&] {
    std::string s;
    for (std::uint32_t r = 0; r < g.rows; ++r) s += text(0, r) + "|";
    return s;
  };
  Effects fx;
  lum::button_down(g, t, 17 + 10, 8, false, fx);
  EXPECT_TRUE(fx.has(Fx::PressedTitle));
  EXPECT_STREQ(fx.title, "col0");
  lum::button_up(g, t, 17 + 10, 8, fx);
  EXPECT_TRUE(fx.has(Fx::Refresh));
  EXPECT_EQ(column(), "|10|20|30|");
  lum::button_down(g, t, 17 + 10, 8, false, fx);
  lum::button_up(g, t, 17 + 10, 8, fx);
  EXPECT_EQ(column(), "30|20|10||");
  // Pressing, moving off the title and releasing does not sort.
  Effects off;
  lum::button_down(g, t, 17 + 10, 8, false, off);
  lum::mouse_move(g, t, 17 + 10, 60, off);
  EXPECT_TRUE(off.has(Fx::Invalidate));  // the title repaints raised
  lum::button_up(g, t, 17 + 10, 60, off);
  EXPECT_EQ(column(), "30|20|10||");
  // Column 2 keeps no sort order: the click only moves the focus.
  Effects plain;
  lum::button_down(g, t, 17 + 17 + 10, 8, false, plain);
  lum::button_up(g, t, 17 + 17 + 10, 8, plain);
  EXPECT_FALSE(plain.has(Fx::PressedTitle));
  EXPECT_EQ(g.focus_col, 1u);
  EXPECT_EQ(g.focus_row, 0u);
  EXPECT_EQ(column(), "30|20|10||");
}

TEST_F(ViewTest, SortColumnChecksAndDirections) {
  make(2, 3, kStyle, 0);
  EXPECT_EQ(lum::sort_column(g, t, 2, 1), lum::kNotSorted);
  EXPECT_EQ(lum::sort_column(g, t, 0, 0), suite::kInvalidParameter);
  EXPECT_EQ(lum::sort_column(g, t, 3, 0), suite::kInvalidParameter);
  EXPECT_EQ(lum::sort_column(g, t, 1, 2), suite::kInvalidParameter);
  lum::Grid empty;
  EXPECT_EQ(lum::sort_column(empty, t, 1, 0), lum::kNoGrid);
}

TEST_F(ViewTest, SortColumnTakesTheDirectionAsked) {
  make(1, 0, kStyle, kSorted);
  for (std::uint32_t v : {5u, 7u, 6u}) {
    const std::uint32_t r = g.rows + 1;
    ASSERT_EQ(lum::set_cell(g, t, p, 1, r, &v, nullptr), 0u);
  }
  for (int round = 0; round < 2; ++round) {  // asked twice: the same order each time
    ASSERT_EQ(lum::sort_column(g, t, 1, 1), 0u);
    EXPECT_EQ(text(0, 0) + text(0, 1) + text(0, 2), "765");
  }
  ASSERT_EQ(lum::sort_column(g, t, 1, 0), 0u);
  EXPECT_EQ(text(0, 0) + text(0, 1) + text(0, 2), "567");
}

struct StringSink : lum::Sink {
  std::string bytes;
  int fail_at = -1;
  bool write(const char* b, std::size_t n) override {
    if (fail_at-- == 0) return false;
    bytes.append(b, n);
    return true;
  }
};

TEST_F(ViewTest, SavedTextWholeOrSelected) {
  make(2, 6);
  StringSink all;
  ASSERT_EQ(lum::save_text(g, t, p, pass, true, true, all), 0u);
  EXPECT_EQ(all.bytes,
            "col0\tcol1\r\n1001\t2001\r\n1002\t2002\r\n1003\t2003\r\n1004\t2004\r\n1005\t2005\r\n1006\t2006");
  lum::layout(g, t, 300, 200);
  Effects fx;
  lum::set_selection(g, t, 0, 3, 1, 5, fx);  // rows 3 to 5 across both columns
  StringSink part;
  ASSERT_EQ(lum::save_text(g, t, p, pass, false, false, part), 0u);
  EXPECT_EQ(part.bytes, "1004\t2004\r\n1005\t2005\r\n1006\t2006");
  lum::set_selection(g, t, 1, 0, 1, 1, fx);
  StringSink one;
  ASSERT_EQ(lum::save_text(g, t, p, pass, false, true, one), 0u);
  EXPECT_EQ(one.bytes, "col1\r\n2001\r\n2002");
  StringSink broken;
  broken.fail_at = 2;
  EXPECT_EQ(lum::save_text(g, t, p, pass, true, false, broken), lum::kSinkFailed);
  lum::Grid empty;
  EXPECT_EQ(lum::save_text(empty, t, p, pass, true, true, all), lum::kNoGrid);
}
}  // namespace

// The kept positions against sums taken from the row records themselves: after
// heights written through handed-out records (some 0, some out of range), growth,
// sorts both ways and a drag, the layout, cell tops, the row at a pixel and every
// kind of row scroll agree with walking the rows from the first visible one.
TEST_F(ViewTest, KeptRowPositionsAgreeWithTheRecords) {
  make(2, 40, kStyle, kSorted);
  auto height = [&](std::uint32_t r) {
    const int h = lum::row_record(g, t, r)->height;
    return h < 0 ? 0 : h > lum::kMaxExtent ? lum::kMaxExtent : h;
  };
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    lum::layout(g, t, 300, 216);
    std::int64_t total = 0;
    for (std::uint32_t r = 0; r < g.rows; ++r) total += height(r);
    EXPECT_EQ(g.total_height, total);
    std::int64_t y = 0;
    std::uint32_t count = 0;
    for (std::uint32_t r = g.first_row; r < g.rows; ++r) {
      y += height(r);
      ++count;
      if (y > 216) break;
    }
    EXPECT_EQ(g.visible_rows, count);
    EXPECT_EQ(g.visible_height, y);
    std::int64_t top = g.data_area.top;
    for (std::uint32_t r = g.first_row; r < g.first_row + g.visible_rows; ++r) {
      lum::Rect cell;
      ASSERT_TRUE(lum::cell_rect(g, t, 0, r, cell));
      EXPECT_EQ(cell.top, top + 1) << "row " << r;
      top += height(r);
      // A pixel inside a row with a height finds that row.
      if (height(r) > 1 && top < 200) EXPECT_EQ(lum::row_at(g, t, static_cast<int>(top) - 1), static_cast<int>(r));
    }
    // Each scroll from here against the walk it stands for.
    const std::uint32_t first = g.first_row, n = g.rows;
    const std::int32_t area = g.data_area.bottom - g.data_area.top;
    struct Want {
      std::uint32_t code, first;
    };
    std::uint32_t back = first, on = first, page_back = first, page_on = first;
    if (first > 0) {
      back = first - 1;
      while (back > 0 && height(back) == 0) --back;
      std::int64_t sum = 0;
      while (page_back > 0 && sum + height(page_back - 1) <= area) sum += height(--page_back);
    }
    if (first < n - 1) {
      on = first;
      while (on < n - 1 && height(on) == 0) ++on;
      on = on + 1 < n ? on + 1 : n - 1;
      if (g.visible_rows >= 2) {
        std::uint32_t last = first + g.visible_rows - 2, i = first;
        if (last > n - 1) last = n - 1;
        std::int64_t sum = 0;
        for (; i <= last && sum + height(i) <= area; ++i) sum += height(i);
        page_on = i < n ? i : n - 1;
      }
    }
    for (const Want& w : {Want{0, back}, Want{1, on}, Want{2, page_back}, Want{3, page_on}}) {
      Effects fx;
      lum::scroll_rows(g, t, w.code, 0, fx);
      EXPECT_EQ(g.first_row, w.first) << "scroll code " << w.code;
      g.first_row = first;
      lum::layout(g, t, 300, 216);
    }
  };
  const int kinds[] = {16, 0, 0, 40, 3, -5, 0x7FFFFFFF, 16, 1, 0};
  for (std::uint32_t r = 0; r < g.rows; r += 3) handed(r)->height = kinds[(r / 3) % 10];
  g.first_row = 5;
  check("written through the records");
  std::uint32_t v = 7;
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 55, &v, nullptr), 0u);  // grows to 55 rows
  LumRowRecord* late = handed(50);
  g.first_row = 38;
  check("grown");
  ASSERT_EQ(lum::sort_column(g, t, 1, 1), 0u);  // descending: the blank rows go last
  late->height = 30;                             // a record handed out before the sort
  g.first_row = 0;
  check("sorted descending");
  ASSERT_EQ(lum::sort_column(g, t, 1, 0), 0u);
  g.first_row = 12;
  check("sorted ascending");
  g.first_row = 0;
  lum::layout(g, t, 300, 216);
  g.state |= lum::kRowCursor;
  Effects fx;
  const int border = g.data_area.top + static_cast<int>(lum::row_offset(g, 1));
  lum::button_down(g, t, 5, border, false, fx);
  lum::button_up(g, t, 5, border + 9, fx);
  check("dragged");
  ASSERT_EQ(lum::autosize_rows(g, t), 0u);
  check("autosized");
}
