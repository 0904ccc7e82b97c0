// The one table of commands: each row names when the command can run (the only reason
// it is ever greyed) and what it does. The menu bar, the context menus and the
// accelerators all reach a command through run_command, which asks the same question
// first, so a greyed command's key does nothing either.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "fenres.h"
#include "lumgrid.h"
#include "tools/korview/app_win.h"
#include "tools/korview/document_win.h"
#include "tools/korview/options_win.h"
#include "tools/korview/views_win.h"
#include "zonutil.h"

namespace korview {
namespace {

struct Ctx {
  App& app;
  Document* doc;  // the active document, or null
  Explorer* ex;   // doc when it is an explorer
  Monitor* mon;   // doc when it is a monitor
};

Ctx context(App& a) {
  Document* d = active_document(a);
  const bool ex = d && d->kind == DocKind::Explorer;
  return Ctx{a, d, ex ? static_cast<Explorer*>(d) : nullptr, d && !ex ? static_cast<Monitor*>(d) : nullptr};
}

// ---- when a command can run

bool always(const Ctx&) { return true; }
bool has_document(const Ctx& c) { return c.doc != nullptr; }
bool has_explorer(const Ctx& c) { return c.ex != nullptr; }
bool explorer_has_files(const Ctx& c) { return c.ex && !c.ex->files.empty(); }
bool has_sheet(const Ctx& c) { return c.doc && c.doc->pane.has_sheet(); }
bool has_selected_file(const Ctx& c) { return c.ex && c.ex->selected_file(); }
KorContext* selected_ctx(const Ctx& c) {
  ExplorerFile* f = c.ex ? c.ex->selected_file() : nullptr;
  return f ? f->ctx.get() : nullptr;
}
bool can_run_file(const Ctx& c) {
  KorContext* k = selected_ctx(c);
  return k && KorGetType(k) == KOR_TYPE_APPLICATION && KorGetFormat(k) == KOR_FORMAT_PE;
}
bool can_load_file(const Ctx& c) {
  KorContext* k = selected_ctx(c);
  return k && KorGetType(k) == KOR_TYPE_DLL && KorGetFormat(k) == KOR_FORMAT_PE;
}
bool can_register_file(const Ctx& c) {
  KorContext* k = selected_ctx(c);
  return k && KorCanRegister(k, 0, TRUE);
}
bool can_unregister_file(const Ctx& c) {
  KorContext* k = selected_ctx(c);
  return k && KorCanRegister(k, 0, FALSE);
}
bool has_monitor(const Ctx& c) { return c.mon != nullptr; }
// The process the selected item stands for: a monitor's or an explorer's process node.
DWORD selected_process(const Ctx& c) {
  if (c.mon) return c.mon->selected_process();
  const TreeNode* n = c.ex ? c.ex->pane.selected_node() : nullptr;
  return n && n->kind == NodeKind::ProcessModules ? n->index : 0;
}
bool has_selected_process(const Ctx& c) { return selected_process(c) != 0; }
DWORD selected_task(const Ctx& c) { return c.mon ? c.mon->selected_task() : 0; }
bool has_selected_program(const Ctx& c) { return has_selected_process(c) || selected_task(c) != 0; }
bool has_document_text(const Ctx& c) { return c.ex || c.mon; }
bool clipboard_has_files(const Ctx&) {
  return IsClipboardFormatAvailable(CF_HDROP) || IsClipboardFormatAvailable(CF_TEXT);
}

// ---- helpers of the actions

std::string field_text(const char* s, std::size_t max) { return std::string(s, strnlen(s, max)); }

std::string filter_of(std::initializer_list<UINT> ids) {
  std::string f;
  for (UINT id : ids) f += fen_text(id);
  return f + "|";
}

// A path from the file dialog (which hands it back in the OEM set); empty on cancel.
std::string ask_open(HWND owner, UINT title_id) {
  char file[MAX_PATH] = {};
  std::string filter = filter_of({500, 501, 502, 503, 504, 505, 506, 507, 508, 509});
  DWORD index = 1;
  const std::string title = title_id ? fen_text(title_id) : std::string();
  if (!ZonOpenFileDlg(owner, file, filter.data(), title_id ? title.c_str() : nullptr, &index, 0)) return std::string();
  OemToCharA(file, file);
  return file;
}

// The executable an item of the tree stands for: its file, an imported module's
// located file, or a process's executable.
std::string item_path(const Explorer& e) {
  const TreeNode* n = e.pane.selected_node();
  ExplorerFile* f = e.selected_file();
  if (!n) return std::string();
  if (n->kind == NodeKind::ModuleImports && f) {
    KorModuleFile m{};
    m.locate = 1;
    DWORD i = 0;
    std::string found;
    while (KorGetImportedModules(f->ctx.get(), &m))
      if (i++ == n->index) found.assign(m.full_path, strnlen(m.full_path, KOR_PATH));
    return found;
  }
  if (n->kind == NodeKind::ProcessModules) {
    KorProcessEntry p{};
    std::string found;
    while (KorEnumProcesses(&p))
      if (p.process_id == n->index) found.assign(p.exe_path, strnlen(p.exe_path, sizeof p.exe_path));
    return found;
  }
  return f ? f->path : std::string();
}

// The file names on the clipboard: dropped files, or text of one path a line.
std::vector<std::string> clipboard_paths(HWND owner) {
  std::vector<std::string> out;
  if (!OpenClipboard(owner)) return out;
  if (HANDLE h = GetClipboardData(CF_HDROP)) {
    out = dropped_files(static_cast<HDROP>(h));
  } else if (HANDLE t = GetClipboardData(CF_TEXT)) {
    const SIZE_T cap = GlobalSize(t);
    if (const char* p = static_cast<const char*>(GlobalLock(t))) {
      std::string text(p, strnlen(p, cap));
      GlobalUnlock(t);
      std::size_t b = 0;
      while (b < text.size()) {
        std::size_t e = text.find_first_of("\r\n", b);
        if (e == std::string::npos) e = text.size();
        std::string line = text.substr(b, e - b);
        const std::size_t first = line.find_first_not_of(" \t\"");
        const std::size_t last = line.find_last_not_of(" \t\"");
        if (first != std::string::npos) out.push_back(line.substr(first, last - first + 1));
        b = e + 1;
      }
    }
  }
  CloseClipboard();
  return out;
}

// The path as text and as a dropped file, so that both kinds of paste take it.
void put_path_on_clipboard(HWND owner, const std::string& path) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  if (HGLOBAL t = GlobalAlloc(GMEM_MOVEABLE, path.size() + 1)) {
    std::memcpy(GlobalLock(t), path.c_str(), path.size() + 1);
    GlobalUnlock(t);
    if (!SetClipboardData(CF_TEXT, t)) GlobalFree(t);
  }
  if (HGLOBAL d = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + path.size() + 2)) {
    auto* df = static_cast<DROPFILES*>(GlobalLock(d));
    df->pFiles = sizeof(DROPFILES);
    std::memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), path.c_str(), path.size());
    GlobalUnlock(d);
    if (!SetClipboardData(CF_HDROP, d)) GlobalFree(d);
  }
  CloseClipboard();
}

