// pelsys: system folder services for korlib.
#define PELSYS_BUILD
#include "pelsys.h"

#include <cstring>

#include "common/export_win.h"
#include "common/handle_win.h"

using suite::Status;

namespace {
constexpr DWORD kPath = 260;

Status folder_result(UINT n) {
  if (n == 0) return GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND;
  if (n >= kPath) return suite::kFilenameTooLong;
  return suite::kOk;
}

// The folder the session manager loads known DLLs from, as the registry names it
// (an expandable text such as %SystemRoot%\system32); the system folder otherwise.
Status known_dll_folder(char* out) {
  suite::UniqueKey key;
  char raw[kPath];
  DWORD type = 0, size = sizeof raw;
  bool have = false;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs",
                    0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS) {
    have = RegQueryValueExA(key.get(), "DllDirectory", nullptr, &type, reinterpret_cast<BYTE*>(raw), &size) ==
               ERROR_SUCCESS &&
           (type == REG_SZ || type == REG_EXPAND_SZ) && size > 1 && size <= sizeof raw;
  }
  if (have) {
    raw[size - 1] = 0;  // the stored value need not end in a NUL
    const DWORD n = ExpandEnvironmentStringsA(raw, out, kPath);
    if (n > 0 && n <= kPath) return suite::kOk;
  }
  return folder_result(GetSystemDirectoryA(out, kPath));
}
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(inst);
  return TRUE;
}

extern "C" DWORD PELSYSAPI PelsysGetFolder(char* out, DWORD kind) {
  DWORD len = 0;
  suite::publish([&]() -> Status {
    if (!out) return suite::kInvalidParameter;
    char dir[kPath];
    Status st = suite::kOk;
    switch (kind) {
      case PELSYS_WINDOWS: st = folder_result(GetWindowsDirectoryA(dir, kPath)); break;
      case PELSYS_KNOWNDLLS: st = known_dll_folder(dir); break;
      case PELSYS_SYSTEM: st = folder_result(GetSystemDirectoryA(dir, kPath)); break;
      case PELSYS_TEMP: st = folder_result(GetTempPathA(kPath, dir)); break;
      default: return suite::kInvalidParameter;
    }
    if (st) return st;
    std::size_t n = std::strlen(dir);
    // Without the trailing backslash, except for a drive root such as C:\.
    if (n > 3 && dir[n - 1] == '\\') dir[--n] = 0;
    std::memcpy(out, dir, n + 1);
    len = static_cast<DWORD>(n);
    return suite::kOk;
  });
  return len;
}
