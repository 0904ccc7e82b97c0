// Where an opened file lives in the running system: its processes, modules, tasks
// and 16-bit modules, and what belongs to them. Every query runs on the walks of the
// running system; the resumable ones keep their walk in the context between calls.
#define KORLIB_BUILD
#include "korlib.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/export_win.h"
#include "korlib/file/shell_win.h"
#include "korlib/system/probe16_host_win.h"
#include "korlib/system/probe16_walk.h"
#include "korlib/system/toolhelp.h"
#include "korlib/system/toolhelp_host_win.h"

namespace kor {
namespace {
namespace th = toolhelp;
using probe16::Kind;

// The context's relation slots: each walk with the record it writes. Queries that
// share a slot share its position.
struct Relations final : Cursor {
  // A null slot means that no walk is in progress, and next() starts one from it.
  // KorGetProcessInstances and KorGetChildProcesses both advance this slot: either End call stops
  // it, and switching between them midway continues from the current process.
  th::ProcessWalk* processes = nullptr;
  KorProcessEntry process{};
  th::ModuleWalk* modules = nullptr;
  KorModule32Entry module{};
  th::ThreadWalk* threads = nullptr;
  KorThreadEntry thread{};
  th::HeapListWalk* heap_lists = nullptr;
  KorHeapListEntry heap_list{};
  th::HeapQuery* heap_blocks = nullptr;
  probe16::Walk* tasks = nullptr;
  KorTaskEntry task{};
  probe16::Walk* global_heap = nullptr;
  KorHeapEntry16 heap16{};
  // The running modules the child-module queries compare imports with: taken once,
  // at a query's first call, and released when the query ends.
  std::vector<KorModule32Entry> modules32;
  std::vector<KorModule16Entry> modules16;
  // A flag is set only after a complete walk, so an empty but complete list differs from one not
  // yet taken, and a failed attempt is repeated.
  bool have_modules32 = false, have_modules16 = false;

