// zonutil exports: thin wrappers over the portable core.
#define ZONUTIL_BUILD
#include "zonutil.h"

#include "zonutil/core/text.h"

namespace {
HMODULE g_module = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = inst;
    // Turns off the calls for threads that start or end, since only process attach has work to do
    // here.
    DisableThreadLibraryCalls(inst);
  }
  return TRUE;
}

extern "C" char* ZONAPI ZonLTrim(char* text) { return zon::ltrim(text); }
extern "C" char* ZONAPI ZonRTrim(char* text) { return zon::rtrim(text); }
extern "C" char* ZONAPI ZonTrim(char* text) { return zon::trim(text); }
// Only the low byte of from and to counts, so 0x141 acts as 0x41, the letter A.
extern "C" void ZONAPI ZonReplaceChar(char* text, DWORD from, DWORD to) {
  zon::replace_char(text, static_cast<unsigned char>(from), static_cast<unsigned char>(to));
}
extern "C" void ZONAPI ZonTrimPath(char* path) { zon::trim_path(path); }
