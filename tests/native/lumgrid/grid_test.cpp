// The grid's data model on the table engine: growth, mapping, attributes, widths,
// autosizing, layout arithmetic and clean-up, with checks in their order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine_binding.h"
#include "lumgrid/core/grid.h"
#include "lumgrid/core/text.h"

namespace {
using lumtest::EngineTables;
using lumtest::FakePass;
using lumtest::FakePlatform;

// The records are packed: a border field is read into a value before a check
// binds a reference to it.
LumLineSpec* line(LumLineSpec* p) { return p; }

constexpr std::uint32_t kText = 0, kDword = 7, kFixed = 9, kBinary = 8;

class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(lum::build(g, t, 0x0FFD, 8, 5), 0u);
    g.row_height = 16;
    lum::set_rowbar_width(g, p, "9999");
  }
  void TearDown() override {
    lum::tear_down(g, t, p);
    EXPECT_EQ(t.live_tables, 0);
    EXPECT_EQ(p.lines_alive, 0);
  }
  void columns(int n, std::uint32_t type = kDword) {
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(lum::add_column(g, t, p, ("col" + std::to_string(i)).c_str(), type, 0), 0u);
  }
  // Every storage column holds one value and one attribute record per row.
  void expect_square() {
    for (std::uint32_t c = 0; c < g.cols; ++c) {
      EXPECT_EQ(t.count(g.cells, c), g.rows) << c;
      EXPECT_TRUE(g.attrs.covers(c, g.rows)) << c;
    }
    EXPECT_EQ(g.pos.row_order.size(), g.rows);
    EXPECT_TRUE(g.row_recs.covers(0, g.rows));
    EXPECT_EQ(t.count(g.layout, lum::kColumnRecords), g.cols);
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

TEST_F(GridTest, SettingARowBeyondTheLastGrowsEveryColumn) {
  columns(3);
  const std::uint32_t v = 42;
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 2, &v, nullptr), 0u);
  EXPECT_EQ(g.rows, 2u);
  ASSERT_EQ(lum::set_cell(g, t, p, 3, 5, &v, nullptr), 0u);
  EXPECT_EQ(g.rows, 5u);
  expect_square();
  EXPECT_EQ(text(0, 1), "42");
  EXPECT_EQ(text(2, 4), "42");
  EXPECT_EQ(text(1, 2), "");  // created rows hold the null value
  EXPECT_EQ(text(0, 3), "");
  // New rows: the grid's row height and a copy of the column defaults.
  const LumRowRecord* row = lum::row_record(g, t, 3);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->height, 16);
  EXPECT_EQ(row->text_color, 0x111111u);
  EXPECT_EQ(row->back_color, 0x222222u);
  EXPECT_EQ(row->reserved1, 0xFFFFFFFFu);
  const LumCellAttributes* a = lum::cell_attributes(g, t, 1, 3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->back_color, 0xFFFFFFu);
  EXPECT_EQ(a->reserved1, 0xFFFFFFFFu);
}

TEST_F(GridTest, ChecksInTheirOrder) {
  std::uint32_t out = 0;
  std::int32_t w = 0;
  // No data yet: the operations that need it say so first, even with bad arguments.
  EXPECT_EQ(lum::get_column_width(g, t, 1, w), lum::kNoGrid);
  EXPECT_EQ(lum::get_col_data_type(g, t, 0, nullptr), lum::kNoGrid);
  EXPECT_EQ(lum::show_bar(g, lum::kStyleColbar, false), lum::kNoGrid);
  EXPECT_EQ(lum::autosize_rows(g, t), lum::kNoGrid);
  columns(2);
  // Columns but no rows: still no data.
  EXPECT_EQ(lum::get_col_data(g, t, 1, &out, 1), lum::kNoGrid);
  const std::uint32_t v = 7;
  EXPECT_EQ(lum::set_cell(g, t, p, 0, 1, &v, nullptr), 87u);
  EXPECT_EQ(lum::set_cell(g, t, p, 3, 1, &v, nullptr), 87u);
  EXPECT_EQ(lum::set_cell(g, t, p, 1, 0, &v, nullptr), 87u);
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 1, &v, nullptr), 0u);
  EXPECT_EQ(lum::get_col_data(g, t, 1, nullptr, 1), 87u);
  EXPECT_EQ(lum::get_col_data(g, t, 3, &out, 1), 87u);
  EXPECT_EQ(lum::get_col_title(g, t, 1, nullptr), 87u);
  // Reading never grows the grid.
  char buf[16];
  EXPECT_EQ(lum::get_cell(g, t, p, 1, 2, buf, nullptr), 87u);
  EXPECT_EQ(g.rows, 1u);
  const void* ptr = &v;
  EXPECT_EQ(lum::get_cell_dir(g, t, 1, 2, &ptr), 87u);
  // A fixed-length type cannot be a cell column: nothing of it stays behind.
  EXPECT_NE(lum::add_column(g, t, p, "fixed", kFixed, 0), 0u);
  EXPECT_EQ(g.cols, 2u);
  expect_square();
  ASSERT_EQ(lum::add_column(g, t, p, "third", kText, 0), 0u);
  char title[32];
  ASSERT_EQ(lum::get_col_title(g, t, 3, title), 0u);
  EXPECT_STREQ(title, "third");
}