  // Runs when the context drops its relations and closes walks that no End call has stopped. Slots
  // are passed unconditionally, so end() has to accept a null walk.
  ~Relations() override {
    WinToolhelp host;
    th::end(host, processes);
    th::end(host, modules);
    th::end(host, threads);
    th::end(host, heap_lists);
    th::end(host, heap_blocks);
    probe16::end(probe16::platform_host(), tasks);
    probe16::end(probe16::platform_host(), global_heap);
  }
  void drop_module_lists() {
    // Swapping with an empty vector frees the storage, which clear() would keep for the life of
    // the context.
    std::vector<KorModule32Entry>().swap(modules32);
    std::vector<KorModule16Entry>().swap(modules16);
    have_modules32 = have_modules16 = false;
  }
};

// Creates the slots when a query first needs them. On failure `out` stays unset, hence the
// callers' check before they use it. The downcast relies on ctx.relations holding nothing but the
// Relations stored here.
Status relations_of(KorContext& ctx, Relations*& out) {
  if (!ctx.relations) {
    auto* r = new (std::nothrow) Relations;
    if (!r) return suite::kOutOfMemory;
    ctx.relations.reset(r);
  }
  out = static_cast<Relations*>(ctx.relations.get());
  return kOk;
}

// Null until a query has needed the slots. The End calls use this form so that they never allocate
// only to find nothing to end.
Relations* existing(KorContext& ctx) { return static_cast<Relations*>(ctx.relations.get()); }

// Same path: the system's case-insensitive comparison. A field that fills its array
// without a NUL names no path.
template <std::size_t N>
bool same_path(const char (&field)[N], const char* path) {
  if (strnlen(field, N) == N) return false;
  return lstrcmpiA(field, path) == 0;
}
template <std::size_t N>
bool is_context_file(const char (&field)[N], const KorContext& ctx) {
  return same_path(field, ctx.path.c_str());
}

template <class R>
void hand_out(const R& from, R& to) {
  // A byte copy, so R must be a plain record. The cursor word is where the exported enumerations
  // keep their walk; zero gives the caller a record with no walk behind it.
  std::memcpy(&to, &from, sizeof to);
  to.cursor = 0;
}

// Advances a 32-bit slot walk to its next match. Anything but kOk has ended the walk
// (kEndOfList: no more matches), except a system library that cannot be loaded.
template <class W, class R, class Match>
Status resume(W*& walk, R& slot, R& out, Match&& match) {
  WinToolhelp host;
  // Records that do not match are passed over within the call. With processes X, A, Y, A and a
  // match on A, the first call returns the second record, the next call the fourth, and the third
  // call kEndOfList; `out` then keeps what it held.
  for (;;) {
    if (const Status st = th::next(host, walk, slot)) return st;
    if (match(slot)) {
      hand_out(slot, out);
      return kOk;
    }
  }
}

template <class R, class Match>
Status resume16(Kind kind, probe16::Walk*& walk, R& slot, R& out, Match&& match) {
  for (;;) {
    // next() answers false both at the end and on a failure; only a non-zero `error` tells them
    // apart, so it starts at kOk in each pass.
    Status error = kOk;
    // The walk writes the record as raw bytes of the size that belongs to `kind`, so R must be the
    // record type of that kind.
    if (!probe16::next(probe16::platform_host(), kind, walk, reinterpret_cast<std::uint8_t*>(&slot), error))
      return error ? error : kEndOfList;
    if (match(slot)) {
      hand_out(slot, out);
      return kOk;
    }
  }
}

// One-shot: a private walk from the start to its first match.
template <class W, class R, class Match>
Status first_match(R& out, Match&& match) {
  // Clearing first leaves a zeroed record when nothing matches. It also wipes the input when a
  // caller passes one record as both `in` and `out`, so the match must hold its ids by value, as
  // the parent queries' lambdas do.
  std::memset(&out, 0, sizeof out);
  WinToolhelp host;
  W* walk = nullptr;
  R rec{};
  for (;;) {
    if (const Status st = th::next(host, walk, rec)) return st;
    if (match(rec)) {
      th::end(host, walk);
      hand_out(rec, out);
      return kOk;
    }
  }
}

template <class R, class Match>
Status first_match16(Kind kind, R& out, Match&& match) {
  std::memset(&out, 0, sizeof out);
  probe16::Walk* walk = nullptr;
  R rec{};
  for (;;) {
    Status error = kOk;
    if (!probe16::next(probe16::platform_host(), kind, walk, reinterpret_cast<std::uint8_t*>(&rec), error))
      return error ? error : kEndOfList;
    if (match(rec)) {
      // Ending the walk also closes and deletes the probe's result file, which an early match
      // would otherwise leave open.
      probe16::end(probe16::platform_host(), walk);
      hand_out(rec, out);
      return kOk;
    }
  }
}

// ---- the instance queries (KorIsLoaded runs them too)

Status process_instances(KorContext& ctx, KorProcessEntry& out) {
  Relations* r;
  if (auto st = relations_of(ctx, r)) return st;
  return resume(r->processes, r->process, out, [&](const KorProcessEntry& p) { return is_context_file(p.exe_path, ctx); });
}

Status module_instances(KorContext& ctx, KorModule32Entry& out) {
  Relations* r;
  if (auto st = relations_of(ctx, r)) return st;
  return resume(r->modules, r->module, out, [&](const KorModule32Entry& m) { return is_context_file(m.module_path, ctx); });
}

Status task_instances(KorContext& ctx, KorTaskEntry& out) {
  Relations* r;
  if (auto st = relations_of(ctx, r)) return st;
  return resume16(Kind::tasks, r->tasks, r->task, out, [&](const KorTaskEntry& t) { return is_context_file(t.exe_path, ctx); });
}

// Uses a private walk instead of a slot: there is nothing to end afterwards, and a repeated call
// searches from the start again.
Status module16_instance(KorContext& ctx, KorModule16Entry& out) {
  return first_match16(Kind::modules, out, [&](const KorModule16Entry& m) { return is_context_file(m.module_path, ctx); });
}

// ---- child modules: the context's imports, each looked up among the running modules

Status end_child_query(KorContext& ctx, Relations& r, Status st) {
  // A list that could not be taken, the end of the imports and the End calls all arrive here, so
  // the next query takes a fresh list and begins at the first import.
  r.drop_module_lists();
  (void)imported_modules_end(ctx);  // the walk may have ended itself already; `st` is what it left
  return st;
}

Status take_modules32(Relations& r) {
  WinToolhelp host;
  th::ModuleWalk* walk = nullptr;
  KorModule32Entry m{};
  Status st;
  r.modules32.clear();  // what a failed attempt left
  // push_back can throw, and the local walk has no owner that would end it.
  try {
    while ((st = th::next(host, walk, m)) == kOk) r.modules32.push_back(m);
  } catch (...) {
    th::end(host, walk);
    throw;
  }
  if (st != kEndOfList) return st;
  r.have_modules32 = true;
  return kOk;
}

Status take_modules16(Relations& r) {
  probe16::Walk* walk = nullptr;
  KorModule16Entry m{};
  Status error = kOk;
  r.modules16.clear();
  try {
    while (probe16::next(probe16::platform_host(), Kind::modules, walk, reinterpret_cast<std::uint8_t*>(&m), error))
      r.modules16.push_back(m);
  } catch (...) {
    probe16::end(probe16::platform_host(), walk);
    throw;
  }
  if (error) return error;
  r.have_modules16 = true;
  return kOk;
}

// `find(full_path)` hands out the running module of one found import, if any.
template <class Find>
Status child_modules(KorContext& ctx, Relations& r, bool sixteen, Find&& find) {
  // The context keeps the position among the imports, so this record can be cleared and its
  // request fields set again in each pass. One import yields at most one result. With imports A,
  // B, C and B not running, the first call hands out A, the second passes over B to C, and the
  // third answers kEndOfList and drops the lists.
  KorModuleFile file;
  for (;;) {
    std::memset(&file, 0, sizeof file);
    file.locate = 1;
    file.running_modules = sixteen ? 1 : 0;
    const Status st = imported_modules_next(ctx, file);
    if (st != kOk) return end_child_query(ctx, r, st);
    if (!file.found) continue;
    file.full_path[sizeof file.full_path - 1] = 0;
    if (find(file.full_path)) return kOk;
  }
}

Status modules32_of_imports(KorContext& ctx, const KorModule32Entry* in, KorModule32Entry* out) {
  // Tested before any state is touched, so a wrong argument leaves a query in progress as it was.
  if (!in || !out || !is_context_file(in->module_path, ctx)) return suite::kInvalidParameter;
  Relations* r;
  if (auto st = relations_of(ctx, r)) return st;
  // The process id is read from `in` at each call, while the module list and the import position
  // carry over: passing another instance midway affects the remaining imports only.
  const std::uint32_t pid = in->process_id;
  // Later calls compare with this same list, so a module loaded between two calls is not seen
  // until the query starts again.
  if (!r->have_modules32)
    if (auto st = take_modules32(*r)) return end_child_query(ctx, *r, st);
  return child_modules(ctx, *r, false, [&](const char* path) {
    // One DLL is often loaded in several processes, each with its own record, so the path alone
    // does not pick the right one.
    for (const KorModule32Entry& m : r->modules32)
      if (m.process_id == pid && same_path(m.module_path, path)) {
        hand_out(m, *out);
        return true;
      }
    return false;
  });
}

// No owner is compared: the 16-bit lookup goes by path alone. The 32-bit query uses the same
// import walk and the same end step, so the two cannot run side by side in one context.
Status modules16_of_imports(KorContext& ctx, KorModule16Entry* out) {
  Relations* r;
  if (auto st = relations_of(ctx, r)) return st;
  if (!r->have_modules16)
    if (auto st = take_modules16(*r)) return end_child_query(ctx, *r, st);
  return child_modules(ctx, *r, true, [&](const char* path) {
    for (const KorModule16Entry& m : r->modules16)
      if (same_path(m.module_path, path)) {
        hand_out(m, *out);
        return true;
      }
    return false;
  });
}

// Whether the task's own file imports a module whose file is `path`.
bool task_imports(const KorTaskEntry& task, const char* path) {
  char exe[suite::kMaxPath];
  const std::size_t n = strnlen(task.exe_path, sizeof task.exe_path);
  if (n == 0 || n >= sizeof exe) return false;
  std::memcpy(exe, task.exe_path, n + 1);
  // A second context, local to this call, gives the task's imports without disturbing the import
  // position of the context being queried.
  KorContext file;
  // A task whose file cannot be opened counts as no importer, not as an error, so that the walk
  // over the tasks goes on.
  if (open_context(exe, file) != kOk) return false;
  KorModuleFile rec;
  for (;;) {
    std::memset(&rec, 0, sizeof rec);
    rec.locate = 1;
    rec.running_modules = 1;
    if (imported_modules_next(file, rec) != kOk) return false;  // the context's walks end with it
    rec.full_path[sizeof rec.full_path - 1] = 0;
    if (rec.found && lstrcmpiA(rec.full_path, path) == 0) return true;
  }
}

// The End calls: the context check leaves the last error at 0.
template <class End>
BOOL end_query(KorContext* ctx, End&& end) {
  return suite::publish([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    if (Relations* r = existing(*ctx)) end(*ctx, *r);
    return kOk;
  });
}

// Ends one 32-bit slot walk.
template <auto Slot>
void end_walk(KorContext&, Relations& r) {
  WinToolhelp host;
  th::end(host, r.*Slot);
}
constexpr auto end_processes = end_walk<&Relations::processes>;
constexpr auto end_modules = end_walk<&Relations::modules>;
constexpr auto end_threads = end_walk<&Relations::threads>;
constexpr auto end_heap_lists = end_walk<&Relations::heap_lists>;
constexpr auto end_heap_blocks = end_walk<&Relations::heap_blocks>;
void end_tasks(KorContext&, Relations& r) { probe16::end(probe16::platform_host(), r.tasks); }
void end_global_heap(KorContext&, Relations& r) { probe16::end(probe16::platform_host(), r.global_heap); }
void end_child_modules(KorContext& ctx, Relations& r) { (void)end_child_query(ctx, r, kOk); }

// The file a running record is an instance of.
const auto& file_of(const KorProcessEntry& p) { return p.exe_path; }
// Returning const auto& keeps the array type, from which same_path takes the field's size; plain
// auto would return a pointer.
const auto& file_of(const KorModule32Entry& m) { return m.module_path; }
const auto& file_of(const KorTaskEntry& t) { return t.exe_path; }
const auto& file_of(const KorModule16Entry& m) { return m.module_path; }

// A query about a record of the running system: the context, then both records.
template <class In, class Out, class Body>
BOOL record_query(KorContext* ctx, const In* in, Out* out, Body&& body) {
  return suite::step([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    if (!in || !out) return suite::kInvalidParameter;
    return body(*ctx, *in, *out);
  });
}
// The same, for a record that must be an instance of the opened file.
template <class In, class Out, class Body>
BOOL own_query(KorContext* ctx, const In* in, Out* out, Body&& body) {
  return record_query(ctx, in, out, [&](KorContext& c, const In& i, Out& o) -> Status {
    if (!is_context_file(file_of(i), c)) return suite::kInvalidParameter;
    return body(c, i, o);
  });
}
// A resumable query of an instance, kept in the context's relation slots.
template <class In, class Out, class Body>
BOOL slot_query(KorContext* ctx, const In* in, Out* out, Body&& body) {
  return own_query(ctx, in, out, [&](KorContext& c, const In& i, Out& o) -> Status {
    Relations* r;
    if (auto st = relations_of(c, r)) return st;
    return body(*r, i, o);
  });
}
// A query that only hands out a record.
template <class Out, class Body>
BOOL out_query(KorContext* ctx, Out* out, Body&& body) {
  return suite::step([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    if (!out) return suite::kInvalidParameter;
    return body(*ctx, *out);
  });
}
}  // namespace
}  // namespace kor

