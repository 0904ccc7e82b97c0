/*
 * Runs the main window of a Windows viewer that lists an executable's parts in a tree and shows
 * the chosen part as a sheet in a grid. create_main_window hands an Explorer to the window, which
 * keeps it in its user data, and run pumps messages until the quit. A file enters through open,
 * which rebuilds the tree and selects the first item; the selection notice then drives show, which
 * builds the sheet, fills the grid and writes the status bar. Tree items hold raw pointers into
 * Explorer::root and Explorer::system, so items must be deleted before those nodes change. Menu
 * and accelerator commands meet in command, which asks can before it acts.
 */
#include "tools/korview/app_win.h"

#include <commctrl.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/handle_win.h"
#include "fenres.h"
#include "korlib.h"
#include "lumgrid.h"
#include "tavstore.h"
#include "tools/korview/sheets_win.h"
#include "tools/korview/start_win.h"
#include "zonutil.h"

namespace korview {
namespace {

constexpr char kClass[] = "KorviewExplorer";
constexpr UINT kTreeId = 1, kGridId = 2, kStatusId = 3;
constexpr UINT kMsgStart = WM_APP + 1;  // posted: offer the start dialog once shown

// Commands of menu 7001 and the context menus.
enum Cmd : UINT {
  // The values double as fenres text ids: WM_MENUSELECT and confirm pass a command straight to
  // fen_text, so renumbering one changes its texts as well as its menu item.
  kOpen = 701, kSave = 703, kSaveAs = 704, kRun = 706, kLoad = 707, kRegister = 708, kUnregister = 709, kExit = 710,
  kCopy = 712, kCopyAll = 713, kSelectAll = 717, kFontTree = 719, kFontSheet = 720, kAddrHex = 732, kAddrDec = 733,
  kSizeDec = 734, kSizeHex = 735, kFlagsHex = 736, kFlagsBin = 737, kFlagsDec = 738, kEnumDec = 739, kEnumHex = 740,
  kHexPrefix = 744, kHexLower = 745, kRefresh = 746, kAbout = 770
};

struct CloseKor { void operator()(KorContext* c) const noexcept { KorClose(c); } };
struct CloseImages { void operator()(HIMAGELIST l) const noexcept { ImageList_Destroy(l); } };
struct CloseMenu { void operator()(HMENU m) const noexcept { DestroyMenu(m); } };
using UniqueKor = suite::Unique<suite::NullP<KorContext*, CloseKor>>;
using UniqueImages = suite::Unique<suite::NullP<HIMAGELIST, CloseImages>>;
using UniqueMenu = suite::Unique<suite::NullP<HMENU, CloseMenu>>;

// The number bases the View menu chooses; each number column follows its kind's.
struct ViewFormat {
  bool addr_hex = true, size_hex = false, enum_hex = false, prefix = true, lower = false;
  int flags_base = 0;  // 0 hexadecimal, 1 binary, 2 decimal

  // Builds the grid's format word for one kind of number. With the defaults an Address gives
  // RIGHT, HEX and PREFIX, while a Size gives RIGHT alone, which is plain decimal. Text gives 0.
  DWORD word(Num kind) const {
    DWORD f = LUMF_RIGHT;
    bool hex = false;
    switch (kind) {
      case Num::Text: return 0;
      case Num::Count: return f;
      case Num::Address: hex = addr_hex; break;
      case Num::Size: hex = size_hex; break;
      case Num::Enum: hex = enum_hex; break;
      case Num::Flags:
        // Binary returns early, so the prefix and lower-case choices affect hexadecimal columns
        // alone.
        if (flags_base == 1) return f | LUMF_BINARY;
        hex = flags_base == 0;
        break;
    }
    if (!hex) return f;
    return f | LUMF_HEX | (prefix ? LUMF_PREFIX : 0) | (lower ? LUMF_LOWERCASE : 0);
  }
};

// The state behind one main window. It is deleted at WM_NCDESTROY, when the child windows are
// already gone, so the fonts and the image list outlive the controls that use them.
struct Explorer {
  HWND wnd = nullptr, tree = nullptr, grid = nullptr, status = nullptr;
  UniqueKor ctx;
  std::string path;  // the opened file, as given to korlib
  TreeNode root;
  TreeNode system;  // the running processes, below the file's tree
  // Points into root or system and is compared by address, so it must be cleared before either
  // tree is replaced; close_file does that.
  const TreeNode* shown = nullptr;
  std::vector<Column> columns;  // the kinds and titles of the sheet shown
  // Stays 0 when the sheet has no rows; has_sheet then turns saving and copying off.
  std::size_t rows = 0;
  ViewFormat view;
  UniqueImages images;
  // A failed icon is kept as -1, so it is not loaded again for each node that asks for it.
  std::map<UINT, int> image_of;  // fenres icon id -> image list index
  suite::UniqueFont tree_font, sheet_font;
  UniqueMenu menu;
  HACCEL accel = nullptr;  // fenres owns it
  double sheet_ms = 0;
  std::string save_path;
  bool* adopted = nullptr;  // set once the window owns the explorer
};

// Gives null before WM_NCCREATE has stored the pointer and after WM_NCDESTROY has cleared it,
// which is why the callers test the result.
Explorer* of(HWND w) { return reinterpret_cast<Explorer*>(GetWindowLongPtrA(w, GWLP_USERDATA)); }

void message(HWND owner, const std::string& text, UINT caption_id, UINT icon) {
  MessageBoxA(owner, text.c_str(), fen_text(caption_id).c_str(), icon | MB_OK);
}

// "System Error %d: %s" or the application's own code and text, from fenres.
std::string error_text(DWORD code) {
  char buf[600];
  // These two codes have texts of their own and must be caught before the general cases below.
  if (code == KOR_ERROR_NOT_EXECUTABLE) return fen_text(2040);
  if (code == KOR_ERROR_REGISTER_NOTHING) return fen_text(2046);
  // Bit 29 marks application-defined codes in Windows, for which the system has no message text.
  if (code & 0x20000000u) {
    std::snprintf(buf, sizeof buf, fen_text(2038).c_str(), static_cast<int>(code), fen_text(2049).c_str());
    return buf;
  }
  char sys[400] = {};
  // The inserts are ignored because some system messages contain placeholders such as %1 and no
  // arguments are passed for them. A code without a text returns 0 and gets the fallback text
  // instead.
  if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, sys, sizeof sys,
                      nullptr))
    std::snprintf(sys, sizeof sys, "%s", fen_text(2049).c_str());
  std::snprintf(buf, sizeof buf, fen_text(2039).c_str(), static_cast<int>(code), sys);
  return buf;
}

