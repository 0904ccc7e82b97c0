// Through the DLLs under Wine, in one run beside the platform's list view in report
// mode: a title-click sort of n rows; LumRefresh with its repaint, a full repaint, a
// page scroll and a line scroll at 10^2, 10^4 and n rows; and LumSaveToFile of n rows
// x 5 columns.
//   build/win/bin/lumgrid_bench_view.exe [rows]   (under a display: xvfb-run)
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lumgrid.h"
#include "tavstore.h"
#include "bench/win_clock.h"
#include "bench/lumgrid/rows.h"

namespace {
using bench::now;

using bench::make_rows;
using bench::Row;

// Drains the thread's queue and returns at once when it is empty. It runs after windows are shown,
// filled or destroyed, so that leftover messages are handled outside the timed sections.
void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// Builds and shows a grid of the first n rows, already laid out and painted on return, so the
// timings start from a settled window. The caller destroys it; n must not exceed rows.size(), as
// the index is unchecked.
HWND make_grid(HWND parent, const std::vector<Row>& rows, DWORD n) {
  LumCreateInfo info{parent, 0, 0, 760, 540, 1, 0x0FFC, 1024};
  HWND g = LumCreate(&info);
  LumAddColumn(g, "text", TAV_TYPE_TEXT, TAV_OPT_SORTED);
  LumAddColumn(g, "number", TAV_TYPE_DWORD, TAV_OPT_SORTED);
  LumAddColumn(g, "signed", TAV_TYPE_LONG, 0);
  LumAddColumn(g, "real", TAV_TYPE_DOUBLE, 0);
  LumAddColumn(g, "time", TAV_TYPE_TIME, 0);
  for (DWORD r = 1; r <= n; ++r) {
    // Grid rows and columns count from 1, the vector from 0: grid row 1 takes rows[0].
    const Row& row = rows[r - 1];
    LumSetCell(g, 1, r, row.text.c_str(), nullptr);
    LumSetCell(g, 2, r, &row.number, nullptr);
    LumSetCell(g, 3, r, &row.signed_number, nullptr);
    LumSetCell(g, 4, r, &row.real, nullptr);
    LumSetCell(g, 5, r, &row.time, nullptr);
  }
  for (DWORD c = 1; c <= 5; ++c) LumSetColumnWidth(g, c, 140);
  ShowWindow(g, SW_SHOW);
  LumRefresh(g);
  UpdateWindow(g);
  pump();
  return g;
}

// The median of `runs` timings of body, in milliseconds.
template <class F>
double median_ms(int runs, F&& body) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const double t0 = now();
    body();
    t.push_back((now() - t0) * 1e3);
  }
  std::sort(t.begin(), t.end());
  // With 15 runs this is t[7], the true middle; an even count would give the upper of the two
  // middle values. runs must be at least 1.
  return t[t.size() / 2];
}

double repaint_ms(HWND w) {
  return median_ms(15, [&] {
    InvalidateRect(w, nullptr, TRUE);
    // InvalidateRect only marks the area. UpdateWindow has WM_PAINT handled before it returns, and
    // GdiFlush pushes out batched drawing, so both costs fall inside the timing.
    UpdateWindow(w);
    GdiFlush();
  });
}

// LumRefresh lays the grid out (its totals cover every row) and invalidates it.
double refresh_ms(HWND w) {
  return median_ms(15, [&] {
    LumRefresh(w);
    UpdateWindow(w);
    GdiFlush();
  });
}

// Alternates page down and page up, so the position swings between two places instead of running
// into the end, where a scroll would have nothing to move. The 15 runs are 8 down and 7 up.
double page_ms(HWND w) {
  int i = 0;
  return median_ms(15, [&] {
    SendMessageA(w, WM_VSCROLL, (i++ % 2) ? SB_PAGEUP : SB_PAGEDOWN, 0);
    UpdateWindow(w);
    GdiFlush();
  });
}

double line_ms(HWND w) {
  int i = 0;
  return median_ms(15, [&] {
    SendMessageA(w, WM_VSCROLL, (i++ % 2) ? SB_LINEUP : SB_LINEDOWN, 0);
    UpdateWindow(w);
    GdiFlush();
  });
}

// The list view counterpart of make_grid, with the same size, column widths and rows, so the
// figures compare. Items count from 0 here, and every value goes in as text.
HWND make_list(HWND parent, const std::vector<Row>& rows, DWORD n) {
  HWND lv = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 760, 540, parent, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  const char* titles[] = {"text", "number", "signed", "real", "time"};
  for (int c = 0; c < 5; ++c) {
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 140;
    col.pszText = const_cast<char*>(titles[c]);
    SendMessageA(lv, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&col));
  }
  // Redraw stays off during the fill, so that inserts do not each cause painting; it must be
  // turned on again before anything is timed.
  SendMessageA(lv, WM_SETREDRAW, FALSE, 0);
  char buf[4][64];
  for (DWORD r = 0; r < n; ++r) {
    const Row& row = rows[r];
    std::snprintf(buf[0], sizeof buf[0], "%lu", row.number);
    std::snprintf(buf[1], sizeof buf[1], "%ld", row.signed_number);
    std::snprintf(buf[2], sizeof buf[2], "%.2f", row.real);
    std::snprintf(buf[3], sizeof buf[3], "%08lX", static_cast<unsigned long>(row.time));
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(r);
    // The sort callback receives these lParam values, not item positions, so each item carries its
    // index into rows.
    item.lParam = static_cast<LPARAM>(r);
    item.pszText = const_cast<char*>(row.text.c_str());
    const int at = static_cast<int>(SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    for (int c = 1; c < 5; ++c) {
      LVITEMA sub{};
      sub.iSubItem = c;
      // Subitem 0 is the item's own text, set by the insert; subitems 1 to 4 take buf[0] to
      // buf[3].
      sub.pszText = buf[c - 1];
      SendMessageA(lv, LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&sub));
    }
  }
  SendMessageA(lv, WM_SETREDRAW, TRUE, 0);
  UpdateWindow(lv);
  pump();
  return lv;
}