// ---- the actions

void do_open(Ctx& c, UINT) {
  const std::string p = ask_open(c.app.frame, 0);
  if (!p.empty()) open_file(c.app.frame, p.c_str());
}

void do_add(Ctx& c, UINT) {
  const std::string p = ask_open(c.app.frame, 0);
  if (!p.empty()) c.ex->add(p);
}

void do_save(Ctx& c, UINT id) {
  Document& d = *c.doc;
  std::string target = d.path;
  if (id == 704 || target.empty()) {
    char file[MAX_PATH] = {};
    lstrcpynA(file, d.path.empty() ? d.default_name().c_str() : base_name(d.path).c_str(), MAX_PATH);
    std::string filter = filter_of({d.kind == DocKind::Explorer ? 507u : 508u}) ;
    filter.pop_back();
    filter += "Tab-separated Text (.txt)|*.txt|" + fen_text(509) + "|";
    const std::string title = fen_text(d.kind == DocKind::Explorer ? 2143 : 2144);
    if (!ZonSaveFileDlg(c.app.frame, file, filter.data(), title.c_str())) return;
    OemToCharA(file, file);
    target = file;
    // A text file takes the sheet shown, as the grid writes it, titles first.
    if (has_extension(target, ".txt")) {
      if (!d.pane.has_sheet() || !LumSaveToFile(d.pane.grid, target.c_str(), TRUE, TRUE))
        message(c.app.frame, target + "\n\n" + error_text(GetLastError()), 2030, MB_ICONERROR);
      return;
    }
    const char* ext = d.kind == DocKind::Explorer ? ".odx" : ".odm";
    if (base_name(target).find('.') == std::string::npos) target += ext;
  }
  save_document(d, target);
}