TEST_F(GridTest, ColumnAddedAfterRowsGetsNullCellsForThem) {
  columns(1);
  const std::uint32_t v = 1;
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 4, &v, nullptr), 0u);
  ASSERT_EQ(lum::add_column(g, t, p, "late", kText, 0), 0u);
  expect_square();
  EXPECT_EQ(text(1, 0), "");
  ASSERT_NE(lum::cell_attributes(g, t, 1, 3), nullptr);
  ASSERT_EQ(lum::set_cell(g, t, p, 2, 3, "late text", nullptr), 0u);
  EXPECT_EQ(text(1, 2), "late text");
  const void* dir = nullptr;
  EXPECT_EQ(lum::get_cell_dir(g, t, 2, 1, &dir), lum::kNothing);  // a null value has length 0
  EXPECT_EQ(dir, nullptr);
  ASSERT_EQ(lum::get_cell_dir(g, t, 2, 3, &dir), 0u);
  EXPECT_STREQ(static_cast<const char*>(dir), "late text");
}

TEST_F(GridTest, AFailedGrowthTakesBackWhatItAdded) {
  columns(3);
  const std::uint32_t v = 9;
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 2, &v, nullptr), 0u);
  // Fail each addition of a growth by 3 rows in turn (3 columns x 3 rows): the
  // grid stays as it was every time.
  for (int k = 0; k < 9; ++k) {
    t.adds = 0;
    t.fail_add_at = k;
    EXPECT_EQ(lum::set_cell(g, t, p, 2, 5, &v, nullptr), 14u) << k;
    EXPECT_EQ(g.rows, 2u) << k;
    expect_square();
  }
  t.fail_add_at = -1;
  ASSERT_EQ(lum::set_cell(g, t, p, 2, 5, &v, nullptr), 0u);
  expect_square();
  EXPECT_EQ(text(1, 4), "9");
  // A column that cannot be filled for the existing rows is not added at all.
  for (int k = 0; k < 4; ++k) {
    t.adds = 0;
    t.fail_add_at = k;
    EXPECT_EQ(lum::add_column(g, t, p, "x", kText, 0), 14u) << k;
    EXPECT_EQ(g.cols, 3u);
    expect_square();
  }
}

