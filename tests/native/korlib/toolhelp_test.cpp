// The 32-bit running-system walks over a recorded platform: processes, modules,
// threads, heap lists and blocks, with the platform's failures injected one at a
// time. Nothing a walk takes (blocks, snapshots) may outlive it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "korlib/system/toolhelp.h"

namespace {
namespace th = kor::toolhelp;
using suite::Status;

struct Proc {
  // module_id is the id of the process's own module. The module walk sets its process_module flag
  // by comparing against these ids.
  std::uint32_t pid, parent, module_id;
  std::string exe;        // as the system's entry holds it
  std::string full_path;  // what a full-image-path query answers ("" : it fails)
  std::uint32_t priority_class = 0x20;
};
struct Mod {
  std::uint32_t module_id, base;
  std::string name, path;
};
struct Block {
  std::uint32_t address, size, flags;
};
struct Heap {
  std::uint32_t id, flags;
  std::vector<Block> blocks;
};

// The fake answers the platform calls from the lists below. Each snapshot handle has its own
// position, so several walks can run at once, but the block enumeration has a single shared
// position. Blocks and snapshots are counted when taken and when given back, which is what
// expect_clean relies on.
class FakeHost final : public th::Host {
public:
  std::vector<Proc> procs;
  std::map<std::uint32_t, std::vector<Mod>> modules;   // by process id
  std::map<std::uint32_t, std::vector<Heap>> heaps;    // by process id
  std::vector<th::SysThread> threads;
  Status load_error = 0;
  unsigned missing = 0;                       // entry points the "KERNEL32" lacks
  // A process listed here gets the raw value back and no snapshot is opened, so there is nothing
  // to close for it.
  std::map<std::uint32_t, std::uint32_t> module_snapshot_handle;  // per pid: 0 or ~0 instead of a handle
  // An entry is used up by the first call of that name, and later calls work again.
  std::map<std::string, Status> fail;         // call name -> error its next use fails with
  Status heap_list_error = 0;                 // every Heap32ListFirst fails so (the platform here: 120)
  // -1 turns this off. With 2, two allocations succeed, the third returns null and the counter is
  // then at -1, so later ones succeed again.
  int alloc_countdown = -1;

  int live_blocks = 0, open_snapshots = 0, snapshots_taken = 0, heap_first_calls = 0;
  std::vector<std::string> calls;

  Status load() noexcept override { return load_error; }
  Status bind(unsigned fns) noexcept override {
    // fns is a set of bits, and a single missing entry point fails the whole request.
    if (fns & missing) {
      error_ = th::kProcNotFound;
      return th::kProcNotFound;
    }
    return 0;
  }
  void* alloc(std::size_t n) noexcept override {
    if (alloc_countdown >= 0 && alloc_countdown-- == 0) return nullptr;
    ++live_blocks;
    // Blocks come back zeroed, as calloc is used.
    return calloc(1, n);
  }
  void release(void* b) noexcept override {
    if (!b) return;
    --live_blocks;
    free(b);
  }
  std::uint32_t snapshot(std::uint32_t kind, std::uint32_t pid) noexcept override {
    ++snapshots_taken;
    // This sits after the counter, so a refused snapshot still counts as taken, but not as open.
    if (kind == th::kSnapModule && module_snapshot_handle.count(pid)) return module_snapshot_handle[pid];
    const std::uint32_t h = next_handle_++;
    snaps_[h] = {kind, pid, 0};
    ++open_snapshots;
    return h;
  }
  void close(std::uint32_t h) noexcept override {
    // erase returns 0 for a handle that is not open, so closing 0, ~0 or the same handle twice
    // leaves the count as it is.
    if (snaps_.erase(h)) --open_snapshots;
  }
  bool process_first(std::uint32_t s, th::SysProcess& e) noexcept override { return proc(s, e, true); }
  bool process_next(std::uint32_t s, th::SysProcess& e) noexcept override { return proc(s, e, false); }
  bool module_first(std::uint32_t s, th::SysModule& e) noexcept override { return mod(s, e, true); }
  bool module_next(std::uint32_t s, th::SysModule& e) noexcept override { return mod(s, e, false); }
  bool thread_first(std::uint32_t s, th::SysThread& e) noexcept override { return thread(s, e, true); }
  bool thread_next(std::uint32_t s, th::SysThread& e) noexcept override { return thread(s, e, false); }
  bool heap_list_first(std::uint32_t s, th::SysHeapList& e) noexcept override { return heap_list(s, e, true); }
  bool heap_list_next(std::uint32_t s, th::SysHeapList& e) noexcept override { return heap_list(s, e, false); }
  bool heap_first(th::SysHeapBlock& e, std::uint32_t pid, std::uint32_t heap) noexcept override {
    // The call is counted before it can fail, so a count of 0 proves that it was never made.
    ++heap_first_calls;
    // The size has to be set by the caller before the call, as the real structures demand. 36 is
    // nine 32-bit fields.
    if (failing("Heap32First") || e.size != 36) return false;
    // Block enumeration has no snapshot handle. The process and heap given here are remembered for
    // the heap_next calls that follow.
    cur_pid_ = pid, cur_heap_ = heap, cur_block_ = 0;
    return block(e);
  }
  bool heap_next(th::SysHeapBlock& e) noexcept override {
    if (failing("Heap32Next")) return false;
    ++cur_block_;
    return block(e);
  }
  Status last_error() noexcept override { return error_; }
  std::uint32_t priority_class(std::uint32_t pid) noexcept override {
    for (const Proc& p : procs)
      if (p.pid == pid) return p.priority_class;
    // An unknown process stands for one that cannot be opened, and the thread walk then has no
    // priority class for it.
    return th::kNoClass;
  }
  bool full_image_path(std::uint32_t pid, char* out) noexcept override {
    for (const Proc& p : procs)
      if (p.pid == pid && !p.full_path.empty()) {
        std::memcpy(out, p.full_path.c_str(), p.full_path.size() + 1);
        return true;
      }
    return false;
  }

