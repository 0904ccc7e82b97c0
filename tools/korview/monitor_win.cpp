// A monitor: snapshots of the running programs through korlib's walks, their changes,
// their contents and their use of memory; and the platform's figures both monitors
// and the Memory Usage window read.
#include "tools/korview/document_win.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "fenres.h"
#include "tools/korview/dates_win.h"
#include "zonutil.h"

namespace korview {
namespace {

std::string field(const char* s, std::size_t max) { return std::string(s, strnlen(s, max)); }

std::string now_text() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds);
  return buf;
}

// The target and every process descended from it.
std::unordered_set<DWORD> family(const std::vector<ProcessRow>& ps, DWORD target) {
  std::unordered_set<DWORD> in{target};
  for (bool grew = true; grew;) {
    grew = false;
    for (const ProcessRow& p : ps)
      if (!in.count(p.pid) && in.count(p.parent) && p.pid != p.parent) grew = in.insert(p.pid).second;
  }
  return in;
}

}  // namespace

bool memory_counters(DWORD pid, PROCESS_MEMORY_COUNTERS& out) {
  out = PROCESS_MEMORY_COUNTERS{};
  out.cb = sizeof out;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!h) return false;
  const bool got = GetProcessMemoryInfo(h, &out, sizeof out) != 0;
  CloseHandle(h);
  return got;
}

std::vector<HeapRow> heap16_owners(DWORD& error) {
  std::vector<HeapRow> owners;
  KorHeapEntry16 e{};
  while (KorEnumHeapEntries16(&e)) {
    auto it = std::find_if(owners.begin(), owners.end(), [&](const HeapRow& o) { return o.owner == e.owner_handle; });
    if (it == owners.end()) owners.push_back({e.owner_handle, 1});
    else ++it->blocks;
  }
  error = GetLastError();
  return owners;
}

Snapshot take_snapshot(DWORD target) {
  Snapshot s;
  s.time = now_text();
  KorProcessEntry p{};
  while (KorEnumProcesses(&p)) {
    ProcessRow row{p.process_id, p.parent_process_id, p.thread_count, field(p.file_name, sizeof p.file_name),
                   field(p.exe_path, sizeof p.exe_path)};
    PROCESS_MEMORY_COUNTERS pmc{};
    if (memory_counters(p.process_id, pmc)) {
      row.working_set = static_cast<std::uint32_t>(pmc.WorkingSetSize);
      row.peak_working_set = static_cast<std::uint32_t>(pmc.PeakWorkingSetSize);
      row.pagefile = static_cast<std::uint32_t>(pmc.PagefileUsage);
    }
    s.processes.push_back(std::move(row));
  }
  KorModule32Entry m{};
  while (KorEnumModules32(&m))
    s.modules.push_back({m.process_id, m.base_address, m.base_size, m.process_usage,
                         field(m.module_name, sizeof m.module_name), field(m.module_path, sizeof m.module_path)});
  KorThreadEntry t{};
  while (KorEnumThreads(&t)) s.threads.push_back({t.thread_id, t.owner_process_id, t.priority_class});
  KorTaskEntry task{};
  while (KorEnumTasks(&task)) {
    const std::string path = field(task.exe_path, sizeof task.exe_path);
    s.tasks.push_back({task.task_handle, base_name(path), path});
  }
  KorModule16Entry m16{};
  while (KorEnumModules16(&m16))
    s.modules16.push_back({m16.module_handle, field(m16.module_name, sizeof m16.module_name),
                           field(m16.module_path, sizeof m16.module_path)});
  DWORD heap_error = 0;
  s.heap16 = heap16_owners(heap_error);
  if (target) {
    const auto keep = family(s.processes, target);
    std::erase_if(s.processes, [&](const ProcessRow& r) { return !keep.count(r.pid); });
    std::erase_if(s.modules, [&](const ModuleRow& r) { return !keep.count(r.pid); });
    std::erase_if(s.threads, [&](const ThreadRow& r) { return !keep.count(r.pid); });
  }
  return s;
}

