// Find on the 65,000-export sheet, in the window as korview shows it: the time from
// one match to the next when the matches lie far apart, and a search that crosses the
// whole sheet without a match, beside the grid's own pass over every cell's text
// (LumSaveToFile of the whole sheet). Needs a display (Xvfb):
//   (root=$PWD; . scripts/wine-env; xvfb-run -a wine build/win/bin/bench_korview_find.exe [rounds])
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/win_clock.h"
#include "bench/korview/big_dll.h"
#include "lumgrid.h"
#include "tools/korview/app_win.h"
#include "tools/korview/document_win.h"
#include "tools/korview/views_win.h"

namespace {

using bench::middle;
using bench::pump;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  const std::string dll = bench::write_big_dll(tmp, "findbench.dll");
  HWND main = korview::create_main_window(GetModuleHandleA(nullptr), dll.c_str(), false, SW_SHOWNORMAL);
  if (!main) return 2;
  pump();
  korview::App* app = korview::app_of(main);
  auto* e = static_cast<korview::Explorer*>(korview::active_document(*app));
  const korview::TreeNode* exports = nullptr;
  for (const korview::TreeNode& n : e->files.at(0)->root.children)
    if (n.kind == korview::NodeKind::Table && n.key == "exports") exports = &n;
  if (!exports || !e->pane.select(exports)) return 2;
  pump();
  HWND grid = e->pane.grid;
  DWORD rows = 0;
  LumGetRowCount(grid, &rows);
  SetFocus(grid);
  // Escape clears the selection: the next search starts at the top.
  auto from_top = [&] { SendMessageA(grid, WM_KEYDOWN, VK_ESCAPE, 0); };

  std::vector<double> next_ms, gaps, cross_ms, cross_exact_ms, save_ms;
  for (int r = 0; r < rounds; ++r) {
    from_top();
    korview::FindHit last{};
    while (korview::find_text(*app, "function0000", true, false, false)) {
      const korview::FindHit h = korview::last_find();
      next_ms.push_back(h.ms);
      gaps.push_back(static_cast<double>(h.row) - static_cast<double>(last.row));
      last = h;
    }
    from_top();
    korview::find_text(*app, "no such export", true, false, false);
    cross_ms.push_back(korview::last_find().ms);
    from_top();
    korview::find_text(*app, "Function", true, true, true);  // no cell holds it as a whole word
    cross_exact_ms.push_back(korview::last_find().ms);
    const std::string out = std::string(tmp) + "findbench.txt";
    const double t0 = bench::now();
    LumSaveToFile(grid, out.c_str(), TRUE, TRUE);
    save_ms.push_back((bench::now() - t0) * 1000);
    DeleteFileA(out.c_str());
  }
  const double worst_next = *std::max_element(next_ms.begin(), next_ms.end());
  std::printf("sheet: %lu rows of 5 columns\n", static_cast<unsigned long>(rows));
  std::printf("from one match to the next (\"function0000\", %zu matches a round, up to %.0f rows apart): middle %.1f ms, worst %.1f ms\n",
              next_ms.size() / rounds, *std::max_element(gaps.begin(), gaps.end()), middle(next_ms), worst_next);
  std::printf("across the whole sheet without a match: middle %.1f ms (case and whole word: %.1f ms)\n",
              middle(cross_ms), middle(cross_exact_ms));
  std::printf("the grid writing every cell's text once (LumSaveToFile): middle %.1f ms\n", middle(save_ms));
  const double worst = std::max({worst_next, middle(cross_ms), middle(cross_exact_ms)});
  std::printf("worst search %.1f ms (limit 100)\n", worst);
  DestroyWindow(main);
  DeleteFileA(dll.c_str());
  return worst <= 100.0 ? 0 : 1;
}