  void expect_clean() const {
    EXPECT_EQ(live_blocks, 0);
    EXPECT_EQ(open_snapshots, 0);
  }

private:
  // pos is the index of the next entry to hand out. A "first" call sets it back to 0.
  struct Snap {
    std::uint32_t kind, pid;
    std::size_t pos;
  };
  std::map<std::uint32_t, Snap> snaps_;
  // Handles start at 0x100, so a real one is never mistaken for the failure values 0 and ~0.
  std::uint32_t next_handle_ = 0x100;
  Status error_ = 0;
  std::uint32_t cur_pid_ = 0, cur_heap_ = 0;
  std::size_t cur_block_ = 0;

  // Every enumeration call asks this first. A planned failure sets the last error and is removed
  // from the map, so one entry breaks exactly one call.
  bool failing(const std::string& call) {
    calls.push_back(call);
    auto it = fail.find(call);
    if (it == fail.end()) return false;
    error_ = it->second;
    fail.erase(it);
    return true;
  }
  Snap* find(std::uint32_t h, std::uint32_t kind) {
    auto it = snaps_.find(h);
    // The kind has to match as well, so a process snapshot passed to a module call is refused like
    // an unknown handle.
    if (it == snaps_.end() || it->second.kind != kind) {
      error_ = 6;  // ERROR_INVALID_HANDLE
      return nullptr;
    }
    return &it->second;
  }
  // The end of a list is a failed call with this error. Walks must read last_error to tell it from
  // a real failure.
  bool no_more() {
    error_ = th::kNoMoreFiles;
    return false;
  }
  bool proc(std::uint32_t h, th::SysProcess& e, bool first) {
    if (failing(first ? "Process32First" : "Process32Next")) return false;
    Snap* s = find(h, th::kSnapProcess);
    // 296 is nine 32-bit fields (36 bytes) plus a path of 260 characters.
    if (!s || e.size != 296) return false;
    if (first) s->pos = 0;
    if (s->pos >= procs.size()) return no_more();
    const Proc& p = procs[s->pos++];
    // The size is kept aside because the memset below would wipe it, and the next call checks it
    // again.
    const std::uint32_t size = e.size;
    std::memset(&e, 0, sizeof e);
    e.size = size;
    e.process_id = p.pid, e.parent_process_id = p.parent, e.module_id = p.module_id;
    // The heap id is made up from the process id, so process 4 has 0x400 and a test can work out
    // the expected value.
    e.default_heap_id = p.pid << 8, e.usage = 1, e.threads = 3, e.base_priority = 8;
    std::memcpy(e.exe_file, p.exe.c_str(), std::min<std::size_t>(p.exe.size() + 1, sizeof e.exe_file));
    return true;
  }
  bool mod(std::uint32_t h, th::SysModule& e, bool first) {
    if (failing(first ? "Module32First" : "Module32Next")) return false;
    Snap* s = find(h, th::kSnapModule);
    // 548 is eight 32-bit fields (32 bytes), a name of 256 characters and a path of 260.
    if (!s || e.size != 548) return false;
    if (first) s->pos = 0;
    // operator[] creates an empty list for a process without recorded modules, which then reads as
    // "no more files".
    const auto& list = modules[s->pid];
    if (s->pos >= list.size()) return no_more();
    const Mod& m = list[s->pos++];
    std::memset(e.module, 'X', sizeof e.module);  // the system's arrays: stale bytes beyond the NUL
    std::memset(e.exe_path, 'Y', sizeof e.exe_path);
    e.module_id = m.module_id, e.process_id = s->pid, e.global_usage = 2, e.process_usage = 1;
    e.base_address = m.base, e.base_size = 0x1000, e.module_handle = m.base;
    std::memcpy(e.module, m.name.c_str(), m.name.size() + 1);
    std::memcpy(e.exe_path, m.path.c_str(), m.path.size() + 1);
    return true;
  }
  bool thread(std::uint32_t h, th::SysThread& e, bool first) {
    if (failing(first ? "Thread32First" : "Thread32Next")) return false;
    Snap* s = find(h, th::kSnapThread);
    if (!s || e.size != 28) return false;
    if (first) s->pos = 0;
    if (s->pos >= threads.size()) return no_more();
    e = threads[s->pos++];
    // The recorded threads are built with size 0, so copying one over the caller's entry would
    // lose the size that the next call checks.
    e.size = 28;
    return true;
  }
  bool heap_list(std::uint32_t h, th::SysHeapList& e, bool first) {
    if (failing(first ? "Heap32ListFirst" : "Heap32ListNext")) return false;
    // Unlike an entry in fail, this error is not used up: each first call fails with it, whatever
    // the handle.
    if (first && heap_list_error) {
      error_ = heap_list_error;
      return false;
    }
    Snap* s = find(h, th::kSnapHeapList);
    if (!s || e.size != 16) return false;
    if (first) s->pos = 0;
    const auto& list = heaps[s->pid];
    if (s->pos >= list.size()) return no_more();
    const Heap& hp = list[s->pos++];
    e.process_id = s->pid, e.heap_id = hp.id, e.flags = hp.flags;
    return true;
  }
  bool block(th::SysHeapBlock& e) {
    const Heap* hp = nullptr;
    // The heap must belong to the given process. Otherwise the error is 87,
    // ERROR_INVALID_PARAMETER, and not the end of the list.
    for (const Heap& x : heaps[cur_pid_])
      if (x.id == cur_heap_) hp = &x;
    if (!hp) {
      error_ = 87;
      return false;
    }
    if (cur_block_ >= hp->blocks.size()) return no_more();
    const Block& b = hp->blocks[cur_block_];
    e.process_id = cur_pid_, e.heap_id = cur_heap_, e.handle = b.address, e.address = b.address;
    e.block_size = b.size, e.flags = b.flags, e.lock_count = 0;
    return true;
  }
};

// The recorded system most tests walk: three processes, their modules, heaps.
void record_system(FakeHost& h) {
  // The three processes cover the three path cases: 4 has a full path in its entry, 8 has a bare
  // name and an image path to replace it, and 12 has only the bare name.
  h.procs = {{4, 0, 0x10, "C:\\Windows\\System32\\Services.EXE", ""},
             {8, 4, 0x20, "helper.exe", "C:\\Tests\\Helper.exe"},
             {12, 8, 0x30, "orphan.exe", ""}};
  h.modules[4] = {{0x10, 0x400000, "SERVICES.EXE", "C:\\WINDOWS\\SYSTEM32\\SERVICES.EXE"},
                  {0x99, 0x7b800000, "KERNEL32.dll", "C:\\windows\\system32\\KERNEL32.dll"}};
  // Module id 0x10 is process 4's own module but is also loaded in process 8, while 0x99 is the
  // own module of no process.
  h.modules[8] = {{0x20, 0x400000, "helper.exe", "C:\\Tests\\Helper.exe"},
                  {0x10, 0x10000000, "services.exe", "c:\\windows\\system32\\services.exe"}};
  h.modules[12] = {{0x30, 0x400000, "orphan.exe", "C:\\Tests\\orphan.exe"}};
  // This makes three heaps and four blocks in total. Process 12 has no heaps, so the heap walks
  // must get past an empty list.
  h.heaps[4] = {{0x100, 1, {{0x1000, 16, 1}, {0x1010, 32, 2}}}, {0x200, 0, {{0x2000, 64, 4}}}};
  h.heaps[8] = {{0x300, 1, {{0x3000, 8, 1}}}};
}

// A null w starts the walk, and next must set it back to null when the walk ends, whether at the
// end of the list or through an error. The guard keeps a walk that never ends from hanging the
// test.
template <class Walk, class Rec>
std::vector<Rec> walk_all(FakeHost& h, Status& final_status) {
  std::vector<Rec> out;
  Walk* w = nullptr;
  Rec rec;
  // The record starts full of 0xEE, so bytes that the walk fails to write or clear show up in the
  // copies. The same record is used for every call, as a caller would do.
  std::memset(&rec, 0xEE, sizeof rec);
  rec.cursor = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    final_status = th::next(h, w, rec);
    if (final_status != suite::kOk) break;
    out.push_back(rec);
  }
  EXPECT_EQ(w, nullptr);
  return out;
}