// A row-by-row fill that leaves a new row's other cells out of the store until
// their values come ends as the plain fill does: values, sort orders (ties
// included), versions and attributes; a failed addition keeps the grid usable.
TEST_F(GridTest, ADeferredFillEndsAsThePlainOne) {
  lum::Grid plain;
  ASSERT_EQ(lum::build(plain, t, 0x0FFD, 8, 5), 0u);
  plain.row_height = 16;
  const struct {
    std::uint32_t type, options;
  } kinds[] = {{kText, 0x2 | 0x1}, {kDword, 0x2}, {kDword, 0}, {kText, 0x4}, {kDword, 0x2 | 0x4}};
  for (lum::Grid* x : {&g, &plain})
    for (const auto& k : kinds) ASSERT_EQ(lum::add_column(*x, t, p, "c", k.type, k.options), 0u);
  LumCellAttributes red{};
  red.text_color = 0x0000FF;
  red.back_color = 0xFFFFFF;
  auto set = [&](bool deferred, std::uint32_t c, std::uint32_t r, std::uint32_t v, bool attrs = false) {
    lum::Grid& x = deferred ? g : plain;
    const std::string text = "T" + std::to_string(v % 7);  // ties in the text columns
    const bool is_text = kinds[c - 1].type == kText;
    const void* value = is_text ? static_cast<const void*>(text.c_str()) : static_cast<const void*>(&v);
    const LumCellAttributes* a = attrs ? &red : nullptr;
    return deferred ? lum::set_cell_deferred(x, t, p, c, r, value, a) : lum::set_cell(x, t, p, c, r, value, a);
  };
  for (bool deferred : {true, false}) {
    for (std::uint32_t r = 1; r <= 60; ++r)
      for (std::uint32_t c = 1; c <= 5; ++c) {
        if (r % 9 == 0 && c == 3) continue;  // a cell never set stays null
        ASSERT_EQ(set(deferred, c, r, r * 31 % 13, r % 5 == 0), 0u);
        if (r % 4 == 0 && c == 2) ASSERT_EQ(set(deferred, c, r, r + 1), 0u);  // set twice
      }
    ASSERT_EQ(set(deferred, 2, 64, 5), 0u);  // rows skipped: a growth by several
    ASSERT_EQ(set(deferred, 4, 30, 3), 0u);  // an earlier row while the last is short
    ASSERT_EQ(set(deferred, 5, 65, 8), 0u);
  }
  ASSERT_EQ(g.lag.count, 3u);  // row 65: the versioned columns are complete, the others wait
  ASSERT_EQ(lum::flush_cells(g, t), 0u);
  expect_square();
  for (std::uint32_t c = 0; c < 5; ++c) {
    ASSERT_EQ(t.count(plain.cells, c), t.count(g.cells, c)) << c;
    for (std::uint32_t r = 0; r < g.rows; ++r) {
      std::uint32_t a = 0, b = 0;
      if (kinds[c].options & 0x2) {
        ASSERT_EQ(t.item_from_sort(g.cells, c, r, a), 0u);
        ASSERT_EQ(t.item_from_sort(plain.cells, c, r, b), 0u);
        EXPECT_EQ(a, b) << "column " << c << " sort index " << r;
      }
      char x[lum::kTextBuffer], y[lum::kTextBuffer];
      ASSERT_TRUE(lum::cell_text(g, t, p, pass, c, r, x));
      ASSERT_TRUE(lum::cell_text(plain, t, p, pass, c, r, y));
      EXPECT_STREQ(x, y) << c << "," << r;
      EXPECT_EQ(lum::cell_attributes(g, t, c, r)->text_color, lum::cell_attributes(plain, t, c, r)->text_color);
    }
    // The versioned columns went through a null: undo returns to it in both.
    auto* gc = lumtest::EngineTables::col(g.cells, c);
    auto* pc = lumtest::EngineTables::col(plain.cells, c);
    EXPECT_EQ(gc->can_undo(0, false), pc->can_undo(0, false)) << c;
  }
  // A failed first value leaves the cell null and the row one short in that column
  // only; the next flush completes it.
  ASSERT_EQ(set(true, 1, 66, 1), 0u);
  t.adds = 0;
  t.fail_add_at = 0;
  EXPECT_EQ(set(true, 2, 66, 2), 14u);
  t.fail_add_at = -1;
  EXPECT_EQ(g.lag.count, 2u);
  ASSERT_EQ(lum::flush_cells(g, t), 0u);
  expect_square();
  EXPECT_EQ(text(1, 65), "");
  EXPECT_EQ(text(0, 65), "T1");
  lum::tear_down(plain, t, p);
}

