// Driving korview as a user does: synthesized clicks and keys on the display server,
// the file and message dialogs answered by the watchdog. The window code runs in the
// test program, so sheets are read back through lumgrid's exports.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/watchdog.h"
#include "common/win_temp.h"
#include "fixtures/pe_builder.h"
#include "korlib.h"
#include "lumgrid.h"
#include "fenres.h"
#include "tools/korview/app_win.h"
#include "tools/korview/pane_win.h"
#include "tools/korview/start_win.h"
#include "zonutil.h"

namespace kvtest {

using Rows = std::vector<std::vector<std::string>>;
using Clock = std::chrono::steady_clock;

inline std::string bin_dir() {
  char p[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, p, MAX_PATH);
  std::string s = p;
  return s.substr(0, s.find_last_of('\\'));
}

inline std::string sample(const std::string& rel) {
  std::string p = std::string("Z:") + SAMPLES_DIR + "/" + rel;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

// Lets the window's thread handle what is queued, the explorer's keys included.
inline void pump(HWND main, DWORD ms = 0) {
  const DWORD start = GetTickCount();
  do {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (korview::translate(main, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (ms) Sleep(5);
  } while (GetTickCount() - start < ms);
}

template <class Done>
inline bool pump_until(HWND main, Done done, DWORD limit_ms = 5000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > limit_ms) return false;
    pump(main);
    Sleep(2);
  }
  return true;
}

// Two clicks on one spot within the double-click time are a double click: a
// click meant as a single one waits that time out.
inline DWORD g_last_click = 0;
inline POINT g_last_point{-1, -1};
inline void wait_out_double_click() {
  const DWORD since = GetTickCount() - g_last_click;
  if (since <= GetDoubleClickTime()) Sleep(GetDoubleClickTime() - since + 20);
}

inline void click_screen(POINT pt) {
  if (pt.x == g_last_point.x && pt.y == g_last_point.y) wait_out_double_click();
  g_last_point = pt;
  g_last_click = GetTickCount();
  SetCursorPos(pt.x, pt.y);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
}

inline void right_click(HWND w, POINT client) {
  ClientToScreen(w, &client);
  SetCursorPos(client.x, client.y);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
  SendInput(2, in, sizeof(INPUT));
}

inline void click(HWND w, POINT client) {
  ClientToScreen(w, &client);
  click_screen(client);
}

// Keys pressed in order and released in reverse, as a chord.
inline void chord(std::initializer_list<WORD> keys) {
  std::vector<INPUT> in;
  for (WORD k : keys) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k;
    in.push_back(i);
  }
  for (auto it = keys.end(); it != keys.begin();) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = *--it;
    i.ki.dwFlags = KEYEVENTF_KEYUP;
    in.push_back(i);
  }
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

inline void type_file_name(HWND dlg, const std::string& name) {
  HWND box = GetDlgItem(dlg, cmb13);
  if (!box) box = GetDlgItem(dlg, edt1);
  DWORD_PTR r = 0;
  SendMessageTimeoutA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()), SMTO_ABORTIFHUNG, 2000, &r);
}

// The window's own tree reading (tools/korview/pane_win.h).
inline std::string item_text(HWND tree, HTREEITEM item) { return korview::tree_item_text(tree, item); }
inline HTREEITEM find_item(HWND tree, HTREEITEM item, const std::string& text) {
  return korview::find_tree_item(tree, item, text);
}

inline std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (;;) {
    const std::size_t e = line.find(sep, b);
    out.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) return out;
    b = e + 1;
  }
}

inline std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Lines of a text the grid wrote: CR LF between lines, none after the last.
inline Rows lines_of(const std::string& text) {
  Rows rows;
  if (text.empty()) return rows;
  for (const std::string& l : split(text, '\n')) {
    std::string line = l;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rows.push_back(split(line, '\t'));
  }
  return rows;
}

// kordump's JSON for one file: each table an object whose "rows" are flat objects of
// strings and numbers. The cells of `table` in column order, as texts.
inline Rows kordump_table(const std::string& file, const std::string& table) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE rd = nullptr, wr = nullptr;
  if (!CreatePipe(&rd, &wr, &sa, 0)) return {};
  SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = wr;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::string cmd = "\"" + bin_dir() + "\\kordump.exe\" --json --max=1000000 \"" + file + "\"";
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(wr);
  std::string out;
  if (started) {
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(rd, buf, sizeof buf, &n, nullptr) && n) out.append(buf, n);
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(rd);
  Rows rows;
  const std::string head = "\"" + table + "\": {\"rows\": [";
  const std::size_t at = out.find(head);
  if (at == std::string::npos) return rows;
  std::size_t p = at + head.size();
  // Objects until the array's closing bracket; strings may hold any escaped text.
  auto str = [&](std::size_t& i) {
    std::string s;
    for (++i; i < out.size() && out[i] != '"'; ++i) {
      if (out[i] == '\\' && i + 1 < out.size()) {
        const char c = out[++i];
        if (c == 'u' && i + 4 < out.size()) {
          s += static_cast<char>(std::stoul(out.substr(i + 1, 4), nullptr, 16));
          i += 4;
        } else {
          s += c;
        }
      } else {
        s += out[i];
      }
    }
    ++i;
    return s;
  };
  while (p < out.size()) {
    while (p < out.size() && out[p] != '{' && out[p] != ']') ++p;
    if (p >= out.size() || out[p] == ']') break;
    std::vector<std::string> row;
    ++p;
    while (p < out.size() && out[p] != '}') {
      while (out[p] == ' ' || out[p] == ',') ++p;
      if (out[p] == '}') break;
      str(p);                      // the key
      while (out[p] == ':' || out[p] == ' ') ++p;
      if (out[p] == '"') {
        row.push_back(str(p));
      } else {
        const std::size_t b = p;
        while (p < out.size() && out[p] != ',' && out[p] != '}') ++p;
        row.push_back(out.substr(b, p - b));
      }
    }
    ++p;
    rows.push_back(row);
  }
  return rows;
}

