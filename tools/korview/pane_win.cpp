#include "tools/korview/pane_win.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fenres.h"
#include "korlib.h"
#include "lumgrid.h"
#include "tavstore.h"
#include "tools/korview/dates_win.h"
#include "zonutil.h"

namespace korview {

DWORD ViewFormat::word(Num kind) const {
  DWORD f = LUMF_RIGHT;
  bool hex = false;
  switch (kind) {
    case Num::Text: return 0;
    case Num::Date: return date_word(date_format());
    case Num::Count: return f;
    case Num::Address: hex = addr_hex; break;
    case Num::Size: hex = size_hex; break;
    case Num::Enum: hex = enum_hex; break;
    case Num::Flags:
      if (flags_base == 1) return f | LUMF_BINARY;
      hex = flags_base == 0;
      break;
  }
  if (!hex) return f;
  return f | LUMF_HEX | (prefix ? LUMF_PREFIX : 0) | (lower ? LUMF_LOWERCASE : 0);
}

bool ViewFormat::set(UINT cmd) {
  switch (cmd) {
    case 732: addr_hex = true; break;
    case 733: addr_hex = false; break;
    case 734: size_hex = false; break;
    case 735: size_hex = true; break;
    case 736: flags_base = 0; break;
    case 737: flags_base = 1; break;
    case 738: flags_base = 2; break;
    case 739: enum_hex = false; break;
    case 740: enum_hex = true; break;
    case 744: prefix = !prefix; break;
    case 745: lower = !lower; break;
    case 741: set_date_format(DateFormat::Short); break;
    case 742: set_date_format(DateFormat::Long); break;
    case 743: set_date_format(DateFormat::Sortable); break;
    default: return false;
  }
  return true;
}

bool ViewFormat::checked(UINT cmd) const {
  switch (cmd) {
    case 732: return addr_hex;
    case 733: return !addr_hex;
    case 734: return !size_hex;
    case 735: return size_hex;
    case 736: return flags_base == 0;
    case 737: return flags_base == 1;
    case 738: return flags_base == 2;
    case 739: return !enum_hex;
    case 740: return enum_hex;
    case 744: return prefix;
    case 745: return lower;
    case 741: return date_format() == DateFormat::Short;
    case 742: return date_format() == DateFormat::Long;
    case 743: return date_format() == DateFormat::Sortable;
    default: return false;
  }
}

namespace {
// One list of the trees' icons for every pane, kept while the program runs: a new
// document's tree adds none (each icon took over a millisecond under Wine, and an
// explorer shows ten). A tree never destroys its image list.
struct TreeImages {
  HIMAGELIST list = nullptr;
  std::map<UINT, int> index_of;  // fenres icon id -> index in the list
};
TreeImages& tree_images() {
  static TreeImages images;
  return images;
}
}  // namespace

bool Pane::create(HWND parent, const ViewFormat* view) {
  view_ = view;
  HINSTANCE inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
  tree = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
                         WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT |
                             TVS_SHOWSELALWAYS,
                         0, 0, 100, 100, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1)), inst, nullptr);
  TreeImages& images = tree_images();
  if (!images.list) images.list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 24, 8);
  SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images.list));
  // The cell store's arrays grow by this many entries: a sheet of tens of thousands
  // of rows then grows them once instead of copying them (and touching fresh pages)
  // a dozen times. A column of a small sheet reserves about 2.6 MB of address space
  // for it, of which only what it holds is touched.
  LumCreateInfo info{parent, 0, 0, 100, 100, 2, LUMS_DEFAULT, 65536};
  grid = LumCreate(&info);
  if (!tree || !grid) return false;
  ShowWindow(grid, SW_SHOW);  // a grid is made hidden
  HFONT gui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  SendMessageA(tree, WM_SETFONT, reinterpret_cast<WPARAM>(gui), FALSE);
  SendMessageA(grid, WM_SETFONT, reinterpret_cast<WPARAM>(gui), FALSE);
  return true;
}