// A fill reads the system colours for its first new row only; the first new row
// after any other operation reads them again.
TEST_F(GridTest, AFillReadsTheSystemColoursOnce) {
  columns(2);
  const std::uint32_t v = 1;
  auto fill = [&](std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t r = from; r <= to; ++r)
      for (std::uint32_t c = 1; c <= 2; ++c) ASSERT_EQ(lum::set_cell_deferred(g, t, p, c, r, &v, nullptr), 0u);
  };
  p.color_reads = 0;
  fill(1, 3);
  EXPECT_EQ(p.color_reads, 1);
  p.text_color = 0x333333;  // changed during the fill: its rows keep what it read
  fill(4, 5);
  ASSERT_EQ(lum::flush_cells(g, t), 0u);
  fill(6, 7);
  EXPECT_EQ(p.color_reads, 2);
  for (std::uint32_t r = 0; r < 7; ++r)
    EXPECT_EQ(lum::row_record(g, t, r)->text_color, r < 5 ? 0x111111u : 0x333333u) << r;
}

TEST_F(GridTest, CopyingAttributesNeverRemovesABorder) {
  columns(2);
  LumLineSpec red{0x0000FF, 2, 0, 0};
  LumCellAttributes a{};
  a.text_color = 0x123456;
  a.back_color = 0xFF0000;
  a.format = 0x1;
  a.left = &red;
  const std::uint32_t v = 255;
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 3, &v, &a), 0u);
  const LumCellAttributes* live = lum::cell_attributes(g, t, 0, 2);
  ASSERT_NE(live, nullptr);
  ASSERT_NE(line(live->left), nullptr);
  EXPECT_NE(line(live->left), &red);  // the cell owns its own copy
  EXPECT_EQ(live->left->color, 0x0000FFu);
  EXPECT_EQ(text(0, 2), "000000FF");
  // A record without borders keeps the cell's border and changes its colours.
  LumCellAttributes plain{};
  plain.back_color = 0x00FF00;
  ASSERT_EQ(lum::set_col_cells(g, t, p, 1, &plain), 0u);
  ASSERT_NE(line(live->left), nullptr);
  EXPECT_EQ(live->back_color, 0x00FF00u);
  // Reading the cell gives the caller blocks of its own.
  LumCellAttributes mine{};
  char buf[8];
  ASSERT_EQ(lum::get_cell(g, t, p, 1, 3, buf, &mine), 0u);
  ASSERT_NE(line(mine.left), nullptr);
  EXPECT_NE(line(mine.left), line(live->left));
  EXPECT_EQ(mine.left->width, 2);
  p.free_line(mine.left);
  // Out of memory for a border: the colours are copied, the border is not.
  p.fail_alloc = true;
  LumCellAttributes bordered{};
  bordered.text_color = 0x0F0F0F;
  bordered.top = &red;
  EXPECT_EQ(lum::set_row_cells(g, t, p, 1, &bordered), lum::kBordersLost);
  EXPECT_EQ(line(lum::cell_attributes(g, t, 0, 0)->top), nullptr);
  EXPECT_EQ(lum::cell_attributes(g, t, 0, 0)->text_color, 0x0F0F0Fu);
  p.fail_alloc = false;
  // Borders in a column's defaults are copied into each new cell, not shared.
  LumColumnRecord* rec = nullptr;
  ASSERT_EQ(lum::get_col_attributes(g, t, 2, &rec), 0u);
  rec->defaults.bottom = &red;
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 5, &v, nullptr), 0u);
  const LumCellAttributes* c3 = lum::cell_attributes(g, t, 1, 3);
  const LumCellAttributes* c4 = lum::cell_attributes(g, t, 1, 4);
  ASSERT_TRUE(line(c3->bottom) && line(c4->bottom));
  EXPECT_NE(line(c3->bottom), line(c4->bottom));
  EXPECT_NE(line(c3->bottom), &red);
  rec = nullptr;
  ASSERT_EQ(lum::get_col_attributes(g, t, 2, &rec), 0u);
  rec->defaults.bottom = nullptr;  // the caller's block stays the caller's
}

