// Through the DLLs under Wine: filling a grid of 10^5 rows x 5 columns (texts,
// numbers, times) with LumSetCell against the platform's list view in report mode
// doing the same work with redraw off; autosizing a column of 10^5 rows for every
// data type and format; the heap bytes a cell costs.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumgrid.h"
#include "tavstore.h"
#include "zonutil.h"
#include "bench/win_clock.h"
#include "bench/lumgrid/rows.h"

namespace {
using bench::now;

using bench::private_bytes;

using bench::make_rows;
using bench::Row;

// The caller owns the returned window and destroys it.
HWND make_grid(HWND parent) {
  LumCreateInfo info{parent, 0, 0, 600, 400, 1, 0x0FFC, 1024};
  return LumCreate(&info);
}

// Fills the five columns and returns the seconds spent. The columns are added before the clock
// starts, so only the LumSetCell calls and their loop are measured.
double fill_grid(HWND grid, const std::vector<Row>& rows) {
  LumAddColumn(grid, "text", TAV_TYPE_TEXT, 0);
  LumAddColumn(grid, "number", TAV_TYPE_DWORD, 0);
  LumAddColumn(grid, "signed", TAV_TYPE_LONG, 0);
  LumAddColumn(grid, "real", TAV_TYPE_DOUBLE, 0);
  LumAddColumn(grid, "time", TAV_TYPE_TIME, 0);
  const double t0 = now();
  DWORD r = 0;
  for (const Row& row : rows) {
    // Grid rows and columns count from 1, so r is raised before its first use.
    ++r;
    // Text is passed as the string itself, the other values by address, each of the type its
    // column was added with. The first failing cell ends the program, since a partly filled grid
    // would give a meaningless time.
    if (!LumSetCell(grid, 1, r, row.text.c_str(), nullptr) || !LumSetCell(grid, 2, r, &row.number, nullptr) ||
        !LumSetCell(grid, 3, r, &row.signed_number, nullptr) || !LumSetCell(grid, 4, r, &row.real, nullptr) ||
        !LumSetCell(grid, 5, r, &row.time, nullptr)) {
      std::printf("LumSetCell failed at row %lu: %lu\n", r, GetLastError());
      std::exit(1);
    }
  }
  return now() - t0;
}

// Decimal digits grouped by threes with commas, as the grid's thousands format shows them.
void grouped(unsigned long v, char* out) {
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%lu", v);
  int o = 0;
  for (int i = 0; i < n; ++i) {
    if (i && (n - i) % 3 == 0) out[o++] = ',';
    out[o++] = digits[i];
  }
  out[o] = 0;
}

struct ListTimes {
  double fill, autosize;
};

// The same five texts per row in a report-mode list view, redraw off; then, with
// the number column's digits grouped as the grid's thousands format shows them,
// LVSCW_AUTOSIZE of that column.
ListTimes list_view(HWND parent, const std::vector<Row>& rows) {
  HWND lv = bench::list_view_of_rows(parent);
  const double t = bench::list_view_fill(lv, rows);
  char buf[64];
  int r = 0;
  for (const Row& row : rows) {
    grouped(row.number, buf);
    LVITEMA sub{};
    sub.iSubItem = 1;
    sub.pszText = buf;
    SendMessageA(lv, LVM_SETITEMTEXTA, r++, reinterpret_cast<LPARAM>(&sub));
  }
  const double a0 = now();
  SendMessageA(lv, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(LVSCW_AUTOSIZE, 0));
  const double a = now() - a0;
  SendMessageA(lv, WM_SETREDRAW, TRUE, 0);
  DestroyWindow(lv);
  return {t, a};
}

// One timed autosizing: the printed label, which is also the column title, the column's data type,
// and the format flags given to its cells.
struct SizeCase {
  const char* name;
  DWORD type;
  DWORD format;
};

// Each case gets a new grid with a single column, so nothing carries over from the case before.
// The fill and the formatting are left out of the time.
void autosize_all(HWND parent, const std::vector<Row>& rows) {
  const SizeCase cases[] = {
      {"text", TAV_TYPE_TEXT, 0},
      {"dword decimal", TAV_TYPE_DWORD, 0},
      {"dword thousands", TAV_TYPE_DWORD, LUMF_THOUSANDS},
      {"dword hex", TAV_TYPE_DWORD, LUMF_HEX},
      {"dword 0x hex lower", TAV_TYPE_DWORD, LUMF_HEX | LUMF_PREFIX | LUMF_LOWERCASE},
      {"dword binary", TAV_TYPE_DWORD, LUMF_BINARY},
      {"long thousands", TAV_TYPE_LONG, LUMF_THOUSANDS},
      {"short thousands", TAV_TYPE_SHORT, LUMF_THOUSANDS},
      {"word hex", TAV_TYPE_WORD, LUMF_HEX},
      {"byte binary", TAV_TYPE_BYTE, LUMF_BINARY},
      {"float", TAV_TYPE_FLOAT, 0},
      {"double", TAV_TYPE_DOUBLE, 0},
      {"time short date", TAV_TYPE_TIME, 0},
      {"time long date", TAV_TYPE_TIME, LUMF_LONGDATE},
      {"time digits", TAV_TYPE_TIME, LUMF_DIGITTIME},
  };
  for (const SizeCase& c : cases) {
    HWND grid = make_grid(parent);
    LumAddColumn(grid, c.name, c.type, 0);
    DWORD r = 0;
    for (const Row& row : rows) {
      ++r;
      const void* v = nullptr;
      // The narrow types take the low bits of the row's values: number 70000 becomes 4464 as a
      // WORD and 112 as a BYTE. These locals must stay alive until LumSetCell has been called,
      // because v may point at one of them.
      float f = static_cast<float>(row.real);
      BYTE b = static_cast<BYTE>(row.number);
      WORD w = static_cast<WORD>(row.number);
      short s = static_cast<short>(row.signed_number);
      switch (c.type) {
        case TAV_TYPE_TEXT: v = row.text.c_str(); break;
        case TAV_TYPE_DWORD: v = &row.number; break;
        case TAV_TYPE_LONG: v = &row.signed_number; break;
        case TAV_TYPE_SHORT: v = &s; break;
        case TAV_TYPE_WORD: v = &w; break;
        case TAV_TYPE_BYTE: v = &b; break;
        case TAV_TYPE_FLOAT: v = &f; break;
        case TAV_TYPE_DOUBLE: v = &row.real; break;
        // Of the types in the table, only the three time cases get here.
        default: v = &row.time; break;
      }
      LumSetCell(grid, 1, r, v, nullptr);
    }
    // The format is set for the whole column after the fill and before the clock starts, so the
    // widths measured are those of the formatted texts.
    LumCellAttributes a{0, 0xFFFFFF, 0xFFFFFFFF, c.format, 0, nullptr, nullptr, nullptr, nullptr};
    LumSetColCells(grid, 1, &a);
    const double t0 = now();
    const BOOL ok = LumAutoSizeColumn(grid, 1);
    const double t = now() - t0;
    std::printf("  LumAutoSizeColumn %-20s %7.3f s  width %d%s\n", c.name, t, LumGetColumnWidth(grid, 1),
                ok ? "" : "  FAILED");
    DestroyWindow(grid);
  }
}
}  // namespace