// Returns the image list index for a fenres icon, loading it on first use and answering from
// image_of afterwards. It needs e.images to exist already.
int image(Explorer& e, UINT icon) {
  auto it = e.image_of.find(icon);
  if (it != e.image_of.end()) return it->second;
  int index = -1;
  if (HICON h = FenIcon(icon, 1)) {
    index = ImageList_AddIcon(e.images.get(), h);
    // The image list keeps its own copy of the picture, so the icon handle is released here.
    DestroyIcon(h);
  }
  e.image_of[icon] = index;
  return index;
}

std::string label(const TreeNode& n) { return n.label_id ? fen_text(n.label_id) : n.label; }

// Adds a node and, by recursion, its children in order. The node must already sit at its final
// place inside the Explorer, because each item stores its address; moving or reassigning the tree
// afterwards would leave the items pointing at dead nodes.
void insert(Explorer& e, const TreeNode& n, HTREEITEM parent) {
  const std::string text = label(n);
  TVINSERTSTRUCTA ins{};
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  // The tree control copies the text during the call, so a local string is enough; the cast is
  // there because the structure's field is not const.
  ins.item.pszText = const_cast<char*>(text.c_str());
  ins.item.iImage = ins.item.iSelectedImage = image(e, n.icon_id);
  ins.item.lParam = reinterpret_cast<LPARAM>(&n);
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(e.tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  for (const TreeNode& c : n.children) insert(e, c, item);
  // Expanding waits until the children are in, since an item without children has nothing to
  // expand. Deeper levels stay closed.
  if (!parent) SendMessageA(e.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
}

void set_status(Explorer& e, int part, const std::string& text) {
  SendMessageA(e.status, SB_SETTEXTA, part, reinterpret_cast<LPARAM>(text.c_str()));
}

// Every number cell of a column gets its kind's format word.
void apply_formats(Explorer& e) {
  for (std::size_t c = 0; c < e.columns.size(); ++c) {
    if (e.columns[c].kind == Num::Text || !e.rows) continue;
    LumCellAttributes a{};
    a.text_color = GetSysColor(COLOR_WINDOWTEXT);
    a.back_color = GetSysColor(COLOR_WINDOW);
    a.format = e.view.word(e.columns[c].kind);
    // Grid columns and rows count from 1, while the vectors here count from 0.
    LumSetColCells(e.grid, static_cast<DWORD>(c + 1), &a);
  }
}

// Column widths from the widest text each column can show: measuring the longest
// text of a column instead of every cell keeps a sheet of many rows quick.
void size_columns(Explorer& e, const Sheet& s) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(e.grid, WM_GETFONT, 0, 0));
  for (std::size_t c = 0; c < s.cols.size(); ++c) {
    const Column& col = s.cols[c];
    std::string widest = col.title;
    if (col.kind == Num::Text) {
      for (const std::string& t : col.texts)
        if (t.size() > widest.size()) widest = t;
    } else {
      DWORD top = 0;
      // The largest value also has the most decimal digits, so one pass over the numbers is
      // enough.
      for (DWORD v : col.nums) top = v > top ? v : top;
      const DWORD f = e.view.word(col.kind);
      // Binary counts 32 digits and hexadecimal 8, or 10 with the prefix; decimal takes the length
      // of the largest value, so 70000 counts 5. One more is added as slack, and the column is
      // measured as that many D letters unless its title is longer.
      const std::size_t digits = (f & LUMF_BINARY) ? 32 : (f & LUMF_HEX) ? 8 + ((f & LUMF_PREFIX) ? 2 : 0)
                                                                        : std::to_string(top).size();
      if (digits + 1 > widest.size()) widest.assign(digits + 1, 'D');
    }
    DWORD w = 0;
    // If the text cannot be measured, 8 pixels a character stand in for it. The 12 added below
    // leave room around the text.
    if (!ZonCalcStringLengthWnd(e.grid, font, widest.c_str(), &w)) w = static_cast<DWORD>(8 * widest.size());
    LumSetColumnWidth(e.grid, static_cast<DWORD>(c + 1), static_cast<int>(w + 12));
  }
}

