// Find: the platform's find dialog over the active document. The sheet is searched
// through the grid itself, in its display order and by the texts it shows, so a sorted
// sheet or one in other number formats is searched as the user sees it.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "lumgrid.h"
#include "tools/korview/dates_win.h"
#include "tools/korview/document_win.h"
#include "tools/korview/views_win.h"
#include "zonutil.h"

namespace korview {
namespace {

struct FindState {
  HWND frame = nullptr;  // the frame that owns the dialog
  HWND dlg = nullptr;
  UINT msg = 0;
  FINDREPLACEA fr{};
  char what[256] = {};
  HWND last_pane = nullptr;  // the tree or grid the user last clicked or typed in
  bool searched = false;     // a search was made: F3 repeats it
  std::string text;
  bool down = true, match_case = false, whole_word = false;
  FindHit hit;
  const TreeNode* hit_node = nullptr;  // the sheet's node when the hit was in a sheet
};

FindState& state() {
  static FindState s;
  return s;
}

// Matches the search text in a cell or item text: folded to lower case unless the
// case must match, and bounded by non-word characters for whole words.
class Matcher {
 public:
  Matcher(const std::string& what, bool match_case, bool whole_word) : whole_(whole_word) {
    for (int c = 0; c < 256; ++c) {
      char ch = static_cast<char>(c);
      if (!match_case && c) CharLowerBuffA(&ch, 1);
      fold_[c] = static_cast<unsigned char>(ch);
      word_[c] = c == '_' || (c && IsCharAlphaNumericA(static_cast<char>(c)));
    }
    for (char ch : what) needle_.push_back(static_cast<char>(fold_[static_cast<unsigned char>(ch)]));
  }
  bool empty() const { return needle_.empty(); }
  bool operator()(const char* s, std::size_t n) const {
    const std::size_t m = needle_.size();
    if (m == 0 || n < m) return false;
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    const auto first = static_cast<unsigned char>(needle_[0]);
    for (std::size_t i = 0; i + m <= n; ++i) {
      if (fold_[u[i]] != first) continue;
      std::size_t k = 1;
      while (k < m && fold_[u[i + k]] == static_cast<unsigned char>(needle_[k])) ++k;
      if (k < m) continue;
      if (whole_ && ((i > 0 && word_[u[i - 1]]) || (i + m < n && word_[u[i + m]]))) continue;
      return true;
    }
    return false;
  }

