/*
 * Puts the core's toolhelp interface on top of the Win32 functions, which are looked up by name at
 * run time. bind() has to succeed for a function's bit before the matching wrapper is called,
 * because the wrappers take the pointer from the object's fn_ table and call it without a null
 * test. With the default library, pointers found once also go into a process-wide table that later
 * objects read first; a named library never touches that table. Entries pass through as
 * reinterpreted references, which the layout assertions allow, and snapshot handles travel as
 * 32-bit numbers.
 */
#include "korlib/system/toolhelp_host_win.h"

#include <tlhelp32.h>

#include <atomic>
#include <cstddef>

#include "common/handle_win.h"

namespace kor {
namespace th = toolhelp;

// The core's entries are handed to the platform as they are.
static_assert(sizeof(th::SysProcess) == sizeof(PROCESSENTRY32) &&
              offsetof(th::SysProcess, process_id) == offsetof(PROCESSENTRY32, th32ProcessID) &&
              offsetof(th::SysProcess, default_heap_id) == offsetof(PROCESSENTRY32, th32DefaultHeapID) &&
              offsetof(th::SysProcess, module_id) == offsetof(PROCESSENTRY32, th32ModuleID) &&
              offsetof(th::SysProcess, parent_process_id) == offsetof(PROCESSENTRY32, th32ParentProcessID) &&
              offsetof(th::SysProcess, base_priority) == offsetof(PROCESSENTRY32, pcPriClassBase) &&
              offsetof(th::SysProcess, exe_file) == offsetof(PROCESSENTRY32, szExeFile));
// The names bound below are the ANSI exports, so these checks have to hold against the ANSI
// structures; with UNICODE defined, tlhelp32.h turns MODULEENTRY32 into the wide one.
static_assert(sizeof(th::SysModule) == sizeof(MODULEENTRY32) &&
              offsetof(th::SysModule, module_id) == offsetof(MODULEENTRY32, th32ModuleID) &&
              offsetof(th::SysModule, process_id) == offsetof(MODULEENTRY32, th32ProcessID) &&
              offsetof(th::SysModule, global_usage) == offsetof(MODULEENTRY32, GlblcntUsage) &&
              offsetof(th::SysModule, process_usage) == offsetof(MODULEENTRY32, ProccntUsage) &&
              offsetof(th::SysModule, base_address) == offsetof(MODULEENTRY32, modBaseAddr) &&
              offsetof(th::SysModule, base_size) == offsetof(MODULEENTRY32, modBaseSize) &&
              offsetof(th::SysModule, module_handle) == offsetof(MODULEENTRY32, hModule) &&
              offsetof(th::SysModule, module) == offsetof(MODULEENTRY32, szModule) &&
              offsetof(th::SysModule, exe_path) == offsetof(MODULEENTRY32, szExePath));
static_assert(sizeof(th::SysThread) == sizeof(THREADENTRY32) &&
              offsetof(th::SysThread, thread_id) == offsetof(THREADENTRY32, th32ThreadID) &&
              offsetof(th::SysThread, owner_process_id) == offsetof(THREADENTRY32, th32OwnerProcessID) &&
              offsetof(th::SysThread, base_priority) == offsetof(THREADENTRY32, tpBasePri) &&
              offsetof(th::SysThread, delta_priority) == offsetof(THREADENTRY32, tpDeltaPri));
static_assert(sizeof(th::SysHeapList) == sizeof(HEAPLIST32) &&
              offsetof(th::SysHeapList, process_id) == offsetof(HEAPLIST32, th32ProcessID) &&
              offsetof(th::SysHeapList, heap_id) == offsetof(HEAPLIST32, th32HeapID) &&
              offsetof(th::SysHeapList, flags) == offsetof(HEAPLIST32, dwFlags));
static_assert(sizeof(th::SysHeapBlock) == sizeof(HEAPENTRY32) &&
              offsetof(th::SysHeapBlock, handle) == offsetof(HEAPENTRY32, hHandle) &&
              offsetof(th::SysHeapBlock, address) == offsetof(HEAPENTRY32, dwAddress) &&
              offsetof(th::SysHeapBlock, block_size) == offsetof(HEAPENTRY32, dwBlockSize) &&
              offsetof(th::SysHeapBlock, flags) == offsetof(HEAPENTRY32, dwFlags) &&
              offsetof(th::SysHeapBlock, lock_count) == offsetof(HEAPENTRY32, dwLockCount) &&
              offsetof(th::SysHeapBlock, process_id) == offsetof(HEAPENTRY32, th32ProcessID) &&
              offsetof(th::SysHeapBlock, heap_id) == offsetof(HEAPENTRY32, th32HeapID));

namespace {
// In the order of the Fn bits.
constexpr const char* kNames[] = {"CreateToolhelp32Snapshot", "Process32First", "Process32Next", "Module32First",
                                  "Module32Next", "Thread32First", "Thread32Next", "Heap32ListFirst",
                                  "Heap32ListNext", "Heap32First", "Heap32Next"};

using SnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
using ProcessFn = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32*);
using ModuleFn = BOOL(WINAPI*)(HANDLE, MODULEENTRY32*);
using ThreadFn = BOOL(WINAPI*)(HANDLE, THREADENTRY32*);
using HeapListFn = BOOL(WINAPI*)(HANDLE, HEAPLIST32*);
using HeapFirstFn = BOOL(WINAPI*)(HEAPENTRY32*, DWORD, ULONG_PTR);
using HeapNextFn = BOOL(WINAPI*)(HEAPENTRY32*);

// Counts the shift that reaches the bit, so a value of 4 gives 2 and picks kNames[2]. The argument
// must have exactly one bit set: zero or a combined mask matches no shift, and the loop would not
// end properly.
int index_of(th::Fn fn) {
  int i = 0;
  while ((1u << i) != static_cast<unsigned>(fn)) ++i;
  return i;
}

// Win32 handles carry 32 significant bits, so the upper half is filled with zeros on 64-bit
// builds.
HANDLE as_handle(std::uint32_t h) { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(h)); }

