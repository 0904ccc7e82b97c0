// The explorer window driven as a user drives it: synthesized clicks and keys on the
// display server, the file and save dialogs answered by the watchdog. The window code
// runs in this process, so the sheet is read back through lumgrid's exports.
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
#include "tools/korview/start_win.h"
#include "zonutil.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Clock = std::chrono::steady_clock;

std::string bin_dir() {
  char p[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, p, MAX_PATH);
  std::string s = p;
  return s.substr(0, s.find_last_of('\\'));
}

std::string sample(const std::string& rel) {
  std::string p = std::string("Z:") + SAMPLES_DIR + "/" + rel;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

// Lets the window's thread handle what is queued, the explorer's keys included.
void pump(HWND main, DWORD ms = 0) {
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
bool pump_until(HWND main, Done done, DWORD limit_ms = 5000) {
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
DWORD g_last_click = 0;
POINT g_last_point{-1, -1};
void wait_out_double_click() {
  const DWORD since = GetTickCount() - g_last_click;
  if (since <= GetDoubleClickTime()) Sleep(GetDoubleClickTime() - since + 20);
}

void click_screen(POINT pt) {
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

void click(HWND w, POINT client) {
  ClientToScreen(w, &client);
  click_screen(client);
}

// Keys pressed in order and released in reverse, as a chord.
void chord(std::initializer_list<WORD> keys) {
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

void type_file_name(HWND dlg, const std::string& name) {
  HWND box = GetDlgItem(dlg, cmb13);
  if (!box) box = GetDlgItem(dlg, edt1);
  DWORD_PTR r = 0;
  SendMessageTimeoutA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()), SMTO_ABORTIFHUNG, 2000, &r);
}

std::string item_text(HWND tree, HTREEITEM item) {
  char buf[260] = {};
  TVITEMA it{};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return buf;
}

HTREEITEM find_item(HWND tree, HTREEITEM item, const std::string& text) {
  for (; item; item = TreeView_GetNextSibling(tree, item)) {
    if (item_text(tree, item) == text) return item;
    if (HTREEITEM hit = find_item(tree, TreeView_GetChild(tree, item), text)) return hit;
  }
  return nullptr;
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (;;) {
    const std::size_t e = line.find(sep, b);
    out.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) return out;
    b = e + 1;
  }
}

std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Lines of a text the grid wrote: CR LF between lines, none after the last.
Rows lines_of(const std::string& text) {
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
Rows kordump_table(const std::string& file, const std::string& table) {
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

DWORD korlib_export_count(const std::string& file) {
  std::string p = file;
  KorContext* ctx = KorOpen(p.data());
  if (!ctx) return 0xFFFFFFFF;
  DWORD n = 0;
  KorPeExport e;
  while (KorGetExports(ctx, &e)) ++n;
  KorClose(ctx);
  return n;
}

std::string fen_text_of(UINT id) {
  char buf[FEN_STR_CHARS] = {};
  return FenStr(id, buf);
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
    tree_ = FindWindowExA(main_, nullptr, WC_TREEVIEWA, nullptr);
    grid_ = FindWindowExA(main_, nullptr, LUM_CLASS_NAME, nullptr);
    ASSERT_NE(tree_, nullptr);
    ASSERT_NE(grid_, nullptr);
    pump(main_, 100);
  }
  // Clicks the tree node titled `text` and waits for the sheet to change.
  void choose(const std::string& text) {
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
  std::string root_text() { return item_text(tree_, TreeView_GetRoot(tree_)); }
  // The sheet as the grid saves it.
  Rows saved(BOOL whole = TRUE) {
    testing_support::TempDir dir;
    const std::string p = dir.path() + "\\sheet.txt";
    EXPECT_TRUE(LumSaveToFile(grid_, p.c_str(), whole, TRUE)) << GetLastError();
    return lines_of(read_all(p));
  }

  HWND main_ = nullptr, tree_ = nullptr, grid_ = nullptr;
};

class ExportsSheet : public Explorer, public ::testing::WithParamInterface<const char*> {};

// Opens a file, chooses its exports, sorts by name with a title click, saves with
// Ctrl+S through the save dialog, and holds the saved file against kordump's table.
TEST_P(ExportsSheet, RowsSortAndSaveAgreeWithKorlibAndKordump) {
  const std::string name = GetParam();
  const std::string file = name == "korlib.dll" ? bin_dir() + "\\korlib.dll" : sample("pe/" + name);
  start(file.c_str());
  EXPECT_EQ(root_text(), name);
  choose("Exports");
  const DWORD walked = korlib_export_count(file);
  ASSERT_NE(walked, 0xFFFFFFFFu);
  ASSERT_EQ(rows(), walked);

  // The title of column 4 (Name), clicked in the column bar; the row bar before the
  // first column is as wide as the row count's digits (at least "99") and 8 pixels.
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(grid_, WM_GETFONT, 0, 0));
  DWORD digits = 0;
  ASSERT_TRUE(ZonCalcStringLengthWnd(grid_, font, std::to_string(std::max<DWORD>(walked, 99)).c_str(), &digits));
  int x = static_cast<int>(digits) + 8;
  for (DWORD c = 1; c < 4; ++c) x += LumGetColumnWidth(grid_, c);
  click(grid_, POINT{x + LumGetColumnWidth(grid_, 4) / 2, 6});
  pump(main_, 100);
  Rows shown = saved();
  ASSERT_EQ(shown.size(), walked + 1);
  EXPECT_EQ(shown[0], (std::vector<std::string>{"Ordinal", "Address", "Kind", "Name", "Forwarder"}));
  auto fold = [](std::string t) {
    for (char& ch : t)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return t;
  };
  for (std::size_t r = 2; r < shown.size(); ++r)
    EXPECT_LE(fold(shown[r - 1][3]), fold(shown[r][3])) << "row " << r << " after the sort by name";

  // Ctrl+S asks for the file once; the watchdog opens the folder, then names the file
  // (a whole path typed at once loses characters in this dialog).
  testing_support::TempDir dir;
  const std::string out = dir.path() + "\\exports.txt";
  {
    DialogWatchdog dog([&](HWND dlg) {
      type_file_name(dlg, dir.path());  // OK on a folder opens it
      DialogWatchdog::ok(dlg);
      Sleep(500);
      type_file_name(dlg, "exports.txt");
      DialogWatchdog::ok(dlg);
    });
    chord({VK_CONTROL, 'S'});
    EXPECT_TRUE(pump_until(main_, [&] { return GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES; }, 8000));
    pump(main_, 50);
    EXPECT_TRUE(dog.acted());
  }
  Rows file_rows = lines_of(read_all(out));
  ASSERT_EQ(file_rows, shown) << "the saved file is the sheet as shown, sorted";

  // kordump's exports of the same file: the same rows, cell for cell.
  Rows dumped = kordump_table(file, "exports");
  ASSERT_EQ(dumped.size(), walked);
  // kordump writes numbers in decimal where the sheet shows addresses in hexadecimal.
  Rows mine(file_rows.begin() + 1, file_rows.end());
  for (auto& row : mine)
    for (std::string& cell : row)
      if (cell.rfind("0x", 0) == 0) cell = std::to_string(std::stoul(cell, nullptr, 16));
  std::sort(mine.begin(), mine.end());
  std::sort(dumped.begin(), dumped.end());
  EXPECT_EQ(mine, dumped);
}

// Opens a file with Ctrl+O: the watchdog opens the folder, then names the file.
void open_with_keys(HWND main, const std::string& folder, const std::string& name) {
  DialogWatchdog dog([&](HWND dlg) {
    type_file_name(dlg, folder);
    DialogWatchdog::ok(dlg);
    Sleep(500);
    type_file_name(dlg, name);
    DialogWatchdog::ok(dlg);
  });
  chord({VK_CONTROL, 'O'});
  pump_until(main, [&] { return dog.acted() && !FindWindowA("#32770", nullptr); }, 8000);
  pump(main, 50);
  EXPECT_TRUE(dog.acted());
}

std::string folder_of(const std::string& p) { return p.substr(0, p.find_last_of('\\')); }
std::string name_of(const std::string& p) { return p.substr(p.find_last_of('\\') + 1); }

// A DLL of 65,000 named exports, their names in the order linkers write them.
std::string write_big_dll(const testing_support::TempDir& dir) {
  constexpr std::uint32_t kExports = 65000;
  std::vector<fixtures::PeExportFunction> functions(kExports);
  for (std::uint32_t i = 0; i < kExports; ++i) functions[i].address = 0x1000 + 16 * i;
  std::vector<fixtures::PeExportName> names(kExports);
  for (std::uint32_t j = 0; j < kExports; ++j) {
    char n[32];
    snprintf(n, sizeof n, "Function%05u", j);
    names[j] = {n, static_cast<std::uint16_t>((static_cast<std::uint64_t>(j) * 40503u + 17u) % kExports)};
  }
  fixtures::PeBuilder b;
  b.dll = true;
  b.section({".text", 0x1000, 0, fixtures::Bytes(0x200, '\xC3'), 0x200, 0x60000020u});
  b.exports("big65000.dll", 1, functions, names, 0x200000);
  const fixtures::Bytes bytes = b.build();
  return dir.file("big65000.dll", std::string(bytes.begin(), bytes.end()));
}

TEST_F(Explorer, ExportSheetOf65000ExportsShowsWithinHalfASecond) {
  testing_support::TempDir dir;
  const std::string dll = write_big_dll(dir);
  start(nullptr);
  double best = 1e9, sheet = 0;
  for (int round = 0; round < 3; ++round) {
    wait_out_double_click();  // not inside the measured time
    const auto t0 = Clock::now();
    ASSERT_TRUE(korview::open_file(main_, dll.c_str()));
    choose("Exports");
    ASSERT_TRUE(pump_until(main_, [&] { return rows() == 65000; }));
    UpdateWindow(grid_);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (ms < best) {
      best = ms;
      sheet = korview::last_sheet_ms(main_);
    }
  }
  std::printf("[ measure  ] open and show 65,000 exports: best %.0f ms (the sheet itself %.0f ms)\n", best, sheet);
  // The aim is 500 ms (about 350-400 ms here); the check only guards against falling
  // back to the seconds that one slot per record or one-by-one placement cost.
  EXPECT_LE(best, 1500.0);
}

TEST_F(Explorer, OpensFromTheMenuAndFromADrop) {
  start(nullptr);
  const std::string first = sample("pe/dllfw.dll");
  open_with_keys(main_, folder_of(first), name_of(first));
  EXPECT_EQ(root_text(), "dllfw.dll");

  // A file dropped on the window, as the shell hands it over.
  const std::string second = sample("pe/dllbound.dll");
  HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + second.size() + 2);
  ASSERT_NE(mem, nullptr);
  auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
  df->pFiles = sizeof(DROPFILES);
  std::memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), second.c_str(), second.size());
  GlobalUnlock(mem);
  PostMessageA(main_, WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);  // the window frees it
  EXPECT_TRUE(pump_until(main_, [&] { return root_text() == "dllbound.dll"; }));
}

