// The start dialog (fenres dialog 5000 with its pages): recent files, the system's
// sources of executables and the running tasks; and the recent-files list it shows.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace korview {

// What the user picked: a file to open (an executable or a document), or a running
// program to monitor.
struct StartChoice {
  std::string path;
  bool monitor = false;
  DWORD process = 0;  // with monitor: the process, 0 for the whole system (a 16-bit task)
};
// True with `chosen` set when the user picked something.
bool run_start_dialog(HWND owner, StartChoice& chosen);

// The recent files, newest first, kept under HKEY_CURRENT_USER.
std::vector<std::string> recent_files();
void add_recent(const std::string& path);
void set_recent(const std::vector<std::string>& files);

}  // namespace korview