// A string built with an explicit length keeps NUL bytes, so whole field tails can be compared and
// printed on a mismatch.
std::string data_bytes(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

TEST(Toolhelp, ProcessesConvertedWithFullPathsWhereTheEntryHasNone) {
  FakeHost h;
  record_system(h);
  Status st = 0;
  auto ps = walk_all<th::ProcessWalk, KorProcessEntry>(h, st);
  EXPECT_EQ(st, suite::kEndOfList);
  ASSERT_EQ(ps.size(), 3u);
  EXPECT_EQ(ps[0].process_id, 4u);
  EXPECT_EQ(ps[0].module_id, 0x10u);
  EXPECT_EQ(ps[0].default_heap_id, 4u << 8);
  EXPECT_EQ(ps[0].thread_count, 3u);
  EXPECT_EQ(ps[0].base_priority, 8);
  // The recorded path has mixed case, and the walk hands it out in lower case.
  EXPECT_STREQ(ps[0].exe_path, "c:\\windows\\system32\\services.exe");
  EXPECT_STREQ(ps[0].file_name, "services.exe");
  // A bare name: the full image path stands in for it, and the name comes from that.
  EXPECT_EQ(ps[1].parent_process_id, 4u);
  EXPECT_STREQ(ps[1].exe_path, "c:\\tests\\helper.exe");
  EXPECT_STREQ(ps[1].file_name, "helper.exe");
  // No full path to be had: the bare name stays, with an empty file name.
  EXPECT_STREQ(ps[2].exe_path, "orphan.exe");
  EXPECT_STREQ(ps[2].file_name, "");
  // The data part was cleared: nothing of the 0xEE fill survives past the NULs.
  for (const auto& p : ps) {
    // The comparison runs from the terminating NUL to the end of the array. For "helper.exe", ten
    // characters, it starts at index 10.
    EXPECT_EQ(data_bytes(p.file_name + std::strlen(p.file_name), sizeof p.file_name - std::strlen(p.file_name)),
              std::string(sizeof p.file_name - std::strlen(p.file_name), '\0'));
    EXPECT_EQ(data_bytes(p.exe_path + std::strlen(p.exe_path), sizeof p.exe_path - std::strlen(p.exe_path)),
              std::string(sizeof p.exe_path - std::strlen(p.exe_path), '\0'));
  }
  h.expect_clean();

  // A further walk takes a new snapshot.
  const int before = h.snapshots_taken;
  walk_all<th::ProcessWalk, KorProcessEntry>(h, st);
  // One snapshot is enough for the whole process walk, and a new walk does not reuse the old one.
  EXPECT_EQ(h.snapshots_taken, before + 1);
  h.expect_clean();
}

TEST(Toolhelp, ModulesInProcessOrderWithTheProcessModuleFlag) {
  FakeHost h;
  record_system(h);
  Status st = 0;
  auto ms = walk_all<th::ModuleWalk, KorModule32Entry>(h, st);
  EXPECT_EQ(st, suite::kEndOfList);
  ASSERT_EQ(ms.size(), 5u);
  const std::vector<std::pair<std::uint32_t, std::string>> order = {
      {4, "services.exe"}, {4, "kernel32.dll"}, {8, "helper.exe"}, {8, "services.exe"}, {12, "orphan.exe"}};
  for (std::size_t i = 0; i < ms.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ms[i].process_id, order[i].first);
    EXPECT_EQ(ms[i].module_name, order[i].second);
    // Module id 0x99 is no process's own module; the others are.
    EXPECT_EQ(ms[i].process_module, ms[i].module_id == 0x99 ? 0u : 1u);
    const std::size_t n = std::strlen(ms[i].module_name);
    // The fake leaves 'X' bytes after the NUL in its entry, so a plain copy of the system's array
    // would fail here.
    EXPECT_EQ(data_bytes(ms[i].module_name + n, sizeof ms[i].module_name - n), std::string(sizeof ms[i].module_name - n, '\0'));
  }
  EXPECT_STREQ(ms[1].module_path, "c:\\windows\\system32\\kernel32.dll");
  EXPECT_EQ(ms[1].base_size, 0x1000u);
  EXPECT_EQ(ms[1].base_address, 0x7b800000u);
  h.expect_clean();
}