void Pane::layout(int width, int height) {
  const int split = width * 3 / 10 < 160 ? 160 : width * 3 / 10;
  MoveWindow(tree, 0, 0, split, height, TRUE);
  MoveWindow(grid, split + 3, 0, width - split - 3, height, TRUE);
}

int Pane::image(UINT icon) {
  TreeImages& images = tree_images();
  auto it = images.index_of.find(icon);
  if (it != images.index_of.end()) return it->second;
  int index = -1;
  if (HICON h = FenIcon(icon, 1)) {
    index = ImageList_AddIcon(images.list, h);
    DestroyIcon(h);
  }
  images.index_of[icon] = index;
  return index;
}

HTREEITEM Pane::insert(const TreeNode& n, HTREEITEM parent, bool expand) {
  const std::string text = label(n);
  TVINSERTSTRUCTA ins{};
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  ins.item.pszText = const_cast<char*>(text.c_str());
  ins.item.iImage = ins.item.iSelectedImage = image(n.icon_id);
  ins.item.lParam = reinterpret_cast<LPARAM>(&n);
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  for (const TreeNode& c : n.children) insert(c, item, false);
  if (expand) SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  return item;
}

void Pane::clear_tree() {
  shown = nullptr;
  SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  clear_sheet();
}

void Pane::clear_sheet() {
  LumClear(grid);
  columns.clear();
  rows = 0;
  InvalidateRect(grid, nullptr, TRUE);
}

const TreeNode* Pane::selected_node() const {
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!item) return nullptr;
  TVITEMA it{};
  it.mask = TVIF_PARAM;
  it.hItem = item;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return reinterpret_cast<const TreeNode*>(it.lParam);
}

namespace {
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
}  // namespace

HTREEITEM Pane::item_of(const TreeNode* n) const {
  HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  return n ? find_item(tree, root, n) : nullptr;
}

void Pane::set_text(const TreeNode* n, const std::string& text) {
  TVITEMA it{};
  it.mask = TVIF_TEXT;
  it.hItem = item_of(n);
  it.pszText = const_cast<char*>(text.c_str());
  if (it.hItem) SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

bool Pane::select(const TreeNode* n) {
  HTREEITEM item = item_of(n);
  if (!item) return false;
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  return true;
}

void Pane::apply_formats() {
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].kind == Num::Text || !rows) continue;
    LumCellAttributes a{};
    a.text_color = GetSysColor(COLOR_WINDOWTEXT);
    a.back_color = GetSysColor(COLOR_WINDOW);
    a.format = view_->word(columns[c].kind);
    LumSetColCells(grid, static_cast<DWORD>(c + 1), &a);
  }
  LumRefresh(grid);
  InvalidateRect(grid, nullptr, TRUE);
}

// Column widths from the widest text each column can show: measuring the longest
// text of a column instead of every cell keeps a sheet of many rows quick.
void Pane::size_columns(const Sheet& s) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(grid, WM_GETFONT, 0, 0));
  for (std::size_t c = 0; c < s.cols.size(); ++c) {
    const Column& col = s.cols[c];
    std::string widest = col.title;
    if (col.kind == Num::Text) {
      std::size_t longest = 0, at = SIZE_MAX;
      for (std::size_t r = 0; r < col.text_count(); ++r)
        if (col.text_size(r) > longest) longest = col.text_size(r), at = r;
      if (at != SIZE_MAX && longest > widest.size()) widest = col.text(at);
    } else if (col.kind == Num::Date) {
      // Long dates differ in length by month and weekday: the longest text of the
      // first distinct values (date sheets are short, their values few).
      std::vector<DWORD> seen;
      for (DWORD v : col.nums) {
        if (seen.size() >= 64) break;
        if (std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
        seen.push_back(v);
        const std::string text = date_text(v, view_->word(Num::Date));
        if (text.size() + 2 > widest.size()) widest = text + "DD";
      }
    } else {
      DWORD top = 0;
      for (DWORD v : col.nums) top = v > top ? v : top;
      const DWORD f = view_->word(col.kind);
      const std::size_t digits = (f & LUMF_BINARY) ? 32 : (f & LUMF_HEX) ? 8 + ((f & LUMF_PREFIX) ? 2 : 0)
                                                                        : std::to_string(top).size();
      if (digits + 1 > widest.size()) widest.assign(digits + 1, 'D');
    }
    DWORD w = 0;
    if (!ZonCalcStringLengthWnd(grid, font, widest.c_str(), &w)) w = static_cast<DWORD>(8 * widest.size());
    LumSetColumnWidth(grid, static_cast<DWORD>(c + 1), static_cast<int>(w + 12));
  }
}