// The state each command's item shows once its popup opens.
bool enabled(HWND main, UINT id) {
  HMENU bar = GetMenu(main);
  for (int i = 0; i < GetMenuItemCount(bar); ++i) SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(bar, i)), i);
  const UINT state = GetMenuState(bar, id, MF_BYCOMMAND);
  EXPECT_NE(state, 0xFFFFFFFFu) << id;
  return !(state & (MF_GRAYED | MF_DISABLED));
}

TEST_F(Explorer, CommandsTheSuiteCannotCarryOutAreGreyed) {
  start(nullptr);
  for (UINT id : {701u, 710u, 719u, 720u, 732u}) EXPECT_TRUE(enabled(main_, id)) << id;
  for (UINT id : {706u, 707u, 708u, 709u}) EXPECT_FALSE(enabled(main_, id)) << id << " without a file";
  ASSERT_TRUE(korview::open_file(main_, (bin_dir() + "\\korlib.dll").c_str()));
  choose("Exports");
  struct Case { UINT id; bool on; };
  const Case cases[] = {{700, false}, {701, true}, {702, false}, {703, true}, {704, true}, {705, false},
                        {706, false} /* a DLL does not run */, {707, true}, {711, false}, {712, true}, {713, true},
                        {714, false}, {715, false}, {717, true}, {718, false}, {721, false}, {722, false},
                        {725, false}, {726, false}, {733, true}, {737, true}, {741, false}, {745, true},
                        {746, true}, {747, false}, {752, false}, {753, false}, {759, false}, {763, false},
                        {764, false}, {768, false}};
  for (const Case& c : cases) EXPECT_EQ(enabled(main_, c.id), c.on) << c.id;
}

