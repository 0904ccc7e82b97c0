// An explorer: several executables in one tree, each with the nodes korlib finds in
// it, and the running processes below them.
#include "tools/korview/document_win.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include "fenres.h"
#include "tools/korview/sources_win.h"
#include "tools/korview/start_win.h"
#include "zonutil.h"

namespace korview {
namespace {

bool system_node(NodeKind k) {
  return k == NodeKind::Processes || k == NodeKind::ProcessModules || k == NodeKind::ProcessThreads ||
         k == NodeKind::Source;
}

std::string lower_case(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The path of kinds and indexes from `root` down to `target`; false when `target` is
// not below `root`.
bool trail_to(const TreeNode& root, const TreeNode* target, std::vector<std::pair<NodeKind, DWORD>>& trail) {
  if (&root == target) return true;
  for (const TreeNode& c : root.children)
    if (trail_to(c, target, trail)) {
      trail.insert(trail.begin(), {c.kind, c.index});
      return true;
    }
  return false;
}

const TreeNode* follow(const TreeNode& root, const std::vector<std::pair<NodeKind, DWORD>>& trail) {
  const TreeNode* n = &root;
  for (const auto& step : trail) {
    const TreeNode* next = nullptr;
    for (const TreeNode& c : n->children)
      if (c.kind == step.first && c.index == step.second) next = &c;
    if (!next) break;
    n = next;
  }
  return n;
}

}  // namespace

std::string file_label(const App& app, const ExplorerFile& f) {
  const FileEntries& o = app.entries;
  KorContext* ctx = f.ctx.get();
  std::string name;
  if (o.by_description) {
    const char* text = nullptr;
    if (KorGetVerValue(ctx, KOR_VER_FILE_DESCRIPTION, 0, &text) && text && *text) name = text;
  }
  if (name.empty()) {
    std::string p = f.path;
    char shortp[KOR_PATH] = {};
    if (o.short_form && KorGetShortFileName(ctx, shortp) && shortp[0]) p.assign(shortp, strnlen(shortp, sizeof shortp));
    name = o.path ? p : base_name(p);
  } else if (o.path) {
    name += " (" + f.path + ")";
  }
  if (o.version) {
    char file_version[KOR_PATH] = {}, product_version[KOR_PATH] = {};
    if (KorGetVerFileProdVersion(ctx, file_version, product_version) && file_version[0])
      name += " " + std::string(file_version, strnlen(file_version, sizeof file_version));
  }
  return o.lower ? lower_case(name) : name;
}

bool Explorer::add(const std::string& given) {
  std::string p = windows_path(given);
  auto f = std::make_unique<ExplorerFile>();
  f->ctx.reset(KorOpen(p.data()));
  if (!f->ctx) {
    message(app.frame, p + "\n\n" + error_text(GetLastError()), 2030, MB_ICONERROR);
    return false;
  }
  f->path = p;
  f->root = file_tree(f->ctx.get(), p, std::string());
  f->root.label = file_label(app, *f);
  files.push_back(std::move(f));
  insert_file(*files.back());
  add_recent(p);
  return true;
}

void Explorer::insert_file(ExplorerFile& f) {
  // Files stay above the processes: rebuilding the system part keeps that order.
  // The tree is hidden meanwhile: its vertical scroll bar, shown when the new items
  // no longer fit, then costs no layout of the visible window (under Wine that was
  // a third of opening a file).
  const bool focused = GetFocus() == pane.tree;
  ShowWindow(pane.tree, SW_HIDE);
  SendMessageA(pane.tree, WM_SETREDRAW, FALSE, 0);
  if (HTREEITEM sys = pane.item_of(&system)) SendMessageA(pane.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(sys));
  for (const TreeNode& n : sources)
    if (HTREEITEM item = pane.item_of(&n)) SendMessageA(pane.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
  pane.shown = pane.shown && system_node(pane.shown->kind) ? nullptr : pane.shown;
  HTREEITEM item = pane.insert(f.root, TVI_ROOT, true);
  insert_system();
  SendMessageA(pane.tree, WM_SETREDRAW, TRUE, 0);
  ShowWindow(pane.tree, SW_SHOW);
  if (focused) SetFocus(pane.tree);
  SendMessageA(pane.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  InvalidateRect(pane.tree, nullptr, TRUE);
}

void Explorer::insert_system() {
  system = system_tree();
  pane.insert(system, TVI_ROOT, false);
  sources.clear();
  for (std::size_t i = 0; i < source_count(); ++i)
    sources.push_back(TreeNode{NodeKind::Source, source_label(i), std::string(), 101, static_cast<DWORD>(i), {}});
  for (const TreeNode& n : sources) pane.insert(n, TVI_ROOT, false);
}

std::string Explorer::selected_registry_entry() const {
  if (!pane.shown || pane.shown->kind != NodeKind::Source) return std::string();
  SourceFile f{pane.selected_text("Name"), pane.selected_text("Path"), std::string(), false};
  return f.name.empty() && f.path.empty() ? std::string() : registry_entry(pane.shown->index, f);
}

ExplorerFile* Explorer::file_of(const TreeNode* n) const {
  if (!n) return nullptr;
  for (const auto& f : files) {
    std::vector<std::pair<NodeKind, DWORD>> trail;
    if (trail_to(f->root, n, trail)) return f.get();
  }
  return nullptr;
}

ExplorerFile* Explorer::selected_file() const { return file_of(pane.selected_node()); }

void Explorer::remove(ExplorerFile* f) {
  if (!f) return;
  if (pane.shown && file_of(pane.shown) == f) {
    pane.shown = nullptr;
    pane.clear_sheet();
  }
  if (HTREEITEM item = pane.item_of(&f->root)) SendMessageA(pane.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
  for (auto it = files.begin(); it != files.end(); ++it)
    if (it->get() == f) {
      files.erase(it);
      break;
    }
}

void Explorer::remove_all() {
  pane.clear_tree();
  files.clear();
  insert_system();
}

void Explorer::relabel() {
  for (const auto& f : files) {
    f->root.label = file_label(app, *f);
    pane.set_text(&f->root, f->root.label);
  }
}

void Explorer::chosen(const TreeNode* n) {
  if (!n) return;
  ExplorerFile* f = file_of(n);
  if (!f && !system_node(n->kind)) return;
  const auto t0 = std::chrono::steady_clock::now();
  const Sheet s = f ? build_sheet(f->ctx.get(), f->path, *n, &f->searches) : build_sheet(nullptr, std::string(), *n, nullptr);
  pane.show(s);
  pane.sheet_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  pane.shown = n;
  char buf[160];
  char rows[16] = {};
  ZonAddCommas(rows, static_cast<DWORD>(s.rows));
  std::snprintf(buf, sizeof buf, "%s: %s rows, %.0f ms", label(*n).c_str(), rows, pane.sheet_ms);
  set_status(app, 0, buf);
  set_status(app, 1, s.error ? error_text(s.error) : std::string());
}

// Opens every file again and shows the same node: the path of kinds and indexes from
// its file's root (or the processes) leads to the new tree's node.
void Explorer::refresh() {
  std::vector<std::pair<NodeKind, DWORD>> trail;
  std::size_t at = files.size();  // the shown node's file; files.size(): the processes
  bool had = false;
  for (std::size_t i = 0; i < files.size() && !had; ++i)
    if (trail_to(files[i]->root, pane.shown, trail)) {
      at = i;
      had = true;
    }
  if (!had) had = trail_to(system, pane.shown, trail);
  const bool source = !had && pane.shown && pane.shown->kind == NodeKind::Source;
  const DWORD source_index = source ? pane.shown->index : 0;
  std::vector<std::string> paths;
  for (const auto& f : files) paths.push_back(f->path);
  remove_all();
  for (const std::string& p : paths) add(p);
  if (source) pane.select(&sources[source_index]);
  if (!had) return;
  const TreeNode& root = at < files.size() ? files[at]->root : system;
  pane.select(follow(root, trail));
}

UINT Explorer::context_menu_id(HWND from) const {
  if (from == pane.grid) return pane.shown && pane.shown->kind == NodeKind::Source ? FEN_MENU_REGISTRY : FEN_MENU_DATA_SHEET;
  if (from != pane.tree) return 0;
  // A process serves the process list's menu.
  const TreeNode* n = pane.selected_node();
  if (n && n->kind == NodeKind::ProcessModules) return FEN_MENU_TERMINATE;
  return FEN_MENU_EXPLORER_TREE;
}

std::string Explorer::text() const {
  ExplorerDocument d;
  for (const auto& f : files) d.files.push_back(f->path);
  return write_explorer_document(d);
}

}  // namespace korview
