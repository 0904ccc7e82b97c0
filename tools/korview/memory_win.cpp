// The Memory Usage window: how the running programs use memory now, from the
// platform's figures of every process and korlib's heap walks; Refresh asks again.
#include <cstring>

#include "fenres.h"
#include "tools/korview/document_win.h"

namespace korview {
namespace {

Sheet processes_memory() {
  Sheet s;
  s.col("Process ID", Num::Count).col("Name", Num::Text).col("Working Set", Num::Size).col("Peak Working Set", Num::Size)
      .col("Pagefile", Num::Size).col("Peak Pagefile", Num::Size).col("Page Faults", Num::Count).col("Heaps", Num::Text);
  KorProcessEntry p{};
  while (KorEnumProcesses(&p)) {
    PROCESS_MEMORY_COUNTERS pmc{};
    const bool got = memory_counters(p.process_id, pmc);
    KorHeapListEntry hl{};
    hl.process_id = p.process_id;
    DWORD count = 0;
    while (KorEnumHeapLists(&hl)) ++count;
    const DWORD err = GetLastError();
    const std::string heaps = err ? "no heap walk on this system: " + error_text(err) : std::to_string(count);
    auto figure = [got](SIZE_T v) { return DWORD{got ? static_cast<DWORD>(v) : 0}; };
    s.row(DWORD{p.process_id}, std::string(p.file_name, strnlen(p.file_name, sizeof p.file_name)),
          figure(pmc.WorkingSetSize), figure(pmc.PeakWorkingSetSize), figure(pmc.PagefileUsage),
          figure(pmc.PeakPagefileUsage), DWORD{got ? pmc.PageFaultCount : 0}, heaps);
  }
  return s;
}

Sheet global_heap() {
  Sheet s;
  s.col("Owner Handle", Num::Address).col("Blocks", Num::Count);
  for (const HeapRow& h : heap16_owners(s.error)) s.row(DWORD{h.owner}, DWORD{h.blocks});
  return s;
}

}  // namespace

void MemoryUsage::start() {
  memory32 = TreeNode{NodeKind::Memory32, 422, std::string(), 116, 0, {}};
  memory16 = TreeNode{NodeKind::Memory16, 423, std::string(), 116, 0, {}};
  pane.insert(memory32, TVI_ROOT, false);
  pane.insert(memory16, TVI_ROOT, false);
  pane.select(&memory32);
}

void MemoryUsage::chosen(const TreeNode* n) {
  if (!n || n == pane.shown) return;
  const Sheet s = n->kind == NodeKind::Memory16 ? global_heap() : processes_memory();
  pane.show(s);
  pane.shown = n;
  std::string note = label(*n) + ": " + std::to_string(s.rows) + " rows";
  if (n->kind == NodeKind::Memory16 && !s.rows) note += "; no 16-bit subsystem here: no 16-bit memory to show";
  set_status(app, 0, note);
  set_status(app, 1, s.error ? error_text(s.error) : std::string());
}

void MemoryUsage::refresh() {
  const TreeNode* n = pane.shown;
  pane.shown = nullptr;
  chosen(n);
}

UINT MemoryUsage::context_menu_id(HWND from) const {
  return from == pane.grid || from == pane.tree ? FEN_MENU_MEMSNAP : 0;
}

}  // namespace korview