inline DWORD korlib_export_count(const std::string& file) {
  std::string p = file;
  KorContext* ctx = KorOpen(p.data());
  if (!ctx) return 0xFFFFFFFF;
  DWORD n = 0;
  KorPeExport e;
  while (KorGetExports(ctx, &e)) ++n;
  KorClose(ctx);
  return n;
}

// The texts of the tree's top items, in order.
inline std::vector<std::string> roots_of(HWND tree) {
  std::vector<std::string> out;
  for (HTREEITEM i = TreeView_GetRoot(tree); i; i = TreeView_GetNextSibling(tree, i)) out.push_back(item_text(tree, i));
  return out;
}

// The text of a message box (its static text control).
inline std::string box_text(HWND dlg) {
  char buf[1024] = {};
  GetDlgItemTextA(dlg, 0xFFFF, buf, sizeof buf);
  return buf;
}

// The clipboard holds `text` alone.
inline void set_clipboard_text(const std::string& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  std::memcpy(GlobalLock(g), text.c_str(), text.size() + 1);
  GlobalUnlock(g);
  SetClipboardData(CF_TEXT, g);
  CloseClipboard();
}

inline std::string caption_of(HWND w) {
  char buf[300] = {};
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

inline std::string fen_text_of(UINT id) {
  char buf[FEN_STR_CHARS] = {};
  return FenStr(id, buf);
}

// A point in the cell of display row `row` (from 0) in the sheet's first data column:
// rows, like the title bar, are one line of the sheet's font and two pixels high.
inline POINT row_point(HWND grid, DWORD row) {
  TEXTMETRICA tm{};
  HDC dc = GetDC(grid);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(grid, WM_GETFONT, 0, 0)));
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(grid, dc);
  const int line = tm.tmHeight + 2;
  return POINT{LumGetColumnWidth(grid, 0) + 20, line * static_cast<int>(row + 1) + line / 2};
}
// Clicks that cell, which selects the row; true when the grid then reports it selected.
inline bool click_row(HWND grid, DWORD row) {
  click(grid, row_point(grid, row));
  const DWORD t0 = GetTickCount();
  LumSelection sel{};
  do {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(10);
  } while (!(LumGetSelectedArea(grid, &sel) && sel.first_row == row) && GetTickCount() - t0 < 2000);
  return sel.first_row == row;
}

// The system's part of every explorer's tree, below its files: the running processes
// and the registry's sources of executables.
inline std::vector<std::string> system_roots() {
  std::vector<std::string> out;
  for (UINT id : {2004u, 2002u, 2003u, 2000u, 2001u, 2011u}) out.push_back(fen_text_of(id));
  return out;
}
inline std::vector<std::string> with_system(std::vector<std::string> files) {
  for (std::string& s : system_roots()) files.push_back(std::move(s));
  return files;
}

