// The 32-bit running-system walks and relation queries against processes the tests
// start and end themselves (copies of kor_helper.exe, which imports korhelp.dll).
// The platform's own processes are never relied on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kor_util.h"
#include "korlib.h"
#include "running_helpers.h"

using kortest::Ctx;
using kortest::Helpers;
using kortest::lower;

namespace {
// A zero cursor starts a new walk, so a record must be cleared before its first walk call.
template <class R>
R zeroed() {
  R r;
  std::memset(&r, 0, sizeof r);
  return r;
}

// Looks at the raw bytes, so the cursor and any padding count as well as the named fields.
template <class R>
bool all_zero(const R& r) {
  const auto* p = reinterpret_cast<const unsigned char*>(&r);
  return std::all_of(p, p + sizeof r, [](unsigned char c) { return c == 0; });
}

// Bytes after a text's NUL up to the end of its field.
template <std::size_t N>
bool zero_after_text(const char (&field)[N]) {
  // The search stops at N, so a field without a NUL gives an empty range and passes. With "ab" in
  // a field of 8, bytes 2 to 7 are checked.
  const std::size_t n = strnlen(field, N);
  return std::all_of(field + n, field + N, [](char c) { return c == 0; });
}

// A whole walk of the system; the final last error comes back in `error`.
template <class R>
std::vector<R> walk(BOOL(WINAPI* next)(R*), DWORD& error) {
  std::vector<R> out;
  // One record serves the whole walk. Its cursor carries the position from call to call, so
  // clearing it inside the loop would begin again at the first entry each time.
  R rec = zeroed<R>();
  for (int guard = 0; guard < 100000; ++guard) {
    // A marker no successful end would leave: the walk has to set 0 itself for the callers' checks
    // to pass.
    SetLastError(0xDEADBEEF);
    if (!next(&rec)) break;
    EXPECT_NE(rec.cursor, 0u);
    out.push_back(rec);
  }
  // Read straight after the failing call, since later calls may change it.
  error = GetLastError();
  EXPECT_EQ(rec.cursor, 0u);
  return out;
}

// Every result of a resumable query, to its end (last error in `error`).
template <class R, class... In>
std::vector<R> all_of(BOOL(WINAPI* query)(KorContext*, In..., R*), KorContext* ctx, In... in, DWORD& error) {
  std::vector<R> out;
  for (int guard = 0; guard < 10000; ++guard) {
    // Unlike in walk(), the record can be new each time, because the context remembers the
    // position. A cursor still 0 after success confirms that.
    R rec = zeroed<R>();
    SetLastError(0xDEADBEEF);
    if (!query(ctx, in..., &rec)) break;
    EXPECT_EQ(rec.cursor, 0u);
    out.push_back(rec);
  }
  error = GetLastError();
  return out;
}

// Finds a process by id in a fresh walk, or returns an all-zero record when it is not listed. The
// copy keeps the cursor of a walk that is already over, so use it as input to queries, not to
// continue a walk.
KorProcessEntry process_of(DWORD pid) {
  DWORD err = 0;
  for (const auto& p : walk(KorEnumProcesses, err))
    if (p.process_id == pid) return p;
  return zeroed<KorProcessEntry>();
}

TEST(Running, ProcessWalkShowsOurHelperWithItsFullPath) {
  Helpers h;
  const DWORD pid = h.start();
  ASSERT_NE(pid, 0u);
  DWORD err = 0;
  const auto procs = walk(KorEnumProcesses, err);
  EXPECT_EQ(err, 0u);
  const auto it = std::find_if(procs.begin(), procs.end(), [&](const KorProcessEntry& p) { return p.process_id == pid; });
  ASSERT_NE(it, procs.end());
  // Helpers::start creates the process from here, which makes this test program its parent.
  EXPECT_EQ(it->parent_process_id, GetCurrentProcessId());
  EXPECT_EQ(it->thread_count, 1u);
  // Compared without regard to case because h.exe() keeps the folder's own spelling; the next
  // check then demands that the reported path is already lower case.
  EXPECT_EQ(lstrcmpiA(it->exe_path, h.exe().c_str()), 0) << it->exe_path;
  EXPECT_EQ(std::string(it->exe_path), lower(it->exe_path));
  EXPECT_STREQ(it->file_name, "kor_helper.exe");
  // walk() reuses one record, so a short name could leave the tail of a longer one behind: "a.exe"
  // written over "kor_helper.exe" would leave "lper.exe" after its NUL.
  for (const auto& p : procs) {
    EXPECT_TRUE(zero_after_text(p.file_name) && zero_after_text(p.exe_path)) << p.exe_path;
  }

  // After the end, a further call starts again; End on a finished record is harmless.
  KorProcessEntry rec = zeroed<KorProcessEntry>();
  ASSERT_TRUE(KorEnumProcesses(&rec));
  EXPECT_NE(rec.cursor, 0u);
  SetLastError(1234);
  EXPECT_TRUE(KorEndEnumProcesses(&rec));
  EXPECT_EQ(GetLastError(), 1234u);  // the End calls leave the last error alone
  EXPECT_EQ(rec.cursor, 0u);
  EXPECT_TRUE(KorEndEnumProcesses(&rec));
}

TEST(Running, NullRecordsAreRefused) {
  // Lambdas without captures convert to plain function pointers, so calls taking different record
  // types fit in one table.
  struct Call {
    const char* name;
    BOOL (*call)();
  };
  const Call calls[] = {
      {"EnumProcesses", [] { return KorEnumProcesses(nullptr); }},
      {"EndEnumProcesses", [] { return KorEndEnumProcesses(nullptr); }},
      {"EnumModules32", [] { return KorEnumModules32(nullptr); }},
      {"EndEnumModules32", [] { return KorEndEnumModules32(nullptr); }},
      {"EnumThreads", [] { return KorEnumThreads(nullptr); }},
      {"EndEnumThreads", [] { return KorEndEnumThreads(nullptr); }},
      {"EnumHeapLists", [] { return KorEnumHeapLists(nullptr); }},
      {"EndEnumHeapLists", [] { return KorEndEnumHeapLists(nullptr); }},
      {"EnumHeapEntries32", [] { return KorEnumHeapEntries32(nullptr); }},
      {"EndEnumHeapEntries32", [] { return KorEndEnumHeapEntries32(nullptr); }},
      {"TerminateProcess", [] { return KorTerminateProcess(nullptr); }},
      {"GetProcessInstances", [] { return KorGetProcessInstances(nullptr, nullptr); }},
      {"IsLoaded", [] { return KorIsLoaded(nullptr, nullptr); }},
      {"EndThreads", [] { return KorEndThreads(nullptr); }},
  };
  for (const Call& c : calls) {
    // Set again before each call, so the error left by one entry cannot satisfy the check of the
    // next.
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(c.call()) << c.name;
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER}) << c.name;
  }
}