void Monitor::rebuild_tree() {
  const TreeNode* was = pane.shown;
  const NodeKind kind = was ? was->kind : NodeKind::MonitorSummary;
  const DWORD index = was ? was->index : 0;
  SendMessageA(pane.tree, WM_SETREDRAW, FALSE, 0);
  pane.clear_tree();
  summary = TreeNode{NodeKind::MonitorSummary, 419, std::string(), 110, 0, {}};
  changes_node = TreeNode{NodeKind::MonitorChanges, 420, std::string(), 126, 0, {}};
  contents = TreeNode{NodeKind::MonitorContents, 421, std::string(), 106, 0, {}};
  for (const ProcessRow& p : last().processes)
    contents.children.push_back(
        TreeNode{NodeKind::MonitorProcess, 0, p.name + " (" + std::to_string(p.pid) + ")", 106, p.pid, {}});
  contents.children.push_back(TreeNode{NodeKind::MonitorTasks, 2006, std::string(), 108, 0, {}});
  memory32 = TreeNode{NodeKind::Memory32, 422, std::string(), 116, 0, {}};
  memory16 = TreeNode{NodeKind::Memory16, 423, std::string(), 116, 0, {}};
  for (TreeNode* n : {&summary, &changes_node, &contents, &memory32, &memory16}) pane.insert(*n, TVI_ROOT, false);
  SendMessageA(pane.tree, WM_SETREDRAW, TRUE, 0);
  // The same view as before, when it still exists.
  const TreeNode* again = &summary;
  for (const TreeNode* n : {&summary, &changes_node, &contents, &memory32, &memory16}) {
    if (n->kind == kind) again = n;
    for (const TreeNode& c : n->children)
      if (c.kind == kind && c.index == index) again = &c;
  }
  pane.select(again);
  pane.shown = nullptr;
  chosen(again);
}

void Monitor::update() {
  Snapshot now = take_snapshot(target);
  if (!snapshots.empty())
    for (Change& c : compare(snapshots.back(), now)) changes.emplace_back(now.time, std::move(c));
  snapshots.push_back(std::move(now));
  rebuild_tree();
}

void Monitor::load(MonitorDocument d) {
  target = d.target;
  changes = history(d.snapshots);
  snapshots = std::move(d.snapshots);
  rebuild_tree();
}

const Snapshot& Monitor::last() const {
  static const Snapshot none;
  return snapshots.empty() ? none : snapshots.back();
}

std::string Monitor::text() const { return write_monitor_document(MonitorDocument{target, snapshots}); }

void Monitor::refresh() {
  const TreeNode* n = pane.shown;
  pane.shown = nullptr;
  chosen(n);
}

void Monitor::show_changes() { pane.select(&changes_node); }

DWORD Monitor::selected_process() const {
  const TreeNode* n = pane.selected_node();
  return n && n->kind == NodeKind::MonitorProcess ? n->index : 0;
}

DWORD Monitor::selected_task() const {
  const TreeNode* n = pane.selected_node();
  if (!n || n->kind != NodeKind::MonitorTasks || pane.selected_text("Kind") != "Task") return 0;
  return pane.selected_number("Handle");
}

std::string Monitor::selected_path() const {
  std::string p = pane.selected_text("Path");
  if (!p.empty()) return p;
  const DWORD pid = selected_process();
  for (const ProcessRow& r : last().processes)
    if (pid && r.pid == pid) return r.path;
  return std::string();
}