TEST(Toolhelp, ModuleWalkPassesOverProcessesWithoutAModuleSnapshot) {
  // Both values must count as "no snapshot". A check for ~0 alone would go on with handle 0.
  for (std::uint32_t bad : {0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(bad);
    FakeHost h;
    record_system(h);
    h.module_snapshot_handle[8] = bad;
    Status st = 0;
    auto ms = walk_all<th::ModuleWalk, KorModule32Entry>(h, st);
    EXPECT_EQ(st, suite::kEndOfList);
    // Of the five modules the two in process 8 are missing, and the walk goes on to process 12
    // instead of ending there.
    ASSERT_EQ(ms.size(), 3u);
    EXPECT_EQ(ms[2].process_id, 12u);
    h.expect_clean();
  }
}

TEST(Toolhelp, FailuresEndTheWalkWithTheSystemsError) {
  struct Case {
    const char* call;
    Status error;
    Status expect;
    std::size_t entries;
  };
  const Case cases[] = {
      {"Module32First", 5, 5, 0},                   // the first process's first module: the walk fails
      {"Module32First", 18, suite::kEndOfList, 0},  // no more files is the end, not a failure
      {"Process32Next", 31, 31, 0},                 // the process walk behind it fails
      {"Module32Next", 5, suite::kEndOfList, 4},    // goes on with the next process
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.error));
    FakeHost h;
    record_system(h);
    // The failure hits the first use of the call only, so each case says how the walk reacts to
    // one fault on an otherwise working system.
    h.fail[c.call] = c.error;
    Status st = 0;
    auto ms = walk_all<th::ModuleWalk, KorModule32Entry>(h, st);
    EXPECT_EQ(st, c.expect);
    EXPECT_EQ(ms.size(), c.entries);
    h.expect_clean();
  }
  // The first call of the process walk failing.
  FakeHost h;
  record_system(h);
  h.fail["Process32First"] = 6;
  Status st = 0;
  EXPECT_TRUE((walk_all<th::ProcessWalk, KorProcessEntry>(h, st)).empty());
  EXPECT_EQ(st, 6u);
  h.expect_clean();
}

