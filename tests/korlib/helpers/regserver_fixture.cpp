// A program that registers itself when started with /regserver and unregisters
// with /unregserver: it marks HKCU\Software\SuiteTests\RegServer\state with 1 or
// 0 and ends. Without a switch it does nothing.
#include <windows.h>

#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR cmd, int) {
  DWORD value = 2;
  if (std::strstr(cmd, "/unregserver")) value = 0;
  else if (std::strstr(cmd, "/regserver")) value = 1;
  if (value == 2) return 1;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\SuiteTests\\RegServer", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return 2;
  RegSetValueExA(key, "state", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return 0;
}