// Has to run straight after the failed load, before another call changes the last error. A zero
// there is replaced, since zero would read as success to the caller.
Status loader_error() {
  const DWORD err = GetLastError();
  return err ? err : ERROR_MOD_NOT_FOUND;
}
}  // namespace

// One index serves kNames, fn_ and g_kernel_fns, so a new function needs its name here, its bit in
// the same position and a larger size in all three.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == 11);

// The type F must be the real signature of `which`; nothing checks it. The slot is null until
// bind() has filled it. The step through void* keeps compilers from warning about a cast between
// unrelated function types.
template <class F>
F WinToolhelp::get(th::Fn which) const noexcept {
  return reinterpret_cast<F>(reinterpret_cast<void*>(fn_[index_of(which)]));
}

namespace {
constexpr char kKernel[] = "KERNEL32.DLL";
// Entry points found in KERNEL32. Loading it by name at every call costs a search of
// the load path each time (about a quarter of a millisecond here), several times per
// module entry; KERNEL32 stays mapped for the life of the process, so a pointer
// found once stays good.
std::atomic<FARPROC> g_kernel_fns[11];
}  // namespace

Status WinToolhelp::load() noexcept {
  // Only the default library can take this shortcut, because the shared table holds KERNEL32
  // pointers and nothing about a library given by name.
  if (!library_)
    for (const auto& f : g_kernel_fns)
      if (f.load(std::memory_order_acquire)) return suite::kOk;  // loaded: a pointer was found in it
  // Only a test that the library loads: the reference belongs to a local and goes when the
  // function returns. bind() takes its own reference in module_.
  const suite::UniqueModule m(LoadLibraryA(library_ ? library_ : kKernel));
  return m ? suite::kOk : loader_error();
}

// The library is held until the call ends, so that the pointers stay good even for
// a library that the process would otherwise unload in between.
Status WinToolhelp::bind(unsigned fns) noexcept {
  // Each set bit of `fns` asks for the slot of the same number, so 0x3 asks for slots 0 and 1.
  // Slots filled earlier are skipped, and after a failure the ones already found stay, so a
  // repeated call goes on with what is missing.
  for (int i = 0; i < kFns; ++i) {
    if (!(fns & (1u << i)) || fn_[i]) continue;
    if (!library_) fn_[i] = g_kernel_fns[i].load(std::memory_order_acquire);
    if (fn_[i]) continue;
    // Reached only when a slot is in neither table, so a call served wholly from the shared
    // pointers loads nothing. Once loaded, the module serves the remaining slots too.
    if (!module_) {
      module_.reset(LoadLibraryA(library_ ? library_ : kKernel));
      if (!module_) return loader_error();
    }
    fn_[i] = GetProcAddress(module_.get(), kNames[i]);
    if (!fn_[i]) {
      const DWORD err = GetLastError();
      return err ? err : ERROR_PROC_NOT_FOUND;
    }
    // Two threads may look the same name up at once; both store the same address, so the order of
    // the stores does not matter.
    if (!library_) g_kernel_fns[i].store(fn_[i], std::memory_order_release);
  }
  return suite::kOk;
}

// Blocks come zeroed, and null means the heap had no room. They must go back through release(),
// which uses the same process heap.
void* WinToolhelp::alloc(std::size_t bytes) noexcept { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }
void WinToolhelp::release(void* block) noexcept { HeapFree(GetProcessHeap(), 0, block); }

