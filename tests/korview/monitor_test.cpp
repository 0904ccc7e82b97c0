// Monitors through the running program: a process this test starts appears in the
// Changes after Update, and after Terminate (which asks first) it is reported ended;
// a saved monitor reopens with what it saw; the monitor's and the Memory Usage
// window's context menus; As Explorer on a running module.
#include "korlib/probe_replay.h"
#include "korview/drive.h"
#include "tools/korview/core/monitor_doc.h"
#include "tools/korview/document_win.h"

namespace {

using namespace kvtest;

class Monitors : public Explorer {
 protected:
  void TearDown() override {
    if (child_.hProcess) {
      TerminateProcess(child_.hProcess, 0);
      CloseHandle(child_.hProcess);
      CloseHandle(child_.hThread);
    }
    if (input_) CloseHandle(input_);
    Explorer::TearDown();
  }
  // A console program that waits on its input, with no window to take the keys.
  DWORD start_child() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE rd = nullptr;
    if (!CreatePipe(&rd, &input_, &sa, 0)) return 0;
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = rd;
    si.hStdOutput = si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    char cmd[] = "cmd.exe /q /k";
    const BOOL ok = CreateProcessA(nullptr, cmd, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &child_);
    CloseHandle(rd);
    return ok ? child_.dwProcessId : 0;
  }
  // The Changes sheet's rows of `event` for process `pid`.
  std::size_t changes_of(const std::string& event, DWORD pid) {
    chord({VK_CONTROL, 'G'});
    pump(main_, 100);
    bind();
    if (rows() == 0) return 0;  // an empty sheet has nothing to save
    const Rows shown = saved();
    std::size_t n = 0;
    for (std::size_t r = 1; r < shown.size(); ++r)
      if (shown[r].size() == 6 && shown[r][1] == event && shown[r][2] == "Process" && shown[r][3] == std::to_string(pid)) {
        EXPECT_FALSE(shown[r][0].empty()) << "the snapshot's time";
        ++n;
      }
    return n;
  }
  // Ctrl+U: a new snapshot.
  void update() {
    chord({VK_CONTROL, 'U'});
    pump(main_, 200);
  }
  // A new monitor of the whole system, its panes bound.
  void new_monitor() {
    const std::size_t had = documents().size();
    chord({VK_CONTROL, 'N'});
    ASSERT_TRUE(pump_until(main_, [&] { return documents().size() == had + 1; }));
    pump(main_, 50);
    bind();
  }
  // A right click on the sheet, then `key` in the context menu.
  void sheet_menu(WORD key) {
    bind();
    RECT r{};
    GetClientRect(grid_, &r);
    right_click(grid_, POINT{r.right / 2, r.bottom - 10});
    chord({key});
    pump(main_, 200);
    bind();
  }
  bool shows_process(DWORD pid) {
    bind();
    for (const auto& row : saved())
      if (!row.empty() && row[0] == std::to_string(pid)) return true;
    return false;
  }
  PROCESS_INFORMATION child_{};
  HANDLE input_ = nullptr;
};

