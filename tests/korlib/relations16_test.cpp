// The 16-bit relation queries over recorded tasks, modules and global-heap blocks
// (replayed by the probe stand-in) and NE files on disk built in code: an application
// importing LIBONE and KERNEL, and the two module files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/ne_builder.h"
#include "kor_util.h"
#include "korlib.h"
#include "probe_replay.h"

using kortest::Ctx;
using namespace probe_replay;

namespace {
// The range constructor copies each byte, so the zero bytes inside a built NE image reach the
// file.
std::string text(const fx::Bytes& b) { return std::string(b.begin(), b.end()); }

// Handles of the recorded system.
constexpr WORD kTask1 = 0x0110, kTask1Owner = 0x0112, kTask2 = 0x0220, kOtherTask = 0x0330;
constexpr WORD kAppModule = 0x0440, kLibModule = 0x0550, kKernelModule = 0x0660;

// Everything one test needs: three NE files on disk, the recorded lists that name them, and the
// replay folder. Each test builds it before its Ctx, so the context is destroyed first, while the
// files and the replay variable still exist.
class System16 {
public:
  System16() {
    fx::NeLayout app;
    app.flags = 0x0002;
    app.resident = {{"APP", 0}};
    app.imports = {"LIBONE", "KERNEL"};
    // The lower-cased path goes both into the records and out through app(), so the file a test
    // opens and the recorded paths agree letter for letter.
    app_ = kortest::lower(files_.file("app.exe", text(fx::build_ne(app).bytes)));
    fx::NeLayout lib;
    lib.flags = 0x8000;
    lib.resident = {{"LIBONE", 0}};
    lib_ = kortest::lower(files_.file("libone.dll", text(fx::build_ne(lib).bytes)));
    // Only the resident name changes; the flags carry over from the first library, and neither
    // library imports anything.
    lib.resident = {{"KERNEL", 0}};
    kernel_ = kortest::lower(files_.file("krnl386.exe", text(fx::build_ne(lib).bytes)));

    t1_ = task(kTask1, 0, kTask1Owner, app_.c_str());
    t2_ = task(kTask2, kTask1, 0x0222, app_.c_str());
    // This task matches nothing else here: no recorded task has handle 0x0999, and its path is not
    // one of the three files.
    other_ = task(kOtherTask, 0x0999, 0, "C:\\NOWHERE\\OTHER.EXE");
    m_app_ = module(kAppModule, "APP", app_.c_str());
    m_lib_ = module(kLibModule, "LIBONE", lib_.c_str());
    m_kernel_ = module(kKernelModule, "KERNEL", kernel_.c_str());
    // The foreign task stands between the two instances, so an instance query has to step over a
    // record that does not match.
    replay_.put("tasks.bin", bytes_of(t1_) + bytes_of(other_) + bytes_of(t2_));
    // Recorded as KERNEL, LIBONE, APP, the reverse of the import order, so a query answering in
    // walk order would fail the import test.
    replay_.put("modules.bin", bytes_of(m_kernel_) + bytes_of(m_lib_) + bytes_of(m_app_));
    std::string heap;
    // Seven blocks with mixed owners. The fill is the low byte of the owner, so 0x0110 gives 0x10.
    for (WORD owner : {kTask1, kAppModule, kTask1Owner, kTask2, kLibModule, kTask1, kAppModule})
      heap += bytes_of(block(owner, static_cast<BYTE>(owner)));
    replay_.put("globalheap.bin", heap);
  }
  const std::string& app() const { return app_; }
  const std::string& lib() const { return lib_; }
  KorTaskEntry t1_, t2_, other_;
  KorModule16Entry m_app_, m_lib_, m_kernel_;
  Replay replay_;

private:
  TempDir files_;
  std::string app_, lib_, kernel_;
};

// In stands before other parameters and cannot be deduced, so callers spell it out, as in
// all_of<KorTaskEntry, const KorTaskEntry*>. Queries with no extra input leave it empty.
template <class R, class... In>
std::vector<R> all_of(BOOL(WINAPI* query)(KorContext*, In..., R*), KorContext* ctx, In... in, DWORD& error) {
  std::vector<R> out;
  for (int guard = 0; guard < 100; ++guard) {
    // Each call gets a fresh zeroed record: the position of a relation query lives in the context,
    // not in the record's cursor.
    R rec;
    std::memset(&rec, 0, sizeof rec);
    // The marker proves that the failing call set the last error itself; 0 afterwards means a
    // normal end.
    SetLastError(0xDEADBEEF);
    if (!query(ctx, in..., &rec)) break;
    EXPECT_EQ(rec.cursor, 0u);
    out.push_back(rec);
  }
  error = GetLastError();
  return out;
}

std::vector<WORD> task_handles(const std::vector<KorTaskEntry>& v) {
  std::vector<WORD> h;
  for (const auto& t : v) h.push_back(t.task_handle);
  return h;
}
std::vector<WORD> module_handles(const std::vector<KorModule16Entry>& v) {
  std::vector<WORD> h;
  for (const auto& m : v) h.push_back(m.module_handle);
  return h;
}
std::vector<WORD> owners(const std::vector<KorHeapEntry16>& v) {
  std::vector<WORD> h;
  for (const auto& b : v) h.push_back(b.owner_handle);
  return h;
}

TEST(Relations16, TasksOfTheFileTheirChildrenAndParents) {
  System16 sys;
  Ctx ctx(sys.app());
  ASSERT_TRUE(ctx.get()) << ctx.error();
  DWORD err = 0;
  const auto inst = all_of<KorTaskEntry>(KorGetTaskInstances, ctx, err);
  EXPECT_EQ(err, 0u);
  EXPECT_EQ(task_handles(inst), (std::vector<WORD>{kTask1, kTask2}));
  EXPECT_EQ(data_part(inst[0]), data_part(sys.t1_));  // a full copy, probe-defined bytes too

  EXPECT_EQ(task_handles(all_of<KorTaskEntry, const KorTaskEntry*>(KorGetChildTasks, ctx, &sys.t1_, err)),
            std::vector<WORD>{kTask2});
  EXPECT_EQ(err, 0u);
  // A task of another file is not an instance of this one.
  KorTaskEntry out{};
  SetLastError(0xDEADBEEF);
  // The path in other_ differs from the context's file, so the call is refused with an error
  // instead of ending as an empty list.
  EXPECT_FALSE(KorGetChildTasks(ctx, &sys.other_, &out));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});

  // Parents need no path check; a parent that is not running gives a zeroed record.
  SetLastError(0xDEADBEEF);
  ASSERT_TRUE(KorGetTaskParent(ctx, &sys.t2_, &out));
  EXPECT_EQ(out.task_handle, kTask1);
  // Filled with 0x5A first, so the zeros compared below can only come from the call.
  std::memset(&out, 0x5A, sizeof out);
  EXPECT_FALSE(KorGetTaskParent(ctx, &sys.other_, &out));
  EXPECT_EQ(GetLastError(), 0u);
  KorTaskEntry zero{};
  EXPECT_EQ(bytes_of(out), bytes_of(zero));

  DWORD kind = 0;
  // app.exe appears both as a task and as a module in the records; the answer is the task.
  EXPECT_TRUE(KorIsLoaded(ctx, &kind));
  EXPECT_EQ(kind, DWORD{KOR_LOADED_TASK});
}