TEST(Running, ModuleAndThreadWalksShowTheHelper) {
  Helpers h;
  const DWORD pid = h.start();
  ASSERT_NE(pid, 0u);
  DWORD err = 0;
  const auto mods = walk(KorEnumModules32, err);
  EXPECT_EQ(err, 0u);
  // Copied in walk order, which the check on ours[0] depends on.
  std::vector<KorModule32Entry> ours;
  for (const auto& m : mods)
    if (m.process_id == pid) ours.push_back(m);
  // Only a lower bound, for the program and korhelp.dll; the system's own libraries come on top.
  ASSERT_GE(ours.size(), 2u);
  EXPECT_EQ(lstrcmpiA(ours[0].module_path, h.exe().c_str()), 0) << ours[0].module_path;  // the executable first
  const auto dll = std::find_if(ours.begin(), ours.end(), [](const KorModule32Entry& m) {
    return std::string(m.module_name) == "korhelp.dll";
  });
  ASSERT_NE(dll, ours.end());
  EXPECT_EQ(lstrcmpiA(dll->module_path, h.dll().c_str()), 0);
  EXPECT_NE(dll->base_address, 0u);
  EXPECT_NE(dll->base_size, 0u);
  EXPECT_EQ(dll->module_handle, dll->base_address);
  // The flag says whether some process has the module's id as its own.
  std::set<DWORD> process_module_ids;
  // The expected flag is worked out from a separate process walk: 1 when the module's id is in
  // this set, otherwise 0.
  for (const auto& p : walk(KorEnumProcesses, err)) process_module_ids.insert(p.module_id);
  for (const auto& m : mods) {
    EXPECT_EQ(m.process_module, process_module_ids.count(m.module_id) ? 1u : 0u) << m.module_path;
    EXPECT_TRUE(zero_after_text(m.module_name) && zero_after_text(m.module_path));
  }

  const auto threads = walk(KorEnumThreads, err);
  EXPECT_EQ(err, 0u);
  const auto t = std::find_if(threads.begin(), threads.end(), [&](const KorThreadEntry& e) { return e.owner_process_id == pid; });
  ASSERT_NE(t, threads.end());
  EXPECT_EQ(t->priority_class, DWORD{NORMAL_PRIORITY_CLASS});
  // Normal class: level 7 at relative priority 0, one more or less per step.
  if (t->relative_priority >= -2 && t->relative_priority <= 2) {
    // So -2 gives level 5 and 2 gives level 9. The idle and time-critical settings lie outside
    // this range and do not follow the sum.
    EXPECT_EQ(t->priority_level, 7 + t->relative_priority);
  }
}

