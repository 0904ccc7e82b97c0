// The running-system walks and relation queries against the bare toolhelp walks
// they are built on, over the processes running at the time (Wine's own, plus this
// program). This program imports ten system DLLs besides KERNEL32 and korlib, so it
// is its own subject for the child-module query. Prints milliseconds (best of the
// rounds) and the ratios the library is held to.
//   bench_korlib_running [rounds]
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korlib.h"

namespace {
using Clock = std::chrono::steady_clock;

template <class F>
double best_ms(int rounds, F&& f) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

std::vector<DWORD> bare_processes() {
  std::vector<DWORD> pids;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 e;
  e.dwSize = sizeof e;
  for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e)) pids.push_back(e.th32ProcessID);
  CloseHandle(snap);
  return pids;
}

std::size_t bare_modules() {
  std::size_t n = 0;
  for (DWORD pid : bare_processes()) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snap == INVALID_HANDLE_VALUE) continue;
    MODULEENTRY32 m;
    m.dwSize = sizeof m;
    for (BOOL ok = Module32First(snap, &m); ok; ok = Module32Next(snap, &m)) ++n;
    CloseHandle(snap);
  }
  return n;
}

// The module walk with the process-module flag worked out as a complete process
// walk per module entry.
std::size_t naive_flagged_modules() {
  std::size_t n = 0;
  for (DWORD pid : bare_processes()) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snap == INVALID_HANDLE_VALUE) continue;
    MODULEENTRY32 m;
    m.dwSize = sizeof m;
    for (BOOL ok = Module32First(snap, &m); ok; ok = Module32Next(snap, &m)) {
      HANDLE ps = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
      PROCESSENTRY32 e;
      e.dwSize = sizeof e;
      for (BOOL more = Process32First(ps, &e); more && e.th32ModuleID != m.th32ModuleID; more = Process32Next(ps, &e)) {
      }
      CloseHandle(ps);
      ++n;
    }
    CloseHandle(snap);
  }
  return n;
}

std::size_t kor_modules() {
  KorModule32Entry m{};
  std::size_t n = 0;
  while (KorEnumModules32(&m)) ++n;
  return n;
}

std::size_t kor_processes() {
  KorProcessEntry p{};
  std::size_t n = 0;
  while (KorEnumProcesses(&p)) ++n;
  return n;
}

// Keeps one function of each imported DLL referenced, so the linker keeps the import.
void* const kImports[] = {
    reinterpret_cast<void*>(&GetDC),           reinterpret_cast<void*>(&GetStockObject),
    reinterpret_cast<void*>(&RegOpenKeyExA),   reinterpret_cast<void*>(&ShellExecuteA),
    reinterpret_cast<void*>(&CoInitialize),    reinterpret_cast<void*>(&SysAllocString),
    reinterpret_cast<void*>(&InitCommonControls), reinterpret_cast<void*>(&GetOpenFileNameA),
    reinterpret_cast<void*>(&GetFileVersionInfoSizeA), reinterpret_cast<void*>(&WSAStartup),
};
}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
  std::uintptr_t imports = 0;
  for (void* f : kImports) imports ^= reinterpret_cast<std::uintptr_t>(f);
  if (argc > 2) std::printf("%lx\n", static_cast<unsigned long>(imports));

  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path = self;
  KorContext* ctx = KorOpen(path.data());
  if (!ctx) {
    std::printf("cannot open %s: %lu\n", self, GetLastError());
    return 1;
  }
  // This process's own module record, the input of the child-module query.
  KorModule32Entry own{};
  for (KorModule32Entry m{}; KorGetModule32Instances(ctx, &m);)
    if (m.process_id == GetCurrentProcessId()) own = m;
  KorEndModule32Instances(ctx);

  std::size_t processes = 0, modules = 0, kor_mods = 0, children = 0, imports_found = 0;
  // The measures take turns in every round, so that a busy moment of the machine
  // does not fall on one of them alone; each keeps its best round.
  double bare_p = 1e30, bare_m = 1e30, naive_flag = 1e30, kor_p = 1e30, kor_m = 1e30, child = 1e30,
         naive_child = 1e30;
  for (int round = 0; round < rounds; ++round) {
    bare_p = std::min(bare_p, best_ms(1, [&] { processes = bare_processes().size(); }));
    bare_m = std::min(bare_m, best_ms(1, [&] { modules = bare_modules(); }));
    if (round < 3) naive_flag = std::min(naive_flag, best_ms(1, [&] { naive_flagged_modules(); }));
    kor_p = std::min(kor_p, best_ms(1, [&] { kor_processes(); }));
    kor_m = std::min(kor_m, best_ms(1, [&] { kor_mods = kor_modules(); }));
    bare_m = std::min(bare_m, best_ms(1, [&] { bare_modules(); }));  // once more, right after korlib's
    child = std::min(child, best_ms(1, [&] {
      children = 0;
      for (KorModule32Entry m{}; KorGetModule32ChildModules(ctx, &own, &m);) ++children;
    }));
    // One complete module walk per found import, the way the query was first described.
    if (round < 3) naive_child = std::min(naive_child, best_ms(1, [&] {
      imports_found = 0;
      KorModuleFile f;
      for (;;) {
        std::memset(&f, 0, sizeof f);
        f.locate = 1;
        if (!KorGetImportedModules(ctx, &f)) break;
        if (!f.found) continue;
        ++imports_found;
        KorModule32Entry m{};
        while (KorEnumModules32(&m))
          if (m.process_id == own.process_id && lstrcmpiA(m.module_path, f.full_path) == 0) {
            KorEndEnumModules32(&m);
            break;
          }
      }
    }));
  }
  KorClose(ctx);

  // A copy of this program that runs nowhere.
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  std::string copy = std::string(tmp) + "bench_not_running.exe";
  CopyFileA(self, copy.c_str(), FALSE);
  KorContext* idle = KorOpen(copy.data());
  DWORD kind = 0;
  BOOL loaded = TRUE;
  double is_loaded = 1e30;
  DWORD loaded_err = 0;
  for (int round = 0; round < rounds; ++round) {
    is_loaded = std::min(is_loaded, best_ms(1, [&] {
      loaded = KorIsLoaded(idle, &kind);
      loaded_err = GetLastError();
    }));
    bare_p = std::min(bare_p, best_ms(1, [&] { bare_processes(); }));
    bare_m = std::min(bare_m, best_ms(1, [&] { bare_modules(); }));
  }
  KorClose(idle);
  DeleteFileA(copy.c_str());

  std::printf("processes %zu, modules %zu (korlib %zu), found imports %zu, child modules %zu\n", processes, modules,
              kor_mods, imports_found, children);
  std::printf("bare process walk             %8.2f ms\n", bare_p);
  std::printf("KorEnumProcesses walk         %8.2f ms\n", kor_p);
  std::printf("bare module walk              %8.2f ms\n", bare_m);
  std::printf("naive flagged module walk     %8.2f ms\n", naive_flag);
  std::printf("KorEnumModules32 walk         %8.2f ms   %5.2f x bare module walk (goal <= 1.5)\n", kor_m,
              kor_m / bare_m);
  std::printf("per-import module walks       %8.2f ms\n", naive_child);
  std::printf("KorGetModule32ChildModules    %8.2f ms   %5.2f x bare module walk (goal <= 3)\n", child, child / bare_m);
  std::printf("KorIsLoaded, runs nowhere     %8.2f ms   %5.2f x (bare process + module walk) (goal <= 3); result %d, last error %lu\n",
              is_loaded, is_loaded / (bare_p + bare_m), loaded, loaded_err);
  return 0;
}