// Replaces the grid's contents with a sheet. The order matters: old cells go first, then the
// columns are added, then their default formats are set, and the cells come last so that they pick
// those formats up.
void fill(Explorer& e, const Sheet& s) {
  LumClear(e.grid);
  e.columns.clear();
  e.rows = 0;
  for (const Column& c : s.cols) {
    // Sorted columns: a title click orders the rows by the column.
    const DWORD options = TAV_OPT_SORTED | (c.type == TAV_TYPE_TEXT ? TAV_OPT_NOCASE : 0);
    LumAddColumn(e.grid, c.title.c_str(), c.type, options);
    // The texts and numbers are left empty here; set_view and do_font need no more than the kinds
    // and the column count.
    e.columns.push_back(Column{c.title, c.kind, c.type, {}, {}});
  }
  // A sheet without rows still shows its column titles, but e.rows stays 0.
  if (s.rows && !s.cols.empty()) {
    // The format goes into each column's defaults, which every new cell copies.
    for (std::size_t c = 0; c < s.cols.size(); ++c) {
      LumColumnRecord* rec = nullptr;
      if (LumGetColAttributes(e.grid, static_cast<DWORD>(c + 1), &rec) && rec)
        rec->defaults.format = e.view.word(s.cols[c].kind);
    }
    // Rows in order: each new row grows the grid once, then takes its values.
    for (std::size_t r = 0; r < s.rows; ++r)
      for (std::size_t c = 0; c < s.cols.size(); ++c) {
        const Column& col = s.cols[c];
        // The grid takes an untyped pointer: to the characters for a text column, to the DWORD
        // itself for a number column. This must agree with the type given to LumAddColumn.
        const void* v = col.kind == Num::Text ? static_cast<const void*>(col.texts[r].c_str())
                                              : static_cast<const void*>(&col.nums[r]);
        LumSetCell(e.grid, static_cast<DWORD>(c + 1), static_cast<DWORD>(r + 1), v, nullptr);
      }
    e.rows = s.rows;
  }
  LumEnableSort(e.grid, TRUE);
  if (e.rows) {
    size_columns(e, s);
    LumShowRowbarNumeric(e.grid, TRUE);
  }
  LumRefresh(e.grid);
  InvalidateRect(e.grid, nullptr, TRUE);
}

// Names the kinds that come from the running system and not from a file; show accepts them even
// when no file is open.
bool system_node(NodeKind k) {
  return k == NodeKind::Processes || k == NodeKind::ProcessModules || k == NodeKind::ProcessThreads;
}

// Builds and displays the sheet of a tree node. It runs from the tree's selection notice, so other
// code shows a node by selecting its item. A null node, or a file node without an open file,
// changes nothing.
void show(Explorer& e, const TreeNode* n) {
  if (!n || (!e.ctx && !system_node(n->kind))) return;
  const auto t0 = std::chrono::steady_clock::now();
  const Sheet s = build_sheet(e.ctx.get(), n->kind, n->index);
  fill(e, s);
  // Painting is forced now so that the measured time includes it; otherwise the paint would come
  // later from the message loop.
  UpdateWindow(e.grid);
  e.sheet_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  e.shown = n;
  char buf[160];
  char rows[16] = {};
  // The largest DWORD, 4,294,967,295, takes 13 characters and a terminator, so 16 bytes are
  // enough.
  ZonAddCommas(rows, static_cast<DWORD>(s.rows));
  std::snprintf(buf, sizeof buf, "%s: %s rows, %.0f ms", label(*n).c_str(), rows, e.sheet_ms);
  set_status(e, 0, buf);
  // The second part is written in both cases, or the error of an earlier sheet would stay on view.
  if (s.error) set_status(e, 1, error_text(s.error));
  else set_status(e, 1, std::string());
}