void do_program(Ctx& c, UINT id) {
  ExplorerFile* f = c.ex->selected_file();
  if (!confirm(c.app.frame, fen_text(id) + ":\n" + f->path)) return;
  KorContext* k = f->ctx.get();
  BOOL ok = FALSE;
  UINT done_caption = 2035;
  switch (id) {
    case 706: ok = KorExecute(k, nullptr, nullptr, 0); break;
    case 707: ok = KorLoad(k, nullptr); break;
    case 708: ok = KorRegister(k, 0, 1); done_caption = 2036; break;
    default: ok = KorRegister(k, 0, 0); done_caption = 2037; break;
  }
  if (!ok) {
    const DWORD code = GetLastError();
    std::string why = code == KOR_ERROR_REGISTER_NOTHING ? fen_text(id == 709 ? 2047 : 2046) : error_text(code);
    message(c.app.frame, why, 2030, MB_ICONERROR);
  } else if (id == 708 || id == 709) {
    message(c.app.frame, fen_text(id) + ":\n" + f->path, done_caption, MB_ICONINFORMATION);
  }
}

// As the frame's close box: Confirm Exit and Save Settings On Exit have their say.
void do_exit(Ctx& c, UINT) { SendMessageA(c.app.frame, WM_CLOSE, 0, 0); }

void do_cut(Ctx& c, UINT) {
  ExplorerFile* f = c.ex->selected_file();
  if (!f) {
    message(c.app.frame, fen_text(2157), 2029, MB_ICONINFORMATION);
    return;
  }
  put_path_on_clipboard(c.app.frame, f->path);
  c.ex->remove(f);
}

void do_copy(Ctx& c, UINT id) { c.doc->pane.copy(c.app.frame, id == 713); }

void do_paste(Ctx& c, UINT) {
  const std::vector<std::string> paths = clipboard_paths(c.app.frame);
  if (paths.empty()) return;
  Explorer* e = c.ex ? c.ex : new_explorer(c.app);
  if (!e) return;
  for (const std::string& p : paths) e->add(p);
}

void do_clear(Ctx& c, UINT) {
  ExplorerFile* f = c.ex->selected_file();
  if (!f) {
    message(c.app.frame, fen_text(2157), 2029, MB_ICONINFORMATION);
    return;
  }
  if (confirm(c.app.frame, fen_text(2154) + "\n" + f->path)) c.ex->remove(f);
}

void do_clear_all(Ctx& c, UINT) {
  if (confirm(c.app.frame, fen_text(2155))) c.ex->remove_all();
}

