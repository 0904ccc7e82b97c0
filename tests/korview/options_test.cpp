// The Options, Tools and Help menus through synthesized input: the toolbar, the status
// bar and the tooltips; the settings kept across a restart, refused when damaged and
// reset; the system's tools; the help window; Check for Latest Version; and the start
// dialog's choice of system sources.
#include "korview/drive.h"

#include <tlhelp32.h>

#include <atomic>
#include <thread>

#include "tavstore.h"
#include "tools/korview/core/help.h"
#include "tools/korview/core/settings.h"
#include "tools/korview/document_win.h"
#include "tools/korview/options_win.h"
#include "tools/korview/sources_win.h"

namespace {

using namespace kvtest;

void clear_settings() {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Ondrik\\Explorer", 0, KEY_SET_VALUE, &k) == ERROR_SUCCESS) {
    RegDeleteValueA(k, "Settings");
    RegCloseKey(k);
  }
}

void store_text(const std::string& text) {
  ASSERT_TRUE(ZonSaveRegEntry(HKEY_CURRENT_USER, "Software\\Ondrik\\", "Explorer", "Settings", text.c_str(),
                              static_cast<DWORD>(text.size() + 1)));
}

std::string stored_text() {
  std::vector<char> buf(korview::kMaxSettingsBytes + 1, 0);
  if (!ZonLoadRegEntry(HKEY_CURRENT_USER, "Software\\Ondrik\\", "Explorer", "Settings", buf.data(),
                       static_cast<DWORD>(korview::kMaxSettingsBytes)))
    return std::string();
  return buf.data();
}

korview::Settings stored() {
  korview::Settings s;
  const auto r = korview::parse_settings(stored_text(), s);
  EXPECT_TRUE(r.ok) << r.message();
  return s;
}

void key(WORD vk, bool up) {
  INPUT i{};
  i.type = INPUT_KEYBOARD;
  i.ki.wVk = vk;
  i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &i, sizeof i);
}

// The pointer moves onto `client` of `w` as a person's would: from a step beside it.
void hover(HWND w, POINT client) {
  ClientToScreen(w, &client);
  SetCursorPos(client.x - 3, client.y - 1);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = 3;
  in.mi.dy = 1;
  in.mi.dwFlags = MOUSEEVENTF_MOVE;
  SendInput(1, &in, sizeof in);
}

std::string text_of(HWND w) {
  char buf[2048] = {};
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

// The running processes whose executable is named `name`.
std::vector<DWORD> processes_named(const char* name) {
  std::vector<DWORD> out;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 p{};
  p.dwSize = sizeof p;
  for (BOOL ok = Process32First(snap, &p); ok; ok = Process32Next(snap, &p))
    if (_stricmp(p.szExeFile, name) == 0) out.push_back(p.th32ProcessID);
  CloseHandle(snap);
  return out;
}

void end_process(DWORD pid) {
  if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
    TerminateProcess(h, 0);
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
  }
}

// A process named `name` that was not running before appears; it is ended again.
bool started_new(HWND main, const char* name, const std::vector<DWORD>& before) {
  DWORD found = 0;
  pump_until(main, [&] {
    for (DWORD pid : processes_named(name))
      if (std::find(before.begin(), before.end(), pid) == before.end()) found = pid;
    return found != 0;
  }, 10000);
  if (found) end_process(found);
  return found != 0;
}