TEST_F(GridTest, ColoursReachEveryCellOfAColumnOrRow) {
  columns(3);
  const std::uint32_t v = 1;
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 3, &v, nullptr), 0u);
  ASSERT_EQ(lum::set_col_color(g, t, 2, 0xAA, 1), 0u);
  ASSERT_EQ(lum::set_row_color(g, t, 3, 0xBB, 0), 0u);
  ASSERT_EQ(lum::set_cell_color(g, t, 3, 1, 0xCC, 0), 0u);
  for (std::uint32_t r = 0; r < 3; ++r) EXPECT_EQ(lum::cell_attributes(g, t, 1, r)->text_color, 0xAAu);
  for (std::uint32_t c = 0; c < 3; ++c) EXPECT_EQ(lum::cell_attributes(g, t, c, 2)->back_color, 0xBBu);
  EXPECT_EQ(lum::cell_attributes(g, t, 2, 0)->back_color, 0xCCu);
  EXPECT_EQ(lum::cell_attributes(g, t, 0, 0)->text_color, 0u);
  EXPECT_EQ(lum::set_cell_color(g, t, 3, 4, 0, 0), 87u);
}

// Cells that share their column's copy of the defaults must still act as if each
// had its own: a copy taken when the row was made, written alone through its address.
TEST_F(GridTest, EveryCellActsAsItsOwnCopyOfTheDefaults) {
  columns(2);
  const std::uint32_t v = 5;
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 3, &v, nullptr), 0u);
  LumColumnRecord* col = nullptr;
  ASSERT_EQ(lum::get_col_attributes(g, t, 2, &col), 0u);
  col->defaults.text_color = 0x0000AA;  // only rows made from now on take it
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 5, &v, nullptr), 0u);
  const auto text_color = [&](std::uint32_t c, std::uint32_t r) { return lum::cell_attributes(g, t, c, r)->text_color; };
  EXPECT_EQ(text_color(1, 2), 0u);
  EXPECT_EQ(text_color(1, 3), 0xAAu);
  EXPECT_EQ(text_color(0, 3), 0u);
  // Addresses handed out stay valid while others are handed out, and each writes one cell.
  LumCellAttributes *a2 = nullptr, *a4 = nullptr, *again = nullptr;
  ASSERT_EQ(lum::get_cell_attributes(g, t, 2, 2, &a2), 0u);
  ASSERT_EQ(lum::get_cell_attributes(g, t, 2, 4, &a4), 0u);
  ASSERT_EQ(lum::get_cell_attributes(g, t, 2, 2, &again), 0u);
  EXPECT_EQ(again, a2);
  ASSERT_EQ(lum::set_cell(g, t, p, 2, 1, &v, nullptr), 0u);
  ASSERT_EQ(lum::set_cell(g, t, p, 2, 2, &v, nullptr), 0u);
  a2->format = 0x1;
  a4->back_color = 0x123456;
  EXPECT_EQ(text(1, 1), "00000005");
  EXPECT_EQ(text(1, 0), "5");
  EXPECT_EQ(lum::cell_attributes(g, t, 1, 3)->back_color, 0x123456u);
  EXPECT_EQ(lum::cell_attributes(g, t, 1, 4)->back_color, 0xFFFFFFu);
  // Column-wide writes reach shared and own records alike; a cell write reaches one cell.
  ASSERT_EQ(lum::set_col_color(g, t, 2, 0x00BB00, 0), 0u);
  for (std::uint32_t r = 0; r < 5; ++r) EXPECT_EQ(lum::cell_attributes(g, t, 1, r)->back_color, 0x00BB00u) << r;
  EXPECT_EQ(a4->back_color, 0x00BB00u);
  LumCellAttributes plain = *lum::cell_attributes(g, t, 1, 0);
  plain.format = 0x10;
  ASSERT_EQ(lum::set_cell(g, t, p, 2, 1, &v, &plain), 0u);
  EXPECT_EQ(lum::cell_attributes(g, t, 1, 0)->format, 0x10u);
  EXPECT_EQ(lum::cell_attributes(g, t, 1, 4)->format, 0u);
  ASSERT_EQ(lum::set_cell_color(g, t, 2, 5, 0x0C, 1), 0u);
  ASSERT_EQ(lum::set_row_color(g, t, 4, 0x0D, 1), 0u);
  EXPECT_EQ(text_color(1, 4), 0x0Cu);
  EXPECT_EQ(text_color(0, 3), 0x0Du);
  EXPECT_EQ(text_color(1, 3), 0x0Du);
  EXPECT_EQ(text_color(1, 2), 0u);
  // A record without borders set into the column keeps every cell's own fields in step.
  LumCellAttributes all{};
  all.back_color = 0x0E;
  ASSERT_EQ(lum::set_col_cells(g, t, p, 2, &all), 0u);
  for (std::uint32_t r = 0; r < 5; ++r) EXPECT_EQ(lum::cell_attributes(g, t, 1, r)->text_color, 0u) << r;
  EXPECT_EQ(a2->format, 0u);
  col = nullptr;
  ASSERT_EQ(lum::get_col_attributes(g, t, 2, &col), 0u);
  EXPECT_EQ(col->defaults.text_color, 0xAAu);  // the defaults stay as they were
  expect_square();
}