class Explorer : public ::testing::Test {
 protected:
  void TearDown() override {
    if (main_ && IsWindow(main_)) DestroyWindow(main_);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  void start(const char* file, bool start_dialog = false) {
    main_ = korview::create_main_window(GetModuleHandleA(nullptr), file, start_dialog, SW_SHOWNORMAL);
    ASSERT_NE(main_, nullptr);
    SetWindowPos(main_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(main_);
    pump(main_, 100);
    if (file) bind();
  }
  // The frame's client, its active document window, and that window's panes.
  HWND client() { return FindWindowExA(main_, nullptr, "MDIClient", nullptr); }
  HWND active() { return reinterpret_cast<HWND>(SendMessageA(client(), WM_MDIGETACTIVE, 0, 0)); }
  std::vector<HWND> documents() {
    std::vector<HWND> out;
    for (HWND c = GetWindow(client(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (GetWindow(c, GW_OWNER) == nullptr && IsWindowVisible(c)) out.push_back(c);
    return out;
  }
  // The panes of the active document become tree_ and grid_.
  void bind() {
    HWND doc = active();
    ASSERT_NE(doc, nullptr) << "no active document";
    tree_ = FindWindowExA(doc, nullptr, WC_TREEVIEWA, nullptr);
    grid_ = FindWindowExA(doc, nullptr, LUM_CLASS_NAME, nullptr);
    ASSERT_NE(tree_, nullptr);
    ASSERT_NE(grid_, nullptr);
  }
  // Clicks the tree node titled `text` and waits for the sheet to change.
  void choose(const std::string& text) {
    bind();
    HTREEITEM item = find_item(tree_, TreeView_GetRoot(tree_), text);
    ASSERT_NE(item, nullptr) << text;
    TreeView_EnsureVisible(tree_, item);
    RECT r{};
    std::memcpy(&r, &item, sizeof item);  // the message takes the item in the rectangle
    ASSERT_TRUE(SendMessageA(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    click(tree_, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    ASSERT_TRUE(pump_until(main_, [&] { return TreeView_GetSelection(tree_) == item; })) << text;
    pump(main_, 50);
  }
  DWORD rows() {
    DWORD n = 0;
    return LumGetRowCount(grid_, &n) ? n : 0xFFFFFFFF;
  }
  std::string caption() { return caption_of(active()); }
  // The active document's top tree items, and how many stand for files (those above
  // the system's).
  std::vector<std::string> roots() {
    bind();
    return roots_of(tree_);
  }
  std::size_t files() { return roots().size() - system_roots().size(); }
  std::string root_text() {
    HWND doc = active();
    HWND tree = doc ? FindWindowExA(doc, nullptr, WC_TREEVIEWA, nullptr) : nullptr;
    return tree ? item_text(tree, TreeView_GetRoot(tree)) : std::string();
  }
  // The sheet as the grid saves it.
  Rows saved(BOOL whole = TRUE) {
    testing_support::TempDir dir;
    const std::string p = dir.path() + "\\sheet.txt";
    EXPECT_TRUE(LumSaveToFile(grid_, p.c_str(), whole, TRUE)) << GetLastError();
    return lines_of(read_all(p));
  }

  HWND main_ = nullptr, tree_ = nullptr, grid_ = nullptr;
};

// Answers a file dialog: opens `folder`, then names the file.
inline void name_file(HWND dlg, const std::string& folder, const std::string& name) {
  type_file_name(dlg, folder);
  DialogWatchdog::ok(dlg);
  Sleep(500);
  type_file_name(dlg, name);
  DialogWatchdog::ok(dlg);
}

// Opens a file with Ctrl+O: the watchdog opens the folder, then names the file.
inline void open_with_keys(HWND main, const std::string& folder, const std::string& name) {
  DialogWatchdog dog([&](HWND dlg) {
    name_file(dlg, folder, name);
  });
  chord({VK_CONTROL, 'O'});
  pump_until(main, [&] { return dog.acted() && !FindWindowA("#32770", nullptr); }, 8000);
  pump(main, 50);
  EXPECT_TRUE(dog.acted());
}

inline std::string folder_of(const std::string& p) { return p.substr(0, p.find_last_of('\\')); }
inline std::string name_of(const std::string& p) { return p.substr(p.find_last_of('\\') + 1); }

// Ctrl+S on an untitled document: the watchdog opens `folder` and names the file
// `name`; the name the dialog offered first.
inline std::string save_with_keys(HWND main, const std::string& folder, const std::string& name,
                                  const std::string& expect_file) {
  std::string offered;
  DialogWatchdog dog([&](HWND dlg) {
    char buf[MAX_PATH] = {};
    HWND box = GetDlgItem(dlg, cmb13) ? GetDlgItem(dlg, cmb13) : GetDlgItem(dlg, edt1);
    GetWindowTextA(box, buf, sizeof buf);
    offered = buf;
    name_file(dlg, folder, name);
  });
  chord({VK_CONTROL, 'S'});
  EXPECT_TRUE(pump_until(main, [&] { return GetFileAttributesA(expect_file.c_str()) != INVALID_FILE_ATTRIBUTES; }, 8000));
  pump(main, 50);
  return offered;
}

// Ctrl+O on `path`, expecting a message box: its text.
inline std::string open_refused(HWND main, const std::string& path) {
  std::string text;
  DialogWatchdog box([&](HWND dlg) {
    // The file dialog first, then the message.
    name_file(dlg, folder_of(path), name_of(path));
    const DWORD t0 = GetTickCount();
    HWND msg = nullptr;
    while (!msg && GetTickCount() - t0 < 5000) {
      Sleep(50);
      HWND w = FindWindowA("#32770", nullptr);
      if (w && w != dlg && IsWindowVisible(w)) msg = w;
    }
    if (msg) {
      text = box_text(msg);
      DialogWatchdog::ok(msg);
    }
  });
  chord({VK_CONTROL, 'O'});
  pump_until(main, [&] { return box.acted() && !text.empty() && !FindWindowA("#32770", nullptr); }, 10000);
  pump(main, 50);
  return text;
}


}  // namespace kvtest