TEST(Running, HeapWalksTakeThePlatformsAnswerAndNeverTouchAHeapTheyDidNotList) {
  // Two error variables, because the block walk's error is compared with the list walk's.
  DWORD list_err = 0, block_err = 0;
  const auto lists = walk(KorEnumHeapLists, list_err);
  const auto blocks = walk(KorEnumHeapEntries32, block_err);
  if (lists.empty()) {
    // Here the heap-list snapshot is not implemented (120): the block walk ends with it.
    EXPECT_NE(list_err, 0u);
    EXPECT_EQ(block_err, list_err);
    EXPECT_TRUE(blocks.empty());
  } else {
    EXPECT_EQ(list_err, 0u);
    // An entry with neither size nor flags would mean that success was reported without a block
    // being filled in.
    for (const auto& b : blocks) EXPECT_NE(b.block_size + b.block_flags, 0u);
  }
}

TEST(Running, TwoInstancesOfOneProgram) {
  Helpers h;
  const DWORD a = h.start(), b = h.start();
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  Ctx ctx(h.exe());
  ASSERT_TRUE(ctx.get()) << ctx.error();
  DWORD err = 0;
  const auto inst = all_of<KorProcessEntry>(KorGetProcessInstances, ctx, err);
  EXPECT_EQ(err, 0u);
  ASSERT_EQ(inst.size(), 2u);
  // Compared as sets, since the order in which the system lists the two helpers does not matter.
  EXPECT_EQ(std::set<DWORD>({inst[0].process_id, inst[1].process_id}), std::set<DWORD>({a, b}));

  DWORD kind = 0;
  SetLastError(0xDEADBEEF);
  EXPECT_TRUE(KorIsLoaded(ctx, &kind));
  EXPECT_EQ(kind, DWORD{KOR_LOADED_PROCESS});
  // The kind is optional: a null pointer for it is accepted, while a null context is refused.
  EXPECT_TRUE(KorIsLoaded(ctx, nullptr));

  // Threads of one instance; an instance of another file is refused before any walk.
  const auto threads = all_of<KorThreadEntry, const KorProcessEntry*>(KorGetThreads, ctx, &inst[0], err);
  EXPECT_EQ(err, 0u);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0].owner_process_id, inst[0].process_id);
  // Only the path differs from a valid instance. The process id is still that of a running helper,
  // so the refusal must come from the path.
  KorProcessEntry other = inst[0];
  std::strcpy(other.exe_path, "c:\\windows\\system32\\services.exe");
  KorThreadEntry t = zeroed<KorThreadEntry>();
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorGetThreads(ctx, &other, &t));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  // A valid instance does not help when there is no record to write to.
  EXPECT_FALSE(KorGetThreads(ctx, &inst[0], nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(Running, ParentAndChildAndAParentThatHasEnded) {
  Helpers h;
  // The argument makes the helper start a child of its own, giving a parent and a child that run
  // the same file.
  const DWORD parent = h.start(true);
  ASSERT_NE(parent, 0u);
  Ctx ctx(h.exe());
  ASSERT_TRUE(ctx.get());
  // Taken while the parent runs, because the child query needs its full record and not just its
  // id.
  const KorProcessEntry p = process_of(parent);
  ASSERT_EQ(p.process_id, parent);
  DWORD err = 0;
  const auto children = all_of<KorProcessEntry, const KorProcessEntry*>(KorGetChildProcesses, ctx, &p, err);
  EXPECT_EQ(err, 0u);
  ASSERT_EQ(children.size(), 1u);
  // A copy of its own, used again below after the parent has gone.
  const KorProcessEntry child = children[0];
  EXPECT_EQ(child.parent_process_id, parent);
  EXPECT_STREQ(child.file_name, "kor_helper.exe");

  KorProcessEntry found = zeroed<KorProcessEntry>();
  SetLastError(0xDEADBEEF);
  ASSERT_TRUE(KorGetProcessParent(ctx, &child, &found));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(found.process_id, parent);
  EXPECT_EQ(found.cursor, 0u);

  // Helpers keeps its handle to the ended process open, so Windows cannot give this id to a new
  // process and the child's parent id stays without an owner.
  h.end(parent);
  // Any byte the call failed to clear would still hold 0xAB.
  std::memset(&found, 0xAB, sizeof found);
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorGetProcessParent(ctx, &child, &found));
  // A parent that has ended is a normal answer, so FALSE comes with 0 and not with an error code.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(all_zero(found));
}

TEST(Running, AModuleLoadedByAHelper) {
  Helpers h;
  const DWORD pid = h.start();
  ASSERT_NE(pid, 0u);
  Ctx dll(h.dll());
  ASSERT_TRUE(dll.get());
  DWORD err = 0;
  const auto inst = all_of<KorModule32Entry>(KorGetModule32Instances, dll, err);
  EXPECT_EQ(err, 0u);
  // Exactly one, because the DLL's path is in this test's own folder and a single helper was
  // started.
  ASSERT_EQ(inst.size(), 1u);
  EXPECT_EQ(inst[0].process_id, pid);
  DWORD kind = 0;
  EXPECT_TRUE(KorIsLoaded(dll, &kind));
  EXPECT_EQ(kind, DWORD{KOR_LOADED_MODULE32});

  KorProcessEntry owner = zeroed<KorProcessEntry>();
  // The way back from a module record to the process that holds it.
  ASSERT_TRUE(KorGetModule32Parent(dll, &inst[0], &owner));
  EXPECT_EQ(owner.process_id, pid);

  // From the program's side: its modules, and the running modules it imports.
  Ctx exe(h.exe());
  ASSERT_TRUE(exe.get());
  const KorProcessEntry p = process_of(pid);
  const auto mods = all_of<KorModule32Entry, const KorProcessEntry*>(KorGetProcessChildModules, exe, &p, err);
  EXPECT_EQ(err, 0u);
  EXPECT_TRUE(std::any_of(mods.begin(), mods.end(), [](const KorModule32Entry& m) { return std::string(m.module_name) == "korhelp.dll"; }));
  for (const auto& m : mods) EXPECT_EQ(m.process_id, pid);

  // The program file is itself a module of its process; this record is the input for the import
  // query.
  const auto own = all_of<KorModule32Entry>(KorGetModule32Instances, exe, err);
  ASSERT_EQ(own.size(), 1u);
  const auto imported = all_of<KorModule32Entry, const KorModule32Entry*>(KorGetModule32ChildModules, exe, &own[0], err);
  EXPECT_EQ(err, 0u);
  std::set<std::string> names;
  for (const auto& m : imported) {
    // Other processes load kernel32.dll too, but the answers must stay within the process of the
    // module passed in.
    EXPECT_EQ(m.process_id, pid);
    names.insert(m.module_name);
  }
  EXPECT_TRUE(names.count("korhelp.dll"));
  EXPECT_TRUE(names.count("kernel32.dll"));
  // A name reported twice would shrink the set: three results with two names give 2 against 3.
  EXPECT_EQ(names.size(), imported.size());  // at most one running module per import

  // The module whose id is the process's own module id, by the platform's ids.
  KorModule32Entry first = zeroed<KorModule32Entry>();
  const BOOL got = KorGetProcessModule32(exe, &p, &first);
  DWORD walk_err = 0;
  const auto all = walk(KorEnumModules32, walk_err);
  // The expected answer comes from an independent walk. Whether some module carries this id
  // depends on the platform, so both outcomes are covered.
  const auto expect = std::find_if(all.begin(), all.end(), [&](const KorModule32Entry& m) { return m.module_id == p.module_id; });
  if (expect == all.end()) {
    EXPECT_FALSE(got);
    EXPECT_TRUE(all_zero(first));
  } else {
    EXPECT_TRUE(got);
    EXPECT_EQ(first.module_id, p.module_id);
  }
}

TEST(Running, AFileThatRunsNowhere) {
  Helpers h;  // copied, never started
  Ctx ctx(h.exe());
  ASSERT_TRUE(ctx.get());
  // An arbitrary value that must still be there afterwards: the kind is written only when the file
  // is loaded.
  DWORD kind = 77;
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorIsLoaded(ctx, &kind));
  // The last error of 0 tells "not running" apart from a failed query.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(kind, 77u);
  KorProcessEntry p = zeroed<KorProcessEntry>();
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorGetProcessInstances(ctx, &p));
  EXPECT_EQ(GetLastError(), 0u);
}

