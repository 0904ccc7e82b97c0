// The Tools menu: the system's own programs, found where this system keeps them (its
// App Paths, the Windows folder, the system folder), greyed where there are none; and
// whether a browser is registered for Check for Latest Version.
#include <windows.h>
#include <shellapi.h>

#include "zonutil.h"
#include "tools/korview/options_win.h"

namespace korview {
namespace {

struct Tool {
  UINT id;
  const char* files[2];  // the program, or a snap-in the shell opens; alternatives in order
  const char* args;
};
constexpr Tool kTools[] = {
    {753, {"regedit.exe", nullptr}, ""},
    {754, {"scanregw.exe", nullptr}, ""},
    {755, {"explorer.exe", "winefile.exe"}, ""},
    {756, {"calc.exe", nullptr}, ""},
    {757, {"devmgmt.msc", nullptr}, ""},
    {758, {"odbcad32.exe", nullptr}, ""},
};

bool exists(const std::string& p) {
  const DWORD a = GetFileAttributesA(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string unquoted(std::string s) {
  if (s.size() >= 2 && s.front() == '"') {
    const std::size_t end = s.find('"', 1);
    s = s.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return s;
}

// Where `file` is on this system: its App Paths entry (the user's, then the
// machine's), then the Windows folder and the system folder; empty when nowhere.
std::string locate(const char* file) {
  char buf[1024];
  const std::string key = std::string("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + file;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    if (ZonGetRegValue(root, key.c_str(), "", nullptr, buf) && buf[0]) {
      char expanded[MAX_PATH] = {};
      ExpandEnvironmentStringsA(buf, expanded, MAX_PATH);
      const std::string p = unquoted(expanded);
      if (exists(p)) return p;
    }
  char dir[MAX_PATH] = {};
  for (int pass = 0; pass < 2; ++pass) {
    const UINT n = pass ? GetSystemDirectoryA(dir, MAX_PATH) : GetWindowsDirectoryA(dir, MAX_PATH);
    if (n && n < MAX_PATH) {
      const std::string p = std::string(dir) + "\\" + file;
      if (exists(p)) return p;
    }
  }
  return std::string();
}

const Tool* tool_of(UINT id) {
  for (const Tool& t : kTools)
    if (t.id == id) return &t;
  return nullptr;
}

}  // namespace

std::string tool_command(UINT id) {
  const Tool* t = tool_of(id);
  if (!t) return std::string();
  for (const char* f : t->files)
    if (f) {
      std::string p = locate(f);
      if (!p.empty()) return p;
    }
  return std::string();
}

bool start_tool(App& a, UINT id) {
  const std::string path = tool_command(id);
  if (path.empty()) return false;
  // Through the shell: it starts a program and opens a snap-in alike.
  SHELLEXECUTEINFOA sei{};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  sei.hwnd = a.frame;
  sei.lpVerb = "open";
  sei.lpFile = path.c_str();
  sei.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExA(&sei)) return true;
  message(a.frame, path + "\n\n" + error_text(GetLastError()), 2030, MB_ICONERROR);
  return false;
}

bool has_browser() {
  char buf[1024];
  // The user's choice under HKEY_CLASSES_ROOT's merged view, or the machine's.
  return ZonGetRegValue(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "", nullptr, buf) && buf[0];
}

}  // namespace korview