// Rows share their growth's record the same way: each still acts as its own.
TEST_F(GridTest, EveryRowActsAsItsOwnRecord) {
  columns(1);
  const std::uint32_t v = 5;
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 3, &v, nullptr), 0u);
  g.row_height = 20;  // a new font: rows made from now on take its height
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 5, &v, nullptr), 0u);
  const auto height = [&](std::uint32_t r) { return lum::row_record(g, t, r)->height; };
  EXPECT_EQ(height(2), 16);
  EXPECT_EQ(height(3), 20);
  LumRowRecord *r1 = nullptr, *r2 = nullptr, *again = nullptr;
  ASSERT_EQ(lum::get_row_attributes(g, t, 2, &r1), 0u);
  ASSERT_EQ(lum::get_row_attributes(g, t, 3, &r2), 0u);
  ASSERT_EQ(lum::get_row_attributes(g, t, 2, &again), 0u);
  EXPECT_EQ(again, r1);
  r1->user1 = 77;
  r2->height = 30;
  std::uint32_t out = 0;
  ASSERT_EQ(lum::get_row_data(g, t, 2, &out, 1), 0u);
  EXPECT_EQ(out, 77u);
  ASSERT_EQ(lum::get_row_data(g, t, 1, &out, 1), 0u);
  EXPECT_EQ(out, 0u);
  ASSERT_EQ(lum::set_row_data(g, t, 5, 9, 0), 0u);
  ASSERT_EQ(lum::get_row_data(g, t, 4, &out, 0), 0u);
  EXPECT_EQ(out, 0u);
  // Every row to the grid's height: each changed row keeps its old height as the previous one.
  ASSERT_EQ(lum::autosize_rows(g, t), 0u);
  for (std::uint32_t r = 0; r < 5; ++r) EXPECT_EQ(height(r), 20) << r;
  EXPECT_EQ(lum::row_record(g, t, 0)->previous_height, 16);
  EXPECT_EQ(lum::row_record(g, t, 2)->previous_height, 30);
  EXPECT_EQ(lum::row_record(g, t, 3)->previous_height, 20);
  EXPECT_EQ(lum::row_record(g, t, 4)->user2, 9u);
  expect_square();
}

TEST_F(GridTest, WidthsHeightsAndUserValues) {
  columns(2);
  const std::uint32_t v = 1;
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 2, &v, nullptr), 0u);
  std::int32_t w = 0;
  ASSERT_EQ(lum::get_column_width(g, t, 2, w), 0u);
  EXPECT_EQ(w, g.rowbar_width);  // new columns are as wide as the row bar
  EXPECT_EQ(lum::set_column_width(g, t, 2, w), lum::kNothing);
  ASSERT_EQ(lum::set_column_width(g, t, 2, 90), 0u);
  const LumColumnRecord* rec = lum::column_record(g, t, 1);
  EXPECT_EQ(rec->width, 90);
  EXPECT_EQ(rec->previous_width, w);
  EXPECT_EQ(rec->sort_direction, 1u);
  EXPECT_EQ(rec->title_text_color, 0x111111u);
  // Rows back to the grid's row height; the previous height only where it changed.
  LumRowRecord* row = nullptr;
  ASSERT_EQ(lum::get_row_attributes(g, t, 1, &row), 0u);
  row->height = 40;
  g.row_height = 20;
  ASSERT_EQ(lum::autosize_rows(g, t), 0u);
  EXPECT_EQ(row->height, 20);
  EXPECT_EQ(row->previous_height, 40);
  // User values: a non-zero selector names value 1, selector 0 value 2.
  ASSERT_EQ(lum::set_col_data(g, t, 1, 111, 5), 0u);
  ASSERT_EQ(lum::set_col_data(g, t, 1, 222, 0), 0u);
  ASSERT_EQ(lum::set_row_data(g, t, 2, 333, 1), 0u);
  std::uint32_t out = 0;
  ASSERT_EQ(lum::get_col_data(g, t, 1, &out, 1), 0u);
  EXPECT_EQ(out, 111u);
  ASSERT_EQ(lum::get_col_data(g, t, 1, &out, 0), 0u);
  EXPECT_EQ(out, 222u);
  ASSERT_EQ(lum::get_row_data(g, t, 2, &out, 9), 0u);
  EXPECT_EQ(out, 333u);
  ASSERT_EQ(lum::get_row_data(g, t, 2, &out, 0), 0u);
  EXPECT_EQ(out, 0u);
}