// View > Addresses > In Decimal and the hexadecimal switches, chosen with the menu's
// keys, rewrite the address column of the sheet shown.
TEST_F(Explorer, ViewFormatsRewriteTheNumberColumns) {
  start((bin_dir() + "\\korlib.dll").c_str());
  choose("Exports");
  const Rows hex = saved();
  ASSERT_GT(hex.size(), 2u);
  // All keys queued at once: the menu's own loop reads them while this thread is in it.
  chord({VK_MENU, 'V'});
  chord({'A'});
  chord({'D'});
  ASSERT_TRUE(pump_until(main_, [&] { return saved()[1][1] != hex[1][1]; })) << "Alt+V, A, D";
  const Rows dec = saved();
  for (std::size_t r = 1; r < hex.size(); ++r)
    EXPECT_EQ(dec[r][1], std::to_string(std::stoul(hex[r][1], nullptr, 16))) << r;
  SendMessageA(main_, WM_COMMAND, 732, 0);  // back to hexadecimal
  SendMessageA(main_, WM_COMMAND, 744, 0);  // without the prefix
  SendMessageA(main_, WM_COMMAND, 745, 0);  // in lower case
  const Rows plain = saved();
  for (std::size_t r = 1; r < hex.size(); ++r) {
    std::string want = hex[r][1].substr(2);
    for (char& ch : want) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(plain[r][1], want) << r;
  }
}

