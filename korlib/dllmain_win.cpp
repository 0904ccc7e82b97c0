// korlib start and stop: keep the module handle (for the string table) and
// initialise COM for the attaching thread.
#define KORLIB_BUILD
#include "korlib.h"

#include <objbase.h>

namespace kor {
HMODULE g_module = nullptr;
}

namespace {
bool g_com = false;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    kor::g_module = inst;
    DisableThreadLibraryCalls(inst);
    g_com = SUCCEEDED(CoInitialize(nullptr));
  } else if (reason == DLL_PROCESS_DETACH) {
    if (g_com) CoUninitialize();
  }
  return TRUE;
}