Sheet Monitor::sheet_of(const TreeNode& n) const {
  Sheet s;
  const Snapshot& last = this->last();
  switch (n.kind) {
    case NodeKind::MonitorSummary: {
      s.col("Property", Num::Text).col("Value", Num::Text);
      s.row("Monitored", target ? "process " + std::to_string(target) + " and its children" : std::string("the whole system"));
      s.row("First snapshot", snapshots.empty() ? std::string() : date_text(snapshot_time_value(snapshots.front().time)));
      s.row("Last snapshot", date_text(snapshot_time_value(last.time)));
      s.date_texts = true;
      s.row("Snapshots", std::to_string(snapshots.size()));
      s.row("Processes", std::to_string(last.processes.size()));
      s.row("Modules", std::to_string(last.modules.size()));
      s.row("Threads", std::to_string(last.threads.size()));
      s.row("16-bit Tasks", std::to_string(last.tasks.size()));
      s.row("16-bit Modules", std::to_string(last.modules16.size()));
      s.row("Changes", std::to_string(changes.size()));
      break;
    }
    case NodeKind::MonitorChanges:
      s.col("Snapshot", Num::Date).col("Event", Num::Text).col("Kind", Num::Text).col("Process ID", Num::Count)
          .col("Name", Num::Text).col("Detail", Num::Text);
      for (const auto& [time, c] : changes)
        s.row(snapshot_time_value(time), event_text(c.event), item_text(c.item), DWORD{c.pid}, c.name, c.detail);
      break;
    case NodeKind::MonitorContents:
      s.col("Process ID", Num::Count).col("Parent ID", Num::Count).col("Threads", Num::Count).col("Name", Num::Text)
          .col("Path", Num::Text);
      for (const ProcessRow& p : last.processes) s.row(DWORD{p.pid}, DWORD{p.parent}, DWORD{p.threads}, p.name, p.path);
      break;
    case NodeKind::MonitorProcess:
      s.col("Kind", Num::Text).col("Name", Num::Text).col("Base Address", Num::Address).col("Size", Num::Size)
          .col("Thread ID", Num::Count).col("Path", Num::Text);
      for (const ModuleRow& m : last.modules)
        if (m.pid == n.index) s.row(fen_text(916), m.name, DWORD{m.base}, DWORD{m.size}, DWORD{0}, m.path);
      for (const ThreadRow& t : last.threads)
        if (t.pid == n.index) s.row(fen_text(915), std::string(), DWORD{0}, DWORD{0}, DWORD{t.tid}, std::string());
      break;
    case NodeKind::MonitorTasks:
      s.col("Kind", Num::Text).col("Handle", Num::Address).col("Name", Num::Text).col("Path", Num::Text);
      for (const TaskRow& t : last.tasks) s.row("Task", DWORD{t.handle}, t.name, t.path);
      for (const TaskRow& m : last.modules16) s.row("Module", DWORD{m.handle}, m.name, m.path);
      break;
    case NodeKind::Memory32:
      // The figures the platform gave when the snapshot was taken.
      s.col("Process ID", Num::Count).col("Name", Num::Text).col("Working Set", Num::Size)
          .col("Peak Working Set", Num::Size).col("Pagefile", Num::Size);
      for (const ProcessRow& p : last.processes)
        s.row(DWORD{p.pid}, p.name, DWORD{p.working_set}, DWORD{p.peak_working_set}, DWORD{p.pagefile});
      break;
    case NodeKind::Memory16:
      s.col("Owner Handle", Num::Address).col("Blocks", Num::Count);
      for (const HeapRow& h : last.heap16) s.row(DWORD{h.owner}, DWORD{h.blocks});
      break;
    default: break;
  }
  return s;
}

void Monitor::chosen(const TreeNode* n) {
  if (!n || n == pane.shown) return;
  const Sheet s = sheet_of(*n);
  pane.show(s);
  pane.shown = n;
  std::string note = label(*n) + ": " + std::to_string(s.rows) + " rows, snapshot " + last().time;
  if (n->kind == NodeKind::Memory16 && !s.rows) note += "; no 16-bit subsystem here: no 16-bit memory to show";
  set_status(app, 0, note);
  set_status(app, 1, s.error ? error_text(s.error) : std::string());
}

UINT Monitor::context_menu_id(HWND from) const {
  if (from == pane.grid) return selected_task() ? FEN_MENU_TERMINATE : FEN_MENU_MONITOR;
  if (from == pane.tree && selected_process()) return FEN_MENU_TERMINATE;
  return from == pane.tree ? FEN_MENU_MONITOR : 0;
}

}  // namespace korview