class Options : public Explorer {
 protected:
  void SetUp() override { clear_settings(); }
  void TearDown() override {
    Explorer::TearDown();
    clear_settings();
    korview::set_recent({});
  }
  korview::App& app() { return *korview::app_of(main_); }
  HWND toolbar() { return FindWindowExA(main_, nullptr, TOOLBARCLASSNAMEA, nullptr); }
  HWND status() { return FindWindowExA(main_, nullptr, STATUSCLASSNAMEA, nullptr); }
  RECT client_rect() {
    RECT r{};
    GetWindowRect(client(), &r);
    MapWindowPoints(nullptr, main_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  std::string status_text() {
    char buf[512] = {};
    SendMessageA(status(), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  // Alt+`menu`, then each key in turn. A key that chooses nothing (a greyed item)
  // leaves the menu's loop waiting in this thread: a helper closes it after a while,
  // so such a fault fails the test instead of hanging it.
  void menu(WORD m, std::initializer_list<WORD> keys) {
    SetForegroundWindow(main_);
    std::atomic<bool> done{false};
    std::thread rescue([&] {
      for (int i = 0; i < 60 && !done; ++i) Sleep(50);
      if (!done) {
        chord({VK_ESCAPE});
        chord({VK_ESCAPE});
      }
    });
    chord({VK_MENU, m});
    for (WORD k : keys) chord({k});
    pump(main_, 150);
    done = true;
    rescue.join();
  }
  // The middle of toolbar button `id`, in the toolbar's client area.
  POINT button(UINT id) {
    RECT r{};
    SendMessageA(toolbar(), TB_GETRECT, id, reinterpret_cast<LPARAM>(&r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  const std::string file_ = sample("pe/dllfw.dll");
};

TEST_F(Options, ToolbarButtonsRunTheCommandsAndFollowTheirState) {
  start(file_.c_str());
  HWND tb = toolbar();
  ASSERT_NE(tb, nullptr);
  EXPECT_TRUE(IsWindowVisible(tb));
  // Every button has a picture from fenres and stands for a command of the menus.
  const int n = static_cast<int>(SendMessageA(tb, TB_BUTTONCOUNT, 0, 0));
  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageA(tb, TB_GETIMAGELIST, 0, 0));
  int commands = 0;
  for (int i = 0; i < n; ++i) {
    TBBUTTON b{};
    SendMessageA(tb, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
    if (b.fsStyle & BTNS_SEP) continue;
    ++commands;
    EXPECT_GE(b.iBitmap, 0) << b.idCommand;
    EXPECT_FALSE(korview::button_tip(app(), b.idCommand).empty()) << b.idCommand;
  }
  EXPECT_GE(commands, 8);
  EXPECT_EQ(ImageList_GetImageCount(images), commands);
  // The documents' area starts below the toolbar.
  RECT tr{};
  GetWindowRect(tb, &tr);
  EXPECT_EQ(client_rect().top, tr.bottom - tr.top);

  // Update needs a monitor: greyed in the explorer; New Monitor's button makes one.
  EXPECT_TRUE(pump_until(main_, [&] { return !SendMessageA(tb, TB_ISBUTTONENABLED, 718, 0); }, 3000));
  click(tb, button(700));
  EXPECT_TRUE(pump_until(main_, [&] { return caption() == fen_text_of(2137); }, 8000)) << caption();
  EXPECT_TRUE(pump_until(main_, [&] { return SendMessageA(tb, TB_ISBUTTONENABLED, 718, 0) != 0; }, 3000));
  // A click on Memory Usage opens that window.
  click(tb, button(723));
  EXPECT_TRUE(pump_until(main_, [&] { return caption() == fen_text_of(2140); }, 8000)) << caption();
}

TEST_F(Options, BarsAndTooltipsShowAndHideFromTheOptionsMenu) {
  start(file_.c_str());
  choose("Exports");
  // The status bar explains the menu item under the pointer. The menu's loop runs in
  // this thread, so another one reads the bar while the menu is open, then closes it.
  std::vector<std::string> said;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    Sleep(600);
    for (int i = 0; i < 2; ++i) {
      chord({VK_DOWN});
      Sleep(500);
      char buf[512] = {};
      DWORD_PTR r = 0;
      SendMessageTimeoutA(status(), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, &r);
      said.push_back(buf);
    }
    Sleep(300);
    chord({VK_ESCAPE});
    chord({VK_ESCAPE});
    done = true;
  });
  SetForegroundWindow(main_);
  chord({VK_MENU, 'F'});
  pump_until(main_, [&] { return done.load(); }, 10000);
  reader.join();
  pump(main_, 100);
  // Each Down moves to the next item (the first may be highlighted on opening or not).
  ASSERT_EQ(said.size(), 2u);
  const UINT first = said[0] == fen_text_of(700) ? 700 : 701;
  EXPECT_EQ(said[0], fen_text_of(first));
  EXPECT_EQ(said[1], fen_text_of(first + 1));

  // A toolbar button's tooltip names its command.
  HWND tips = reinterpret_cast<HWND>(SendMessageA(toolbar(), TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tips, nullptr);
  hover(toolbar(), button(701));
  EXPECT_TRUE(pump_until(main_, [&] { return IsWindowVisible(tips) && text_of(tips) == "Open"; }, 5000)) << text_of(tips);

  // A cut-off text cell shows its whole text; a cell that fits shows none.
  HWND cell_tip = app().cell_tip;
  ASSERT_NE(cell_tip, nullptr);
  DWORD cols = 0, text_col = 0;
  ASSERT_TRUE(LumGetColCount(grid_, &cols));
  int x = LumGetColumnWidth(grid_, 0);
  for (DWORD c = 1; c <= cols && !text_col; ++c) {
    DWORD type = 99;
    LumGetColDataType(grid_, c, &type);
    if (type == TAV_TYPE_TEXT) text_col = c;
    else x += LumGetColumnWidth(grid_, c);
  }
  ASSERT_NE(text_col, 0u);
  const void* value = nullptr;
  ASSERT_TRUE(LumGetCellDir(grid_, text_col, 1, &value));
  const std::string whole = static_cast<const char*>(value);
  ASSERT_GT(whole.size(), 3u);
  LumSetColumnWidth(grid_, text_col, 14);
  LumRefresh(grid_);
  pump(main_, 100);
  const POINT cell{x + 7, row_point(grid_, 0).y};
  hover(grid_, cell);
  EXPECT_TRUE(pump_until(main_, [&] { return IsWindowVisible(cell_tip) && text_of(cell_tip) == whole; }, 3000))
      << text_of(cell_tip) << " for " << whole;
  LumSetColumnWidth(grid_, text_col, 400);
  LumRefresh(grid_);
  hover(grid_, POINT{cell.x, row_point(grid_, 1).y});
  EXPECT_TRUE(pump_until(main_, [&] { return !IsWindowVisible(cell_tip); }, 3000)) << "the cell fits";

  // Show Tooltips off: neither shows.
  menu('O', {'O'});
  EXPECT_FALSE(app().options.tooltips);
  LumSetColumnWidth(grid_, text_col, 14);
  LumRefresh(grid_);
  hover(grid_, cell);
  pump(main_, 800);
  EXPECT_FALSE(IsWindowVisible(cell_tip));
  hover(toolbar(), button(703));
  pump(main_, 1500);
  EXPECT_FALSE(IsWindowVisible(tips));

  // Show Toolbar and Show Status Bar off: the documents take the whole client area.
  menu('O', {'T'});
  EXPECT_FALSE(IsWindowVisible(toolbar()));
  EXPECT_EQ(client_rect().top, 0);
  menu('O', {'B'});
  EXPECT_FALSE(IsWindowVisible(status()));
  RECT frame{};
  GetClientRect(main_, &frame);
  EXPECT_EQ(client_rect().bottom, frame.bottom);
  EXPECT_TRUE(korview::command_checked(app(), 747) == false && korview::command_checked(app(), 748) == false);
  menu('O', {'T'});
  menu('O', {'B'});
  EXPECT_TRUE(IsWindowVisible(toolbar()) && IsWindowVisible(status()));
  EXPECT_TRUE(korview::command_checked(app(), 747) && korview::command_checked(app(), 748));
}

// Settings saved now come back after a restart: the window's place, the documents,
// the fonts, the View formats and the options; Confirm Exit asks before the frame
// closes, and Save Settings On Exit saves them then.
TEST_F(Options, SettingsSurviveARestart) {
  testing_support::TempDir dir;
  start(file_.c_str());
  SetWindowPos(main_, nullptr, 30, 40, 900, 600, SWP_NOZORDER);
  menu('V', {'A', 'D'});  // addresses in decimal
  menu('O', {'T'});       // no toolbar
  menu('O', {'C'});       // confirm exit
  const std::string second = sample("pe/dllbound.dll");
  ASSERT_TRUE(korview::open_file(main_, second.c_str()));
  pump(main_, 100);
  {
    std::string said;
    DialogWatchdog dog([&](HWND dlg) {
      said = box_text(dlg);
      DialogWatchdog::ok(dlg);
    });
    menu('O', {'N'});
    EXPECT_TRUE(pump_until(main_, [&] { return dog.acted() && !FindWindowA("#32770", nullptr); }, 8000));
    EXPECT_EQ(said, fen_text_of(2120));
  }
  korview::Settings s = stored();
  EXPECT_FALSE(s.toolbar);
  EXPECT_TRUE(s.confirm_exit);
  EXPECT_FALSE(s.addr_hex);
  ASSERT_EQ(s.documents.size(), 2u);
  EXPECT_EQ(s.documents[1].files.size(), 1u);
  EXPECT_EQ(_stricmp(s.documents[1].files[0].c_str(), second.c_str()), 0) << "the active document last";
  EXPECT_EQ(s.window, (korview::Placement{true, 30, 40, 900, 600, false}));

  DestroyWindow(main_);  // no exit: nothing more is saved
  pump(main_, 50);
  start(nullptr);
  EXPECT_EQ(documents().size(), 2u);
  EXPECT_EQ(root_text(), "dllbound.dll");
  EXPECT_FALSE(IsWindowVisible(toolbar()));
  EXPECT_FALSE(app().view.addr_hex);
  EXPECT_TRUE(app().options.confirm_exit);
  RECT r{};
  GetWindowRect(main_, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right - r.left, 900);

  // Exit asks first (2118 with the program's name); No keeps the window.
  std::string asked;
  {
    DialogWatchdog dog([&](HWND dlg) {
      asked = box_text(dlg);
      DialogWatchdog::cancel(dlg);
    });
    menu('F', {'X'});
    EXPECT_TRUE(pump_until(main_, [&] { return dog.acted() && !FindWindowA("#32770", nullptr); }, 8000));
  }
  char want[300];
  wsprintfA(want, fen_text_of(2118).c_str(), fen_text_of(2029).c_str());
  EXPECT_EQ(asked, want);
  ASSERT_TRUE(IsWindow(main_));
  // Yes closes it, and the settings are saved on the way: one explorer now.
  SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(active()), 0);
  {
    DialogWatchdog dog([&](HWND dlg) { DialogWatchdog::ok(dlg); });
    chord({VK_MENU, VK_F4});  // with the focus in a pane, as a person leaves it
    EXPECT_TRUE(pump_until(main_, [&] { return !IsWindow(main_); }, 8000));
  }
  main_ = nullptr;
  EXPECT_EQ(stored().documents.size(), 1u);
}

// The program itself, started twice: what the first run saves on exit, the second
// starts with.
TEST_F(Options, TheProgramKeepsItsSettingsAcrossRuns) {
  korview::Settings s;
  s.toolbar = false;
  s.window = korview::Placement{true, 50, 60, 700, 500, false};
  store_text(korview::write_settings(s));
  const auto run = [&](korview::Placement move) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string cmd = "\"" + bin_dir() + "\\korview.exe\" \"" + file_ + "\"";
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      ADD_FAILURE() << "korview.exe did not start: " << GetLastError();
      return std::pair<RECT, bool>{};
    }
    WaitForInputIdle(pi.hProcess, 10000);
    HWND frame = nullptr;
    for (const DWORD t0 = GetTickCount(); !frame && GetTickCount() - t0 < 10000; Sleep(100)) {
      for (HWND w = FindWindowA("KorviewFrame", nullptr); w; w = FindWindowExA(nullptr, w, "KorviewFrame", nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == pi.dwProcessId) frame = w;
      }
    }
    std::pair<RECT, bool> seen{};
    if (frame) {
      Sleep(300);
      GetWindowRect(frame, &seen.first);
      HWND tb = FindWindowExA(frame, nullptr, TOOLBARCLASSNAMEA, nullptr);
      seen.second = tb && IsWindowVisible(tb);
      if (move.set) MoveWindow(frame, move.left, move.top, move.width, move.height, TRUE);
      PostMessageA(frame, WM_CLOSE, 0, 0);  // as the close box: saved on exit
    }
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 15000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return seen;
  };
  auto [first, toolbar] = run(korview::Placement{true, 80, 90, 720, 520, false});
  EXPECT_EQ(first.left, 50);
  EXPECT_EQ(first.top, 60);
  EXPECT_EQ(first.right - first.left, 700);
  EXPECT_FALSE(toolbar);
  auto [second, toolbar2] = run(korview::Placement{});
  EXPECT_EQ(second.left, 80);
  EXPECT_EQ(second.top, 90);
  EXPECT_EQ(second.bottom - second.top, 520);
  EXPECT_FALSE(toolbar2);
  const korview::Settings after = stored();
  ASSERT_EQ(after.documents.size(), 1u);
  EXPECT_EQ(after.documents[0].files.size(), 1u) << "the file of the command line's explorer";
}

TEST_F(Options, DamagedSettingsStartWithTheDefaultsAndShiftResets) {
  store_text("Ondrik Settings\r\nVersion: 1\r\nToolbar: 0\r\nConfirmExit: maybe\r\nMonitor: 0\r\nEnd\r\n");
  start(nullptr);
  EXPECT_TRUE(documents().empty()) << "no monitor from damaged settings";
  EXPECT_TRUE(IsWindowVisible(toolbar())) << "the toolbar's default, not the damaged text's";
  EXPECT_FALSE(app().options.confirm_exit);

  // Changed, then reset: Shift with Save Settings Now asks (2121) and restores the
  // defaults, stored at once; the recent files go too.
  ASSERT_TRUE(korview::open_file(main_, file_.c_str()));
  korview::add_recent(file_);
  menu('O', {'T'});
  menu('V', {'S', 'H'});  // sizes in hexadecimal
  ASSERT_FALSE(app().options.toolbar);
  std::string asked;
  {
    DialogWatchdog dog([&](HWND dlg) {
      asked = box_text(dlg);
      DialogWatchdog::ok(dlg);
    });
    SetForegroundWindow(main_);
    chord({VK_MENU, 'O'});
    key(VK_SHIFT, false);
    chord({'N'});
    pump_until(main_, [&] { return dog.acted(); }, 8000);
    key(VK_SHIFT, true);
    EXPECT_TRUE(pump_until(main_, [&] { return !FindWindowA("#32770", nullptr); }, 8000));
  }
  EXPECT_EQ(asked, fen_text_of(2121));
  EXPECT_TRUE(app().options.toolbar);
  EXPECT_FALSE(app().view.size_hex);
  EXPECT_TRUE(IsWindowVisible(toolbar()));
  EXPECT_TRUE(stored() == korview::Settings{});
  EXPECT_TRUE(korview::recent_files().empty());
}

// Each tool is greyed unless this system has it; one registered under App Paths is
// found there and started.
TEST_F(Options, ToolsStartWhereTheSystemHasThem) {
  start(file_.c_str());
  char win[MAX_PATH] = {};
  GetWindowsDirectoryA(win, MAX_PATH);
  const bool regedit = GetFileAttributesA((std::string(win) + "\\regedit.exe").c_str()) != INVALID_FILE_ATTRIBUTES;
  EXPECT_EQ(korview::command_enabled(app(), 753), regedit);
  if (regedit) {
    const auto before = processes_named("regedit.exe");
    menu('T', {'R'});
    EXPECT_TRUE(started_new(main_, "regedit.exe", before));
  }
  // No calculator here until one is registered: the notepad stands in for it.
  const char* key_path = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\calc.exe";
  char sys[MAX_PATH] = {};
  GetSystemDirectoryA(sys, MAX_PATH);
  const std::string notepad = std::string(sys) + "\\notepad.exe";
  ASSERT_NE(GetFileAttributesA(notepad.c_str()), INVALID_FILE_ATTRIBUTES);
  const bool had_calc = !korview::tool_command(756).empty();
  if (!had_calc) {
    EXPECT_FALSE(korview::command_enabled(app(), 756));
  }
  ASSERT_TRUE(ZonSaveRegEntry(HKEY_CURRENT_USER, "", key_path, "", notepad.c_str(),
                              static_cast<DWORD>(notepad.size() + 1)));
  if (!had_calc) {
    EXPECT_EQ(_stricmp(korview::tool_command(756).c_str(), notepad.c_str()), 0) << korview::tool_command(756);
    const auto before = processes_named("notepad.exe");
    menu('T', {'C'});
    EXPECT_TRUE(started_new(main_, "notepad.exe", before));
  }
  RegDeleteKeyA(HKEY_CURRENT_USER, key_path);
  EXPECT_EQ(korview::command_enabled(app(), 756), had_calc);
}

// Check for Latest Version opens the address of the settings through the shell, and
// is greyed while no browser is registered.
TEST_F(Options, LatestVersionOpensTheAddressWithTheShell) {
  // The shell opens a program as it opens a web page: the notepad stands in for the
  // browser, which would leave this machine.
  char sys[MAX_PATH] = {};
  GetSystemDirectoryA(sys, MAX_PATH);
  const std::string page = std::string(sys) + "\\notepad.exe";
  korview::Settings s;
  s.address = page;
  store_text(korview::write_settings(s));
  start(file_.c_str());
  ASSERT_EQ(app().options.address, page);
  ASSERT_TRUE(korview::command_enabled(app(), 768));
  const auto before = processes_named("notepad.exe");
  std::string error;
  {
    // A message instead would say why the shell could not open it.
    DialogWatchdog no_message([&](HWND dlg) {
      error = box_text(dlg) + " (" + caption_of(dlg) + ")";
      DialogWatchdog::ok(dlg);
    }, 4000);
    menu('H', {'L'});
    pump_until(main_, [&] { return no_message.acted() || processes_named("notepad.exe").size() > before.size(); }, 4000);
  }
  EXPECT_EQ(error, "");
  EXPECT_TRUE(started_new(main_, "notepad.exe", before)) << "the shell opens the address";

  // Without the association for web addresses the command is greyed.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  char was[1024] = {};
  DWORD size = sizeof was, type = 0;
  ASSERT_EQ(RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(was), &size), ERROR_SUCCESS);
  RegDeleteValueA(k, nullptr);
  EXPECT_FALSE(korview::command_enabled(app(), 768));
  RegSetValueExA(k, nullptr, 0, type, reinterpret_cast<BYTE*>(was), size);
  RegCloseKey(k);
  EXPECT_TRUE(korview::command_enabled(app(), 768));
}

TEST_F(Options, HelpShowsContentsIndexAndSearch) {
  korview::HelpFile help;
  ASSERT_TRUE(korview::parse_help(read_all(korview::help_path()), help).ok) << korview::help_path();
  start(file_.c_str());
  chord({VK_F1});
  HWND hw = nullptr;
  ASSERT_TRUE(pump_until(main_, [&] { return (hw = FindWindowA("KorviewHelp", nullptr)) && IsWindowVisible(hw); }, 5000));
  HWND word = GetDlgItem(hw, 11), list = GetDlgItem(hw, 12), text = GetDlgItem(hw, 13);
  ASSERT_TRUE(list && word && text);
  // Contents: every topic; a click on one shows it.
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), static_cast<LRESULT>(help.topics.size()));
  RECT r{};
  SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  click(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  EXPECT_TRUE(pump_until(main_, [&] { return text_of(text).rfind(help.topics[2].title + "\r\n", 0) == 0; }, 3000))
      << text_of(text);

  const auto topic_shown = [&](const char* title) {
    return pump_until(main_, [&] { return text_of(text).rfind(std::string(title) + "\r\n", 0) == 0; }, 3000);
  };
  // Index: typing jumps to the first entry that starts so.
  menu('H', {'I'});
  ASSERT_TRUE(pump_until(main_, [&] { return GetForegroundWindow() == hw && IsWindowVisible(word); }, 3000));
  for (WORD k : {'T', 'O', 'O', 'L', 'B'}) chord({k});
  EXPECT_TRUE(topic_shown("Toolbar, status bar and tooltips")) << text_of(text);
  char row[200] = {};
  SendMessageA(list, LB_GETTEXT, SendMessageA(list, LB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(row));
  EXPECT_EQ(_strnicmp(row, "toolb", 5), 0) << row;
  // Search: the topics with every word typed, the best first.
  menu('H', {'S'});
  ASSERT_TRUE(pump_until(main_, [&] { return GetForegroundWindow() == hw; }, 3000));
  for (WORD k : {'C', 'A', 'L', 'C', 'U', 'L', 'A', 'T', 'O', 'R'}) chord({k});
  EXPECT_TRUE(topic_shown("Tools")) << text_of(text);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), static_cast<LRESULT>(korview::search_help(help, "calculator").size()));
  // How to Use Help shows the topic on using it.
  menu('H', {'H'});
  EXPECT_TRUE(topic_shown("Using help")) << text_of(text);
}