 private:
  unsigned char fold_[256];
  bool word_[256];
  std::string needle_;
  bool whole_;
};

// The text a number cell shows in format word `f`, as the grid writes a 32-bit value.
std::size_t number_text(DWORD v, DWORD f, char* out) {
  if (f & LUMF_HEX) {
    static const char upper[] = "0123456789ABCDEF", lower[] = "0123456789abcdef";
    const char* digits = (f & LUMF_LOWERCASE) ? lower : upper;
    std::size_t n = 0;
    if (f & LUMF_PREFIX) {
      out[n++] = '0';
      out[n++] = 'x';
    }
    for (int shift = 28; shift >= 0; shift -= 4) out[n++] = digits[(v >> shift) & 15];
    out[n] = 0;
    return n;
  }
  if (f & LUMF_BINARY) {
    ZonDWordToBin(v, out);
    return std::strlen(out);
  }
  char rev[12];
  std::size_t k = 0;
  do {
    rev[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (std::size_t i = 0; i < k; ++i) out[i] = rev[k - 1 - i];
  out[k] = 0;
  return k;
}

// Each column's way from a cell to its shown text.
struct ColumnReader {
  Num kind;
  DWORD word;
  std::unordered_map<DWORD, std::string> dates;  // a date's text, made once per value
};

bool cell_matches(HWND grid, ColumnReader& col, DWORD c, DWORD r, const Matcher& match) {
  const void* v = nullptr;
  if (!LumGetCellDir(grid, c + 1, r + 1, &v) || !v) return false;
  if (col.kind == Num::Text) {
    const char* s = static_cast<const char*>(v);
    return match(s, std::strlen(s));
  }
  const DWORD n = *static_cast<const DWORD*>(v);
  if (col.kind == Num::Date) {
    auto it = col.dates.find(n);
    if (it == col.dates.end()) it = col.dates.emplace(n, date_text(n, col.word)).first;
    return match(it->second.data(), it->second.size());
  }
  char buf[40];
  return match(buf, number_text(n, col.word, buf));
}

// The grid's first visible row or column and the page, from its scroll bar; false
// when the bar cannot tell: the platform holds the bar's position at most at the
// range's end less a page, where the grid itself may have gone further.
bool scroll_reading(HWND grid, int bar, DWORD& first, DWORD& page) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(grid, bar, &si)) return false;
  page = si.nPage ? si.nPage : 1;
  first = static_cast<DWORD>(si.nPos);
  return si.nPos < si.nMax - static_cast<int>(page) + 1 || si.nPos == 0;
}

// Scrolls the grid until display cell (r, c) shows, selects its row and puts the
// focus cell on it. The grid has no call for either, so it is driven as the user
// drives it: a press on the row's button selects the row, and a right press on the
// cell moves the focus there without touching the selection.
void show_cell(HWND grid, DWORD r, DWORD c, std::size_t rows) {
  DWORD* style = nullptr;
  const DWORD st = LumGetStyle(grid, &style) && style ? *style : 0;
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(grid, WM_GETFONT, 0, 0));
  TEXTMETRICA tm{};
  HDC dc = GetDC(grid);
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(grid, dc);
  const int line = tm.tmHeight + 2;
  const int top = (st & LUMS_COLBAR) ? line : 0;
  int left = 0;
  if (st & LUMS_ROWBAR) {
    left = GetSystemMetrics(SM_CXVSCROLL);
    if (st & LUMS_ROWNUMBERS) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%lu", rows < 10 ? 99ul : static_cast<unsigned long>(rows));
      DWORD w = 0;
      if (ZonCalcStringLengthWnd(grid, font, digits, &w)) left = static_cast<int>(w) + 8;
    }
  }
  RECT rc{};
  GetClientRect(grid, &rc);

  DWORD first_row = 0, page = 1;
  if (!scroll_reading(grid, SB_VERT, first_row, page) || r < first_row || r >= first_row + page) {
    // A third of a page of context above the match, and no blank rows below the last.
    DWORD to = r > page / 3 ? r - page / 3 : 0;
    if (rows > page && to > rows - page) to = static_cast<DWORD>(rows - page);
    if (rows <= page) to = 0;
    SendMessageA(grid, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, to), 0);
    first_row = to;
  }
  const int width = rc.right - left;
  auto span = [&](DWORD from, DWORD to) {  // the widths of columns from..to - 1
    int x = 0;
    for (DWORD k = from; k < to; ++k) x += LumGetColumnWidth(grid, k + 1);
    return x;
  };
  const int cw = LumGetColumnWidth(grid, c + 1);
  DWORD first_col = 0, columns_page = 1;
  if (!scroll_reading(grid, SB_HORZ, first_col, columns_page) || c < first_col ||
      (c > first_col && span(first_col, c) + cw > width)) {
    // As many columns before the match as fit beside it.
    DWORD to = c;
    while (to > 0 && span(to - 1, c) + cw <= width) --to;
    SendMessageA(grid, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, to), 0);
    first_col = to;
  }
  const int y = top + static_cast<int>(r - first_row) * line + line / 2;
  const int x = left + span(first_col, c) + (cw > 8 ? 4 : cw / 2);
  HWND before = GetFocus();
  SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, y));
  SendMessageA(grid, WM_LBUTTONUP, 0, MAKELPARAM(2, y));
  // No button-up: that would bring up the sheet's context menu.
  SendMessageA(grid, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
  if (before && before != grid && IsWindow(before)) SetFocus(before);
}

