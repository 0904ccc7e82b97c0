// A DLL whose registration entry points answer as built (REG_MODE): 1 succeeds,
// 2 fails with last error 0, 3 succeeds but leaves a last error, 4 faults. Each
// call that gets to its end marks HKCU\Software\SuiteTests\RegFixture\<mode>, so a
// test sees that the entry point ran.
#include <windows.h>

namespace {
void mark(DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\SuiteTests\\RegFixture", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) == ERROR_SUCCESS) {
    char name[8] = {static_cast<char>('0' + REG_MODE), 0};
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
}

HRESULT answer(DWORD registered) {
  if (REG_MODE == 4) *static_cast<volatile int*>(nullptr) = 1;
  mark(registered);
  if (REG_MODE == 2) return E_FAIL;
  if (REG_MODE == 3) SetLastError(ERROR_ACCESS_DENIED);
  return S_OK;
}
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() { return answer(1); }
extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() { return answer(0); }