// A failed snapshot is INVALID_HANDLE_VALUE, which the narrowing turns into 0xFFFFFFFF, not into
// zero.
std::uint32_t WinToolhelp::snapshot(std::uint32_t kind, std::uint32_t process_id) noexcept {
  const HANDLE h = get<SnapshotFn>(th::kCreateSnapshot)(kind, process_id);
  return static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(h));
}

// The local takes ownership of the handle and closes it as it goes out of scope, so the number
// must not be used or closed again afterwards.
void WinToolhelp::close(std::uint32_t handle) noexcept { suite::UniqueSnapshot closing(as_handle(handle)); }

// Toolhelp wants the size field of the entry set before the call, and neither this wrapper nor the
// others set it. False stands for the end of the list as well as for a failure; last_error() tells
// them apart, with ERROR_NO_MORE_FILES at the end.
bool WinToolhelp::process_first(std::uint32_t s, th::SysProcess& e) noexcept {
  return get<ProcessFn>(th::kProcessFirst)(as_handle(s), reinterpret_cast<PROCESSENTRY32*>(&e));
}
bool WinToolhelp::process_next(std::uint32_t s, th::SysProcess& e) noexcept {
  return get<ProcessFn>(th::kProcessNext)(as_handle(s), reinterpret_cast<PROCESSENTRY32*>(&e));
}
bool WinToolhelp::module_first(std::uint32_t s, th::SysModule& e) noexcept {
  return get<ModuleFn>(th::kModuleFirst)(as_handle(s), reinterpret_cast<MODULEENTRY32*>(&e));
}
bool WinToolhelp::module_next(std::uint32_t s, th::SysModule& e) noexcept {
  return get<ModuleFn>(th::kModuleNext)(as_handle(s), reinterpret_cast<MODULEENTRY32*>(&e));
}
// A thread snapshot covers the whole system whatever process id it was taken with, so picking one
// process's threads is left to the caller.
bool WinToolhelp::thread_first(std::uint32_t s, th::SysThread& e) noexcept {
  return get<ThreadFn>(th::kThreadFirst)(as_handle(s), reinterpret_cast<THREADENTRY32*>(&e));
}
bool WinToolhelp::thread_next(std::uint32_t s, th::SysThread& e) noexcept {
  return get<ThreadFn>(th::kThreadNext)(as_handle(s), reinterpret_cast<THREADENTRY32*>(&e));
}
bool WinToolhelp::heap_list_first(std::uint32_t s, th::SysHeapList& e) noexcept {
  return get<HeapListFn>(th::kHeapListFirst)(as_handle(s), reinterpret_cast<HEAPLIST32*>(&e));
}
bool WinToolhelp::heap_list_next(std::uint32_t s, th::SysHeapList& e) noexcept {
  return get<HeapListFn>(th::kHeapListNext)(as_handle(s), reinterpret_cast<HEAPLIST32*>(&e));
}
// Takes no snapshot handle: the process and heap ids name the heap.
bool WinToolhelp::heap_first(th::SysHeapBlock& e, std::uint32_t process_id, std::uint32_t heap_id) noexcept {
  return get<HeapFirstFn>(th::kHeapFirst)(reinterpret_cast<HEAPENTRY32*>(&e), process_id, heap_id);
}
// The platform keeps its position inside the entry, so the one filled by heap_first() must come
// back here unchanged.
bool WinToolhelp::heap_next(th::SysHeapBlock& e) noexcept {
  return get<HeapNextFn>(th::kHeapNext)(reinterpret_cast<HEAPENTRY32*>(&e));
}

// Meaningful only directly after the call that failed, as later platform calls may overwrite the
// value.
Status WinToolhelp::last_error() noexcept { return GetLastError(); }

// kNoClass means the process could not be opened; if it opens but the query fails, the result is
// GetPriorityClass's 0.
std::uint32_t WinToolhelp::priority_class(std::uint32_t process_id) noexcept {
  const suite::UniqueHandle p(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, process_id));
  return p ? GetPriorityClass(p.get()) : th::kNoClass;
}

// `out` must have room for kPath characters. The limited access right is granted for more
// processes than PROCESS_QUERY_INFORMATION is. On input n is the buffer size with the terminator,
// on success the length without it. When the result is false, `out` may not hold a path.
bool WinToolhelp::full_image_path(std::uint32_t process_id, char* out) noexcept {
  const suite::UniqueHandle p(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  DWORD n = th::kPath;
  return p && QueryFullProcessImageNameA(p.get(), 0, out, &n) && n > 0 && n < th::kPath;
}
}  // namespace kor