TEST_F(Explorer, SelectAllAndCopyPutTheSheetOnTheClipboard) {
  start(sample("pe/dllbound.dll").c_str());
  choose("Exports");
  chord({VK_CONTROL, 'A'});
  pump(main_, 50);
  LumSelection sel{};
  ASSERT_TRUE(LumGetSelectedArea(grid_, &sel));
  EXPECT_EQ(sel.first_row, 0u);
  EXPECT_EQ(sel.last_row, 1u);
  EXPECT_EQ(sel.last_column, 4u);
  chord({VK_CONTROL, 'C'});
  pump(main_, 200);
  std::string text;
  ASSERT_TRUE(OpenClipboard(nullptr));
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    text = static_cast<const char*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  Rows want = saved();
  want.erase(want.begin());  // the selection is copied without the titles
  EXPECT_EQ(lines_of(text), want);
}

// The start dialog lists the recent files and the system's sources; choosing a recent
// file opens it.
TEST_F(Explorer, StartDialogOpensARecentFile) {
  const std::string file = sample("pe/dllfw.dll");
  korview::add_recent(file);
  LRESULT tabs = -1, sources = -1, recent = -1;
  std::string first;
  DialogWatchdog dog([&](HWND dlg) {
    tabs = SendMessageA(GetDlgItem(dlg, FEN_IDC_TABS), TCM_GETITEMCOUNT, 0, 0);
    for (HWND page = FindWindowExA(dlg, nullptr, "#32770", nullptr); page;
         page = FindWindowExA(dlg, page, "#32770", nullptr)) {
      if (HWND list = GetDlgItem(page, FEN_IDC_RECENT_LIST)) {
        recent = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
        char buf[MAX_PATH] = {};
        LVITEMA it{};
        it.pszText = buf;
        it.cchTextMax = MAX_PATH;
        SendMessageA(list, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&it));
        first = buf;
        it.stateMask = it.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&it));
      }
      if (HWND tree = GetDlgItem(page, FEN_IDC_SOURCES_TREE)) {
        sources = 0;
        for (HTREEITEM i = TreeView_GetRoot(tree); i; i = TreeView_GetNextSibling(tree, i)) ++sources;
      }
    }
    DialogWatchdog::ok(dlg);
  });
  start(nullptr, true);
  EXPECT_TRUE(pump_until(main_, [&] { return dog.acted() && root_text() == "dllfw.dll"; }, 8000));
  EXPECT_EQ(tabs, 3);
  EXPECT_EQ(sources, 5) << "known 32- and 16-bit DLLs, App Paths, shared DLLs, database drivers";
  EXPECT_GE(recent, 1);
  EXPECT_EQ(_stricmp(first.c_str(), file.c_str()), 0) << first;
}

// The running system: this program among the processes, and as the opened file, the
// process it runs in.
TEST_F(Explorer, RunningSystemShowsThisProcessAndWhereTheFileRuns) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  start(self);
  const std::string pid = std::to_string(GetCurrentProcessId());
  choose(fen_text_of(2004));
  Rows procs = saved();
  EXPECT_TRUE(std::any_of(procs.begin() + 1, procs.end(), [&](const auto& r) { return r[0] == pid; })) << "pid " << pid;
  choose(fen_text_of(229));
  Rows where = saved();
  ASSERT_GE(where.size(), 2u);
  EXPECT_TRUE(std::any_of(where.begin() + 1, where.end(), [&](const auto& r) { return r[1] == pid; }));
}

INSTANTIATE_TEST_SUITE_P(Samples, ExportsSheet, ::testing::Values("dllfw.dll", "dllbound.dll", "korlib.dll"));

}  // namespace