TEST(Running, HeapBlocksOfOneHeap) {
  Helpers h;
  const DWORD pid = h.start();
  ASSERT_NE(pid, 0u);
  Ctx ctx(h.exe());
  ASSERT_TRUE(ctx.get());
  // Read before the helper is ended, as its heap id is needed for both heap records below.
  const KorProcessEntry p = process_of(pid);
  // A process id that no longer exists.
  h.end(pid);
  KorHeapListEntry gone{pid, p.default_heap_id, 1, 0};
  KorHeapEntry32 block = zeroed<KorHeapEntry32>();
  SetLastError(0xDEADBEEF);
  // An ended process is reported as a bad parameter, not as an empty list of blocks.
  EXPECT_FALSE(KorGetProcessHeapEntries(ctx, &gone, &block));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});

  // Our own process: blocks only of a heap the platform lists for it.
  KorHeapListEntry mine{GetCurrentProcessId(), p.default_heap_id, 1, 0};
  DWORD list_err = 0;
  const auto lists = walk(KorEnumHeapLists, list_err);
  SetLastError(0xDEADBEEF);
  // Where the platform does list heaps, the result is left open; where it does not, the call must
  // fail with the list walk's own error.
  const BOOL got = KorGetProcessHeapEntries(ctx, &mine, &block);
  if (lists.empty()) {
    EXPECT_FALSE(got);
    EXPECT_EQ(GetLastError(), list_err);
  }
  // Returns TRUE whether or not the query above left a walk under way.
  EXPECT_TRUE(KorEndProcessHeapEntries(ctx));
}