// Borrowed pointer to main's rows, through which by_text reaches the texts; it must be set before
// the sort.
const std::vector<Row>* g_rows = nullptr;
// Compares bytes, not numbers: of the first three rows, "entry 0", "entry 7919" and "entry 15838",
// the last sorts second.
int CALLBACK by_text(LPARAM a, LPARAM b, LPARAM) {
  return std::strcmp((*g_rows)[a].text.c_str(), (*g_rows)[b].text.c_str());
}
}  // namespace

int main(int argc, char** argv) {
  const DWORD n = argc > 1 ? strtoul(argv[1], nullptr, 10) : 100000;
  // Registers the list view's window class, which make_list needs to create its window.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  const auto rows = make_rows(n);
  g_rows = &rows;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "LumBenchView";
  RegisterClassA(&wc);
  HWND parent = CreateWindowExA(0, "LumBenchView", "bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 800, 600,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ShowWindow(parent, SW_SHOW);
  pump();
  std::printf("grid 760 x 540, 5 columns; %lu rows\n", n);

  // By default the sizes are 100, 10000 and 100000. The middle one is capped at n: with 2000 rows
  // it is 2000.
  for (DWORD count : {100ul, n < 10000 ? n : 10000ul, static_cast<unsigned long>(n)}) {
    HWND g = make_grid(parent, rows, count);
    // Timed in its own statement, so it comes before the scrolls whichever order the compiler
    // evaluates the calls in printf's arguments.
    const double refresh = refresh_ms(g);
    std::printf("  %6lu rows  grid repaint %6.2f ms   page scroll %6.2f ms   LumRefresh + repaint %6.2f ms"
                "   line scroll %6.2f ms\n",
                count, repaint_ms(g), page_ms(g), refresh, line_ms(g));
    if (count == n) {
      // A title click: press and release on the first title, sort and refresh included.
      RECT rc{};
      GetClientRect(g, &rc);
      const LPARAM at = MAKELPARAM(GetSystemMetrics(SM_CXVSCROLL) + 40, 3);
      double worst = 0;
      for (int i = 0; i < 3; ++i) {
        const double t0 = now();
        // SendMessageA returns only once the grid has handled the message, so work done in its
        // handlers counts in the interval.
        SendMessageA(g, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(g, WM_LBUTTONUP, 0, at);
        UpdateWindow(g);
        worst = std::max(worst, now() - t0);
      }
      std::printf("  title-click sort of %lu texts (slowest of 3, with the repaint)  %6.3f s\n", count, worst);
      char path[MAX_PATH];
      GetTempPathA(MAX_PATH, path);
      // GetTempPathA's result ends in a backslash, so the name can follow directly.
      std::strcat(path, "lumgrid_bench_save.txt");
      const double s0 = now();
      const BOOL ok = LumSaveToFile(g, path, TRUE, TRUE);
      // Taken before the file's size is looked up, so only the save is counted.
      const double save_s = now() - s0;
      WIN32_FILE_ATTRIBUTE_DATA fa{};
      GetFileAttributesExA(path, GetFileExInfoStandard, &fa);
      std::printf("  LumSaveToFile %lu x 5  %6.3f s  (%lu bytes)%s\n", count, save_s, fa.nFileSizeLow,
                  ok ? "" : "  FAILED");
      DeleteFileA(path);
    }
    // Grid and list view occupy the same place in the parent, so one goes before the other is made
    // and neither covers the other while painting is timed.
    DestroyWindow(g);
    pump();

    HWND lv = make_list(parent, rows, count);
    std::printf("  %6lu rows  list view repaint %6.2f ms   page scroll %6.2f ms   line scroll %6.2f ms\n", count,
                repaint_ms(lv), page_ms(lv), line_ms(lv));
    if (count == n) {
      const double t0 = now();
      // The message returns with the items sorted; the UpdateWindow after it brings the repaint
      // into the figure, as in the grid's title click.
      SendMessageA(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(by_text));
      UpdateWindow(lv);
      std::printf("  list view LVM_SORTITEMS of %lu texts (with the repaint)  %6.3f s\n", count, now() - t0);
    }
    DestroyWindow(lv);
    pump();
  }
  DestroyWindow(parent);
  return 0;
}