TEST(Relations16, HeapBlocksOfATaskIncludeItsSecondOwnerAndOfAModule) {
  System16 sys;
  Ctx ctx(sys.app());
  ASSERT_TRUE(ctx.get());
  DWORD err = 0;
  // Handle 0x0110 and second owner 0x0112 pick blocks one, three and six of the seven.
  EXPECT_EQ(owners(all_of<KorHeapEntry16, const KorTaskEntry*>(KorGetTaskHeapEntries, ctx, &sys.t1_, err)),
            (std::vector<WORD>{kTask1, kTask1Owner, kTask1}));
  EXPECT_EQ(err, 0u);
  EXPECT_EQ(owners(all_of<KorHeapEntry16, const KorModule16Entry*>(KorGetModule16HeapEntries, ctx, &sys.m_app_, err)),
            (std::vector<WORD>{kAppModule, kAppModule}));
  EXPECT_EQ(err, 0u);
  // Stopped early, the walk starts again at the first block.
  KorHeapEntry16 b{};
  ASSERT_TRUE(KorGetTaskHeapEntries(ctx, &sys.t1_, &b));
  EXPECT_TRUE(KorEndTaskHeapEntries(ctx));
  ASSERT_TRUE(KorGetTaskHeapEntries(ctx, &sys.t1_, &b));
  // A walk that had gone on would give the next match, owned by kTask1Owner.
  EXPECT_EQ(b.owner_handle, kTask1);
  EXPECT_EQ(b.probe_0, static_cast<BYTE>(kTask1));
  EXPECT_TRUE(KorEndModule16HeapEntries(ctx));
}

TEST(Relations16, ModulesOfTheFileAndTheModulesItImports) {
  System16 sys;
  Ctx ctx(sys.app());
  ASSERT_TRUE(ctx.get());
  KorModule16Entry m{};
  SetLastError(0xDEADBEEF);
  ASSERT_TRUE(KorGetModule16Instance(ctx, &m));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(m.module_handle, kAppModule);

  // Imports in the file's order, each the running module its name resolves to.
  DWORD err = 0;
  EXPECT_EQ(module_handles(all_of<KorModule16Entry, const KorTaskEntry*>(KorGetTaskChildModules, ctx, &sys.t1_, err)),
            (std::vector<WORD>{kLibModule, kKernelModule}));
  EXPECT_EQ(err, 0u);
  EXPECT_EQ(module_handles(all_of<KorModule16Entry, const KorModule16Entry*>(KorGetModule16ChildModules, ctx, &m, err)),
            (std::vector<WORD>{kLibModule, kKernelModule}));
  EXPECT_EQ(err, 0u);
  // Stopped after the first: the next query starts at the first import again.
  ASSERT_TRUE(KorGetModule16ChildModules(ctx, &m, &m));
  // The same record was input and output of the call, so m now describes LIBONE and no longer the
  // application.
  EXPECT_EQ(m.module_handle, kLibModule);
  EXPECT_TRUE(KorEndModule16ChildModules(ctx));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorGetModule16ChildModules(ctx, &sys.m_kernel_, &m));  // another file's module
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(Relations16, TasksWhoseFilesImportAModule) {
  System16 sys;
  Ctx lib(sys.lib());
  ASSERT_TRUE(lib.get());
  DWORD err = 0;
  // Both tasks run app.exe, which imports LIBONE; the other task's file does not exist.
  EXPECT_EQ(task_handles(all_of<KorTaskEntry, const KorModule16Entry*>(KorGetModule16Parents, lib, &sys.m_lib_, err)),
            (std::vector<WORD>{kTask1, kTask2}));
  EXPECT_EQ(err, 0u);
  DWORD kind = 0;
  // No recorded task runs libone.dll, so its module record decides the kind.
  EXPECT_TRUE(KorIsLoaded(lib, &kind));
  EXPECT_EQ(kind, DWORD{KOR_LOADED_MODULE16});
}
}  // namespace
