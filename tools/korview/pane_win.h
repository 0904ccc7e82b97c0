// The two panes every document window shows: a tree of nodes on the left and the
// chosen node's table in a lumgrid sheet on the right, with the sheet commands that
// explorers and monitors share (copy, select all, fonts, number formats).
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <map>
#include <string>
#include <vector>

#include "common/handle_win.h"
#include "tools/korview/sheets_win.h"

namespace korview {

// The number bases the View menu chooses; each number column follows its kind's.
struct ViewFormat {
  bool addr_hex = true, size_hex = false, enum_hex = false, prefix = true, lower = false;
  int flags_base = 0;  // 0 hexadecimal, 1 binary, 2 decimal

  DWORD word(Num kind) const;
  // Applies a View menu command; false when `cmd` is not one of the number formats.
  bool set(UINT cmd);
  // Whether the View menu ticks `cmd`.
  bool checked(UINT cmd) const;
};

class Pane {
 public:
  // The tree and the grid as children of `parent`; false when either is missing.
  bool create(HWND parent, const ViewFormat* view);
  void layout(int width, int height);
  // `n` and its children below `parent` (TVI_ROOT for a top item); the item holds `n`'s
  // address, so `n` must stay where it is while the item lives.
  HTREEITEM insert(const TreeNode& n, HTREEITEM parent, bool expand);
  void clear_tree();
  // The sheet into the grid; the milliseconds from `t0` are kept as the sheet's time.
  void show(const Sheet& s);
  void clear_sheet();
  bool has_sheet() const { return grid && rows && !columns.empty(); }
  const TreeNode* selected_node() const;
  // The item holding `n`, or null.
  HTREEITEM item_of(const TreeNode* n) const;
  // Selects the item holding `n`; false when no item does.
  bool select(const TreeNode* n);
  void set_text(const TreeNode* n, const std::string& text);
  // The selection (or the whole sheet) on the clipboard as the grid saves it.
  bool copy(HWND owner, bool all);
  void select_all();
  // The text in column `title` of the sheet's first selected row; empty when no row
  // is selected or the sheet has no such column.
  std::string selected_text(const char* title) const;
  // The number in column `title` of that row; 0 likewise.
  DWORD selected_number(const char* title) const;
  // The tree's or the sheet's font (and the sheet's text colour); the caller keeps it.
  void set_font(bool sheet, HFONT font, COLORREF colour);
  // Every number column takes the current View formats.
  void apply_formats();
  // The sheet shown: its columns (kinds and titles; the values stay in the grid), its
  // row count, and whether its rows hold dates written as text.
  const std::vector<Column>& sheet_columns() const { return columns; }
  std::size_t sheet_rows() const { return rows; }
  bool sheet_has_date_texts() const { return date_texts_; }

  HWND tree = nullptr, grid = nullptr;
  const TreeNode* shown = nullptr;
  double sheet_ms = 0;
  DWORD sheet_error = 0;  // the shown walk's final last error

 private:
  int image(UINT icon);
  void size_columns(const Sheet& s);

  const ViewFormat* view_ = nullptr;
  std::vector<Column> columns;  // the kinds and titles of the sheet shown
  std::size_t rows = 0;
  COLORREF sheet_colour_ = CLR_INVALID;
  bool date_texts_ = false;
};

// The node's label: its fenres text or its own.
std::string label(const TreeNode& n);
// A tree item's text, and the first item at or below `item` (siblings in order, each
// before its children) whose text is `text`; null when there is none.
std::string tree_item_text(HWND tree, HTREEITEM item);
HTREEITEM find_tree_item(HWND tree, HTREEITEM item, const std::string& text);
// A window class of the application: its icons from fenres, the arrow, the background
// of the system colour `background`; false when it cannot be registered.
bool register_window_class(HINSTANCE inst, WNDPROC proc, int background, const char* name);
// "System Error %d: %s" or the application's own code and text, from fenres.
std::string error_text(DWORD code);
void message(HWND owner, const std::string& text, UINT caption_id, UINT icon);
// OK/Cancel with the fenres caption 2033; true on OK.
bool confirm(HWND owner, const std::string& question);
// A Linux path (from a drop of the host's file manager or a command line) is a path on
// drive Z: to the Windows side; the result is full.
std::string windows_path(std::string p);
std::string base_name(const std::string& p);
// Whether `p` ends in `ext` (".odm"), in any case.
bool has_extension(const std::string& p, const char* ext);
// The files of a drop or of the clipboard's file list, in order.
std::vector<std::string> dropped_files(HDROP drop);

}  // namespace korview
