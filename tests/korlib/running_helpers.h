// Processes of our own for the running-system tests: copies of kor_helper.exe and
// its korhelp.dll in a fresh folder (so that their paths are this test's alone),
// started and ended by the test.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/win_temp.h"

namespace kortest {
// The helpers are built into helpers\ below the test program's folder.
inline std::string helper_file(const char* name) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string dir = exe;
  return dir.substr(0, dir.find_last_of('\\') + 1) + "helpers\\" + name;
}

class Helpers {
public:
  Helpers() {
    exe_ = dir_.path() + "\\kor_helper.exe";
    dll_ = dir_.path() + "\\korhelp.dll";
    CopyFileA(helper_file("kor_helper.exe").c_str(), exe_.c_str(), FALSE);
    CopyFileA(helper_file("korhelp.dll").c_str(), dll_.c_str(), FALSE);
    stop_name_ = "kor_helper_stop_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter());
    stop_ = CreateEventA(nullptr, TRUE, FALSE, stop_name_.c_str());
  }
  ~Helpers() {
    SetEvent(stop_);
    for (HANDLE p : processes_) {
      if (WaitForSingleObject(p, 5000) != WAIT_OBJECT_0) TerminateProcess(p, 1);
      WaitForSingleObject(p, 5000);
      CloseHandle(p);
    }
    Sleep(50);  // children stop on the same event; give them a moment before the folder goes
    CloseHandle(stop_);
  }
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;

  const std::string& exe() const { return exe_; }
  const std::string& dll() const { return dll_; }
  const std::string& folder() const { return dir_.path(); }

  // Starts a helper (with a child of its own when asked) and waits until it runs.
  // Returns its process id, 0 when it did not come up.
  DWORD start(bool with_child = false) {
    const std::string ready = stop_name_ + "_ready_" + std::to_string(++counter());
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, ready.c_str());
    std::string line = "\"" + exe_ + "\" " + ready + " " + stop_name_ + (with_child ? " child" : "");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    DWORD pid = 0;
    if (CreateProcessA(exe_.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      CloseHandle(pi.hThread);
      processes_.push_back(pi.hProcess);
      HANDLE both[2] = {ev, pi.hProcess};
      if (WaitForMultipleObjects(2, both, FALSE, 20000) == WAIT_OBJECT_0) pid = pi.dwProcessId;
    }
    CloseHandle(ev);
    return pid;
  }
  // Ends one helper started here and waits for it to be gone.
  void end(DWORD pid) {
    for (HANDLE p : processes_)
      if (GetProcessId(p) == pid) {
        TerminateProcess(p, 1);
        WaitForSingleObject(p, 5000);
      }
  }
  HANDLE handle(DWORD pid) const {
    for (HANDLE p : processes_)
      if (GetProcessId(p) == pid) return p;
    return nullptr;
  }

private:
  static unsigned& counter() {
    static unsigned n = 0;
    return n;
  }
  testing_support::TempDir dir_;  // destroyed last, once the processes are gone
  std::string exe_, dll_, stop_name_;
  HANDLE stop_ = nullptr;
  std::vector<HANDLE> processes_;
};
}  // namespace kortest
