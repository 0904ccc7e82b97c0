// The windows beside the documents: the find dialog, the file properties and the key
// to the symbols; and View > Dates for every open sheet.
#pragma once
#include <windows.h>

#include <string>

namespace korview {

struct App;

// Find (Ctrl+F): the platform's find dialog, modeless; each Find Next looks from the
// last match (or the selection) onwards in the pane that had the focus last: the
// tree's items or the sheet's cells as shown. F3 repeats the last search.
void open_find(App& app);
void find_next(App& app);
// The frame's share of the message loop: the dialog's keys, F3, and which pane the
// user last worked in. True when `m` is done.
bool find_translate(App& app, MSG* m);
// The dialog's registered message reached the frame: true when it was one.
bool find_message(App& app, UINT msg, LPARAM lp);
// Where the last search stopped: the grid and its display row and column (from 0),
// or the tree item it selected.
struct FindHit {
  HWND pane = nullptr;
  DWORD row = 0, column = 0;
  bool in_tree = false;
  double ms = 0;  // how long the search took
};
FindHit last_find();
// One search without the dialog, as Find Next makes it (the benchmark's and the
// tests' way in): true when a match was found and shown.
bool find_text(App& app, const std::string& what, bool down, bool match_case, bool whole_word);

// The file properties of `path` in a dialog (file names, sizes, dates, attributes,
// CRC, format and type, every version value) and, for a file that runs, its running
// processes, modules and tasks with their figures.
void show_properties(App& app, const std::string& path);

// Key To Symbols: one window that names every icon of the trees, made or brought to
// the front.
HWND show_symbols(App& app);

// View > Dates: every sheet writes its dates anew.
void change_dates(App& app, UINT id);

}  // namespace korview
