// Every export's checks, in their order, with a poisoned last error: on a window
// that is not a grid, on a grid without data, and with bad numbers and null outs.
#include <cstring>
#include <functional>

#include "grid_fixture.h"

namespace {
using lumtest::GridTest;
using lumtest::kNoData;
using lumtest::kPoison;

// One row of a table of calls. The name goes into failure messages, since the tables run in a loop
// and nothing else tells which row failed. Results are held as DWORD so that BOOL and int exports
// fit the same table.
struct Call {
  const char* name;
  std::function<DWORD(HWND)> run;  // the export's result as a number
  DWORD result;                     // expected result (1 stands for any non-zero)
  DWORD error;                      // expected last error (kAny: not looked at)
};
// Serves as a mark in the error field, so no row can use it as a real expected error code.
constexpr DWORD kAny = 0xFFFFFFFF;

// Runs the first n rows in order on one window, so a caller can pass a shorter count to check only
// the start of a table. The checks are EXPECTs: a failing row is reported and the rest still run.
// Changes one row makes to the grid are seen by the rows after it.
void check(HWND wnd, const Call* calls, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Set again before each row, so an expected 0 proves that the export cleared the error itself,
    // and an expected kPoison proves that it left the error alone.
    SetLastError(kPoison);
    const DWORD r = calls[i].run(wnd);
    // Read straight after the call, before any expectation runs, because the test framework's own
    // work could change the thread's last error.
    const DWORD e = GetLastError();
    // An expected 1 accepts any non-zero result, so a row cannot demand exactly 1. Other values
    // are compared exactly, as with the column width of 50 further down.
    if (calls[i].result == 1)
      EXPECT_NE(r, 0u) << calls[i].name;
    else
      EXPECT_EQ(r, calls[i].result) << calls[i].name;
    if (calls[i].error != kAny) {
      EXPECT_EQ(e, calls[i].error) << calls[i].name;
    }
  }
}

// Targets and inputs for the calls in the tables. The lambdas capture nothing, so whatever they
// use besides the window must have static storage. The contents carry over from one row to the
// next, and check() looks at results and errors only, not at what was written here.
DWORD out32;
DWORD* pstyle;
char text[64];
LumColumnRecord* col_rec;
LumRowRecord* row_rec;
LumCellAttributes* cell_rec;
const void* dir;
// All zero: a record with no border pointers. Setters that need a valid record get this one, so a
// refusal has to come from the window or the number and not from a null pointer.
LumCellAttributes attrs{};
const DWORD one = 1;