TEST(Toolhelp, MissingEntryPointEndsTheWalkAndTheRecordStaysReusable) {
  FakeHost h;
  record_system(h);
  th::ModuleWalk* w = nullptr;
  KorModule32Entry rec{};
  ASSERT_EQ(th::next(h, w, rec), suite::kOk);
  ASSERT_NE(w, nullptr);
  // The walk is already running, so this passes only if next checks the entry points at each call
  // and not just at the first.
  h.missing = th::kModuleNext;  // gone between two calls
  EXPECT_EQ(th::next(h, w, rec), th::kProcNotFound);
  EXPECT_EQ(w, nullptr);
  h.expect_clean();
  h.missing = 0;
  // The same pointer and record start a new walk, which shows that the failed call left both in
  // the starting state.
  EXPECT_EQ(th::next(h, w, rec), suite::kOk);
  th::end(h, w);
  EXPECT_EQ(w, nullptr);
  h.expect_clean();

  // Each value is a single bit, and each round takes away one entry point from a fresh host.
  for (unsigned fn : {th::kCreateSnapshot, th::kProcessFirst, th::kThreadNext, th::kHeapListFirst, th::kHeapFirst}) {
    SCOPED_TRACE(fn);
    FakeHost g;
    record_system(g);
    g.missing = fn;
    th::ProcessWalk* pw = nullptr;
    th::ThreadWalk* tw = nullptr;
    th::HeapBlockWalk* bw = nullptr;
    KorProcessEntry p;
    KorThreadEntry t;
    KorHeapEntry32 b;
    // The three walks run side by side on one host, and a failure in one must not disturb the
    // others.
    const Status sp = th::next(g, pw, p), stt = th::next(g, tw, t), sb = th::next(g, bw, b);
    // Only walks that need the missing function are checked, since a walk may ask for nothing it
    // does not use.
    if (fn & (th::kCreateSnapshot | th::kProcessFirst)) EXPECT_EQ(sp, th::kProcNotFound);
    if (fn & (th::kCreateSnapshot | th::kThreadNext)) EXPECT_EQ(stt, th::kProcNotFound);
    if (fn != th::kThreadNext) {  // the others are all on the heap-block walk's path
      EXPECT_EQ(sb, th::kProcNotFound);
      // The walk must find out about the missing function before it asks for any block.
      EXPECT_EQ(g.heap_first_calls, 0);
    } else {
      EXPECT_EQ(sb, suite::kOk);
    }
    // These calls get null for the walks that failed and a running walk for the others, and end
    // has to cope with both.
    th::end(g, pw);
    th::end(g, tw);
    th::end(g, bw);
    g.expect_clean();
  }
}