TEST_F(Monitors, AStartedProcessShowsInChangesAndEndsWithTerminate) {
  start(nullptr);
  chord({VK_CONTROL, 'N'});
  ASSERT_TRUE(pump_until(main_, [&] { return active() != nullptr; }));
  bind();
  char caption[200] = {};
  GetWindowTextA(active(), caption, sizeof caption);
  EXPECT_EQ(std::string(caption), fen_text_of(2137));
  EXPECT_EQ(roots_of(tree_), (std::vector<std::string>{fen_text_of(419), fen_text_of(420), fen_text_of(421),
                                                         fen_text_of(422), fen_text_of(423)}));

  const DWORD pid = start_child();
  ASSERT_NE(pid, 0u);
  WaitForInputIdle(child_.hProcess, 2000);
  Sleep(300);
  EXPECT_EQ(changes_of("Started", pid), 0u) << "not before Update";
  update();
  EXPECT_EQ(changes_of("Started", pid), 1u);

  // Terminate from the process's context menu in Contents; Cancel first keeps it.
  const std::string item = "cmd.exe (" + std::to_string(pid) + ")";
  for (bool agree : {false, true}) {
    choose(item);
    HTREEITEM it = TreeView_GetSelection(tree_);
    RECT r{};
    std::memcpy(&r, &it, sizeof it);
    ASSERT_TRUE(SendMessageA(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    std::string asked;
    DialogWatchdog dog([&](HWND dlg) {
      asked = box_text(dlg);
      agree ? DialogWatchdog::ok(dlg) : DialogWatchdog::cancel(dlg);
    });
    right_click(tree_, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    chord({'T'});
    EXPECT_TRUE(pump_until(main_, [&] { return dog.acted() && !FindWindowA("#32770", nullptr); }, 8000));
    EXPECT_EQ(asked.rfind(fen_text_of(2094), 0), 0u) << asked;
    EXPECT_EQ(WaitForSingleObject(child_.hProcess, agree ? 5000 : 300), agree ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
  }
  update();
  EXPECT_EQ(changes_of("Ended", pid), 1u);
}

// No 16-bit subsystem runs here: the probe replays a recorded task. Terminate on its
// row asks with the task's own warning, and ends it through the probe only on OK.
TEST_F(Monitors, ATaskEndsThroughTheProbeAfterItsWarning) {
  probe_replay::Replay replay;
  replay.put("tasks.bin", probe_replay::bytes_of(probe_replay::task(0x1234, 0, 0, "C:\\WINDOWS\\CLOCK.EXE")));
  start(nullptr);
  new_monitor();
  choose(fen_text_of(2006));
  bind();
  ASSERT_GE(rows(), 1u);
  const auto terminations = [&] {
    std::size_t n = 0;
    for (const std::string& c : replay.commands()) n += c.find("/TASKTERM:4660") != std::string::npos;
    return n;
  };
  for (bool agree : {false, true}) {
    ASSERT_TRUE(click_row(grid_, 0));
    std::string asked;
    DialogWatchdog dog([&](HWND dlg) {
      asked = box_text(dlg);
      agree ? DialogWatchdog::ok(dlg) : DialogWatchdog::cancel(dlg);
    });
    right_click(grid_, row_point(grid_, 0));
    chord({'T'});
    EXPECT_TRUE(pump_until(main_, [&] { return dog.acted() && !FindWindowA("#32770", nullptr); }, 8000));
    EXPECT_EQ(asked.rfind(fen_text_of(2095), 0), 0u) << asked;
    EXPECT_NE(asked.find("CLOCK.EXE (4660)"), std::string::npos) << asked;
    EXPECT_EQ(terminations(), agree ? 1u : 0u);
  }
}

TEST_F(Monitors, SavedMonitorReopensWithWhatItSawWithoutAskingTheSystem) {
  testing_support::TempDir dir;
  start(nullptr);
  new_monitor();
  const DWORD pid = start_child();
  ASSERT_NE(pid, 0u);
  Sleep(300);
  update();
  ASSERT_EQ(changes_of("Started", pid), 1u);
  // What each view shows, saved as the grid writes it.
  const std::vector<std::string> views = {fen_text_of(420), fen_text_of(421), fen_text_of(422), fen_text_of(419)};
  std::vector<Rows> shown;
  for (const std::string& v : views) {
    choose(v);
    shown.push_back(saved());
  }
  const std::string file = dir.path() + "\\mon.odm";
  EXPECT_EQ(save_with_keys(main_, dir.path(), "mon", file), "Monitor1.odm");
  EXPECT_EQ(caption(), "Monitor - mon.odm");
  const std::string text = read_all(file);
  EXPECT_EQ(text.rfind("Ondrik Monitor Document\r\nVersion: 1\r\nMonitored: 0\r\nSnapshot: ", 0), 0u) << text.substr(0, 200);
  EXPECT_NE(text.find("\r\nProcess: " + std::to_string(pid) + " | "), std::string::npos);
  EXPECT_EQ(GetFileAttributesA((file + ".tmp").c_str()), INVALID_FILE_ATTRIBUTES);

  // The child ends; the reopened monitor still shows it as saved, every view the same.
  TerminateProcess(child_.hProcess, 0);
  ASSERT_EQ(WaitForSingleObject(child_.hProcess, 5000), WAIT_OBJECT_0);
  open_with_keys(main_, dir.path(), "mon.odm");
  ASSERT_EQ(documents().size(), 2u);
  EXPECT_EQ(caption(), "Monitor - mon.odm");
  for (std::size_t i = 0; i < views.size(); ++i) {
    choose(views[i]);
    EXPECT_EQ(saved(), shown[i]) << views[i];
  }
  // Update compares the running system with the last saved snapshot.
  update();
  EXPECT_EQ(changes_of("Ended", pid), 1u);
}

TEST_F(Monitors, DamagedMonitorDocumentOpensNothing) {
  testing_support::TempDir dir;
  start(nullptr);
  const std::string head = "Ondrik Monitor Document\r\nVersion: 1\r\nMonitored: 0\r\nSnapshot: t\r\n";
  struct Case {
    std::string path;
    const char* what;
  } cases[] = {
      {dir.file("bad.odm", head + "Process: 1 | 0 | x | 0 | 0 | 0 | a.exe | a\r\nEnd\r\n"), "line 5: the thread count is not a number"},
      {dir.file("cut.odm", head + "Thread: 1 | 2 | 3\r\n"), "incomplete"},
      {dir.file("explorer.odm", "Ondrik Explorer Document\r\nVersion: 1\r\nEnd\r\n"), "not a document of this kind"},
  };
  for (const Case& c : cases) {
    const std::string text = open_refused(main_, c.path);
    EXPECT_NE(text.find(c.what), std::string::npos) << text;
    EXPECT_TRUE(documents().empty()) << c.path << " left a window";
  }
}

// The monitor's sheet menu updates and shows the changes.
TEST_F(Monitors, MonitorMenuUpdatesAndShowsChanges) {
  start(nullptr);
  new_monitor();
  const DWORD pid = start_child();
  ASSERT_NE(pid, 0u);
  Sleep(300);
  sheet_menu('U');
  sheet_menu('V');
  HTREEITEM sel = TreeView_GetSelection(tree_);
  EXPECT_EQ(item_text(tree_, sel), fen_text_of(420));
  bool started = false;
  for (const auto& row : saved())
    started = started || (row.size() == 6 && row[1] == "Started" && row[3] == std::to_string(pid));
  EXPECT_TRUE(started);
}

// View > Memory Usage: every running process with its figures; its sheet menu's
// Refresh asks the system again, and the command again brings the same window.
TEST_F(Monitors, MemoryUsageShowsTheRunningProgramsAndRefreshes) {
  start(nullptr);
  chord({VK_MENU, 'V'});
  chord({'U'});
  ASSERT_TRUE(pump_until(main_, [&] { return documents().size() == 1; }));
  pump(main_, 100);
  bind();
  EXPECT_EQ(caption(), fen_text_of(2140));
  EXPECT_EQ(roots_of(tree_), (std::vector<std::string>{fen_text_of(422), fen_text_of(423)}));
  const Rows first = saved();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0][2], "Working Set");
  bool self = false;
  for (const auto& row : first)
    if (row[0] == std::to_string(GetCurrentProcessId())) {
      self = true;
      EXPECT_NE(row[2], "0") << "this process's working set";
    }
  EXPECT_TRUE(self);
  const DWORD pid = start_child();
  ASSERT_NE(pid, 0u);
  Sleep(300);
  EXPECT_FALSE(shows_process(pid)) << "not before Refresh";
  sheet_menu('R');
  EXPECT_TRUE(shows_process(pid));
  SendMessageA(main_, WM_COMMAND, 723, 0);
  pump(main_, 100);
  EXPECT_EQ(documents().size(), 1u);
}

// As Explorer (Ctrl+E) on a module row of a monitored process opens that module's file.
TEST_F(Monitors, AsExplorerOpensTheSelectedModule) {
  start(nullptr);
  new_monitor();
  choose("korview_test.exe (" + std::to_string(GetCurrentProcessId()) + ")");
  const Rows mods = saved();
  ASSERT_GT(mods.size(), 3u);
  ASSERT_TRUE(click_row(grid_, 2));
  EXPECT_EQ(mods[0][1], "Name");
  chord({VK_CONTROL, 'E'});
  ASSERT_TRUE(pump_until(main_, [&] { return documents().size() == 2; }));
  pump(main_, 100);
  EXPECT_EQ(root_text(), mods[3][1]);
}

// The start dialog's page of running programs, shown by a click on its tab (which a
// page placed over the tabs would take).
HWND programs_page(HWND dlg) {
  HWND tabs = GetDlgItem(dlg, FEN_IDC_TABS);
  RECT r{};
  SendMessageA(tabs, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  click(tabs, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  Sleep(300);
  for (HWND page = FindWindowExA(dlg, nullptr, "#32770", nullptr); page; page = FindWindowExA(dlg, page, "#32770", nullptr))
    if (GetDlgItem(page, FEN_IDC_PROCESSES_LIST)) return page;
  return nullptr;
}

// Load... on the start dialog's programs page opens a saved monitor, which shows a
// process that is not running.
TEST_F(Monitors, StartDialogLoadOpensASavedMonitor) {
  testing_support::TempDir dir;
  korview::MonitorDocument d;
  d.target = 4242;
  korview::Snapshot then;
  then.time = "then";
  then.processes = {{4242, 1, 1, "ghost.exe", "C:\\ghost.exe"}};
  d.snapshots = {then};
  const std::string file = dir.file("ghost.odm", korview::write_monitor_document(d));
  bool visible = false, enabled = false;
  DialogWatchdog dog([&](HWND dlg) {
    HWND load = GetDlgItem(programs_page(dlg), FEN_IDC_PROCESSES_LOAD);
    visible = IsWindowVisible(load);
    enabled = IsWindowEnabled(load);
    RECT r{};
    GetClientRect(load, &r);
    click(load, POINT{r.right / 2, r.bottom / 2});
    HWND open = nullptr;
    for (const DWORD t0 = GetTickCount(); !open && GetTickCount() - t0 < 5000; Sleep(50)) {
      HWND w = FindWindowA("#32770", nullptr);
      if (w && w != dlg && IsWindowVisible(w)) open = w;
    }
    if (open) name_file(open, dir.path(), "ghost.odm");
  });
  start(nullptr, true);
  EXPECT_TRUE(pump_until(main_, [&] { return dog.acted() && caption() == "Monitor - ghost.odm"; }, 10000)) << caption();
  EXPECT_TRUE(visible && enabled);
  choose(fen_text_of(421));
  EXPECT_EQ(saved(), (Rows{{"Process ID", "Parent ID", "Threads", "Name", "Path"}, {"4242", "1", "1", "ghost.exe", "C:\\ghost.exe"}}));
}

// Choosing a running program on that page makes a monitor of it.
TEST_F(Monitors, StartDialogMonitorsAChosenProgram) {
  const DWORD self = GetCurrentProcessId();
  bool listed = false;
  DialogWatchdog dog([&](HWND dlg) {
    HWND list = GetDlgItem(programs_page(dlg), FEN_IDC_PROCESSES_LIST);
    const int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n && !listed; ++i) {
      LVITEMA it{};
      it.mask = LVIF_PARAM;
      it.iItem = i;
      SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
      if (static_cast<DWORD>(it.lParam) != self) continue;
      listed = true;
      it.stateMask = it.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageA(list, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&it));
    }
    DialogWatchdog::ok(dlg);
  });
  start(nullptr, true);
  EXPECT_TRUE(pump_until(main_, [&] { return dog.acted() && caption() == fen_text_of(2137); }, 10000)) << caption();
  EXPECT_TRUE(listed);
  choose(fen_text_of(419));
  const Rows summary = saved();
  ASSERT_GE(summary.size(), 2u);
  EXPECT_EQ(summary[1], (std::vector<std::string>{"Monitored", "process " + std::to_string(self) + " and its children"}));
}

}  // namespace

namespace {

// The twelve digits of a snapshot's time ("2027-01-02 03:14:09.123"): the sortable date.
std::string sortable(const std::string& t) {
  return t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2) + t.substr(11, 2) + t.substr(14, 2);
}

// View > Dates, In Sort Format, through the menu's keys: the times of Changes (a date
// column) and the first and last snapshot of the summary (rows) are the snapshots'
// own times; In Short Format brings back the locale's form.
TEST_F(Monitors, SnapshotTimesFollowViewDates) {
  start(nullptr);
  new_monitor();
  ASSERT_NE(start_child(), 0u);
  Sleep(300);
  update();
  auto* m = static_cast<korview::Monitor*>(korview::active_document(*korview::app_of(main_)));
  ASSERT_EQ(m->snapshots.size(), 2u);
  ASSERT_FALSE(m->changes.empty()) << "the child started between the snapshots";
  auto dates = [&](WORD key) {
    SetForegroundWindow(main_);
    chord({VK_MENU, 'V'});
    chord({'D'});
    chord({key});
    pump(main_, 200);
  };
  dates('F');
  choose(fen_text_of(420));
  Rows shown = saved();
  ASSERT_EQ(shown.size(), m->changes.size() + 1);
  for (std::size_t i = 0; i < m->changes.size(); ++i)
    EXPECT_EQ(shown[i + 1][0], sortable(m->changes[i].first)) << "change " << i;
  choose(fen_text_of(419));
  std::vector<std::string> firsts, lasts;
  for (const auto& row : saved()) {
    if (row[0] == "First snapshot") firsts.push_back(row[1]);
    if (row[0] == "Last snapshot") lasts.push_back(row[1]);
  }
  EXPECT_EQ(firsts, std::vector<std::string>{sortable(m->snapshots.front().time)});
  EXPECT_EQ(lasts, std::vector<std::string>{sortable(m->snapshots.back().time)});
  dates('S');
  choose(fen_text_of(420));
  shown = saved();
  ASSERT_GT(shown.size(), 1u);
  EXPECT_NE(shown[1][0], sortable(m->changes[0].first)) << "the short format is the locale's";
  EXPECT_FALSE(shown[1][0].empty());
}

}  // namespace