// Without an instance most exports report kNoData, but a few report 87, ERROR_INVALID_PARAMETER:
// the two counts, LumSetColCells, LumSetRowCells and LumGetCellAttributes. LumRefresh returns 0
// and leaves the last error as it was. The table pins these differences, so making the exports
// uniform would break it.
TEST_F(GridTest, WindowWithoutInstance) {
  // The parent is a window of another class: it has no grid instance.
  const Call calls[] = {
      {"LumClear", [](HWND w) { return DWORD(LumClear(w)); }, 0, kNoData},
      {"LumGetStyle", [](HWND w) { return DWORD(LumGetStyle(w, &pstyle)); }, 0, kNoData},
      {"LumAddColumn", [](HWND w) { return DWORD(LumAddColumn(w, "t", 0, 0)); }, 0, kNoData},
      {"LumGetColCount", [](HWND w) { return DWORD(LumGetColCount(w, &out32)); }, 0, 87},
      {"LumGetColTitle", [](HWND w) { return DWORD(LumGetColTitle(w, 1, text)); }, 0, kNoData},
      {"LumGetColDataType", [](HWND w) { return DWORD(LumGetColDataType(w, 1, &out32)); }, 0, kNoData},
      {"LumSetColData", [](HWND w) { return DWORD(LumSetColData(w, 1, 5, 1)); }, 0, kNoData},
      {"LumGetColData", [](HWND w) { return DWORD(LumGetColData(w, 1, &out32, 1)); }, 0, kNoData},
      {"LumSetColColor", [](HWND w) { return DWORD(LumSetColColor(w, 1, 5, 1)); }, 0, kNoData},
      {"LumSetColCells", [](HWND w) { return DWORD(LumSetColCells(w, 1, &attrs)); }, 0, 87},
      {"LumSetColumnWidth", [](HWND w) { return DWORD(LumSetColumnWidth(w, 1, 5)); }, 0, kNoData},
      {"LumGetColumnWidth", [](HWND w) { return DWORD(LumGetColumnWidth(w, 1)); }, 0, kNoData},
      {"LumAutoSizeColumn", [](HWND w) { return DWORD(LumAutoSizeColumn(w, 1)); }, 0, kNoData},
      {"LumAutoSizeColumns", [](HWND w) { return DWORD(LumAutoSizeColumns(w)); }, 0, kNoData},
      {"LumGetColAttributes", [](HWND w) { return DWORD(LumGetColAttributes(w, 1, &col_rec)); }, 0, kNoData},
      {"LumGetRowCount", [](HWND w) { return DWORD(LumGetRowCount(w, &out32)); }, 0, 87},
      {"LumSetRowData", [](HWND w) { return DWORD(LumSetRowData(w, 1, 5, 1)); }, 0, kNoData},
      {"LumGetRowData", [](HWND w) { return DWORD(LumGetRowData(w, 1, &out32, 1)); }, 0, kNoData},
      {"LumSetRowColor", [](HWND w) { return DWORD(LumSetRowColor(w, 1, 5, 1)); }, 0, kNoData},
      {"LumSetRowCells", [](HWND w) { return DWORD(LumSetRowCells(w, 1, &attrs)); }, 0, 87},
      {"LumAutoSizeRows", [](HWND w) { return DWORD(LumAutoSizeRows(w)); }, 0, kNoData},
      {"LumGetRowAttributes", [](HWND w) { return DWORD(LumGetRowAttributes(w, 1, &row_rec)); }, 0, kNoData},
      {"LumSetCell", [](HWND w) { return DWORD(LumSetCell(w, 1, 1, &one, nullptr)); }, 0, kNoData},
      {"LumGetCell", [](HWND w) { return DWORD(LumGetCell(w, 1, 1, text, nullptr)); }, 0, kNoData},
      {"LumGetCellDir", [](HWND w) { return DWORD(LumGetCellDir(w, 1, 1, &dir)); }, 0, kNoData},
      {"LumSetCellColor", [](HWND w) { return DWORD(LumSetCellColor(w, 1, 1, 5, 1)); }, 0, kNoData},
      {"LumGetCellAttributes", [](HWND w) { return DWORD(LumGetCellAttributes(w, 1, 1, &cell_rec)); }, 0, 87},
      {"LumShowColbar", [](HWND w) { return DWORD(LumShowColbar(w, 1)); }, 0, kNoData},
      {"LumShowRowbar", [](HWND w) { return DWORD(LumShowRowbar(w, 1)); }, 0, kNoData},
      {"LumShowRowbarNumeric", [](HWND w) { return DWORD(LumShowRowbarNumeric(w, 1)); }, 0, kNoData},
      {"LumEnableSort", [](HWND w) { return DWORD(LumEnableSort(w, 1)); }, 0, kNoData},
      {"LumRefresh", [](HWND w) { return DWORD(LumRefresh(w)); }, 0, kPoison},
  };
  // A window of the grid's own class that is not a grid by LumCreate has none either.
  HWND bare = CreateWindowExA(0, LUM_CLASS_NAME, "", WS_CHILD, 0, 0, 10, 10, parent_, nullptr, nullptr, nullptr);
  EXPECT_EQ(bare, nullptr);  // creation needs the record and fails without it
  // The same table must hold for a live window of another class and for a null handle: callers
  // cannot tell the two cases apart by result or error.
  check(parent_, calls, std::size(calls));
  check(nullptr, calls, std::size(calls));
}