TEST(Toolhelp, KernelThatCannotBeLoadedLeavesWalkAndRecordAlone) {
  FakeHost h;
  record_system(h);
  th::ProcessWalk* w = nullptr;
  KorProcessEntry rec{};
  ASSERT_EQ(th::next(h, w, rec), suite::kOk);
  const KorProcessEntry before = rec;
  th::ProcessWalk* const running = w;
  h.load_error = 126;  // ERROR_MOD_NOT_FOUND
  EXPECT_EQ(th::next(h, w, rec), 126u);
  // This differs from a missing entry point, which ends the walk: here the walk keeps its state
  // and the record is not touched.
  EXPECT_EQ(w, running);
  EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);
  h.load_error = 0;
  ASSERT_EQ(th::next(h, w, rec), suite::kOk);
  EXPECT_EQ(rec.process_id, 8u);  // the walk goes on where it stood
  th::end(h, w);
  h.expect_clean();

  th::ModuleWalk* m = nullptr;
  KorModule32Entry mrec{};
  h.load_error = 126;
  EXPECT_EQ(th::next(h, m, mrec), 126u);
  EXPECT_EQ(m, nullptr);
  // A walk that has not started yet must not allocate anything before the load has succeeded.
  EXPECT_EQ(h.live_blocks, 0);
}

TEST(Toolhelp, ThreadsWithPriorityClassAndLevel) {
  FakeHost h;
  record_system(h);
  h.procs[1].priority_class = 0x100;  // realtime
  th::SysThread t{};
  // The priority level comes from the owner's class and delta_priority. A normal class (0x20) has
  // 7 as its middle, and 7 - 2 = 5 is what the first thread is expected to show.
  t.owner_process_id = 4, t.thread_id = 40, t.usage = 1, t.base_priority = 8, t.delta_priority = -2;
  h.threads.push_back(t);
  // For the realtime class the middle is 24, so a delta of 6 gives level 30.
  t.owner_process_id = 8, t.thread_id = 80, t.delta_priority = 6;
  h.threads.push_back(t);
  t.owner_process_id = 99, t.thread_id = 990, t.delta_priority = 0;  // its owner cannot be opened
  h.threads.push_back(t);
  Status st = 0;
  auto ts = walk_all<th::ThreadWalk, KorThreadEntry>(h, st);
  EXPECT_EQ(st, suite::kEndOfList);
  ASSERT_EQ(ts.size(), 3u);
  EXPECT_EQ(ts[0].priority_class, 0x20u);
  EXPECT_EQ(ts[0].relative_priority, -2);
  EXPECT_EQ(ts[0].priority_level, 5);
  EXPECT_EQ(ts[1].priority_class, 0x100u);
  EXPECT_EQ(ts[1].priority_level, 30);
  // Without a class no level can be worked out, so the level is -1. The thread is still delivered
  // and the walk goes on.
  EXPECT_EQ(ts[2].priority_class, th::kNoClass);
  EXPECT_EQ(ts[2].priority_level, -1);
  h.expect_clean();
}