void do_select_all(Ctx& c, UINT) { c.doc->pane.select_all(); }
// One font for every tree or every sheet, the open ones and those still to come.
void do_font(Ctx& c, UINT id) {
  const bool sheet = id == 720;
  suite::UniqueFont& kept = sheet ? c.app.sheet_font : c.app.tree_font;
  LOGFONTA lf{};
  GetObjectA(kept ? static_cast<HGDIOBJ>(kept.get()) : GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  COLORREF colour = c.app.sheet_colour == CLR_INVALID ? GetSysColor(COLOR_WINDOWTEXT) : c.app.sheet_colour;
  if (!ZonFontDlg(c.app.frame, &lf, sheet ? &colour : nullptr)) return;
  suite::UniqueFont font(CreateFontIndirectA(&lf));
  if (!font) return;
  for (Document* d : documents(c.app)) d->pane.set_font(sheet, font.get(), colour);
  if (sheet) c.app.sheet_colour = colour;
  kept = std::move(font);  // after the panes took the new one: the old is free to go
}
void do_refresh(Ctx& c, UINT) { c.doc->refresh(); }

void do_entries(Ctx& c, UINT id) {
  FileEntries& o = c.app.entries;
  switch (id) {
    case 726: o.by_description = false; break;
    case 727: o.by_description = true; break;
    case 728: o.path = !o.path; break;
    case 729: o.version = !o.version; break;
    case 730: o.lower = !o.lower; break;
    default: o.short_form = !o.short_form; break;
  }
  for (Document* d : documents(c.app))
    if (d->kind == DocKind::Explorer) static_cast<Explorer*>(d)->relabel();
}
bool entries_checked(const Ctx& c, UINT id) {
  const FileEntries& o = c.app.entries;
  switch (id) {
    case 726: return !o.by_description;
    case 727: return o.by_description;
    case 728: return o.path;
    case 729: return o.version;
    case 730: return o.lower;
    default: return o.short_form;
  }
}

void do_format(Ctx& c, UINT id) {
  c.app.view.set(id);
  for (Document* d : documents(c.app)) d->pane.apply_formats();
}
bool format_checked(const Ctx& c, UINT id) { return c.app.view.checked(id); }

void do_explore(Ctx& c, UINT) {
  const std::string p = item_path(*c.ex);
  if (p.empty()) {
    message(c.app.frame, fen_text(2157), 2029, MB_ICONINFORMATION);
    return;
  }
  open_file(c.app.frame, p.c_str());
}

// The file of the running module, task or process the selection stands for: the
// selected sheet row's path, or else the selected process's executable.
std::string selected_executable(const Ctx& c) {
  if (c.mon) return c.mon->selected_path();
  if (!c.ex) return std::string();
  std::string p = c.ex->pane.selected_text("Path");
  const TreeNode* n = c.ex->pane.selected_node();
  if (p.empty() && n && n->kind == NodeKind::ProcessModules) p = item_path(*c.ex);
  return p;
}
bool has_selected_executable(const Ctx& c) { return !selected_executable(c).empty(); }
void do_as_explorer(Ctx& c, UINT) {
  const std::string p = selected_executable(c);
  open_file(c.app.frame, p.c_str());
}

void do_memory_usage(Ctx& c, UINT) { show_memory_usage(c.app); }

void do_find(Ctx& c, UINT) { open_find(c.app); }
void do_symbols(Ctx& c, UINT) { show_symbols(c.app); }
void do_dates(Ctx& c, UINT id) { change_dates(c.app, id); }
// The executable the tree's selection stands for, else the selected sheet row's.
std::string properties_path(const Ctx& c) {
  std::string p = c.ex ? item_path(*c.ex) : std::string();
  return p.empty() ? selected_executable(c) : p;
}
bool has_properties_path(const Ctx& c) { return !properties_path(c).empty(); }
void do_properties(Ctx& c, UINT) { show_properties(c.app, properties_path(c)); }

bool has_registry_row(const Ctx& c) { return c.ex && !c.ex->selected_registry_entry().empty(); }
void do_registry_entry(Ctx& c, UINT) { message(c.app.frame, c.ex->selected_registry_entry(), 2029, MB_ICONINFORMATION); }

void do_new_monitor(Ctx& c, UINT) { new_monitor(c.app, 0); }
void do_as_monitor(Ctx& c, UINT) { new_monitor(c.app, selected_process(c)); }
void do_update(Ctx& c, UINT) { c.mon->update(); }
void do_changes(Ctx& c, UINT) { c.mon->show_changes(); }

// Ends the selected 16-bit task, through the probe, once the user agrees to what that
// can cost.
void terminate_task(Ctx& c, DWORD handle) {
  KorTaskEntry t{}, found{};
  while (KorEnumTasks(&t))
    if (t.task_handle == handle) found = t;
  if (!found.task_handle) {
    message(c.app.frame, fen_text(2157), 2029, MB_ICONINFORMATION);
    return;
  }
  const std::string who = base_name(field_text(found.exe_path, sizeof found.exe_path)) + " (" + std::to_string(handle) + ")";
  if (MessageBoxA(c.app.frame, (fen_text(2095) + "\n\n" + who).c_str(), fen_text(2033).c_str(),
                  MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) != IDOK)
    return;
  if (!KorTerminateTask(&found)) {
    message(c.app.frame, who + "\n\n" + error_text(GetLastError()), 2030, MB_ICONERROR);
    return;
  }
  c.doc->refresh();
}

// Ends the selected process (or 16-bit task) once the user agrees to what that can cost.
void do_terminate(Ctx& c, UINT) {
  if (const DWORD task = selected_task(c)) return terminate_task(c, task);
  const DWORD pid = selected_process(c);
  KorProcessEntry p{}, found{};
  while (KorEnumProcesses(&p))
    if (p.process_id == pid) found = p;
  if (!found.process_id) {
    message(c.app.frame, fen_text(2157), 2029, MB_ICONINFORMATION);
    return;
  }
  const std::string who = field_text(found.file_name, sizeof found.file_name) + " (" + std::to_string(pid) + ")";
  if (MessageBoxA(c.app.frame, (fen_text(2094) + "\n\n" + who).c_str(), fen_text(2033).c_str(),
                  MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) != IDOK)
    return;
  found.cursor = 0;
  if (!KorTerminateProcess(&found)) {
    message(c.app.frame, who + "\n\n" + error_text(GetLastError()), 2030, MB_ICONERROR);
    return;
  }
  c.doc->refresh();
}

void do_window(Ctx& c, UINT id) {
  HWND client = c.app.client;
  switch (id) {
    case 759: SendMessageA(client, WM_MDICASCADE, 0, 0); break;
    case 760: SendMessageA(client, WM_MDITILE, MDITILE_VERTICAL, 0); break;
    case 761: SendMessageA(client, WM_MDITILE, MDITILE_HORIZONTAL, 0); break;
    case 762: SendMessageA(client, WM_MDIICONARRANGE, 0, 0); break;
    default:
      if (!confirm(c.app.frame, fen_text(2119))) return;
      for (Document* d : documents(c.app)) SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(d->wnd), 0);
      break;
  }
}
bool has_windows(const Ctx& c) { return !documents(c.app).empty(); }