// Shows which check comes first. Many rows of the first part pass column or row 0, or a null out
// pointer, which would give 87 on a filled grid. Here they must give kNoData, so the test for data
// comes before the test of the parameters.
TEST_F(GridTest, GridWithoutData) {
  grid_ = create();
  // Data needed: no columns, then columns without rows.
  const Call need_data[] = {
      {"LumGetColTitle", [](HWND w) { return DWORD(LumGetColTitle(w, 0, nullptr)); }, 0, kNoData},
      {"LumGetColDataType", [](HWND w) { return DWORD(LumGetColDataType(w, 0, nullptr)); }, 0, kNoData},
      {"LumSetColData", [](HWND w) { return DWORD(LumSetColData(w, 0, 5, 1)); }, 0, kNoData},
      {"LumGetColData", [](HWND w) { return DWORD(LumGetColData(w, 0, nullptr, 1)); }, 0, kNoData},
      {"LumSetColColor", [](HWND w) { return DWORD(LumSetColColor(w, 0, 5, 1)); }, 0, kNoData},
      {"LumSetColumnWidth", [](HWND w) { return DWORD(LumSetColumnWidth(w, 0, 5)); }, 0, kNoData},
      {"LumGetColumnWidth", [](HWND w) { return DWORD(LumGetColumnWidth(w, 1)); }, 0, kNoData},
      {"LumAutoSizeColumn", [](HWND w) { return DWORD(LumAutoSizeColumn(w, 0)); }, 0, kNoData},
      {"LumAutoSizeColumns", [](HWND w) { return DWORD(LumAutoSizeColumns(w)); }, 0, kNoData},
      {"LumSetRowData", [](HWND w) { return DWORD(LumSetRowData(w, 0, 5, 1)); }, 0, kNoData},
      {"LumGetRowData", [](HWND w) { return DWORD(LumGetRowData(w, 0, nullptr, 1)); }, 0, kNoData},
      {"LumSetRowColor", [](HWND w) { return DWORD(LumSetRowColor(w, 0, 5, 1)); }, 0, kNoData},
      {"LumAutoSizeRows", [](HWND w) { return DWORD(LumAutoSizeRows(w)); }, 0, kNoData},
      {"LumShowColbar", [](HWND w) { return DWORD(LumShowColbar(w, 1)); }, 0, kNoData},
      {"LumShowRowbar", [](HWND w) { return DWORD(LumShowRowbar(w, 1)); }, 0, kNoData},
      {"LumShowRowbarNumeric", [](HWND w) { return DWORD(LumShowRowbarNumeric(w, 1)); }, 0, kNoData},
      // Instance needed only: the parameter checks answer.
      {"LumGetColCount", [](HWND w) { return DWORD(LumGetColCount(w, nullptr)); }, 0, 87},
      {"LumGetColAttributes", [](HWND w) { return DWORD(LumGetColAttributes(w, 1, &col_rec)); }, 0, 87},
      {"LumGetRowAttributes", [](HWND w) { return DWORD(LumGetRowAttributes(w, 1, &row_rec)); }, 0, 87},
      {"LumGetCell", [](HWND w) { return DWORD(LumGetCell(w, 1, 1, text, nullptr)); }, 0, 87},
      {"LumGetCellDir", [](HWND w) { return DWORD(LumGetCellDir(w, 1, 1, &dir)); }, 0, 87},
      {"LumSetCellColor", [](HWND w) { return DWORD(LumSetCellColor(w, 1, 1, 5, 1)); }, 0, 87},
      {"LumGetCellAttributes", [](HWND w) { return DWORD(LumGetCellAttributes(w, 1, 1, &cell_rec)); }, 0, 87},
      {"LumSetColCells", [](HWND w) { return DWORD(LumSetColCells(w, 1, &attrs)); }, 0, 87},
      {"LumEnableSort", [](HWND w) { return DWORD(LumEnableSort(w, 0)); }, 1, 0},
      {"LumGetStyle", [](HWND w) { return DWORD(LumGetStyle(w, nullptr)); }, 0, 87},
      {"LumRefresh", [](HWND w) { return DWORD(LumRefresh(w)); }, 0, kAny},
  };
  // First pass, with neither columns nor rows: the whole table applies, including the rows that
  // need only an instance. LumEnableSort succeeds even on this empty grid.
  check(grid_, need_data, std::size(need_data));
  // Two columns and still no rows: columns alone do not count as data, so the first part must
  // answer just as before.
  ASSERT_TRUE(LumAddColumn(grid_, "first", TAV_TYPE_DWORD, 0));
  ASSERT_TRUE(LumAddColumn(grid_, "second", TAV_TYPE_TEXT, 0));
  // The table has 27 rows and the last 11 need only an instance, so this runs the first 16. Those
  // 11 are left out because several name column 1, which now exists. Adding or removing a row in
  // the last part means changing the 11.
  check(grid_, need_data, std::size(need_data) - 11);  // the data-needed part
  // A row of attributes makes the first row.
  SetLastError(kPoison);
  // Row 1 lies one past the end of a grid with no rows, and the call creates it instead of
  // refusing it. Row 0 is still refused, as the next test shows.
  ASSERT_TRUE(LumSetRowCells(grid_, 1, &attrs));
  EXPECT_EQ(GetLastError(), 0u);
  DWORD rows = 0;
  ASSERT_TRUE(LumGetRowCount(grid_, &rows));
  EXPECT_EQ(rows, 1u);
}

