// korview: the explorer window. korview [FILE]: without a FILE the start dialog
// offers recent files, the system's sources and the running tasks.
#include <windows.h>

#include <string>

#include "tools/korview/app_win.h"

namespace {
// The first argument of the command line: quoted, or up to the end (a path may hold
// blanks when the shell passes it unquoted).
std::string first_argument(const char* line) {
  std::string s = line ? line : "";
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  s.erase(0, b);
  if (s[0] == '"') {
    const std::size_t end = s.find('"', 1);
    return s.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}
}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR line, int show) {
  const std::string file = first_argument(line);
  HWND w = korview::create_main_window(inst, file.c_str(), true, show);
  if (!w) return 1;
  return korview::run(w);
}
