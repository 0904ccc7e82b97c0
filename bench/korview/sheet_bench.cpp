// Opening the 65,000-export DLL and showing its export sheet in korview's window,
// every column sorted, beside the platform's list view filling 65,000 rows of five
// texts (report mode, redraw off) in the same process: once before the window is
// made, then in every round; rounds alternate, the figures are medians. The goal
// is the sheet's own time, the status bar's figure, within a quarter of the fill's
// time; opening the file is given beside it. Then the
// sheet's stages alone: korlib's exports walk, kordump's exports table, the sheet
// built from it, and the sheet into the grid. Needs a display (Xvfb):
//   (root=$PWD; . scripts/wine-env; xvfb-run -a wine build/win/bin/bench_korview_sheet.exe [rounds])
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/korview/big_dll.h"
#include "bench/lumgrid/rows.h"
#include "bench/win_clock.h"
#include "korlib.h"
#include "korlib_records.h"
#include "lumgrid.h"
#include "tools/kordump/catalogue.h"
#include "tools/kordump/cli.h"
#include "tools/kordump/source_win.h"
#include "tools/korview/app_win.h"
#include "tools/korview/document_win.h"

namespace {

using bench::now;

using bench::middle;
using bench::pump;

// The list view's fill as the grid benchmark makes it: five texts a row, the
// numbers written first.
double list_view_ms(HWND parent, const std::vector<bench::Row>& rows) {
  HWND lv = bench::list_view_of_rows(parent);
  const double t = bench::list_view_fill(lv, rows);
  SendMessageA(lv, WM_SETREDRAW, TRUE, 0);
  DestroyWindow(lv);
  return t * 1000;
}

const korview::TreeNode* exports_node(const korview::Explorer& e) {
  for (const korview::TreeNode& n : e.files.at(0)->root.children)
    if (n.kind == korview::NodeKind::Table && n.key == "exports") return &n;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  const std::string dll = bench::write_big_dll(tmp, "sheetbench.dll");
  if (dll.empty()) return 2;
  const std::vector<bench::Row> lv_rows = bench::make_rows(bench::kBigExports);
  // The list view's parent as the grid benchmark makes it (the frame's own
  // procedure would answer each of its notices).
  HWND lv_parent = bench::default_parent("KorviewBenchParent");
  if (!lv_parent) return 2;
  // Once before the program's window exists, as the grid benchmark's process fills it.
  const double lv_first = list_view_ms(lv_parent, lv_rows);
  HWND main = korview::create_main_window(GetModuleHandleA(nullptr), nullptr, false, SW_SHOWNORMAL);
  if (!main) return 2;
  pump();
  korview::App* app = korview::app_of(main);

  std::vector<double> open_show, open_only, sheet, list_view, ratio;
  std::vector<double> walk_ms, table_ms, build_ms, show_ms;
  for (int r = 0; r < rounds; ++r) {
    // The window as the user sees it: open, choose Exports, painted.
    const double t0 = now();
    if (!korview::open_file(main, dll.c_str())) return 2;
    const double t1 = now();
    auto* e = static_cast<korview::Explorer*>(korview::active_document(*app));
    const korview::TreeNode* node = exports_node(*e);
    if (!node || !e->pane.select(node)) return 2;
    UpdateWindow(e->pane.grid);
    const double t2 = now();
    DWORD rows = 0;
    if (!LumGetRowCount(e->pane.grid, &rows) || rows != bench::kBigExports) {
      std::printf("the sheet holds %lu rows\n", static_cast<unsigned long>(rows));
      return 1;
    }
    open_show.push_back((t2 - t0) * 1000);
    open_only.push_back((t1 - t0) * 1000);
    sheet.push_back(e->pane.sheet_ms);
    pump();

    // The stages of the sheet alone, on the same explorer.
    korview::ExplorerFile& f = *e->files.at(0);
    {
      KorPeExport rec{};
      DWORD walked = 0;
      const double s0 = now();
      while (KorGetExports(f.ctx.get(), &rec)) ++walked;
      KorEndExports(f.ctx.get());
      walk_ms.push_back((now() - s0) * 1000);
      if (walked != bench::kBigExports) return 2;
    }
    {
      kordump::WinSource src(f.ctx.get(), kordump::wide(f.path, CP_ACP), kordump::kMaxRows, &f.searches);
      kordump::Inspection in(src, kordump::kMaxRows, true);
      const double s0 = now();
      const std::vector<kordump::Table> t = kordump::build_tables(in, "exports");
      table_ms.push_back((now() - s0) * 1000);
    }
    double s0 = now();
    const korview::Sheet s = korview::build_sheet(f.ctx.get(), f.path, *node, &f.searches);
    build_ms.push_back((now() - s0) * 1000);
    s0 = now();
    e->pane.show(s);
    show_ms.push_back((now() - s0) * 1000);
    SendMessageA(app->client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(e->wnd), 0);
    pump();

    list_view.push_back(list_view_ms(lv_parent, lv_rows));
    ratio.push_back(open_show.back() / list_view.back());
    pump();
  }
  std::printf("%d rounds, 65,000 exports (medians):\n", rounds);
  std::printf("  open and show              %7.1f ms (open %.1f ms, the sheet itself %.1f ms)\n", middle(open_show),
              middle(open_only), middle(sheet));
  std::printf("  list view fill 65,000 x 5  %7.1f ms (before the window was made: %.1f ms)\n", middle(list_view),
              lv_first);
  // The list view fills slower once the program has run its rounds in the process:
  // each ratio is given against both of its figures. The goal is the sheet's own
  // figure (what the status bar shows) against the stricter of them; opening the
  // file and showing its first sheet come on top of it, and are given beside.
  const double sheet_round = middle(sheet) / middle(list_view), sheet_fresh = middle(sheet) / lv_first;
  std::printf("  the sheet (status bar)     %7.3f of the rounds' fill, %.3f of the fill before the window (goal 0.25)\n",
              sheet_round, sheet_fresh);
  std::printf("  open and show              %7.3f (middle of the rounds' ratios), %.3f of the fill before the window\n",
              middle(ratio), middle(open_show) / lv_first);
  std::printf("  stages: korlib's walk %.1f ms, kordump's table (walk included) %.1f ms, the sheet built (table\n"
              "          included) %.1f ms, into the grid %.1f ms\n",
              middle(walk_ms), middle(table_ms), middle(build_ms), middle(show_ms));
  DestroyWindow(lv_parent);
  DestroyWindow(main);
  DeleteFileA(dll.c_str());
  return std::max(sheet_round, sheet_fresh) <= 0.25 ? 0 : 1;
}
