// korlib start and stop: keep the module handle (for the string table). COM is
// initialised by the calls that use it, for their own length, not here: at attach
// the loader lock is held and only the attaching thread would get it.
#define KORLIB_BUILD
#include "korlib.h"

namespace kor {
HMODULE g_module = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    kor::g_module = inst;
    DisableThreadLibraryCalls(inst);
  }
  return TRUE;
}