TEST(Toolhelp, PriorityLevelTable) {
  struct Row {
    std::int32_t rel;
    std::int32_t level[6];  // idle, below normal, normal, above normal, high, realtime
  };
  // The order must match the columns of Row::level, because both are indexed by c.
  const std::uint32_t classes[6] = {0x40, 0x4000, 0x20, 0x8000, 0x80, 0x100};
  // From -2 to 2 the level is the class's middle value plus the relative priority: 4 + 2 = 6 for
  // idle. -15 and 15 give fixed ends, 1 and 15, or 16 and 31 for realtime. Realtime also takes -7
  // to 6, and all other pairs give -1.
  const Row rows[] = {
      {-15, {1, 1, 1, 1, 1, 16}},      {-7, {-1, -1, -1, -1, -1, 17}}, {-3, {-1, -1, -1, -1, -1, 21}},
      {-2, {2, 4, 5, 8, 11, 22}},      {0, {4, 6, 7, 10, 13, 24}},     {2, {6, 8, 9, 12, 15, 26}},
      {3, {-1, -1, -1, -1, -1, 27}},   {6, {-1, -1, -1, -1, -1, 30}},  {15, {15, 15, 15, 15, 15, 31}},
      {7, {-1, -1, -1, -1, -1, -1}},   {-8, {-1, -1, -1, -1, -1, -1}}, {14, {-1, -1, -1, -1, -1, -1}},
  };
  for (const Row& r : rows)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(th::priority_level(classes[c], r.rel), r.level[c]) << r.rel << " " << c;
  EXPECT_EQ(th::priority_level(th::kNoClass, 0), -1);
  // 0x10 is not among the six classes, and an unknown class gives -1 just like a missing one.
  EXPECT_EQ(th::priority_level(0x10, 0), -1);
}

TEST(Toolhelp, HeapListsAndBlocksOfEveryProcess) {
  FakeHost h;
  record_system(h);
  Status st = 0;
  auto ls = walk_all<th::HeapListWalk, KorHeapListEntry>(h, st);
  EXPECT_EQ(st, suite::kEndOfList);
  ASSERT_EQ(ls.size(), 3u);
  EXPECT_EQ(ls[1].heap_id, 0x200u);
  EXPECT_EQ(ls[2].process_id, 8u);
  EXPECT_EQ(ls[2].flags, 1u);
  auto bs = walk_all<th::HeapBlockWalk, KorHeapEntry32>(h, st);
  EXPECT_EQ(st, suite::kEndOfList);
  // The blocks come heap by heap: two from 0x100, one from 0x200 and one from 0x300. The walk
  // therefore crosses a heap border and a process border.
  ASSERT_EQ(bs.size(), 4u);
  EXPECT_EQ(bs[1].block_address, 0x1010u);
  EXPECT_EQ(bs[1].block_flags, 2u);
  EXPECT_EQ(bs[1].default_heap, 1u);
  EXPECT_EQ(bs[2].heap_id, 0x200u);
  // default_heap comes from the flags of the heap list: heap 0x100 has flag 1 and heap 0x200 has
  // 0.
  EXPECT_EQ(bs[2].default_heap, 0u);
  EXPECT_EQ(bs[3].process_id, 8u);
  h.expect_clean();
}

TEST(Toolhelp, HeapBlocksNeverAskedOfAHeapListThatFailed) {
  FakeHost h;  // the platform here: the heap-list snapshot is not implemented
  record_system(h);
  h.heap_list_error = 120;
  Status st = 0;
  EXPECT_TRUE((walk_all<th::HeapListWalk, KorHeapListEntry>(h, st)).empty());
  EXPECT_EQ(st, 120u);
  // The block walk finds its heaps through the heap lists, so it must pass on their error instead
  // of asking for blocks.
  EXPECT_TRUE((walk_all<th::HeapBlockWalk, KorHeapEntry32>(h, st)).empty());
  EXPECT_EQ(st, 120u);
  EXPECT_EQ(h.heap_first_calls, 0);

  th::HeapQuery* q = nullptr;
  // The fields are process id, heap id, flags and cursor. The heap exists in the recorded system,
  // so only the failing heap list can cause the error below.
  KorHeapListEntry heap{4, 0x100, 1, 0};
  KorHeapEntry32 out{};
  EXPECT_EQ(th::next(h, q, heap, out), 120u);
  EXPECT_EQ(q, nullptr);
  EXPECT_EQ(h.heap_first_calls, 0);
  h.expect_clean();
}