TEST_F(GridTest, RowBarWidthForRowNumbers) {
  // At creation with row numbers: as wide as "9999"; without them, a scroll bar.
  EXPECT_EQ(g.rowbar_width, 17);
  g.style |= lum::kStyleRowNumbers;
  lum::set_rowbar_width(g, p, "9999");
  EXPECT_EQ(g.rowbar_width, 28);
  columns(1);
  const std::uint32_t v = 1;
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 7, &v, nullptr), 0u);
  ASSERT_EQ(lum::show_rowbar_numeric(g, p, true), 0u);
  EXPECT_EQ(g.rowbar_width, 2 * 7 + 8);  // "99"
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 1234, &v, nullptr), 0u);
  ASSERT_EQ(lum::show_rowbar_numeric(g, p, true), 0u);
  EXPECT_EQ(g.rowbar_width, 4 * 7 + 8);
  ASSERT_EQ(lum::show_rowbar_numeric(g, p, false), 0u);
  EXPECT_EQ(g.rowbar_width, 17);
  EXPECT_FALSE(g.style & lum::kStyleRowNumbers);
}

TEST_F(GridTest, AutosizeTakesTheTitleOrTheWidestText) {
  // Texts are 7 pixels a character: a title of 50 pixels needs 66; cells of 30
  // pixels do not widen it, a cell of 60 makes it 72.
  class Widths : public FakePass {
   public:
    bool measure(const char* text, std::uint32_t& w) override {
      w = std::strcmp(text, "title") == 0 ? 50 : (std::strcmp(text, "wide") == 0 ? 60 : 30);
      return true;
    }
  } widths;
  ASSERT_EQ(lum::add_column(g, t, p, "title", kText, 0), 0u);
  ASSERT_EQ(lum::add_column(g, t, p, "bytes", kBinary, 0), 0u);
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 3, "narrow", nullptr), 0u);
  lum::autosize_column(g, t, p, widths, 0);
  EXPECT_EQ(lum::column_record(g, t, 0)->width, 66);
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 2, "wide", nullptr), 0u);
  lum::autosize_column(g, t, p, widths, 0);
  EXPECT_EQ(lum::column_record(g, t, 0)->width, 72);
  EXPECT_EQ(lum::column_record(g, t, 0)->previous_width, 66);
  // Binary cells have no text and add nothing.
  lum::autosize_column(g, t, p, widths, 1);
  EXPECT_EQ(lum::column_record(g, t, 1)->width, 30 + 16);
  EXPECT_EQ(text(1, 0), "<none>");
}

TEST_F(GridTest, TitlesAreCutToTheirBuffers) {
  const std::string long_title(300, 't');
  ASSERT_EQ(lum::add_column(g, t, p, long_title.c_str(), kText, 0), 0u);
  ASSERT_EQ(lum::add_column(g, t, p, nullptr, kText, 0), 0u);
  char buf[lum::kTitleBuffer + 4];
  std::memset(buf, 'z', sizeof buf);
  ASSERT_TRUE(lum::title_text(g, t, 0, buf, lum::kTitleBuffer));
  EXPECT_EQ(std::strlen(buf), lum::kTitleBuffer - 1);
  EXPECT_EQ(buf[lum::kTitleBuffer], 'z');
  lum::title_text(g, t, 1, buf, sizeof buf);  // no title: the empty string
  EXPECT_STREQ(buf, "");
}

