// Monitors through the running program: a process this test starts appears in the
// Changes after Update, and after Terminate (which asks first) it is reported ended.
#include "korview/drive.h"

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
  chord({VK_CONTROL, 'U'});
  pump(main_, 200);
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
  chord({VK_CONTROL, 'U'});
  pump(main_, 200);
  EXPECT_EQ(changes_of("Ended", pid), 1u);
}

}  // namespace
