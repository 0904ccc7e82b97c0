// fenres exports: thin wrappers over the system's resource loaders. Ids are passed
// as integer resource names, so only their low 16 bits may reach the loader: a
// higher value would be taken for a string pointer.
#define FENRES_BUILD
#include "fenres.h"

#include <cstdio>

namespace {
HMODULE g_module = nullptr;

LPCSTR res_name(UINT id) { return MAKEINTRESOURCEA(LOWORD(id)); }
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = inst;
    DisableThreadLibraryCalls(inst);
  }
  return TRUE;
}

extern "C" HMODULE FENAPI FenGetDLLHandle(void) { return g_module; }

extern "C" char* FENAPI FenStr(UINT id, char* buffer) {
  if (buffer == nullptr) return nullptr;
  // A missing string must not leave the caller's old contents behind.
  buffer[0] = 0;
  LoadStringA(g_module, LOWORD(id), buffer, FEN_STR_CHARS);
  return buffer;
}

extern "C" HMENU FENAPI FenMenu(UINT id) { return LoadMenuA(g_module, res_name(id)); }

extern "C" HICON FENAPI FenIcon(UINT id, int small_image) {
  if (small_image != 0) {
    return static_cast<HICON>(
        LoadImageA(g_module, res_name(id), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  }
  return LoadIconA(g_module, res_name(id));
}

extern "C" HCURSOR FENAPI FenCursor(UINT id) { return LoadCursorA(g_module, res_name(id)); }

extern "C" int FENAPI Fen(int value) {
  char text[FEN_DEBUG_CHARS];
  std::snprintf(text, sizeof text, "%d", value);
  return MessageBoxA(nullptr, text, "Debug", MB_OK);
}

extern "C" HACCEL FENAPI FenAccel(void) {
  return LoadAcceleratorsA(g_module, MAKEINTRESOURCEA(FEN_ACCEL_MAIN));
}

extern "C" const DLGTEMPLATE* FENAPI FenDlg(UINT id) {
  HRSRC found = FindResourceA(g_module, res_name(id), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = LoadResource(g_module, found);
  if (loaded == nullptr) return nullptr;
  // Resource memory of a loaded module is never freed; it lives as long as the library.
  return static_cast<const DLGTEMPLATE*>(LockResource(loaded));
}