TEST(Toolhelp, OneHeapQuery) {
  FakeHost h;
  record_system(h);
  KorHeapEntry32 out{};
  // This is a marker: the query keeps its state in q and must not write the cursor of the caller's
  // record.
  out.cursor = 0xC0C0C0C0;
  th::HeapQuery* q = nullptr;
  // A process that does not exist, and a heap that is not one of the process's.
  KorHeapListEntry gone{77, 0x100, 1, 0}, foreign{4, 0x300, 1, 0};
  // The heap is looked up in the process's heap list first. Both requests are therefore refused
  // without a single block call.
  EXPECT_EQ(th::next(h, q, gone, out), suite::kInvalidParameter);
  EXPECT_EQ(th::next(h, q, foreign, out), suite::kInvalidParameter);
  EXPECT_EQ(h.heap_first_calls, 0);
  EXPECT_EQ(q, nullptr);

  KorHeapListEntry heap{4, 0x100, 0, 0};  // flags of the caller's record decide the default flag
  ASSERT_EQ(th::next(h, q, heap, out), suite::kOk);
  EXPECT_EQ(out.block_address, 0x1000u);
  // The system's list has flag 1 for this heap, but the caller's record says 0, and the caller's
  // value is used.
  EXPECT_EQ(out.default_heap, 0u);
  EXPECT_EQ(out.cursor, 0xC0C0C0C0u);
  heap.heap_id = 0x200;  // read only at the first call
  ASSERT_EQ(th::next(h, q, heap, out), suite::kOk);
  EXPECT_EQ(out.block_address, 0x1010u);
  // The block still comes from heap 0x100, so the changed heap id was ignored in the running walk.
  EXPECT_EQ(out.heap_id, 0x100u);
  EXPECT_EQ(th::next(h, q, heap, out), suite::kEndOfList);
  EXPECT_EQ(q, nullptr);

  // Another process in the middle of the walk ends it.
  heap = {4, 0x100, 1, 0};
  ASSERT_EQ(th::next(h, q, heap, out), suite::kOk);
  EXPECT_EQ(out.default_heap, 1u);
  heap.process_id = 8;
  // Unlike the heap id, the process id is compared on later calls as well. The change ends the
  // query with the normal end status, and its state is released.
  EXPECT_EQ(th::next(h, q, heap, out), suite::kEndOfList);
  EXPECT_EQ(q, nullptr);
  h.expect_clean();
}

// Every allocation of a walk may fail: the call reports it, nothing is left behind,
// and the walk can be started again.
TEST(Toolhelp, AllocationFailureAtEveryStep) {
  // Each round lets n allocations succeed and fails the next one. n grows until a round gets
  // through without a failure, so every allocation is hit once without knowing how many there are.
  for (int n = 0;; ++n) {
    SCOPED_TRACE(n);
    FakeHost h;
    record_system(h);
    h.alloc_countdown = n;
    th::ModuleWalk* mw = nullptr;
    th::HeapBlockWalk* bw = nullptr;
    th::HeapQuery* q = nullptr;
    KorModule32Entry m;
    KorHeapEntry32 b;
    KorHeapListEntry heap{4, 0x200, 0, 0};
    std::size_t got = 0;
    Status st;
    while ((st = th::next(h, mw, m)) == suite::kOk) ++got;
    // The countdown fails only one allocation. Once it has struck, the remaining walks of the
    // round are skipped and the cleanup is checked at that point.
    bool failed = st == suite::kOutOfMemory;
    if (!failed) EXPECT_EQ(st, suite::kEndOfList);
    while (!failed && (st = th::next(h, bw, b)) == suite::kOk) ++got;
    failed = failed || st == suite::kOutOfMemory;
    while (!failed && (st = th::next(h, q, heap, b)) == suite::kOk) ++got;
    failed = failed || st == suite::kOutOfMemory;
    EXPECT_EQ(mw, nullptr);
    EXPECT_EQ(bw, nullptr);
    EXPECT_EQ(q, nullptr);
    h.expect_clean();
    // A round without a failure has gone past the last allocation. Its total is five modules, four
    // blocks of all heaps and the single block of heap 0x200.
    if (!failed) {
      EXPECT_EQ(got, 5u + 4u + 1u);
      break;
    }
  }
}
}  // namespace