// Tries the numbers just outside the range at both ends. Columns and rows count from 1, so with 2
// columns and 3 rows the bad numbers are column 0 and 3, and row 0 and 4. LumSetCell has no row
// for row 4, because setting a value there would grow the grid.
TEST_F(GridTest, NumbersAndOutPointers) {
  filled(2, 3);
  LumCellAttributes a{};
  // The order matters where rows build on each other. The width is set to 50, set to 50 again,
  // which returns 0 with no error because nothing changed, and then read back as 50.
  // LumAutoSizeColumns stands at the end, where it cannot disturb that width.
  const Call calls[] = {
      {"LumGetColTitle 0", [](HWND w) { return DWORD(LumGetColTitle(w, 0, text)); }, 0, 87},
      {"LumGetColTitle 3", [](HWND w) { return DWORD(LumGetColTitle(w, 3, text)); }, 0, 87},
      {"LumGetColTitle null", [](HWND w) { return DWORD(LumGetColTitle(w, 1, nullptr)); }, 0, 87},
      {"LumGetColTitle", [](HWND w) { return DWORD(LumGetColTitle(w, 2, text)); }, 1, 0},
      {"LumGetColDataType null", [](HWND w) { return DWORD(LumGetColDataType(w, 1, nullptr)); }, 0, 87},
      {"LumGetColDataType 3", [](HWND w) { return DWORD(LumGetColDataType(w, 3, &out32)); }, 0, 87},
      {"LumGetColDataType", [](HWND w) { return DWORD(LumGetColDataType(w, 2, &out32)); }, 1, 0},
      {"LumSetColData 0", [](HWND w) { return DWORD(LumSetColData(w, 0, 5, 1)); }, 0, 87},
      {"LumSetColData", [](HWND w) { return DWORD(LumSetColData(w, 2, 5, 1)); }, 1, 0},
      {"LumGetColData null", [](HWND w) { return DWORD(LumGetColData(w, 2, nullptr, 1)); }, 0, 87},
      {"LumSetColColor 3", [](HWND w) { return DWORD(LumSetColColor(w, 3, 5, 1)); }, 0, 87},
      {"LumSetColCells null", [](HWND w) { return DWORD(LumSetColCells(w, 1, nullptr)); }, 0, 87},
      {"LumSetColCells 3", [](HWND w) { return DWORD(LumSetColCells(w, 3, &attrs)); }, 0, 87},
      {"LumSetColumnWidth 3", [](HWND w) { return DWORD(LumSetColumnWidth(w, 3, 50)); }, 0, 87},
      {"LumSetColumnWidth", [](HWND w) { return DWORD(LumSetColumnWidth(w, 1, 50)); }, 1, 0},
      {"LumSetColumnWidth unchanged", [](HWND w) { return DWORD(LumSetColumnWidth(w, 1, 50)); }, 0, 0},
      {"LumGetColumnWidth", [](HWND w) { return DWORD(LumGetColumnWidth(w, 1)); }, 50, 0},
      {"LumGetColumnWidth 0", [](HWND w) { return DWORD(LumGetColumnWidth(w, 0)); }, 0, 87},
      {"LumAutoSizeColumn 3", [](HWND w) { return DWORD(LumAutoSizeColumn(w, 3)); }, 0, 87},
      {"LumGetColAttributes null", [](HWND w) { return DWORD(LumGetColAttributes(w, 1, nullptr)); }, 0, 87},
      {"LumGetColAttributes 3", [](HWND w) { return DWORD(LumGetColAttributes(w, 3, &col_rec)); }, 0, 87},
      {"LumSetRowData 4", [](HWND w) { return DWORD(LumSetRowData(w, 4, 5, 1)); }, 0, 87},
      {"LumGetRowData null", [](HWND w) { return DWORD(LumGetRowData(w, 1, nullptr, 1)); }, 0, 87},
      {"LumSetRowColor 0", [](HWND w) { return DWORD(LumSetRowColor(w, 0, 5, 1)); }, 0, 87},
      {"LumSetRowCells 0", [](HWND w) { return DWORD(LumSetRowCells(w, 0, &attrs)); }, 0, 87},
      {"LumGetRowAttributes 4", [](HWND w) { return DWORD(LumGetRowAttributes(w, 4, &row_rec)); }, 0, 87},
      {"LumSetCell col 0", [](HWND w) { return DWORD(LumSetCell(w, 0, 1, &one, nullptr)); }, 0, 87},
      {"LumSetCell col 3", [](HWND w) { return DWORD(LumSetCell(w, 3, 1, &one, nullptr)); }, 0, 87},
      {"LumSetCell row 0", [](HWND w) { return DWORD(LumSetCell(w, 1, 0, &one, nullptr)); }, 0, 87},
      {"LumGetCell row 4", [](HWND w) { return DWORD(LumGetCell(w, 1, 4, text, nullptr)); }, 0, 87},
      {"LumGetCellDir null", [](HWND w) { return DWORD(LumGetCellDir(w, 1, 1, nullptr)); }, 0, 87},
      {"LumGetCellDir row 4", [](HWND w) { return DWORD(LumGetCellDir(w, 1, 4, &dir)); }, 0, 87},
      {"LumSetCellColor row 4", [](HWND w) { return DWORD(LumSetCellColor(w, 1, 4, 5, 1)); }, 0, 87},
      {"LumGetCellAttributes col 3", [](HWND w) { return DWORD(LumGetCellAttributes(w, 3, 1, &cell_rec)); }, 0, 87},
      {"LumGetCellAttributes null", [](HWND w) { return DWORD(LumGetCellAttributes(w, 1, 1, nullptr)); }, 0, 87},
      {"LumShowColbar", [](HWND w) { return DWORD(LumShowColbar(w, 0)); }, 1, 0},
      {"LumShowRowbar", [](HWND w) { return DWORD(LumShowRowbar(w, 0)); }, 1, 0},
      {"LumAutoSizeRows", [](HWND w) { return DWORD(LumAutoSizeRows(w)); }, 1, 0},
      {"LumAutoSizeColumns", [](HWND w) { return DWORD(LumAutoSizeColumns(w)); }, 1, 0},
  };
  check(grid_, calls, std::size(calls));
  // Refused writes must not grow the grid either: LumSetRowData and LumSetCellColor both named row
  // 4, and the count must still be 3.
  DWORD rows = 0;
  ASSERT_TRUE(LumGetRowCount(grid_, &rows));
  EXPECT_EQ(rows, 3u);  // reading beyond the last row never grows the grid
  DWORD* style = nullptr;
  ASSERT_TRUE(LumGetStyle(grid_, &style));
  // Both bits are clear because the table's LumShowColbar and LumShowRowbar calls passed 0. This
  // checks their effect, where the table checked only their results.
  EXPECT_EQ(*style & (LUMS_COLBAR | LUMS_ROWBAR), 0u);
  (void)a;
}