// The next match in the sheet from the last hit or the selection; false when none.
bool search_sheet(App& app, Document& d, const Matcher& match, bool down) {
  FindState& s = state();
  const Pane& p = d.pane;
  HWND grid = p.grid;
  const std::vector<Column>& columns = p.sheet_columns();
  const std::size_t rows = p.sheet_rows(), cols = columns.size();
  if (!p.has_sheet()) return false;
  std::vector<ColumnReader> readers;
  for (const Column& c : columns) readers.push_back(ColumnReader{c.kind, app.view.word(c.kind), {}});

  const long long total = static_cast<long long>(rows * cols);
  long long k;
  LumSelection sel{};
  const bool selected = LumGetSelectedArea(grid, &sel) && sel.first_row < rows;
  if (selected && s.hit.pane == grid && !s.hit.in_tree && s.hit_node == p.shown && sel.first_row == s.hit.row &&
      s.hit.column < cols)
    k = static_cast<long long>(s.hit.row * cols + s.hit.column) + (down ? 1 : -1);
  else if (selected)
    k = static_cast<long long>(down ? sel.first_row * cols : std::min<std::size_t>(sel.last_row, rows - 1) * cols + cols - 1);
  else
    k = down ? 0 : total - 1;
  for (; k >= 0 && k < total; k += down ? 1 : -1) {
    const DWORD r = static_cast<DWORD>(k / static_cast<long long>(cols));
    const DWORD c = static_cast<DWORD>(k % static_cast<long long>(cols));
    if (!cell_matches(grid, readers[c], c, r, match)) continue;
    show_cell(grid, r, c, rows);
    s.hit = FindHit{grid, r, c, false, 0};
    s.hit_node = p.shown;
    return true;
  }
  return false;
}

void preorder(HWND tree, HTREEITEM item, std::vector<HTREEITEM>& out) {
  for (; item; item = TreeView_GetNextSibling(tree, item)) {
    out.push_back(item);
    preorder(tree, TreeView_GetChild(tree, item), out);
  }
}

// The next tree item after the selected one (every item, folded or not); false when none.
bool search_tree(Document& d, const Matcher& match, bool down) {
  HWND tree = d.pane.tree;
  std::vector<HTREEITEM> items;
  preorder(tree, TreeView_GetRoot(tree), items);
  const HTREEITEM selected = TreeView_GetSelection(tree);
  long long at = down ? -1 : static_cast<long long>(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == selected) at = static_cast<long long>(i);
  for (long long i = at + (down ? 1 : -1); i >= 0 && i < static_cast<long long>(items.size()); i += down ? 1 : -1) {
    const std::string text = tree_item_text(tree, items[i]);
    if (!match(text.data(), text.size())) continue;
    TreeView_EnsureVisible(tree, items[i]);
    TreeView_SelectItem(tree, items[i]);
    state().hit = FindHit{tree, 0, 0, true, 0};
    state().hit_node = nullptr;
    return true;
  }
  return false;
}

// The pane to search: the focused one of the active document, else the one the user
// last worked in, else the tree (where a document's focus starts).
HWND search_pane(const Document& d) {
  const HWND focus = GetFocus();
  if (focus == d.pane.tree || focus == d.pane.grid) return focus;
  const HWND last = state().last_pane;
  if (last == d.pane.tree || last == d.pane.grid) return last;
  return d.pane.tree;
}

