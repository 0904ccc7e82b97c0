// The 32-bit running-system walks: processes, modules, threads, heap lists and heap
// blocks, as state machines over the platform's toolhelp functions. The platform
// comes in through Host (bound by name at every call in the DLL, scripted in the
// native tests), so the same walks run in both.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "korlib_records_running.h"

namespace kor::toolhelp {
using suite::Status;

inline constexpr Status kNoMoreFiles = 18;     // ERROR_NO_MORE_FILES: the system's end of a list
inline constexpr Status kProcNotFound = 127;   // ERROR_PROC_NOT_FOUND
inline constexpr std::uint32_t kNoClass = 0xFFFFFFFFu;  // the owner process could not be opened
inline constexpr std::uint32_t kPath = 260;

// Snapshot kinds (the system's TH32CS_ values).
inline constexpr std::uint32_t kSnapHeapList = 0x1, kSnapProcess = 0x2, kSnapThread = 0x4, kSnapModule = 0x8;

// The system's entries in their 32-bit layout; the shell hands them to the platform
// as they are (it pins these layouts against the platform's own).
struct SysProcess {
  std::uint32_t size, usage, process_id, default_heap_id, module_id, threads, parent_process_id;
  std::int32_t base_priority;
  std::uint32_t flags;
  char exe_file[kPath];
};
struct SysModule {
  std::uint32_t size, module_id, process_id, global_usage, process_usage, base_address, base_size, module_handle;
  char module[256];
  char exe_path[kPath];
};
struct SysThread {
  std::uint32_t size, usage, thread_id, owner_process_id;
  std::int32_t base_priority, delta_priority;
  std::uint32_t flags;
};
struct SysHeapList {
  std::uint32_t size, process_id, heap_id, flags;
};
struct SysHeapBlock {
  std::uint32_t size, handle, address, block_size, flags, lock_count, reserved, process_id, heap_id;
};
static_assert(sizeof(SysProcess) == 296 && sizeof(SysModule) == 548 && sizeof(SysThread) == 28 &&
              sizeof(SysHeapList) == 16 && sizeof(SysHeapBlock) == 36);

// The entry points a step binds.
enum Fn : unsigned {
  kCreateSnapshot = 1u << 0,
  kProcessFirst = 1u << 1,
  kProcessNext = 1u << 2,
  kModuleFirst = 1u << 3,
  kModuleNext = 1u << 4,
  kThreadFirst = 1u << 5,
  kThreadNext = 1u << 6,
  kHeapListFirst = 1u << 7,
  kHeapListNext = 1u << 8,
  kHeapFirst = 1u << 9,
  kHeapNext = 1u << 10,
};

class Host {
public:
  // kOk when KERNEL32 can be loaded by name, else the loader's error.
  virtual Status load() noexcept = 0;
  // Looks up the entry points in `fns`: kOk, or the lookup's error for a missing one.
  virtual Status bind(unsigned fns) noexcept = 0;
  virtual void* alloc(std::size_t bytes) noexcept = 0;  // zero-filled; null on failure
  virtual void release(void* block) noexcept = 0;
  // The handle as the system returns it (0 and all-ones are possible).
  virtual std::uint32_t snapshot(std::uint32_t kind, std::uint32_t process_id) noexcept = 0;
  virtual void close(std::uint32_t handle) noexcept = 0;
  // Each is the toolhelp call of its name; false on failure, with last_error() set.
  virtual bool process_first(std::uint32_t snap, SysProcess& e) noexcept = 0;
  virtual bool process_next(std::uint32_t snap, SysProcess& e) noexcept = 0;
  virtual bool module_first(std::uint32_t snap, SysModule& e) noexcept = 0;
  virtual bool module_next(std::uint32_t snap, SysModule& e) noexcept = 0;
  virtual bool thread_first(std::uint32_t snap, SysThread& e) noexcept = 0;
  virtual bool thread_next(std::uint32_t snap, SysThread& e) noexcept = 0;
  virtual bool heap_list_first(std::uint32_t snap, SysHeapList& e) noexcept = 0;
  virtual bool heap_list_next(std::uint32_t snap, SysHeapList& e) noexcept = 0;
  virtual bool heap_first(SysHeapBlock& e, std::uint32_t process_id, std::uint32_t heap_id) noexcept = 0;
  virtual bool heap_next(SysHeapBlock& e) noexcept = 0;
  virtual Status last_error() noexcept = 0;
  // The owner's priority class, or kNoClass when it cannot be opened for query.
  virtual std::uint32_t priority_class(std::uint32_t process_id) noexcept = 0;
  // The process's full image path (limited query access) into out[kPath]; false
  // when it cannot be had.
  virtual bool full_image_path(std::uint32_t process_id, char* out) noexcept = 0;

protected:
  ~Host() = default;
};

// Private walk states, one block each from Host::alloc.
struct ProcessWalk;
struct ModuleWalk;
struct ThreadWalk;
struct HeapListWalk;
struct HeapBlockWalk;

// One enumeration call. `walk` is null before the first call. kOk: `out` holds the
// next entry. kEndOfList: the list is complete. Any other status is a failure. On
// either the walk has been ended and `walk` is null again, except when KERNEL32
// cannot be loaded: then the loader's error comes back and walk and record are left
// as they were.
[[nodiscard]] Status next(Host& host, ProcessWalk*& walk, KorProcessEntry& out) noexcept;
[[nodiscard]] Status next(Host& host, ModuleWalk*& walk, KorModule32Entry& out) noexcept;
[[nodiscard]] Status next(Host& host, ThreadWalk*& walk, KorThreadEntry& out) noexcept;
[[nodiscard]] Status next(Host& host, HeapListWalk*& walk, KorHeapListEntry& out) noexcept;
[[nodiscard]] Status next(Host& host, HeapBlockWalk*& walk, KorHeapEntry32& out) noexcept;

// Ends a walk early: closes its snapshot, ends its nested walk, releases its state.
// Harmless on null.
void end(Host& host, ProcessWalk*& walk) noexcept;
void end(Host& host, ModuleWalk*& walk) noexcept;
void end(Host& host, ThreadWalk*& walk) noexcept;
void end(Host& host, HeapListWalk*& walk) noexcept;
void end(Host& host, HeapBlockWalk*& walk) noexcept;

// Conversions from the system's entries (the data part is cleared first where the
// record has texts).
void convert(Host& host, const SysProcess& from, KorProcessEntry& to) noexcept;
void convert(const SysModule& from, bool process_module, KorModule32Entry& to) noexcept;
void convert(Host& host, const SysThread& from, KorThreadEntry& to) noexcept;

// Priority level 1..31 from class and relative priority, -1 for a pair outside the
// system's table.
std::int32_t priority_level(std::uint32_t priority_class, std::int32_t relative) noexcept;

// The heap-list check of the one-heap block query: walks the heap lists of one
// process and answers kOk when `heap_id` is among them, kInvalidParameter when it is
// not, or the list walk's failure. Blocks are only ever asked for of heaps found so.
[[nodiscard]] Status heap_of_process(Host& host, std::uint32_t process_id, std::uint32_t heap_id) noexcept;

// The blocks of one heap of one process (the relation query over a heap-list
// record). The first call finds the record's process among the running ones
// (kInvalidParameter when there is none), checks that the heap is one of that
// process's heaps (heap_of_process), then starts at the heap's first block; later
// calls go on with the heap chosen then. A later call for another process ends the
// query as its end (kEndOfList). Statuses and `query` as for next().
struct HeapQuery;
[[nodiscard]] Status next(Host& host, HeapQuery*& query, const KorHeapListEntry& heap, KorHeapEntry32& out) noexcept;
void end(Host& host, HeapQuery*& query) noexcept;
}  // namespace kor::toolhelp
