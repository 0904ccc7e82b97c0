// A stand-in for the toolhelp functions of KERNEL32, exported under their own names,
// with a recorded system: the binding of the running-system walks is tested against
// it under the real loader. Built twice: thfake.dll with every entry point, and
// thpart.dll (FAKE_TOOLHELP_PARTIAL) with the process functions only.
#include <windows.h>
#include <tlhelp32.h>

#include <cstring>
#include <map>

namespace {
// Serves a fixed record of three processes, two modules for each snapshot and a two-block heap
// through the toolhelp calls. Taking a snapshot stores its kind, process id and a zero position
// under the new handle; the process and module walks look that record up, First rewinding the
// position and both First and Next moving it on. Heap blocks are walked with one global counter
// instead, so only one such walk can run at a time. The scenario number makes chosen calls fail
// and must be set before the call it is to affect.
struct Proc {
  DWORD pid, parent, module_id;
  const char* exe;
};
// Process ids far above any the platform hands out.
const Proc kProcs[] = {{0x7FFF0010, 0, 0x100, "C:\\FAKE\\ONE.EXE"},
                       {0x7FFF0020, 0x7FFF0010, 0x200, "C:\\FAKE\\TWO.EXE"},
                       {0x7FFF0030, 0x7FFF0010, 0x300, "three.exe"}};
const char* const kModules[] = {"C:\\FAKE\\ONE.EXE", "C:\\FAKE\\LIB.DLL"};

struct Snap {
  DWORD kind, pid;
  unsigned pos;
};
// Keyed by handle value. Closing the handle does not reach this map, so an entry stays until a
// later snapshot gets the same value and replaces it.
std::map<HANDLE, Snap> g_snaps;
DWORD g_scenario = 0;

// A handle taken for another kind is refused like an unknown one. The kinds are compared for
// equality, so a snapshot made with combined flags matches no walk.
Snap* find(HANDLE h, DWORD kind) {
  auto it = g_snaps.find(h);
  if (it == g_snaps.end() || it->second.kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &it->second;
}
BOOL no_more() {
  SetLastError(ERROR_NO_MORE_FILES);
  return FALSE;
}
BOOL process(HANDLE h, PROCESSENTRY32* e, bool first) {
  // Fails before the handle is looked up, so even a good snapshot gives the error; Next calls are
  // not affected.
  if (first && g_scenario == 2) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Snap* s = find(h, TH32CS_SNAPPROCESS);
  // The caller must fill in dwSize first. A mismatch fails without setting a last error, while a
  // bad handle has had one set by find().
  if (!s || e->dwSize != sizeof *e) return FALSE;
  if (first) s->pos = 0;
  // The position stays at 3 here, so further Next calls keep reporting the end until First rewinds
  // it.
  if (s->pos >= 3) return no_more();
  const Proc& p = kProcs[s->pos++];
  e->th32ProcessID = p.pid;
  e->th32ParentProcessID = p.parent;
  e->th32ModuleID = p.module_id;
  e->cntThreads = 1;
  std::strcpy(e->szExeFile, p.exe);
  return TRUE;
}
}  // namespace

extern "C" {
__declspec(dllexport) void WINAPI thfake_set(DWORD scenario) { g_scenario = scenario; }

__declspec(dllexport) HANDLE WINAPI CreateToolhelp32Snapshot(DWORD kind, DWORD pid) {
  // Scenario 1: the second process has no module list to give (a null handle).
  if (g_scenario == 1 && kind == TH32CS_SNAPMODULE && pid == kProcs[1].pid) return nullptr;
  HANDLE h = CreateEventA(nullptr, FALSE, FALSE, nullptr);  // a real handle for the caller to close
  g_snaps[h] = {kind, pid, 0};
  return h;
}
__declspec(dllexport) BOOL WINAPI Process32First(HANDLE h, PROCESSENTRY32* e) { return process(h, e, true); }
__declspec(dllexport) BOOL WINAPI Process32Next(HANDLE h, PROCESSENTRY32* e) { return process(h, e, false); }

#ifndef FAKE_TOOLHELP_PARTIAL
static BOOL module(HANDLE h, MODULEENTRY32* e, bool first) {
  if (first && g_scenario == 3) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  Snap* s = find(h, TH32CS_SNAPMODULE);
  if (!s || e->dwSize != sizeof *e) return FALSE;
  if (first) s->pos = 0;
  if (s->pos >= 2) return no_more();
  const unsigned i = s->pos++;
  e->th32ProcessID = s->pid;
  e->th32ModuleID = i == 0 ? 0x100 : 0x999;
  // Module 0 lies at 0x400000 and module 1 at 0x500000.
  e->modBaseAddr = reinterpret_cast<BYTE*>(0x400000 + 0x100000 * i);
  e->modBaseSize = 0x1000;
  std::strcpy(e->szModule, i == 0 ? "ONE.EXE" : "LIB.DLL");
  std::strcpy(e->szExePath, kModules[i]);
  return TRUE;
}
__declspec(dllexport) BOOL WINAPI Module32First(HANDLE h, MODULEENTRY32* e) { return module(h, e, true); }
__declspec(dllexport) BOOL WINAPI Module32Next(HANDLE h, MODULEENTRY32* e) { return module(h, e, false); }
__declspec(dllexport) BOOL WINAPI Thread32First(HANDLE, THREADENTRY32*) { return no_more(); }
__declspec(dllexport) BOOL WINAPI Thread32Next(HANDLE, THREADENTRY32*) { return no_more(); }
__declspec(dllexport) BOOL WINAPI Heap32ListFirst(HANDLE h, HEAPLIST32* e) {
  Snap* s = find(h, TH32CS_SNAPHEAPLIST);
  if (!s || e->dwSize != sizeof *e) return FALSE;
  e->th32ProcessID = s->pid;
  e->th32HeapID = 0x5000;
  e->dwFlags = s->pid == kProcs[0].pid ? HF32_DEFAULT : 0;
  return TRUE;
}
__declspec(dllexport) BOOL WINAPI Heap32ListNext(HANDLE, HEAPLIST32*) { return no_more(); }
static unsigned g_block = 0;
__declspec(dllexport) BOOL WINAPI Heap32First(HEAPENTRY32* e, DWORD pid, ULONG_PTR heap) {
  if (e->dwSize != sizeof *e) return FALSE;
  g_block = 0;
  e->th32ProcessID = pid;
  e->th32HeapID = heap;
  e->dwAddress = 0x10000;
  e->dwBlockSize = 32;
  e->dwFlags = LF32_FIXED;
  return TRUE;
}
__declspec(dllexport) BOOL WINAPI Heap32Next(HEAPENTRY32* e) {
  // Heap32First gives the fixed block at 0x10000. The first Next raises the counter to 1 and gives
  // a free block at 0x10020; the second raises it to 2 and ends the walk.
  if (++g_block >= 2) return no_more();
  e->dwAddress += 32;
  e->dwFlags = LF32_FREE;
  return TRUE;
}
#endif
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