void do_about(Ctx& c, UINT) { message(c.app.frame, fen_text(800), 2029, MB_ICONINFORMATION); }

// ---- the Options, Tools and Help menus (options_win.h)

bool* option_of(App& a, UINT id) {
  Options& o = a.options;
  switch (id) {
    case 747: return &o.toolbar;
    case 748: return &o.status_bar;
    case 749: return &o.tooltips;
    case 750: return &o.save_on_exit;
    default: return &o.confirm_exit;
  }
}
void do_option(Ctx& c, UINT id) {
  bool* o = option_of(c.app, id);
  *o = !*o;
  apply_bars(c.app);
}
bool option_checked(const Ctx& c, UINT id) { return *option_of(c.app, id); }
void do_save_settings(Ctx& c, UINT) { save_settings_command(c.app); }
bool has_tool(const Ctx&, UINT id) { return !tool_command(id).empty(); }
void do_tool(Ctx& c, UINT id) { start_tool(c.app, id); }
void do_help(Ctx& c, UINT id) { show_help(c.app, id); }
bool can_browse(const Ctx& c) { return has_browser() && !c.app.options.address.empty(); }
void do_latest(Ctx& c, UINT) {
  if (!ZonBrowseWeb(c.app.options.address.c_str()))
    message(c.app.frame, c.app.options.address + "\n\n" + error_text(GetLastError()), 2030, MB_ICONERROR);
}

void do_next_pane(Ctx& c, UINT) {
  if (!c.doc) return;
  SetFocus(GetFocus() == c.doc->pane.tree ? c.doc->pane.grid : c.doc->pane.tree);
}

struct Command {
  UINT first, last;  // a run of ids that share their rule
  bool (*can)(const Ctx&);
  void (*run)(Ctx&, UINT);
  bool (*checked)(const Ctx&, UINT);
  bool (*can_id)(const Ctx&, UINT) = nullptr;  // instead of can, for a run whose ids differ
};

