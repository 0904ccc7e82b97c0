// The grid's sorting, selection and saving calls, looked up in the loaded lumgrid.dll
// by name: a lumgrid without them leaves the commands that need them greyed.
#pragma once
#include <windows.h>

#include "lumgrid.h"

namespace korview {

struct LumExtra {
  BOOL(WINAPI* sort)(HWND, DWORD, DWORD) = nullptr;
  BOOL(WINAPI* select_all)(HWND) = nullptr;
  BOOL(WINAPI* selected)(HWND, LumSelection*) = nullptr;
  BOOL(WINAPI* save)(HWND, const char*, BOOL, BOOL) = nullptr;

  static LumExtra resolve() {
    LumExtra x;
    HMODULE m = GetModuleHandleA("lumgrid.dll");
    if (!m) return x;
    x.sort = reinterpret_cast<decltype(x.sort)>(reinterpret_cast<void*>(GetProcAddress(m, "LumSortColumn")));
    x.select_all = reinterpret_cast<decltype(x.select_all)>(reinterpret_cast<void*>(GetProcAddress(m, "LumSelectAll")));
    x.selected = reinterpret_cast<decltype(x.selected)>(reinterpret_cast<void*>(GetProcAddress(m, "LumGetSelectedArea")));
    x.save = reinterpret_cast<decltype(x.save)>(reinterpret_cast<void*>(GetProcAddress(m, "LumSaveToFile")));
    return x;
  }
};

}  // namespace korview