// Edit... on the sources page chooses which sources it lists; the choice is a setting.
TEST_F(Options, StartDialogEditChoosesTheListedSources) {
  LRESULT before = -1, after = -1;
  std::string caption;
  const std::size_t dropped = 1;  // the known 16-bit DLLs
  DialogWatchdog dog([&](HWND dlg) {
    HWND tabs = GetDlgItem(dlg, FEN_IDC_TABS);
    RECT r{};
    SendMessageA(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    click(tabs, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    Sleep(300);
    HWND page = nullptr, tree = nullptr;
    for (HWND p = FindWindowExA(dlg, nullptr, "#32770", nullptr); p && !tree; p = FindWindowExA(dlg, p, "#32770", nullptr))
      if ((tree = GetDlgItem(p, FEN_IDC_SOURCES_TREE))) page = p;
    if (!tree) return;
    const auto count = [&] {
      LRESULT n = 0;
      for (HTREEITEM i = TreeView_GetRoot(tree); i; i = TreeView_GetNextSibling(tree, i)) ++n;
      return n;
    };
    before = count();
    HWND edit = GetDlgItem(page, FEN_IDC_SOURCES_EDIT);
    RECT b{};
    GetClientRect(edit, &b);
    click(edit, POINT{b.right / 2, b.bottom / 2});
    HWND sub = nullptr;
    for (const DWORD t0 = GetTickCount(); !sub && GetTickCount() - t0 < 5000; Sleep(50)) {
      HWND w = FindWindowA("#32770", nullptr);
      if (w && w != dlg && IsWindowVisible(w)) sub = w;
    }
    if (!sub) return;
    caption = text_of(sub);
    HWND list = FindWindowExA(sub, nullptr, "ListBox", nullptr);
    SendMessageA(list, LB_SETSEL, FALSE, dropped);
    DialogWatchdog::ok(sub);
    for (const DWORD t0 = GetTickCount(); IsWindow(sub) && GetTickCount() - t0 < 5000;) Sleep(50);
    Sleep(200);
    after = count();
    DialogWatchdog::cancel(dlg);
  }, 20000);
  start(nullptr, true);
  EXPECT_TRUE(pump_until(main_, [&] { return dog.acted() && !FindWindowA("#32770", nullptr); }, 15000));
  EXPECT_EQ(caption, fen_text_of(2156));
  EXPECT_EQ(before, static_cast<LRESULT>(korview::source_count()));
  EXPECT_EQ(after, before - 1);
  EXPECT_EQ(app().options.hidden_sources, 1u << dropped);
  EXPECT_EQ(korview::current_settings(app()).hidden_sources, 1u << dropped);
}

}  // namespace