TEST(Running, TerminateProcessReportsThePlatformsAnswer) {
  Helpers h;
  const DWORD pid = h.start();
  ASSERT_NE(pid, 0u);
  const KorProcessEntry p = process_of(pid);
  SetLastError(0xDEADBEEF);
  EXPECT_TRUE(KorTerminateProcess(&p));
  EXPECT_EQ(GetLastError(), 0u);
  // Termination finishes asynchronously, so the exit code is read only after the process object is
  // signalled; before that it could still say that the process is active.
  EXPECT_EQ(WaitForSingleObject(h.handle(pid), 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(h.handle(pid), &code);
  EXPECT_EQ(code, 1u);
  SetLastError(0xDEADBEEF);
  // Either answer is accepted for a process that has already ended; only a failure has to bring an
  // error code.
  const BOOL again = KorTerminateProcess(&p);  // ended; our handle keeps the object alive
  if (!again) {
    EXPECT_NE(GetLastError(), 0u);
  }
  KorProcessEntry none = zeroed<KorProcessEntry>();
  // An id that no running process is expected to have.
  none.process_id = 0xFFFFFFF0;
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorTerminateProcess(&none));
  EXPECT_NE(GetLastError(), 0u);
  // Neither 0 nor the marker, so the code was set by the failed call.
  EXPECT_NE(GetLastError(), 0xDEADBEEFu);
}

TEST(Running, CloseEndsTheQueriesUnderWay) {
  Helpers h;
  const DWORD a = h.start(), b = h.start();
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  DWORD handles_before = 0, handles_after = 0;
  // Counted after both helpers are up, so the handles Helpers holds for them are in both counts.
  GetProcessHandleCount(GetCurrentProcess(), &handles_before);
  {
    std::string path = h.exe();
    // Opened directly and not through Ctx, so that the result of KorClose can be checked and the
    // close happens before the second count.
    KorContext* ctx = KorOpen(path.data());
    ASSERT_NE(ctx, nullptr);
    KorProcessEntry p = zeroed<KorProcessEntry>();
    // This query and the two after it each stop at their first result with no End call, which
    // leaves their cleanup to KorClose.
    ASSERT_TRUE(KorGetProcessInstances(ctx, &p));
    KorThreadEntry t = zeroed<KorThreadEntry>();
    ASSERT_TRUE(KorGetThreads(ctx, &p, &t));
    KorModule32Entry m = zeroed<KorModule32Entry>();
    ASSERT_TRUE(KorGetProcessChildModules(ctx, &p, &m));
    EXPECT_TRUE(KorClose(ctx));
  }
  GetProcessHandleCount(GetCurrentProcess(), &handles_after);
  EXPECT_EQ(handles_after, handles_before);  // every snapshot closed
}
}  // namespace