void Pane::show(const Sheet& s) {
  // Hidden while it is filled and laid out: its scroll bars, shown or hidden for the
  // new rows, then cost no layout of the shown window.
  const bool focused = GetFocus() == grid;
  ShowWindow(grid, SW_HIDE);
  LumClear(grid);
  columns.clear();
  rows = 0;
  date_texts_ = s.date_texts;
  for (const Column& c : s.cols) {
    // Sorted columns: a title click orders the rows by the column.
    const DWORD options = TAV_OPT_SORTED | (c.type == TAV_TYPE_TEXT ? TAV_OPT_NOCASE : 0);
    LumAddColumn(grid, c.title.c_str(), c.type, options);
    Column shown_col;  // the column's title and kind, without its cells
    shown_col.title = c.title;
    shown_col.kind = c.kind;
    shown_col.type = c.type;
    columns.push_back(std::move(shown_col));
  }
  if (s.rows && !s.cols.empty()) {
    // The format goes into each column's defaults, which every new cell copies.
    for (std::size_t c = 0; c < s.cols.size(); ++c) {
      LumColumnRecord* rec = nullptr;
      if (LumGetColAttributes(grid, static_cast<DWORD>(c + 1), &rec) && rec)
        rec->defaults.format = view_->word(s.cols[c].kind);
    }
    // Rows in order: each new row grows the grid once, then takes its values.
    for (std::size_t r = 0; r < s.rows; ++r)
      for (std::size_t c = 0; c < s.cols.size(); ++c) {
        const Column& col = s.cols[c];
        const void* v = col.kind == Num::Text ? static_cast<const void*>(col.text(r))
                                              : static_cast<const void*>(&col.nums[r]);
        LumSetCell(grid, static_cast<DWORD>(c + 1), static_cast<DWORD>(r + 1), v, nullptr);
      }
    rows = s.rows;
  }
  LumEnableSort(grid, TRUE);
  if (rows && sheet_colour_ != CLR_INVALID)
    for (std::size_t c = 0; c < columns.size(); ++c) LumSetColColor(grid, static_cast<DWORD>(c + 1), sheet_colour_, 1);
  if (rows) {
    size_columns(s);
    LumShowRowbarNumeric(grid, TRUE);
  }
  LumRefresh(grid);
  ShowWindow(grid, SW_SHOW);
  if (focused) SetFocus(grid);
  InvalidateRect(grid, nullptr, TRUE);
  UpdateWindow(grid);
  sheet_error = s.error;
}

bool Pane::copy(HWND owner, bool all) {
  if (!has_sheet()) return false;
  char dir[MAX_PATH], tmp[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, dir) || !GetTempFileNameA(dir, "kv", 0, tmp)) return false;
  std::string text;
  if (LumSaveToFile(grid, tmp, all ? TRUE : FALSE, all ? TRUE : FALSE)) {
    if (FILE* f = std::fopen(tmp, "rb")) {
      char buf[65536];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
  }
  DeleteFileA(tmp);
  if (ZonCopyStringToClipboard(owner, text.c_str(), CF_TEXT, TRUE, TRUE)) return true;
  message(owner, error_text(GetLastError()), 2030, MB_ICONERROR);
  return false;
}

void Pane::select_all() {
  LumSelectAll(grid);
  InvalidateRect(grid, nullptr, FALSE);
}