// Empties the window back to no file. The tree items go before root and system are replaced,
// because their lParam values point into those nodes, and the korlib context is released last.
void close_file(Explorer& e) {
  e.shown = nullptr;
  SendMessageA(e.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  LumClear(e.grid);
  e.columns.clear();
  e.rows = 0;
  e.root = TreeNode{};
  e.system = TreeNode{};
  e.ctx.reset();
}

// Reads the running processes and adds them as the last top-level item. The tree must hold no
// items from an earlier e.system, so callers use it after close_file or on a new tree.
void insert_system(Explorer& e) {
  e.system = system_tree();
  insert(e, e.system, nullptr);
  HTREEITEM first = reinterpret_cast<HTREEITEM>(SendMessageA(e.tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  HTREEITEM last = first;
  while (HTREEITEM next = reinterpret_cast<HTREEITEM>(SendMessageA(e.tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                   reinterpret_cast<LPARAM>(last))))
    last = next;
  // With a file open its tree comes first and the process branch is closed below it. With no file
  // the branch is the sole top-level item, first equals last, and it stays open.
  if (last != first) SendMessageA(e.tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(last));
}

// Cuts after the last separator of either kind, so C:\dir\a.dll gives a.dll; a name without a
// separator comes back whole.
std::string base_name(const std::string& p) {
  const std::size_t cut = p.find_last_of("\\/");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

// A Linux path (from a drop of the host's file manager or a command line) is a path
// on drive Z: to the Windows side.
std::string windows_path(std::string p) {
  // For example /home/a.dll becomes Z:/home/a.dll here and Z:\home\a.dll after the loop.
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(p.c_str(), MAX_PATH, full, nullptr);
  // GetFullPathNameA returns 0 on failure and the needed size when the buffer is too small; in
  // both cases the unexpanded path is used.
  return n > 0 && n < MAX_PATH ? std::string(full) : p;
}

// Opens a file and replaces the one shown. Returns false, after telling the user, if korlib cannot
// open it.
bool open(Explorer& e, const std::string& given) {
  std::string p = windows_path(given);
  // The new context is made before the old file is closed, so a failed open leaves the present
  // file and its tree as they were.
  UniqueKor ctx(KorOpen(p.data()));
  if (!ctx) {
    message(e.wnd, p + "\n\n" + error_text(GetLastError()), 2030, MB_ICONERROR);
    return false;
  }
  close_file(e);
  e.ctx = std::move(ctx);
  e.path = p;
  e.root = file_tree(e.ctx.get(), base_name(p));
  insert(e, e.root, nullptr);
  insert_system(e);
  add_recent(p);
  SetWindowTextA(e.wnd, (base_name(p) + " - " + fen_text(2029)).c_str());
  // The file's tree was inserted before the system branch, so the first top-level item is the
  // file. Selecting it makes the tree send TVN_SELCHANGEDA, which fills the grid through show.
  HTREEITEM first = reinterpret_cast<HTREEITEM>(SendMessageA(e.tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  SendMessageA(e.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(first));
  return true;
}

// The tree item whose node is `n`, searched below `item`.
HTREEITEM find_item(HWND tree, HTREEITEM item, const TreeNode* n) {
  for (; item; item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                 reinterpret_cast<LPARAM>(item)))) {
    TVITEMA it{};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    if (reinterpret_cast<const TreeNode*>(it.lParam) == n) return item;
    HTREEITEM child = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                                reinterpret_cast<LPARAM>(item)));
    if (HTREEITEM hit = find_item(tree, child, n)) return hit;
  }
  return nullptr;
}

// Walks the file again and shows the same node: the path of kinds and indexes from
// the root leads to the new tree's node.
void refresh(Explorer& e) {
  // With no file open there is just the process list to read again.
  if (!e.ctx) {
    close_file(e);
    insert_system(e);
    return;
  }
  std::vector<std::pair<NodeKind, DWORD>> trail;
  // Finds the shown node by address. The trail must be taken before open runs, because open
  // destroys the old nodes.
  std::function<bool(const TreeNode&)> seek = [&](const TreeNode& n) {
    if (&n == e.shown) return true;
    for (const TreeNode& c : n.children)
      if (seek(c)) {
        // Steps are added while the recursion unwinds, deepest first, so putting each at the front
        // leaves them in order from the root down. If the root itself is shown the trail stays
        // empty.
        trail.insert(trail.begin(), {c.kind, c.index});
        return true;
      }
    return false;
  };
  // False when a process node is shown, since the search covers the file's tree alone; the view
  // then stays on the first item that open selects.
  const bool had = e.shown && seek(e.root);
  const std::string p = e.path;
  if (!open(e, p) || !had) return;
  const TreeNode* n = &e.root;
  for (const auto& step : trail) {
    const TreeNode* next = nullptr;
    for (const TreeNode& c : n->children)
      if (c.kind == step.first && c.index == step.second) next = &c;
    // If a step has no match in the new tree, the deepest node reached so far is selected.
    if (!next) break;
    n = next;
  }
  HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageA(e.tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  if (HTREEITEM item = find_item(e.tree, root, n))
    SendMessageA(e.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

std::string filter_of(std::initializer_list<UINT> ids) {
  std::string f;
  for (UINT id : ids) f += fen_text(id);
  return f + "|";
}

void do_open(Explorer& e) {
  char file[MAX_PATH] = {};
  std::string filter = filter_of({500, 501, 502, 503, 504, 505, 506, 509});
  DWORD index = 1;
  if (!ZonOpenFileDlg(e.wnd, file, filter.data(), nullptr, &index, 0)) return;
  OemToCharA(file, file);  // the dialog hands the path back in the OEM set
  open(e, file);
}

// Guards saving and copying: there must be a grid with at least one row and one column.
bool has_sheet(const Explorer& e) { return e.grid && e.rows && !e.columns.empty(); }

// Save reuses the last chosen path and asks when there is none; Save As asks each time. Cancelling
// the dialog leaves the remembered path alone.
void do_save(Explorer& e, bool ask) {
  if (!has_sheet(e)) return;
  if (ask || e.save_path.empty()) {
    char file[MAX_PATH] = {};
    std::string filter = "Tab-separated Text (.txt)|*.txt|" + fen_text(509) + "|";
    if (!ZonSaveFileDlg(e.wnd, file, filter.data(), nullptr)) return;
    // The ANSI form of OemToCharA may convert a string in place.
    OemToCharA(file, file);
    e.save_path = file;
  }
  if (!LumSaveToFile(e.grid, e.save_path.c_str(), TRUE, TRUE))
    message(e.wnd, e.save_path + "\n\n" + error_text(GetLastError()), 2030, MB_ICONERROR);
}

// The selection (or the whole sheet) as the grid saves it: tab-separated display texts.
void do_copy(Explorer& e, bool all) {
  if (!has_sheet(e)) return;
  char dir[MAX_PATH], tmp[MAX_PATH];
  // Passing 0 makes GetTempFileNameA create the file to reserve its name, so it exists from here
  // on and has to be deleted below.
  if (!GetTempPathA(MAX_PATH, dir) || !GetTempFileNameA(dir, "kv", 0, tmp)) return;
  std::string text;
  if (LumSaveToFile(e.grid, tmp, all ? TRUE : FALSE, all ? TRUE : FALSE)) {
    if (FILE* f = std::fopen(tmp, "rb")) {
      char buf[65536];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
  }
  DeleteFileA(tmp);
  if (!ZonCopyStringToClipboard(e.wnd, text.c_str(), CF_TEXT, TRUE, TRUE))
    message(e.wnd, error_text(GetLastError()), 2030, MB_ICONERROR);
}

bool confirm(Explorer& e, UINT what) {
  const std::string q = fen_text(what) + ":\n" + e.path;
  return MessageBoxA(e.wnd, q.c_str(), fen_text(2033).c_str(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

// Runs, loads, registers or unregisters the open file once the user has agreed. Running and
// loading are silent on success; the other two report it.
void do_program(Explorer& e, UINT cmd) {
  if (!e.ctx || !confirm(e, cmd)) return;
  BOOL ok = FALSE;
  UINT done_caption = 2035;
  switch (cmd) {
    case kRun: ok = KorExecute(e.ctx.get(), nullptr, nullptr, 0); break;
    case kLoad: ok = KorLoad(e.ctx.get(), nullptr); break;
    case kRegister: ok = KorRegister(e.ctx.get(), 0, 1); done_caption = 2036; break;
    default: ok = KorRegister(e.ctx.get(), 0, 0); done_caption = 2037; break;
  }
  if (!ok) {
    // The error code is read first, because the calls that fetch texts could replace it.
    const DWORD code = GetLastError();
    std::string why = code == KOR_ERROR_REGISTER_NOTHING ? fen_text(cmd == kUnregister ? 2047 : 2046) : error_text(code);
    message(e.wnd, why, 2030, MB_ICONERROR);
  } else if (cmd == kRegister || cmd == kUnregister) {
    message(e.wnd, fen_text(cmd) + ":\n" + e.path, done_caption, MB_ICONINFORMATION);
  }
}

// Lets the user choose the font of the tree or the grid, starting from the present one. The dialog
// offers a colour for the grid only, and a cancel or a failed font changes nothing.
void do_font(Explorer& e, bool sheet) {
  HWND target = sheet ? e.grid : e.tree;
  LOGFONTA lf{};
  HFONT now = reinterpret_cast<HFONT>(SendMessageA(target, WM_GETFONT, 0, 0));
  GetObjectA(now ? static_cast<HGDIOBJ>(now) : GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  COLORREF colour = GetSysColor(COLOR_WINDOWTEXT);
  if (!ZonFontDlg(e.wnd, &lf, sheet ? &colour : nullptr)) return;
  suite::UniqueFont font(CreateFontIndirectA(&lf));
  if (!font) return;
  // The control keeps the handle without owning it, so it gets the new font before the assignment
  // below replaces the stored one.
  SendMessageA(target, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
  if (sheet) {
    for (std::size_t c = 0; c < e.columns.size(); ++c)
      if (e.rows) LumSetColColor(e.grid, static_cast<DWORD>(c + 1), colour, 1);
    e.sheet_font = std::move(font);
    LumRefresh(e.grid);
    InvalidateRect(e.grid, nullptr, TRUE);
  } else {
    e.tree_font = std::move(font);
  }
}

// Changes how numbers are displayed, not the numbers. The base commands set a value and may repeat
// without effect, while prefix and lower case flip at each call. A new command here also needs a
// case in can and checked.
void set_view(Explorer& e, UINT cmd) {
  ViewFormat& v = e.view;
  switch (cmd) {
    case kAddrHex: v.addr_hex = true; break;
    case kAddrDec: v.addr_hex = false; break;
    case kSizeDec: v.size_hex = false; break;
    case kSizeHex: v.size_hex = true; break;
    case kFlagsHex: v.flags_base = 0; break;
    case kFlagsBin: v.flags_base = 1; break;
    case kFlagsDec: v.flags_base = 2; break;
    case kEnumDec: v.enum_hex = false; break;
    case kEnumHex: v.enum_hex = true; break;
    case kHexPrefix: v.prefix = !v.prefix; break;
    case kHexLower: v.lower = !v.lower; break;
    default: return;
  }
  apply_formats(e);
  LumRefresh(e.grid);
  InvalidateRect(e.grid, nullptr, TRUE);
}

// Decides whether a command is available now. Both update_popup and command use it, so a greyed
// item and a refused accelerator agree. Unknown ids give false.
bool can(const Explorer& e, UINT cmd) {
  const bool file = static_cast<bool>(e.ctx);
  const bool sheet = has_sheet(e);
  switch (cmd) {
    case kOpen: case kExit: case kFontTree: case kFontSheet: case kAbout:
    case kAddrHex: case kAddrDec: case kSizeDec: case kSizeHex: case kFlagsHex: case kFlagsBin: case kFlagsDec:
    case kEnumDec: case kEnumHex: case kHexPrefix: case kHexLower:
      return true;
    case kSave: case kSaveAs: case kCopy: case kCopyAll: return sheet;
    case kSelectAll: return sheet;
    // The process list can be refreshed without a file, provided one of its sheets is shown.
    case kRefresh: return file || e.shown;
    // Testing file first keeps korlib from being asked about a null context.
    case kRun: return file && KorGetType(e.ctx.get()) == KOR_TYPE_APPLICATION && KorGetFormat(e.ctx.get()) == KOR_FORMAT_PE;
    case kLoad: return file && KorGetType(e.ctx.get()) == KOR_TYPE_DLL && KorGetFormat(e.ctx.get()) == KOR_FORMAT_PE;
    case kRegister: return file && KorCanRegister(e.ctx.get(), 0, TRUE);
    case kUnregister: return file && KorCanRegister(e.ctx.get(), 0, FALSE);
    default: return false;
  }
}

bool checked(const Explorer& e, UINT cmd) {
  const ViewFormat& v = e.view;
  switch (cmd) {
    case kAddrHex: return v.addr_hex;
    case kAddrDec: return !v.addr_hex;
    case kSizeDec: return !v.size_hex;
    case kSizeHex: return v.size_hex;
    case kFlagsHex: return v.flags_base == 0;
    case kFlagsBin: return v.flags_base == 1;
    case kFlagsDec: return v.flags_base == 2;
    case kEnumDec: return !v.enum_hex;
    case kEnumHex: return v.enum_hex;
    case kHexPrefix: return v.prefix;
    case kHexLower: return v.lower;
    default: return false;
  }
}

// Greys what cannot be done now and ticks the chosen formats, for a menu bar popup
// or a context menu alike.
void update_popup(const Explorer& e, HMENU m) {
  // GetMenuItemCount returns -1 on failure, and the loop then does nothing.
  const int n = GetMenuItemCount(m);
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
    if (!GetMenuItemInfoA(m, i, TRUE, &mi) || (mi.fType & MFT_SEPARATOR)) continue;
    if (mi.hSubMenu) {
      update_popup(e, mi.hSubMenu);
      continue;
    }
    // Items are addressed by position, matching the loop index, so the same code serves any popup
    // whatever ids it holds.
    EnableMenuItem(m, i, MF_BYPOSITION | (can(e, mi.wID) ? MF_ENABLED : MF_GRAYED));
    CheckMenuItem(m, i, MF_BYPOSITION | (checked(e, mi.wID) ? MF_CHECKED : MF_UNCHECKED));
  }
}

void command(Explorer& e, UINT cmd) {
  // Handled before can, which does not know this id and would refuse it.
  if (cmd == FEN_CMD_NEXT_PANE) {
    SetFocus(GetFocus() == e.tree ? e.grid : e.tree);
    return;
  }
  if (!can(e, cmd)) return;  // an accelerator reaches here even for a greyed item
  switch (cmd) {
    case kOpen: do_open(e); break;
    case kSave: do_save(e, false); break;
    case kSaveAs: do_save(e, true); break;
    case kRun: case kLoad: case kRegister: case kUnregister: do_program(e, cmd); break;
    // DestroyWindow runs WM_NCDESTROY before it returns, which deletes e, so nothing after this
    // call may touch it.
    case kExit: DestroyWindow(e.wnd); break;
    case kCopy: do_copy(e, false); break;
    case kCopyAll: do_copy(e, true); break;
    case kSelectAll:
      LumSelectAll(e.grid);
      InvalidateRect(e.grid, nullptr, FALSE);
      break;
    case kFontTree: do_font(e, false); break;
    case kFontSheet: do_font(e, true); break;
    case kRefresh: refresh(e); break;
    case kAbout: message(e.wnd, fen_text(800), 2029, MB_ICONINFORMATION); break;
    default: set_view(e, cmd); break;
  }
}

void layout(Explorer& e) {
  RECT rc;
  GetClientRect(e.wnd, &rc);
  // The status bar places itself on WM_SIZE and ignores the values passed. It goes first because
  // its new height limits the two panes.
  SendMessageA(e.status, WM_SIZE, 0, 0);
  RECT sr{};
  GetWindowRect(e.status, &sr);
  const int h = rc.bottom - (sr.bottom - sr.top);
  // The tree takes three tenths of the width but at least 160 pixels: 960 gives 288, while 400
  // would give 120 and is raised to 160.
  const int split = rc.right * 3 / 10 < 160 ? 160 : rc.right * 3 / 10;
  MoveWindow(e.tree, 0, 0, split, h, TRUE);
  MoveWindow(e.grid, split + 3, 0, rc.right - split - 3, h, TRUE);
  // The first part ends at two fifths of the width; -1 stretches the second to the right edge.
  int parts[] = {rc.right * 2 / 5, -1};
  SendMessageA(e.status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
}

void context_menu(Explorer& e, HWND from, LPARAM lp) {
  UINT id = from == e.tree ? FEN_MENU_EXPLORER_TREE : from == e.grid ? FEN_MENU_DATA_SHEET : 0;
  if (!id) return;
  // The casts to short keep the sign, since screen coordinates are negative on a monitor left of
  // or above the main one.
  POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  if (lp == -1) {  // from the keyboard: at the pane's corner
    pt = POINT{8, 8};
    ClientToScreen(from, &pt);
  } else if (from == e.tree) {  // a right click chooses the item under it
    TVHITTESTINFO hit{};
    hit.pt = pt;
    ScreenToClient(e.tree, &hit.pt);
    // The selection notice is handled inside this call, so e.shown is already the clicked node
    // when the menu is chosen below.
    if (HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(e.tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))))
      SendMessageA(e.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  }
  // A process serves the process list's menu.
  if (from == e.tree && e.shown && e.shown->kind == NodeKind::ProcessModules) id = FEN_MENU_TERMINATE;
  UniqueMenu menu(FenMenu(id));
  if (!menu) return;
  // TrackPopupMenu needs a popup, which is the first submenu of the loaded menu. The choice comes
  // back to the window as WM_COMMAND.
  HMENU popup = GetSubMenu(menu.get(), 0);
  update_popup(e, popup);
  TrackPopupMenu(popup, TPM_RIGHTBUTTON, pt.x, pt.y, 0, e.wnd, nullptr);
}

// The user data is null for messages that arrive before WM_NCCREATE, so the cases that can meet
// this test e first.
LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  Explorer* e = of(w);
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      auto* created = reinterpret_cast<Explorer*>(cs->lpCreateParams);
      created->wnd = w;
      *created->adopted = true;
      // The flag lives on the stack of create_main_window, so the pointer to it is dropped as soon
      // as it has been used.
      created->adopted = nullptr;
      // DefWindowProcA must still run and return TRUE; a 0 here would cancel the creation.
      break;
    }
    case WM_CREATE: {
      HINSTANCE inst = reinterpret_cast<CREATESTRUCTA*>(lp)->hInstance;
      e->tree = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT |
                                    TVS_SHOWSELALWAYS,
                                0, 0, 100, 100, w, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kTreeId)), inst, nullptr);
      // The list must exist before insert_system below adds icons to it. The tree does not destroy
      // it, so the Explorer keeps it.
      e->images.reset(ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 24, 8));
      SendMessageA(e->tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(e->images.get()));
      LumCreateInfo info{w, 0, 0, 100, 100, kGridId, LUMS_DEFAULT, 1024};
      e->grid = LumCreate(&info);
      e->status = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, w,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kStatusId)), inst, nullptr);
      // Returning -1 makes Windows destroy the window, and WM_NCDESTROY then frees the Explorer
      // even though CreateWindowExA gives null.
      if (!e->tree || !e->grid || !e->status) return -1;
      ShowWindow(e->grid, SW_SHOW);  // a grid is made hidden
      HFONT gui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
      SendMessageA(e->tree, WM_SETFONT, reinterpret_cast<WPARAM>(gui), FALSE);
      SendMessageA(e->grid, WM_SETFONT, reinterpret_cast<WPARAM>(gui), FALSE);
      DragAcceptFiles(w, TRUE);
      insert_system(*e);
      return 0;
    }
    case WM_SIZE:
      if (e) layout(*e);
      return 0;
    case WM_SETFOCUS:
      if (e) SetFocus(e->tree);
      return 0;
    case WM_NOTIFY: {
      const auto* h = reinterpret_cast<const NMHDR*>(lp);
      if (e && h->hwndFrom == e->tree && h->code == TVN_SELCHANGEDA) {
        const auto* tv = reinterpret_cast<const NMTREEVIEWA*>(lp);
        show(*e, reinterpret_cast<const TreeNode*>(tv->itemNew.lParam));
      }
      return 0;
    }
    case WM_INITMENUPOPUP:
      if (e) update_popup(*e, reinterpret_cast<HMENU>(wp));
      return 0;
    case WM_MENUSELECT:
      if (e) {
        const UINT id = LOWORD(wp);
        // When a menu closes, Windows sends 0xFFFF as the flags and no id, which clears the hint
        // here.
        set_status(*e, 0, (HIWORD(wp) & MF_POPUP) || !id ? std::string() : fen_text(id));
      }
      return 0;
    case WM_CONTEXTMENU:
      if (e) context_menu(*e, reinterpret_cast<HWND>(wp), lp);
      return 0;
    case WM_COMMAND:
      // A zero lParam means a menu or an accelerator; notices from child controls carry their
      // window handle and are ignored.
      if (e && !lp) command(*e, LOWORD(wp));
      return 0;
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wp);
      char file[MAX_PATH] = {};
      // Takes the first dropped file alone. The name is copied out, so the drop can be released
      // before the file is opened.
      const UINT n = DragQueryFileA(drop, 0, file, MAX_PATH);
      DragFinish(drop);
      if (e && n) open(*e, file);
      return 0;
    }
    case kMsgStart:
      // The message was posted, so a file may have been opened in the meantime; then no dialog
      // appears.
      if (e && !e->ctx) {
        std::string chosen;
        if (run_start_dialog(w, chosen)) open(*e, chosen);
      }
      return 0;
    case WM_DESTROY:
      // The child windows still exist during WM_DESTROY, so close_file can empty the tree and the
      // grid here.
      if (e) close_file(*e);
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      // The pointer is cleared before the delete so that of gives null from here on.
      SetWindowLongPtrA(w, GWLP_USERDATA, 0);
      delete e;
      return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

