#include "korlib/system/toolhelp.h"

#include <cstring>
#include <new>

namespace kor::toolhelp {
namespace {
constexpr std::uint32_t kInvalidHandle = 0xFFFFFFFFu;

bool usable(std::uint32_t handle) { return handle != 0 && handle != kInvalidHandle; }

void close_snapshot(Host& host, std::uint32_t& handle) noexcept {
  if (usable(handle)) host.close(handle);
  handle = 0;
}

// The system's "no more entries" (and a failure that leaves no reason) is the end
// of the list; anything else is the walk's failure.
Status end_or_failure(Status error) noexcept {
  return error == kNoMoreFiles || error == suite::kOk ? suite::kEndOfList : error;
}

template <class W>
W* make(Host& host) noexcept {
  void* block = host.alloc(sizeof(W));
  return block ? new (block) W{} : nullptr;
}

template <class W>
void drop(Host& host, W*& walk) noexcept {
  host.release(walk);
  walk = nullptr;
}

char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Copies at most cap-1 characters of a text that may lack its NUL, lower-cased.
void copy_lower(char* to, std::size_t cap, const char* from, std::size_t from_cap) noexcept {
  const std::size_t n = strnlen(from, from_cap < cap ? from_cap : cap - 1);
  for (std::size_t i = 0; i < n; ++i) to[i] = lower(from[i]);
  to[n] = 0;
}

// The shape every walk call shares: KERNEL32 and the functions every call needs,
// the state made at the first call, then `start(w)` at the first call or `more(w)`
// at a later one. Whatever ends the walk releases it.
template <class W, class Start, class More>
Status walk_call(Host& host, W*& walk, std::uint32_t functions, Start&& start, More&& more) noexcept {
  if (auto st = host.load()) return st;
  if (auto st = host.bind(functions)) {
    end(host, walk);
    return st;
  }
  Status st;
  if (!walk) {
    walk = make<W>(host);
    if (!walk) return suite::kOutOfMemory;
    st = start(*walk);
  } else {
    st = more(*walk);
  }
  if (st) end(host, walk);
  return st;
}

// A platform First/Next answer: false means the list ended or the call failed.
Status answer_of(Host& host, bool ok) noexcept { return ok ? suite::kOk : end_or_failure(host.last_error()); }

template <class Sys>
using HostStep = bool (Host::*)(std::uint32_t, Sys&) noexcept;

template <class W>
void end_flat(Host& host, W*& walk) noexcept {
  if (!walk) return;
  close_snapshot(host, walk->snapshot);
  drop(host, walk);
}

// One call of a walk over one system-wide snapshot of `kind`.
template <class W, class Sys>
Status flat_next(Host& host, W*& walk, std::uint32_t functions, std::uint32_t kind, HostStep<Sys> first,
                 HostStep<Sys> more) noexcept {
  return walk_call(
      host, walk, functions,
      [&](W& w) {
        w.entry.size = sizeof(Sys);
        w.snapshot = host.snapshot(kind, 0);
        return answer_of(host, (host.*first)(w.snapshot, w.entry));  // an unusable snapshot fails here
      },
      [&](W& w) { return answer_of(host, (host.*more)(w.snapshot, w.entry)); });
}
}  // namespace

// The walks over one system-wide snapshot.
template <class Sys>
struct FlatWalk {
  std::uint32_t snapshot;
  Sys entry;
};
struct ProcessWalk : FlatWalk<SysProcess> {};

struct ModuleWalk {
  std::uint32_t snapshot;
  SysModule entry;
  // The processes of one snapshot taken at the first call, in its order: the walk
  // lists their modules one process after the other, and the process-module flag is
  // looked up among their module ids instead of walking every process once per
  // module entry.
  struct Process {
    std::uint32_t id, module_id;
  }* processes;
  std::uint32_t count, capacity, next;
};

struct ThreadWalk : FlatWalk<SysThread> {};

struct HeapListWalk {
  std::uint32_t snapshot;
  SysHeapList entry;
  ProcessWalk* processes;
  KorProcessEntry process;
};

struct HeapBlockWalk {
  SysHeapBlock entry;
  HeapListWalk* lists;  // supplies the heaps one by one
  KorHeapListEntry list;
};

// ---- conversions

std::int32_t priority_level(std::uint32_t cls, std::int32_t rel) noexcept {
  // Level at relative priority 0 for the classes of the system's table.
  std::int32_t base;
  switch (cls) {
  case 0x40: base = 4; break;     // IDLE
  case 0x4000: base = 6; break;   // BELOW_NORMAL
  case 0x20: base = 7; break;     // NORMAL
  case 0x8000: base = 10; break;  // ABOVE_NORMAL
  case 0x80: base = 13; break;    // HIGH
  case 0x100: base = 24; break;   // REALTIME
  default: return -1;             // includes kNoClass
  }
  const bool realtime = cls == 0x100;
  if (rel == -15) return realtime ? 16 : 1;  // idle
  if (rel == 15) return realtime ? 31 : 15;  // time critical
  if (rel >= -2 && rel <= 2) return base + rel;
  if (realtime && rel >= -7 && rel <= 6) return base + rel;
  return -1;
}

void convert(Host& host, const SysProcess& from, KorProcessEntry& to) noexcept {
  std::memset(&to, 0, offsetof(KorProcessEntry, cursor));
  to.process_id = from.process_id;
  to.parent_process_id = from.parent_process_id;
  to.module_id = from.module_id;
  to.default_heap_id = from.default_heap_id;
  to.usage_count = from.usage;
  to.thread_count = from.threads;
  to.base_priority = from.base_priority;
  const char* path = from.exe_file;
  std::size_t n = strnlen(path, kPath - 1);
  // The system's entry names only the executable; its full image path is what the
  // path comparisons of the relation queries need.
  char full[kPath];
  if (!std::memchr(path, '\\', n) && host.full_image_path(from.process_id, full)) {
    full[kPath - 1] = 0;
    path = full;
    n = std::strlen(full);
  }
  copy_lower(to.exe_path, sizeof to.exe_path, path, n);
  const char* slash = nullptr;
  for (const char* c = to.exe_path; *c; ++c)
    if (*c == '\\') slash = c;
  if (slash) std::memcpy(to.file_name, slash + 1, std::strlen(slash + 1) + 1);
}

void convert(const SysModule& from, bool process_module, KorModule32Entry& to) noexcept {
  std::memset(&to, 0, offsetof(KorModule32Entry, cursor));
  to.process_id = from.process_id;
  to.module_id = from.module_id;
  to.global_usage = from.global_usage;
  to.process_usage = from.process_usage;
  to.base_size = from.base_size;
  to.base_address = from.base_address;
  to.module_handle = from.module_handle;
  to.process_module = process_module ? 1 : 0;
  copy_lower(to.module_name, sizeof to.module_name, from.module, sizeof from.module);
  copy_lower(to.module_path, sizeof to.module_path, from.exe_path, sizeof from.exe_path);
}

void convert(Host& host, const SysThread& from, KorThreadEntry& to) noexcept {
  std::memset(&to, 0, offsetof(KorThreadEntry, cursor));
  to.owner_process_id = from.owner_process_id;
  to.thread_id = from.thread_id;
  to.usage_count = from.usage;
  to.relative_priority = from.delta_priority;
  to.base_priority = from.base_priority;
  to.priority_class = host.priority_class(from.owner_process_id);
  to.priority_level = priority_level(to.priority_class, to.relative_priority);
}

// ---- processes

void end(Host& host, ProcessWalk*& walk) noexcept { end_flat(host, walk); }

Status next(Host& host, ProcessWalk*& walk, KorProcessEntry& out) noexcept {
  const Status st = flat_next<ProcessWalk, SysProcess>(host, walk, kCreateSnapshot | kProcessFirst | kProcessNext,
                                                       kSnapProcess, &Host::process_first, &Host::process_next);
  if (st == suite::kOk) convert(host, walk->entry, out);
  return st;
}

// ---- modules

void end(Host& host, ModuleWalk*& walk) noexcept {
  if (!walk) return;
  close_snapshot(host, walk->snapshot);
  if (walk->processes) host.release(walk->processes);
  drop(host, walk);
}

namespace {
Status add_process(Host& host, ModuleWalk& w, const SysProcess& p) noexcept {
  if (w.count == w.capacity) {
    const std::uint32_t capacity = w.capacity ? w.capacity * 2 : 16;
    auto* grown = static_cast<ModuleWalk::Process*>(host.alloc(capacity * sizeof(ModuleWalk::Process)));
    if (!grown) return suite::kOutOfMemory;
    if (w.processes) {
      std::memcpy(grown, w.processes, w.count * sizeof(ModuleWalk::Process));
      host.release(w.processes);
    }
    w.processes = grown;
    w.capacity = capacity;
  }
  w.processes[w.count++] = {p.process_id, p.module_id};
  return suite::kOk;
}

// The process snapshot of the walk, read whole at its first call.
Status take_processes(Host& host, ModuleWalk& w) noexcept {
  if (auto st = host.bind(kCreateSnapshot | kProcessFirst | kProcessNext)) return st;
  std::uint32_t snap = host.snapshot(kSnapProcess, 0);
  SysProcess e{};
  e.size = sizeof e;
  Status st = suite::kOk;
  for (bool ok = host.process_first(snap, e);; ok = host.process_next(snap, e)) {
    if (!ok) {
      st = end_or_failure(host.last_error());
      if (st == suite::kEndOfList) st = suite::kOk;
      break;
    }
    if ((st = add_process(host, w, e))) break;
  }
  close_snapshot(host, snap);
  return st;
}

bool is_process_module(const ModuleWalk& w, std::uint32_t module_id) noexcept {
  for (std::uint32_t i = 0; i < w.count; ++i)
    if (w.processes[i].module_id == module_id) return true;
  return false;
}

// Moves to the first module of the next process that has a module list.
Status advance(Host& host, ModuleWalk& w) noexcept {
  if (auto st = host.bind(kCreateSnapshot | kModuleFirst)) return st;
  while (w.next < w.count) {
    const std::uint32_t snap = host.snapshot(kSnapModule, w.processes[w.next++].id);
    // A process whose module list cannot be had (most often one that has ended since
    // the process snapshot) is passed over rather than ending the walk.
    if (!usable(snap)) continue;
    w.snapshot = snap;
    std::memset(&w.entry, 0, sizeof w.entry);
    w.entry.size = sizeof(SysModule);
    if (host.module_first(snap, w.entry)) return suite::kOk;
    return end_or_failure(host.last_error());
  }
  return suite::kEndOfList;
}
}  // namespace

Status next(Host& host, ModuleWalk*& walk, KorModule32Entry& out) noexcept {
  const Status st = walk_call(
      host, walk, kModuleNext,
      [&](ModuleWalk& w) {
        const Status taken = take_processes(host, w);
        return taken ? taken : advance(host, w);
      },
      [&](ModuleWalk& w) {
        if (host.module_next(w.snapshot, w.entry)) return suite::kOk;
        close_snapshot(host, w.snapshot);
        return advance(host, w);
      });
  if (st == suite::kOk) convert(walk->entry, is_process_module(*walk, walk->entry.module_id), out);
  return st;
}

// ---- threads

void end(Host& host, ThreadWalk*& walk) noexcept { end_flat(host, walk); }

Status next(Host& host, ThreadWalk*& walk, KorThreadEntry& out) noexcept {
  const Status st = flat_next<ThreadWalk, SysThread>(host, walk, kCreateSnapshot | kThreadFirst | kThreadNext,
                                                     kSnapThread, &Host::thread_first, &Host::thread_next);
  if (st == suite::kOk) convert(host, walk->entry, out);
  return st;
}

// ---- heap lists

void end(Host& host, HeapListWalk*& walk) noexcept {
  if (!walk) return;
  close_snapshot(host, walk->snapshot);
  end(host, walk->processes);
  drop(host, walk);
}

namespace {
Status advance(Host& host, HeapListWalk& w) noexcept {
  if (auto st = host.bind(kCreateSnapshot | kHeapListFirst)) return st;
  if (auto st = next(host, w.processes, w.process)) return st;
  w.snapshot = host.snapshot(kSnapHeapList, w.process.process_id);  // an unusable one fails below
  std::memset(&w.entry, 0, sizeof w.entry);
  w.entry.size = sizeof(SysHeapList);
  if (host.heap_list_first(w.snapshot, w.entry)) return suite::kOk;
  return end_or_failure(host.last_error());
}
}  // namespace

Status next(Host& host, HeapListWalk*& walk, KorHeapListEntry& out) noexcept {
  const Status st = walk_call(
      host, walk, kHeapListNext, [&](HeapListWalk& w) { return advance(host, w); },
      [&](HeapListWalk& w) {
        if (host.heap_list_next(w.snapshot, w.entry)) return suite::kOk;
        close_snapshot(host, w.snapshot);
        return advance(host, w);
      });
  if (st) return st;
  out.process_id = walk->entry.process_id;
  out.heap_id = walk->entry.heap_id;
  out.flags = walk->entry.flags;
  return suite::kOk;
}

// ---- heap blocks

void end(Host& host, HeapBlockWalk*& walk) noexcept {
  if (!walk) return;
  end(host, walk->lists);
  drop(host, walk);
}

namespace {
// The block functions are only ever given a heap that the heap-list walk produced.
Status advance(Host& host, HeapBlockWalk& w) noexcept {
  if (auto st = host.bind(kHeapFirst)) return st;
  if (auto st = next(host, w.lists, w.list)) return st;
  std::memset(&w.entry, 0, sizeof w.entry);
  w.entry.size = sizeof(SysHeapBlock);
  if (host.heap_first(w.entry, w.list.process_id, w.list.heap_id)) return suite::kOk;
  return end_or_failure(host.last_error());
}
}  // namespace

Status next(Host& host, HeapBlockWalk*& walk, KorHeapEntry32& out) noexcept {
  const Status st = walk_call(
      host, walk, kHeapNext, [&](HeapBlockWalk& w) { return advance(host, w); },
      [&](HeapBlockWalk& w) { return host.heap_next(w.entry) ? suite::kOk : advance(host, w); });
  if (st) return st;
  const SysHeapBlock& b = walk->entry;
  out.process_id = b.process_id;
  out.heap_id = b.heap_id;
  out.block_handle = b.handle;
  out.block_address = b.address;
  out.block_size = b.block_size;
  out.lock_count = b.lock_count;
  out.block_flags = b.flags;
  out.default_heap = walk->list.flags & KOR_HEAP_DEFAULT;
  return suite::kOk;
}

Status heap_of_process(Host& host, std::uint32_t process_id, std::uint32_t heap_id) noexcept {
  if (auto st = host.load()) return st;
  if (auto st = host.bind(kCreateSnapshot | kHeapListFirst | kHeapListNext)) return st;
  std::uint32_t snap = host.snapshot(kSnapHeapList, process_id);
  SysHeapList e{};
  e.size = sizeof e;
  Status result = suite::kInvalidParameter;
  for (bool ok = host.heap_list_first(snap, e); ; ok = host.heap_list_next(snap, e)) {
    if (!ok) {
      const Status error = end_or_failure(host.last_error());
      if (error != suite::kEndOfList) result = error;
      break;
    }
    if (e.heap_id == heap_id) {
      result = suite::kOk;
      break;
    }
  }
  close_snapshot(host, snap);
  return result;
}

// ---- the blocks of one heap

struct HeapQuery {
  KorProcessEntry process;  // the process found at the first call
  SysHeapBlock block;
};

void end(Host& host, HeapQuery*& query) noexcept {
  if (query) drop(host, query);
}

Status next(Host& host, HeapQuery*& query, const KorHeapListEntry& heap, KorHeapEntry32& out) noexcept {
  if (auto st = host.load()) return st;
  if (auto st = host.bind(kHeapFirst | kHeapNext)) {
    end(host, query);
    return st;
  }
  bool ok;
  if (!query) {
    query = make<HeapQuery>(host);
    if (!query) return suite::kOutOfMemory;
    ProcessWalk* processes = nullptr;
    Status st;
    while ((st = next(host, processes, query->process)) == suite::kOk && query->process.process_id != heap.process_id) {
    }
    end(host, processes);
    if (st != suite::kOk) {
      end(host, query);
      return st == suite::kOutOfMemory ? st : suite::kInvalidParameter;  // no such process
    }
    query->process.cursor = 0;
    if (auto checked = heap_of_process(host, heap.process_id, heap.heap_id)) {
      end(host, query);
      return checked;
    }
    query->block.size = sizeof(SysHeapBlock);
    ok = host.heap_first(query->block, heap.process_id, heap.heap_id);
  } else {
    if (heap.process_id != query->process.process_id) {
      end(host, query);
      return suite::kEndOfList;
    }
    ok = host.heap_next(query->block);
  }
  if (!ok) {
    const Status error = host.last_error();
    end(host, query);
    return end_or_failure(error);
  }
  const SysHeapBlock& b = query->block;
  out.process_id = b.process_id;
  out.heap_id = b.heap_id;
  out.block_handle = b.handle;
  out.block_address = b.address;
  out.block_size = b.block_size;
  out.lock_count = b.lock_count;
  out.block_flags = b.flags;
  out.default_heap = heap.flags & KOR_HEAP_DEFAULT;
  return suite::kOk;
}
}  // namespace kor::toolhelp