TEST_F(GridTest, LayoutCountsTheColumnThatCrossesTheEdge) {
  columns(4);
  const std::uint32_t v = 1;
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 10, &v, nullptr), 0u);
  for (std::uint32_t c = 1; c <= 4; ++c) ASSERT_EQ(lum::set_column_width(g, t, c, 100), 0u);
  // Client 250 x 100, row bar 17, column bar 16, rows 16 high.
  lum::layout(g, t, 250, 100);
  EXPECT_EQ(g.data_area.left, 17);
  EXPECT_EQ(g.data_area.top, 16);
  EXPECT_EQ(g.total_width, 400);
  EXPECT_EQ(g.total_height, 160);
  EXPECT_EQ(g.visible_cols, 3u);  // 300 > 250: the third is cut off and counted
  EXPECT_EQ(g.visible_width, 300);
  EXPECT_EQ(g.visible_rows, 7u);  // 112 > 100
  EXPECT_EQ(g.state & 0x3, 0u);
  lum::ScrollRange h = lum::hscroll_range(g);
  EXPECT_EQ(h.max, 3u);
  EXPECT_EQ(h.page, 2u);  // (250 - 17) / 100
  lum::ScrollRange v2 = lum::vscroll_range(g);
  EXPECT_EQ(v2.max, 9u);
  EXPECT_EQ(v2.page, 5u);  // (100 - 16) / 16
  // Everything fits in a large client: both "ends before the edge" bits.
  lum::layout(g, t, 1000, 500);
  EXPECT_EQ(g.visible_cols, 4u);
  EXPECT_EQ(g.state & 0x3, 0x3u);
  g.style &= ~(lum::kStyleRowbar | lum::kStyleColbar);
  lum::layout(g, t, 1000, 500);
  EXPECT_EQ(g.data_area.left, 0);
  EXPECT_EQ(g.data_area.top, 0);
}

// A value and attributes the grid handed out, set again into a row far past the end:
// the growth moves the stores they lie in, so they must be taken first.
TEST_F(GridTest, CellsFromTheGridSetPastTheEnd) {
  ASSERT_EQ(lum::add_column(g, t, p, "text", kText, 0), 0u);
  ASSERT_EQ(lum::add_column(g, t, p, "dword", kDword, 0), 0u);
  const std::uint32_t v = 0xC0FFEE;
  ASSERT_EQ(lum::set_cell(g, t, p, 1, 1, "a text of some length", nullptr), 0u);
  ASSERT_EQ(lum::set_cell(g, t, p, 2, 1, &v, nullptr), 0u);
  ASSERT_EQ(lum::set_cell_color(g, t, 1, 1, 0x123456, 1), 0u);  // the text colour
  for (std::uint32_t row : {50u, 51u, 700u}) {
    for (std::uint32_t col : {1u, 2u}) {
      const void* value = nullptr;
      LumCellAttributes* a = nullptr;
      ASSERT_EQ(lum::get_cell_dir(g, t, col, 1, &value), 0u);
      ASSERT_EQ(lum::get_cell_attributes(g, t, 1, 1, &a), 0u);
      ASSERT_EQ(lum::set_cell(g, t, p, col, row, value, a), 0u) << col << " " << row;
    }
    EXPECT_EQ(text(0, row - 1), "a text of some length");
    std::uint32_t got = 0;
    ASSERT_EQ(lum::get_cell(g, t, p, 2, row, &got, nullptr), 0u);
    EXPECT_EQ(got, v);
    EXPECT_EQ(lum::cell_attributes(g, t, 1, row - 1)->text_color, 0x123456u);
  }
  expect_square();
}

TEST(GridStyle, DefaultStyle) {
  EXPECT_EQ(lum::default_style(0x1), 0x0FFDu);
  EXPECT_EQ(lum::default_style(0x3), 0x0FFDu);
  EXPECT_EQ(lum::default_style(0xFFFFFFFF), 0x0FFDu);
}
}  // namespace