void say_not_found(App& app) {
  FindState& s = state();
  const std::string text = "Cannot find \"" + s.text + "\".";
  HWND owner = s.dlg && IsWindow(s.dlg) ? s.dlg : app.frame;
  MessageBoxA(owner, text.c_str(), fen_text(2029).c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace

FindHit last_find() { return state().hit; }

bool find_text(App& app, const std::string& what, bool down, bool match_case, bool whole_word) {
  FindState& s = state();
  s.text = what;
  s.down = down;
  s.match_case = match_case;
  s.whole_word = whole_word;
  s.searched = true;
  Document* d = active_document(app);
  const Matcher match(what, match_case, whole_word);
  if (!d || match.empty()) return false;
  const auto t0 = std::chrono::steady_clock::now();
  const bool found = search_pane(*d) == d->pane.grid ? search_sheet(app, *d, match, down) : search_tree(*d, match, down);
  s.hit.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return found;
}

void open_find(App& app) {
  FindState& s = state();
  if (s.frame != app.frame || !s.dlg || !IsWindow(s.dlg)) {
    if (s.frame != app.frame) s = FindState{};
    s.frame = app.frame;
    if (!s.msg) s.msg = RegisterWindowMessageA(FINDMSGSTRINGA);
    lstrcpynA(s.what, s.text.c_str(), sizeof s.what);
    s.fr = FINDREPLACEA{};
    s.fr.lStructSize = sizeof s.fr;
    s.fr.hwndOwner = app.frame;
    s.fr.lpstrFindWhat = s.what;
    s.fr.wFindWhatLen = sizeof s.what;
    s.fr.Flags = (s.down ? FR_DOWN : 0) | (s.match_case ? FR_MATCHCASE : 0) | (s.whole_word ? FR_WHOLEWORD : 0);
    // The pane the user was in when asking: the dialog takes the focus from it.
    const HWND focus = GetFocus();
    if (focus && IsChild(app.frame, focus)) s.last_pane = focus;
    s.dlg = FindTextA(&s.fr);
    return;
  }
  SetActiveWindow(s.dlg);
  SetFocus(GetDlgItem(s.dlg, edt1));
}

void find_next(App& app) {
  FindState& s = state();
  if (!s.searched || s.text.empty() || s.frame != app.frame) return open_find(app);
  if (!find_text(app, s.text, s.down, s.match_case, s.whole_word)) say_not_found(app);
}

bool find_message(App& app, UINT msg, LPARAM lp) {
  FindState& s = state();
  if (!s.msg || msg != s.msg || s.frame != app.frame) return false;
  if (!lp) {
    // Posted when the dialog closed: back to the pane of the last match, once the
    // frame has taken the activation back.
    if (s.hit.pane && IsWindow(s.hit.pane) && IsChild(app.frame, s.hit.pane)) SetFocus(s.hit.pane);
    return true;
  }
  const auto* fr = reinterpret_cast<const FINDREPLACEA*>(lp);
  if (fr->Flags & FR_DIALOGTERM) {
    s.dlg = nullptr;
    PostMessageA(app.frame, s.msg, 0, 0);
    return true;
  }
  if (fr->Flags & FR_FINDNEXT) {
    if (!find_text(app, fr->lpstrFindWhat, (fr->Flags & FR_DOWN) != 0, (fr->Flags & FR_MATCHCASE) != 0,
                   (fr->Flags & FR_WHOLEWORD) != 0))
      say_not_found(app);
  }
  return true;
}

bool find_translate(App& app, MSG* m) {
  FindState& s = state();
  const UINT msg = m->message;
  const bool dialog = s.dlg && s.frame == app.frame;
  if (!dialog && msg != WM_KEYDOWN && msg != WM_LBUTTONDOWN && msg != WM_RBUTTONDOWN) return false;
  const bool own = m->hwnd == app.frame || IsChild(app.frame, m->hwnd) ||
                   (dialog && (m->hwnd == s.dlg || IsChild(s.dlg, m->hwnd)));
  if (!own) return false;
  if (m->message == WM_KEYDOWN && m->wParam == VK_F3) {
    find_next(app);
    return true;
  }
  if (m->message == WM_LBUTTONDOWN || m->message == WM_RBUTTONDOWN || m->message == WM_KEYDOWN) {
    if (Document* d = doc_of(GetParent(m->hwnd)))
      if (m->hwnd == d->pane.tree || m->hwnd == d->pane.grid) s.last_pane = m->hwnd;
  }
  return dialog && IsWindow(s.dlg) && IsDialogMessageA(s.dlg, m);
}

}  // namespace korview