std::string Pane::selected_text(const char* title) const {
  LumSelection sel{};
  if (!has_sheet() || !LumGetSelectedArea(grid, &sel) || sel.first_row >= rows) return std::string();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].title != title || columns[c].kind != Num::Text) continue;
    const void* v = nullptr;
    // Cells count rows from 1, the selection from 0.
    if (!LumGetCellDir(grid, static_cast<DWORD>(c + 1), sel.first_row + 1, &v) || !v) return std::string();
    return static_cast<const char*>(v);
  }
  return std::string();
}

DWORD Pane::selected_number(const char* title) const {
  LumSelection sel{};
  if (!has_sheet() || !LumGetSelectedArea(grid, &sel) || sel.first_row >= rows) return 0;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].title != title || columns[c].kind == Num::Text) continue;
    DWORD v = 0;
    return LumGetCell(grid, static_cast<DWORD>(c + 1), sel.first_row + 1, &v, nullptr) ? v : 0;
  }
  return 0;
}

void Pane::set_font(bool sheet, HFONT font, COLORREF colour) {
  SendMessageA(sheet ? grid : tree, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (!sheet) return;
  sheet_colour_ = colour;
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (rows) LumSetColColor(grid, static_cast<DWORD>(c + 1), colour, 1);
  LumRefresh(grid);
  InvalidateRect(grid, nullptr, TRUE);
}

bool register_window_class(HINSTANCE inst, WNDPROC proc, int background, const char* name) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.hIcon = FenIcon(FEN_ICON_FIRST, 0);
  wc.hIconSm = FenIcon(FEN_ICON_FIRST, 1);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1));
  wc.lpszClassName = name;
  return RegisterClassExA(&wc) != 0;
}

std::string tree_item_text(HWND tree, HTREEITEM item) {
  char buf[260] = {};
  TVITEMA it{};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return buf;
}

HTREEITEM find_tree_item(HWND tree, HTREEITEM item, const std::string& text) {
  for (; item; item = TreeView_GetNextSibling(tree, item)) {
    if (tree_item_text(tree, item) == text) return item;
    if (HTREEITEM hit = find_tree_item(tree, TreeView_GetChild(tree, item), text)) return hit;
  }
  return nullptr;
}

std::string label(const TreeNode& n) { return n.label_id ? fen_text(n.label_id) : n.label; }

std::string error_text(DWORD code) {
  char buf[600];
  if (code == KOR_ERROR_NOT_EXECUTABLE) return fen_text(2040);
  if (code == KOR_ERROR_REGISTER_NOTHING) return fen_text(2046);
  if (code & 0x20000000u) {
    std::snprintf(buf, sizeof buf, fen_text(2038).c_str(), static_cast<int>(code), fen_text(2049).c_str());
    return buf;
  }
  char sys[400] = {};
  if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, sys, sizeof sys,
                      nullptr))
    std::snprintf(sys, sizeof sys, "%s", fen_text(2049).c_str());
  std::snprintf(buf, sizeof buf, fen_text(2039).c_str(), static_cast<int>(code), sys);
  return buf;
}

void message(HWND owner, const std::string& text, UINT caption_id, UINT icon) {
  MessageBoxA(owner, text.c_str(), fen_text(caption_id).c_str(), icon | MB_OK);
}

bool confirm(HWND owner, const std::string& question) {
  return MessageBoxA(owner, question.c_str(), fen_text(2033).c_str(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

std::string windows_path(std::string p) {
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(p.c_str(), MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? std::string(full) : p;
}

bool has_extension(const std::string& p, const char* ext) {
  const std::size_t n = std::strlen(ext);
  return p.size() >= n && lstrcmpiA(p.c_str() + p.size() - n, ext) == 0;
}

std::string base_name(const std::string& p) {
  const std::size_t cut = p.find_last_of("\\/");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

std::vector<std::string> dropped_files(HDROP drop) {
  std::vector<std::string> out;
  const UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < n; ++i) {
    char file[MAX_PATH] = {};
    if (DragQueryFileA(drop, i, file, MAX_PATH)) out.emplace_back(file);
  }
  return out;
}

}  // namespace korview