TEST_F(GridTest, CellsValuesAndAttributes) {
  filled(3, 2);
  // Row 5 of a 2-row grid makes rows 3, 4 and 5 in every column, empty but for it.
  const DWORD v = 555;
  // A local record for the left border, with width 2 and inset 1, the two values looked for again
  // when the cell is read back.
  LumLineSpec line{0x00FF00, 2, 0, 1};
  LumCellAttributes a{0x0000FF, 0xFF0000, 0xFFFFFFFF, LUMF_HEX, 0, &line, nullptr, nullptr, nullptr};
  SetLastError(kPoison);
  ASSERT_TRUE(LumSetCell(grid_, 2, 5, &v, &a));
  EXPECT_EQ(GetLastError(), 0u);
  DWORD rows = 0;
  ASSERT_TRUE(LumGetRowCount(grid_, &rows));
  EXPECT_EQ(rows, 5u);
  // Visits the 9 cells of the three new rows and skips the one that was set, leaving 8 that must
  // exist with a null value and a white background.
  for (DWORD c = 1; c <= 3; ++c)
    for (DWORD r = 3; r <= 5; ++r) {
      if (c == 2 && r == 5) continue;
      // Starts as a valid address, so finding nullptr afterwards proves that the call wrote the
      // out pointer.
      const void* p = &v;
      SetLastError(kPoison);
      // FALSE has two meanings here, and only the last error separates them: 0 means the cell
      // exists and holds null, while 87 means a bad number or pointer. Callers must look at both.
      EXPECT_FALSE(LumGetCellDir(grid_, c, r, &p)) << c << "," << r;  // the null value
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(GetLastError(), 0u);
      LumCellAttributes* live = nullptr;
      ASSERT_TRUE(LumGetCellAttributes(grid_, c, r, &live));
      EXPECT_EQ(live->back_color, 0xFFFFFFu);
    }
  DWORD got = 0;
  LumCellAttributes mine{};
  // Copies out both the value and the attributes, unlike LumGetCellAttributes, which hands back a
  // pointer to the record the grid itself uses.
  ASSERT_TRUE(LumGetCell(grid_, 2, 5, &got, &mine));
  EXPECT_EQ(got, 555u);
  EXPECT_EQ(mine.format, DWORD{LUMF_HEX});
  EXPECT_EQ(mine.back_color, 0xFF0000u);
  ASSERT_NE(mine.left, nullptr);
  // The border comes back in a block of its own and not as the address of the test's local record.
  // Each such read of a cell with a border leaves the caller a block to free on the process heap.
  EXPECT_NE(mine.left, &line);
  EXPECT_EQ(mine.left->width, 2);
  EXPECT_EQ(mine.left->inset, 1u);
  HeapFree(GetProcessHeap(), 0, mine.left);  // the caller's block now
  const void* p = nullptr;
  ASSERT_TRUE(LumGetCellDir(grid_, 2, 5, &p));
  EXPECT_EQ(*static_cast<const DWORD*>(p), 555u);
  // Colours by column, row and cell; a record without borders keeps the border.
  ASSERT_TRUE(LumSetColColor(grid_, 1, 0x111111, 1));
  ASSERT_TRUE(LumSetRowColor(grid_, 2, 0x222222, 0));
  ASSERT_TRUE(LumSetCellColor(grid_, 3, 1, 0x333333, 0));
  LumCellAttributes plain{};
  // Zero colours and null borders are treated differently. Cell 2,5 had background 0xFF0000 and a
  // left border; afterwards the background is 0, a real colour and not a sign for "unset", while
  // the border stays.
  ASSERT_TRUE(LumSetColCells(grid_, 2, &plain));
  LumCellAttributes* live = nullptr;
  ASSERT_TRUE(LumGetCellAttributes(grid_, 2, 5, &live));
  EXPECT_NE(live->left, nullptr);
  EXPECT_EQ(live->back_color, 0u);
  // Cell 1,2 is where the coloured column and the coloured row cross. It must show the text colour
  // of one and the background of the other, so neither call may overwrite the other's part.
  ASSERT_TRUE(LumGetCellAttributes(grid_, 1, 2, &live));
  EXPECT_EQ(live->text_color, 0x111111u);
  EXPECT_EQ(live->back_color, 0x222222u);
  ASSERT_TRUE(LumGetCellAttributes(grid_, 3, 1, &live));
  EXPECT_EQ(live->back_color, 0x333333u);
  // User values, data types, titles.
  ASSERT_TRUE(LumSetColData(grid_, 3, 0xAB, 0));
  ASSERT_TRUE(LumGetColData(grid_, 3, &got, 0));
  EXPECT_EQ(got, 0xABu);
  // Values stored under different last arguments are separate: 0xAB was put under 0, so 1 still
  // reads as 0.
  ASSERT_TRUE(LumGetColData(grid_, 3, &got, 1));
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(LumSetRowData(grid_, 4, 0xCD, 7));
  ASSERT_TRUE(LumGetRowData(grid_, 4, &got, 7));
  EXPECT_EQ(got, 0xCDu);
  ASSERT_TRUE(LumGetColDataType(grid_, 1, &got));
  EXPECT_EQ(got, DWORD{TAV_TYPE_DWORD});
  char title[32];
  ASSERT_TRUE(LumGetColTitle(grid_, 3, title));
  EXPECT_STREQ(title, "col 3");
  // A fixed-length type fails and leaves the columns as they were.
  SetLastError(kPoison);
  EXPECT_FALSE(LumAddColumn(grid_, "fixed", TAV_TYPE_FIXED, 0));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  DWORD cols = 0;
  ASSERT_TRUE(LumGetColCount(grid_, &cols));
  EXPECT_EQ(cols, 3u);
  // A column added now has a null cell and default attributes in every row.
  ASSERT_TRUE(LumAddColumn(grid_, nullptr, TAV_TYPE_TEXT, 0));
  ASSERT_TRUE(LumGetCellAttributes(grid_, 4, 5, &live));
  EXPECT_EQ(live->reserved1, 0xFFFFFFFFu);
  // For a text column the value argument is the string itself; for a DWORD column it is the
  // address of the number.
  ASSERT_TRUE(LumSetCell(grid_, 4, 3, "text", nullptr));
  char buf[16];
  ASSERT_TRUE(LumGetCell(grid_, 4, 3, buf, nullptr));
  EXPECT_STREQ(buf, "text");
  // Filled with x and no terminator, so the empty string expected below can only come from the
  // call writing one.
  std::memset(title, 'x', sizeof title);
  LumGetColTitle(grid_, 4, title);
  EXPECT_STREQ(title, "");
}