int main(int argc, char** argv) {
  const DWORD n = argc > 1 ? strtoul(argv[1], nullptr, 10) : 100000;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  // A second argument repeats that many distinct texts, as a listing of names does.
  const DWORD distinct = argc > 2 ? strtoul(argv[2], nullptr, 10) : 0;
  auto rows = make_rows(n);
  if (distinct)
    for (DWORD i = distinct; i < n; ++i) rows[i].text = rows[i % distinct].text;
  HWND parent = bench::default_parent("LumBenchParent");
  std::printf("%lu rows x 5 columns (text, dword, long, double, time)", n);
  if (distinct) std::printf(", %lu distinct texts", distinct);
  std::printf("\n");

  const SIZE_T before = private_bytes();
  HWND grid = make_grid(parent);
  const double grid_s = fill_grid(grid, rows);
  const SIZE_T after = private_bytes();
  SIZE_T text_bytes = 0;
  for (const Row& r : rows) text_bytes += r.text.size() + 1;
  const double cells = 5.0 * n;
  const double value_bytes = double(text_bytes) + n * (4.0 + 4.0 + 8.0 + 4.0);
  std::printf("  LumSetCell fill         %7.3f s\n", grid_s);
  std::printf("  memory per cell           %7.1f bytes (%.1f beyond the values' own bytes)\n",
              double(after - before) / cells, (double(after - before) - value_bytes) / cells);
  // The same cells once more: no rows to add, every value replaced.
  const double u0 = now();
  DWORD r = 0;
  for (const Row& row : rows) {
    ++r;
    LumSetCell(grid, 2, r, &row.signed_number, nullptr);
    LumSetCell(grid, 3, r, &row.number, nullptr);
  }
  std::printf("  LumSetCell x %lu again   %7.3f s (existing rows)\n", 2 * n, now() - u0);
  // What every call pays before its work: finding the instance and its lock.
  DWORD count = 0;
  const double c0 = now();
  for (DWORD i = 0; i < 5 * n; ++i) LumGetColCount(grid, &count);
  std::printf("  LumGetColCount x %lu   %7.3f s (instance lookup and lock)\n", 5 * n, now() - c0);
  DestroyWindow(grid);

  const ListTimes lv = list_view(parent, rows);
  std::printf("  list view fill          %7.3f s (report mode, redraw off)\n", lv.fill);
  std::printf("  list view LVSCW_AUTOSIZE %6.3f s (number column, grouped digits)\n", lv.autosize);

  autosize_all(parent, rows);
  DestroyWindow(parent);
  return 0;
}
