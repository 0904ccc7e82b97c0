// The start dialog (fenres dialog 5000 with its pages): recent files, the system's
// sources of executables and the running tasks; and the recent-files list it shows.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace korview {

// True with `chosen` set when the user picked a file to open.
bool run_start_dialog(HWND owner, std::string& chosen);

// The recent files, newest first, kept under HKEY_CURRENT_USER.
std::vector<std::string> recent_files();
void add_recent(const std::string& path);
void set_recent(const std::vector<std::string>& files);

}  // namespace korview