// A new row set in one cell is whole to every other call: its other cells read as
// null, take values, sort, and a column added meanwhile gets a cell in it too.
TEST_F(GridTest, ANewRowSetInOneCellIsWholeToEveryOtherCall) {
  // Starts with 3 columns and 2 rows. Rows 3 and 4 are then each made by setting a single cell, in
  // a different column each time, so that no column is special in creating a row.
  filled(3, 2);
  const DWORD v = 7, w = 1;
  ASSERT_TRUE(LumSetCell(grid_, 1, 3, &v, nullptr));
  DWORD got = kPoison;
  // A null cell reads as success here, while LumGetCellDir on the same cell returns FALSE with
  // error 0.
  EXPECT_TRUE(LumGetCell(grid_, 2, 3, &got, nullptr)) << GetLastError();  // a null cell, not a missing one
  const void* p = &v;
  SetLastError(kPoison);
  EXPECT_FALSE(LumGetCellDir(grid_, 2, 3, &p));  // the null value
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  ASSERT_TRUE(LumSetCell(grid_, 3, 3, &w, nullptr));
  ASSERT_TRUE(LumSetCell(grid_, 2, 4, &w, nullptr));  // row 4, then a column before its other cells
  // Added while row 4 has only its column 2 set, so the new column 4 must get a cell in a row that
  // is still mostly null.
  ASSERT_TRUE(LumAddColumn(grid_, "late", TAV_TYPE_DWORD, TAV_OPT_SORTED));
  ASSERT_TRUE(LumSetCell(grid_, 3, 4, &v, nullptr));
  DWORD rows = 0;
  ASSERT_TRUE(LumGetRowCount(grid_, &rows));
  EXPECT_EQ(rows, 4u);
  // Row 4 now holds 1 in column 2 and 7 in column 3. Columns 1 and 4 must be null cells, again
  // shown by FALSE with error 0.
  for (DWORD c = 1; c <= 4; ++c) {
    const bool set = c == 2 || c == 3;
    SetLastError(kPoison);
    EXPECT_EQ(LumGetCellDir(grid_, c, 4, &p), set ? TRUE : FALSE) << c;
    EXPECT_EQ(GetLastError(), 0u) << c;
    if (set) EXPECT_EQ(*static_cast<const DWORD*>(p), c == 2 ? w : v);
  }
  for (DWORD r = 1; r <= 4; ++r) {
    // Gives the keys 30, 20, 10 and 40 for rows 1 to 4, so a descending sort has to move the last
    // row to the top.
    const DWORD key = r == 4 ? 40 : 40 - 10 * r;
    ASSERT_TRUE(LumSetCell(grid_, 4, r, &key, nullptr));
  }
  ASSERT_TRUE(LumSortColumn(grid_, 4, 1));  // descending: row 4 (40) comes first
  // Row 1 is now the former row 4, so column 3 must read 7 and column 2 must read 1. A cell left
  // behind by the sort would show another row's value.
  ASSERT_TRUE(LumGetCell(grid_, 3, 1, &got, nullptr));
  EXPECT_EQ(got, v);
  ASSERT_TRUE(LumGetCell(grid_, 2, 1, &got, nullptr));
  EXPECT_EQ(got, w);
}