constexpr Command kCommands[] = {
    {700, 700, always, do_new_monitor, nullptr},
    {701, 701, always, do_open, nullptr},
    {702, 702, has_explorer, do_add, nullptr},
    {703, 704, has_document_text, do_save, nullptr},
    {705, 705, has_document, do_find, nullptr},
    {706, 706, can_run_file, do_program, nullptr},
    {707, 707, can_load_file, do_program, nullptr},
    {708, 708, can_register_file, do_program, nullptr},
    {709, 709, can_unregister_file, do_program, nullptr},
    {710, 710, always, do_exit, nullptr},
    {711, 711, explorer_has_files, do_cut, nullptr},
    {712, 713, has_sheet, do_copy, nullptr},
    {714, 714, clipboard_has_files, do_paste, nullptr},
    {715, 715, explorer_has_files, do_clear, nullptr},
    {716, 716, explorer_has_files, do_clear_all, nullptr},
    {717, 717, has_sheet, do_select_all, nullptr},
    {718, 718, has_monitor, do_update, nullptr},
    {719, 720, always, do_font, nullptr},
    {721, 721, has_selected_process, do_as_monitor, nullptr},
    {722, 722, has_selected_executable, do_as_explorer, nullptr},
    {723, 723, always, do_memory_usage, nullptr},
    {724, 724, always, do_symbols, nullptr},
    {725, 725, has_monitor, do_changes, nullptr},
    {726, 731, always, do_entries, entries_checked},
    {732, 740, always, do_format, format_checked},
    {741, 743, always, do_dates, format_checked},
    {744, 745, always, do_format, format_checked},
    {746, 746, has_document, do_refresh, nullptr},
    {747, 751, always, do_option, option_checked},
    {752, 752, always, do_save_settings, nullptr},
    {753, 758, always, do_tool, nullptr, has_tool},
    {759, 763, has_windows, do_window, nullptr},
    {764, 767, always, do_help, nullptr},
    {768, 768, can_browse, do_latest, nullptr},
    {770, 770, always, do_about, nullptr},
    {772, 773, has_selected_file, do_explore, nullptr},
    {774, 774, has_properties_path, do_properties, nullptr},
    {775, 775, has_registry_row, do_registry_entry, nullptr},
    {776, 776, has_selected_program, do_terminate, nullptr},
    {FEN_CMD_NEXT_PANE, FEN_CMD_NEXT_PANE, has_document, do_next_pane, nullptr},
};

const Command* find(UINT id) {
  for (const Command& c : kCommands)
    if (id >= c.first && id <= c.last) return &c;
  return nullptr;
}

}  // namespace

bool can_run(const Command& c, const Ctx& ctx, UINT id) { return c.can_id ? c.can_id(ctx, id) : c.can(ctx); }

bool command_enabled(App& app, UINT id) {
  const Command* c = find(id);
  return c && can_run(*c, context(app), id);
}

bool command_checked(const App& app, UINT id) {
  const Command* c = find(id);
  return c && c->checked && c->checked(context(const_cast<App&>(app)), id);
}

void run_command(App& app, UINT id) {
  const Command* c = find(id);
  Ctx ctx = context(app);
  if (c && can_run(*c, ctx, id)) c->run(ctx, id);
}

void update_popup(App& app, HMENU m) {
  const int n = GetMenuItemCount(m);
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
    if (!GetMenuItemInfoA(m, i, TRUE, &mi) || (mi.fType & MFT_SEPARATOR)) continue;
    if (mi.hSubMenu) {
      update_popup(app, mi.hSubMenu);
      continue;
    }
    if (mi.wID >= 50000) continue;  // the window list the platform keeps
    EnableMenuItem(m, i, MF_BYPOSITION | (command_enabled(app, mi.wID) ? MF_ENABLED : MF_GRAYED));
    CheckMenuItem(m, i, MF_BYPOSITION | (command_checked(app, mi.wID) ? MF_CHECKED : MF_UNCHECKED));
  }
}

}  // namespace korview