// The static initialiser runs once, so later calls return the first result, a failure included,
// and ignore their inst.
bool register_classes(HINSTANCE inst) {
  static ATOM atom = [inst] {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = inst;
    wc.hIcon = FenIcon(FEN_ICON_FIRST, 0);
    wc.hIconSm = FenIcon(FEN_ICON_FIRST, 1);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // Windows expects a system colour index plus one as a class background.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    wc.lpszClassName = kClass;
    return RegisterClassExA(&wc);
  }();
  return atom != 0;
}

HWND create_main_window(HINSTANCE inst, const char* file, bool start_dialog, int show_cmd) {
  if (!register_classes(inst)) return nullptr;
  // From WM_NCCREATE on the window owns the explorer and frees it at WM_NCDESTROY.
  auto e = std::make_unique<Explorer>();
  e->accel = FenAccel();
  UniqueMenu menu(FenMenu(FEN_MENU_MAIN));
  // Tells who owns the Explorer after CreateWindowExA. If creation fails before WM_NCCREATE the
  // flag is false and the unique_ptr frees it; after that the window does, possibly before the
  // call returns, so ex is used only when w is valid.
  bool adopted = false;
  e->adopted = &adopted;
  Explorer* ex = e.get();
  HWND w = CreateWindowExA(0, kClass, fen_text(2029).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 960, 640,
                           nullptr, menu.get(), inst, ex);
  if (adopted) (void)e.release();
  if (!w) return nullptr;
  (void)menu.release();  // the window destroys its menu bar
  ShowWindow(w, show_cmd);
  UpdateWindow(w);
  if (file && *file) open(*ex, file);
  else if (start_dialog) PostMessageA(w, kMsgStart, 0, 0);
  return w;
}

bool open_file(HWND main, const char* path) {
  Explorer* e = of(main);
  return e && path && open(*e, path);
}

// The time of the last sheet shown in milliseconds, from building it to painting it; 0 before the
// first one.
double last_sheet_ms(HWND main) {
  Explorer* e = of(main);
  return e ? e->sheet_ms : 0;
}

// Checks IsWindow first because the window may be gone while messages are still being read. Keys
// are translated for the main window and its descendants alone, so other windows keep theirs.
bool translate(HWND main, MSG* m) {
  Explorer* e = IsWindow(main) ? of(main) : nullptr;
  return e && e->accel && (m->hwnd == main || IsChild(main, m->hwnd)) && TranslateAcceleratorA(main, e->accel, m);
}

int run(HWND main) {
  MSG m;
  // Comparing with 0 ends the loop on WM_QUIT, which returns 0, and also on an error, which
  // returns -1.
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (translate(main, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return static_cast<int>(m.wParam);
}

}  // namespace korview