namespace {
// The process-walk slot is one position shared by the queries that use it.
TEST(Running, QueriesOfOneSlotShareItsPosition) {
  // Two instances are needed: with one, a walk that went on and a walk that started over could not
  // be told apart.
  Helpers h;
  ASSERT_NE(h.start(), 0u);
  ASSERT_NE(h.start(), 0u);
  Ctx ctx(h.exe());
  ASSERT_TRUE(ctx.get());
  KorProcessEntry first = zeroed<KorProcessEntry>(), p = zeroed<KorProcessEntry>();
  ASSERT_TRUE(KorGetProcessInstances(ctx, &first));
  // The child query goes on from there (the helpers have no children) to the end...
  SetLastError(0xDEADBEEF);
  // Moving to the end passes over the second helper, as its parent is this test and not the first
  // helper.
  EXPECT_FALSE(KorGetChildProcesses(ctx, &first, &p));
  EXPECT_EQ(GetLastError(), 0u);
  // ...so the instance query starts over instead of giving the second instance.
  ASSERT_TRUE(KorGetProcessInstances(ctx, &p));
  // Relies on both walks listing the two helpers in the same order.
  EXPECT_EQ(p.process_id, first.process_id);
  // KorIsLoaded goes on with the walk under way (finding the second instance) and ends it.
  DWORD kind = 0;
  ASSERT_TRUE(KorIsLoaded(ctx, &kind));
  EXPECT_EQ(kind, DWORD{KOR_LOADED_PROCESS});
  ASSERT_TRUE(KorGetProcessInstances(ctx, &p));
  // Had KorIsLoaded left the walk open after the second instance, this query would have found no
  // further one.
  EXPECT_EQ(p.process_id, first.process_id);
  EXPECT_TRUE(KorEndProcessInstances(ctx));
  EXPECT_TRUE(KorEndChildProcesses(ctx));  // nothing under way: still 1
}
}  // namespace