using namespace kor;

extern "C" {
// ---- processes

BOOL KORAPI KorGetProcessInstances(KorContext* ctx, KorProcessEntry* out) { return out_query(ctx, out, process_instances); }
BOOL KORAPI KorEndProcessInstances(KorContext* ctx) { return end_query(ctx, end_processes); }

BOOL KORAPI KorGetChildProcesses(KorContext* ctx, const KorProcessEntry* in, KorProcessEntry* out) {
  return slot_query(ctx, in, out, [](Relations& r, const KorProcessEntry& p, KorProcessEntry& o) {
    // For an `in` with process id 40 this returns the processes whose parent_process_id is 40:
    // direct children only, no grandchildren.
    return resume(r.processes, r.process, o, [pid = p.process_id](const KorProcessEntry& e) { return e.parent_process_id == pid; });
  });
}
BOOL KORAPI KorEndChildProcesses(KorContext* ctx) { return end_query(ctx, end_processes); }

// ---- 32-bit modules

BOOL KORAPI KorGetModule32Instances(KorContext* ctx, KorModule32Entry* out) { return out_query(ctx, out, module_instances); }
BOOL KORAPI KorEndModule32Instances(KorContext* ctx) { return end_query(ctx, end_modules); }

// Advances the same slot as KorGetModule32Instances, so the two share a position and either End
// call stops both.
BOOL KORAPI KorGetProcessChildModules(KorContext* ctx, const KorProcessEntry* in, KorModule32Entry* out) {
  return slot_query(ctx, in, out, [](Relations& r, const KorProcessEntry& p, KorModule32Entry& o) {
    return resume(r.modules, r.module, o, [pid = p.process_id](const KorModule32Entry& m) { return m.process_id == pid; });
  });
}
BOOL KORAPI KorEndProcessChildModules(KorContext* ctx) { return end_query(ctx, end_modules); }

// ---- threads and heaps

BOOL KORAPI KorGetThreads(KorContext* ctx, const KorProcessEntry* in, KorThreadEntry* out) {
  return slot_query(ctx, in, out, [](Relations& r, const KorProcessEntry& p, KorThreadEntry& o) {
    return resume(r.threads, r.thread, o, [pid = p.process_id](const KorThreadEntry& t) { return t.owner_process_id == pid; });
  });
}
BOOL KORAPI KorEndThreads(KorContext* ctx) { return end_query(ctx, end_threads); }

BOOL KORAPI KorGetProcessHeapLists(KorContext* ctx, const KorProcessEntry* in, KorHeapListEntry* out) {
  return slot_query(ctx, in, out, [](Relations& r, const KorProcessEntry& p, KorHeapListEntry& o) {
    return resume(r.heap_lists, r.heap_list, o, [pid = p.process_id](const KorHeapListEntry& h) { return h.process_id == pid; });
  });
}
BOOL KORAPI KorEndProcessHeapLists(KorContext* ctx) { return end_query(ctx, end_heap_lists); }

BOOL KORAPI KorGetProcessHeapEntries(KorContext* ctx, const KorHeapListEntry* in, KorHeapEntry32* out) {
  // file_of has no form for a heap list record, so record_query is used and the opened file is not
  // compared.
  return record_query(ctx, in, out, [](KorContext& c, const KorHeapListEntry& h, KorHeapEntry32& o) -> Status {
    Relations* r;
    if (auto st = relations_of(c, r)) return st;
    const KorHeapListEntry heap = h;
    WinToolhelp host;
    return th::next(host, r->heap_blocks, heap, o);
  });
}
BOOL KORAPI KorEndProcessHeapEntries(KorContext* ctx) { return end_query(ctx, end_heap_blocks); }

// ---- imports against the running modules

BOOL KORAPI KorGetModule32ChildModules(KorContext* ctx, const KorModule32Entry* in, KorModule32Entry* out) {
  return suite::step([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    return modules32_of_imports(*ctx, in, out);
  });
}
BOOL KORAPI KorEndModule32ChildModules(KorContext* ctx) { return end_query(ctx, end_child_modules); }

BOOL KORAPI KorGetTaskChildModules(KorContext* ctx, const KorTaskEntry* in, KorModule16Entry* out) {
  // `in` only serves the file check. The answers depend on the opened file's imports alone, so two
  // tasks of one program get the same list.
  return own_query(ctx, in, out, [](KorContext& c, const KorTaskEntry&, KorModule16Entry& o) { return modules16_of_imports(c, &o); });
}
BOOL KORAPI KorEndTaskChildModules(KorContext* ctx) { return end_query(ctx, end_child_modules); }

BOOL KORAPI KorGetModule16ChildModules(KorContext* ctx, const KorModule16Entry* in, KorModule16Entry* out) {
  return own_query(ctx, in, out, [](KorContext& c, const KorModule16Entry&, KorModule16Entry& o) { return modules16_of_imports(c, &o); });
}
BOOL KORAPI KorEndModule16ChildModules(KorContext* ctx) { return end_query(ctx, end_child_modules); }

// ---- 16-bit tasks and global heap

BOOL KORAPI KorGetTaskInstances(KorContext* ctx, KorTaskEntry* out) { return out_query(ctx, out, task_instances); }
BOOL KORAPI KorEndTaskInstances(KorContext* ctx) { return end_query(ctx, end_tasks); }

BOOL KORAPI KorGetChildTasks(KorContext* ctx, const KorTaskEntry* in, KorTaskEntry* out) {
  return slot_query(ctx, in, out, [](Relations& r, const KorTaskEntry& t, KorTaskEntry& o) {
    return resume16(Kind::tasks, r.tasks, r.task, o, [task = t.task_handle](const KorTaskEntry& e) { return e.parent_handle == task; });
  });
}
BOOL KORAPI KorEndChildTasks(KorContext* ctx) { return end_query(ctx, end_tasks); }

BOOL KORAPI KorGetModule16Parents(KorContext* ctx, const KorModule16Entry* in, KorTaskEntry* out) {
  return slot_query(ctx, in, out, [](Relations& r, const KorModule16Entry& m, KorTaskEntry& o) {
    const std::string path = m.module_path;
    // Each candidate task's file is opened and its imports are located until one has this path, so
    // a call costs far more than a comparison of handles.
    return resume16(Kind::tasks, r.tasks, r.task, o, [&](const KorTaskEntry& t) { return task_imports(t, path.c_str()); });
  });
}
BOOL KORAPI KorEndModule16Parents(KorContext* ctx) { return end_query(ctx, end_tasks); }

BOOL KORAPI KorGetTaskHeapEntries(KorContext* ctx, const KorTaskEntry* in, KorHeapEntry16* out) {
  return slot_query(ctx, in, out, [](Relations& r, const KorTaskEntry& t, KorHeapEntry16& o) {
    // A block counts as the task's when its owner is either of two handles: with task 0x1A7 and
    // second owner 0x1BF, blocks of both are returned and one owned by 0x2C7 is passed over.
    const std::uint16_t task = t.task_handle, second = t.second_owner;
    return resume16(Kind::heap, r.global_heap, r.heap16, o,
                    [&](const KorHeapEntry16& b) { return b.owner_handle == task || b.owner_handle == second; });
  });
}
BOOL KORAPI KorEndTaskHeapEntries(KorContext* ctx) { return end_query(ctx, end_global_heap); }

BOOL KORAPI KorGetModule16HeapEntries(KorContext* ctx, const KorModule16Entry* in, KorHeapEntry16* out) {
  // Shares the global heap slot with KorGetTaskHeapEntries, so changing between the two midway
  // continues from the current block with the other filter.
  return slot_query(ctx, in, out, [](Relations& r, const KorModule16Entry& m, KorHeapEntry16& o) {
    return resume16(Kind::heap, r.global_heap, r.heap16, o,
                    [module = m.module_handle](const KorHeapEntry16& b) { return b.owner_handle == module; });
  });
}
BOOL KORAPI KorEndModule16HeapEntries(KorContext* ctx) { return end_query(ctx, end_global_heap); }

// ---- one-shot queries

BOOL KORAPI KorGetProcessModule32(KorContext* ctx, const KorProcessEntry* in, KorModule32Entry* out) {
  return own_query(ctx, in, out, [](KorContext&, const KorProcessEntry& p, KorModule32Entry& o) {
    return first_match<th::ModuleWalk>(o, [id = p.module_id](const KorModule32Entry& m) { return m.module_id == id; });
  });
}

BOOL KORAPI KorGetProcessParent(KorContext* ctx, const KorProcessEntry* in, KorProcessEntry* out) {
  // `in` need not belong to the opened file, so a caller can climb from parent to parent. The same
  // record may serve as input and output, since the lambda copies the parent id before first_match
  // clears `out`.
  return record_query(ctx, in, out, [](KorContext&, const KorProcessEntry& p, KorProcessEntry& o) {
    return first_match<th::ProcessWalk>(o, [parent = p.parent_process_id](const KorProcessEntry& e) { return e.process_id == parent; });
  });
}

BOOL KORAPI KorGetModule32Parent(KorContext* ctx, const KorModule32Entry* in, KorProcessEntry* out) {
  return own_query(ctx, in, out, [](KorContext&, const KorModule32Entry& m, KorProcessEntry& o) {
    return first_match<th::ProcessWalk>(o, [pid = m.process_id](const KorProcessEntry& p) { return p.process_id == pid; });
  });
}

BOOL KORAPI KorGetModule16Instance(KorContext* ctx, KorModule16Entry* out) { return out_query(ctx, out, module16_instance); }

BOOL KORAPI KorGetTaskParent(KorContext* ctx, const KorTaskEntry* in, KorTaskEntry* out) {
  return record_query(ctx, in, out, [](KorContext&, const KorTaskEntry& t, KorTaskEntry& o) {
    return first_match16(Kind::tasks, o, [parent = t.parent_handle](const KorTaskEntry& e) { return e.task_handle == parent; });
  });
}

// ---- is the file running or loaded anywhere?

BOOL KORAPI KorIsLoaded(KorContext* ctx, DWORD* kind) {
  // The first hit decides the kind. The process, module and task slots are those of the instance
  // queries: a walk in progress there is continued, and a slot that was searched is left ended.
  return suite::step([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    // An EXE also appears in its process's module list, so processes come first; otherwise it
    // would be reported as a 32-bit module.
    DWORD found = 0;
    {
      KorProcessEntry p;
      const Status st = process_instances(*ctx, p);
      if (st == kOk) {
        found = KOR_LOADED_PROCESS;
        // The match left the walk open; without this the caller's next KorGetProcessInstances
        // would start behind the process found here. The slots exist, since process_instances has
        // just used them.
        end_processes(*ctx, *existing(*ctx));
      } else if (st != kEndOfList) {
        // kEndOfList only rules out this kind. Any other status ends the search, as the kind could
        // not be told reliably.
        return st;
      }
    }
    if (!found) {
      KorModule32Entry m;
      const Status st = module_instances(*ctx, m);
      if (st == kOk) {
        found = KOR_LOADED_MODULE32;
        end_modules(*ctx, *existing(*ctx));
      } else if (st != kEndOfList) {
        return st;
      }
    }
    // Only an NE file can be a 16-bit task or module: the probe is not run for others.
    if (!found && ctx->format == kFormatNe) {
      KorTaskEntry t;
      const Status st = task_instances(*ctx, t);
      if (st == kOk) {
        found = KOR_LOADED_TASK;
        end_tasks(*ctx, *existing(*ctx));
      } else if (st != kEndOfList) {
        return st;
      }
    }
    if (!found && ctx->format == kFormatNe) {
      KorModule16Entry m;
      const Status st = module16_instance(*ctx, m);
      if (st == kOk) {
        found = KOR_LOADED_MODULE16;
      } else if (st != kEndOfList) {
        return st;
      }
    }
    // A file in use nowhere is answered with kEndOfList and leaves *kind untouched; `kind` itself
    // may be null.
    if (!found) return kEndOfList;
    if (kind) *kind = found;
    return kOk;
  });
}
}