TEST_F(GridTest, RowBarNumbersAndBars) {
  filled(1, 7);
  // The expected widths are right only if this is the font the grid draws with. It is a stock
  // object, so it is not deleted.
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  DWORD w99 = 0, w1234 = 0;
  ASSERT_TRUE(ZonCalcStringLengthWnd(grid_, font, "99", &w99));
  ASSERT_TRUE(ZonCalcStringLengthWnd(grid_, font, "1234", &w1234));
  ASSERT_TRUE(LumShowRowbarNumeric(grid_, TRUE));
  // The row bar's width shows as the width of a new column.
  ASSERT_TRUE(LumAddColumn(grid_, "b", TAV_TYPE_DWORD, 0));
  // With 7 rows the bar is still sized for two digits: the width of "99" plus 8.
  EXPECT_EQ(LumGetColumnWidth(grid_, 2), static_cast<int>(w99 + 8));
  const DWORD v = 1;
  // Setting one cell far down takes the grid from 7 rows to 1234, which needs four digits in the
  // bar.
  ASSERT_TRUE(LumSetCell(grid_, 1, 1234, &v, nullptr));
  // Called again although numbers are already on, so that the bar is measured for the new row
  // count. The test does not claim that growth alone widens it.
  ASSERT_TRUE(LumShowRowbarNumeric(grid_, TRUE));
  ASSERT_TRUE(LumAddColumn(grid_, "c", TAV_TYPE_DWORD, 0));
  EXPECT_EQ(LumGetColumnWidth(grid_, 3), static_cast<int>(w1234 + 8));
  DWORD* style = nullptr;
  // Gives the address of the grid's own style word. It is fetched once, and the later checks read
  // changes through the same pointer.
  ASSERT_TRUE(LumGetStyle(grid_, &style));
  EXPECT_TRUE(*style & LUMS_ROWNUMBERS);
  ASSERT_TRUE(LumShowRowbarNumeric(grid_, FALSE));
  EXPECT_FALSE(*style & LUMS_ROWNUMBERS);
  ASSERT_TRUE(LumAddColumn(grid_, "d", TAV_TYPE_DWORD, 0));
  // With numbers off, the bar goes back to the width of a vertical scroll bar, and a new column
  // takes that width.
  EXPECT_EQ(LumGetColumnWidth(grid_, 4), GetSystemMetrics(SM_CXVSCROLL));
  ASSERT_TRUE(LumShowColbar(grid_, FALSE));
  ASSERT_TRUE(LumShowRowbar(grid_, FALSE));
  EXPECT_EQ(*style & (LUMS_COLBAR | LUMS_ROWBAR), 0u);
  // Any non-zero value turns the bar on, not just TRUE. The row bar stays hidden, since only the
  // column bar is asked for.
  ASSERT_TRUE(LumShowColbar(grid_, 5));
  EXPECT_TRUE(*style & LUMS_COLBAR);
}
}  // namespace
