// The platform side of the running-system walks, bound by name to stand-ins for the
// toolhelp functions (thfake.dll, and thpart.dll which lacks most of them) under the
// real loader, with the same walks the DLL runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "korlib/system/toolhelp.h"
#include "korlib/system/toolhelp_host_win.h"

namespace {
namespace th = kor::toolhelp;
using suite::Status;

using SetScenario = void(WINAPI*)(DWORD);

// Sets the stand-in's scenario for the length of a test.
class Scenario {
public:
  explicit Scenario(DWORD n) : dll_(LoadLibraryA("thfake.dll")) {
    // The step through void* avoids a direct cast from FARPROC to a function type with another
    // signature.
    set_ = reinterpret_cast<SetScenario>(reinterpret_cast<void*>(GetProcAddress(dll_, "thfake_set")));
    if (set_) set_(n);
  }
  ~Scenario() {
    // The reset comes before FreeLibrary because set_ points into the DLL. It matters when a host
    // outlives this object and keeps the DLL loaded: the next test would otherwise inherit the
    // scenario.
    if (set_) set_(0);
    FreeLibrary(dll_);
  }
  bool ok() const { return set_ != nullptr; }

private:
  HMODULE dll_;
  SetScenario set_ = nullptr;
};

// Fails the n-th allocation (counting from 0).
class FailingHost final : public kor::WinToolhelp {
public:
  // A countdown of 0 fails the first allocation; a negative one fails none.
  FailingHost(const char* lib, int countdown) : WinToolhelp(lib), countdown_(countdown) {}
  void* alloc(std::size_t n) noexcept override {
    // Exactly one allocation fails. With 2, the calls see 2, 1 and 0, the third returns null and
    // leaves -1, and the first condition then stops any further counting.
    if (countdown_ >= 0 && countdown_-- == 0) return nullptr;
    ++live;
    return WinToolhelp::alloc(n);
  }
  void release(void* b) noexcept override {
    if (b) --live;
    WinToolhelp::release(b);
  }
  // Blocks handed out and not yet released; null releases do not count, so 0 after a walk means
  // that it gave everything back.
  int live = 0;

private:
  int countdown_;
};

// Runs one walk from a null cursor and collects records until the first status other than kOk,
// which goes to the caller. The bound of 100 steps turns a walk that never ends into a failed
// check: the cursor is then still set. Otherwise next() must have cleared it, at the end of the
// list and after an error alike.
template <class W, class R>
std::vector<R> walk_all(th::Host& host, Status& final_status) {
  std::vector<R> out;
  W* w = nullptr;
  R rec{};
  for (int guard = 0; guard < 100; ++guard) {
    final_status = th::next(host, w, rec);
    if (final_status != suite::kOk) break;
    out.push_back(rec);
  }
  EXPECT_EQ(w, nullptr);
  return out;
}

TEST(ToolhelpBinding, RecordedProcessesAndModulesThroughTheLoader) {
  Scenario s(0);
  ASSERT_TRUE(s.ok());
  kor::WinToolhelp host("thfake.dll");
  Status st = 0;
  const auto ps = walk_all<th::ProcessWalk, KorProcessEntry>(host, st);
  EXPECT_EQ(st, suite::kEndOfList);  // ERROR_NO_MORE_FILES is the end of the list
  ASSERT_EQ(ps.size(), 3u);
  EXPECT_EQ(ps[1].parent_process_id, 0x7FFF0010u);
  EXPECT_STREQ(ps[1].exe_path, "c:\\fake\\two.exe");
  EXPECT_STREQ(ps[1].file_name, "two.exe");
  // No such process to ask for a full path: the bare name stays.
  EXPECT_STREQ(ps[2].exe_path, "three.exe");
  // file_name is filled only from a full path, as in the record before.
  EXPECT_STREQ(ps[2].file_name, "");

  const auto ms = walk_all<th::ModuleWalk, KorModule32Entry>(host, st);
  EXPECT_EQ(st, suite::kEndOfList);
  ASSERT_EQ(ms.size(), 6u);
  EXPECT_EQ(ms[0].process_module, 1u);  // module id 0x100 is process one's own
  EXPECT_EQ(ms[1].process_module, 0u);
  EXPECT_EQ(ms[3].process_id, 0x7FFF0020u);
  EXPECT_STREQ(ms[3].module_path, "c:\\fake\\lib.dll");
  EXPECT_EQ(ms[3].base_address, 0x500000u);

  // Heap lists and blocks come through the bound Heap32 functions.
  const auto bs = walk_all<th::HeapBlockWalk, KorHeapEntry32>(host, st);
  EXPECT_EQ(st, suite::kEndOfList);
  ASSERT_EQ(bs.size(), 6u);
  EXPECT_EQ(bs[0].default_heap, 1u);
  EXPECT_EQ(bs[1].block_flags, 2u);
  EXPECT_EQ(bs[2].default_heap, 0u);
}

// The host outlives the scenarios, so the same bound functions change their answers from block to
// block.
TEST(ToolhelpBinding, NullModuleSnapshotIsPassedOverAndFailingFirstCallsEndTheWalk) {
  kor::WinToolhelp host("thfake.dll");
  Status st = 0;
  {
    Scenario s(1);
    const auto ms = walk_all<th::ModuleWalk, KorModule32Entry>(host, st);
    EXPECT_EQ(st, suite::kEndOfList);
    // Scenario 0 gives six modules; the two missing here went with the null snapshot, and the walk
    // still ends normally.
    EXPECT_EQ(ms.size(), 4u);
  }
  {
    Scenario s(2);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_TRUE((walk_all<th::ProcessWalk, KorProcessEntry>(host, st)).empty());
    EXPECT_EQ(st, DWORD{ERROR_INVALID_HANDLE});
  }
  {
    Scenario s(3);
    EXPECT_TRUE((walk_all<th::ModuleWalk, KorModule32Entry>(host, st)).empty());
    EXPECT_EQ(st, DWORD{ERROR_ACCESS_DENIED});
  }
}

// A missing function is reported by the walk that needs it, so the process walk still works with a
// library that lacks the others.
TEST(ToolhelpBinding, MissingEntryPointsAndALibraryThatCannotBeLoaded) {
  kor::WinToolhelp part("thpart.dll");
  Status st = 0;
  EXPECT_EQ((walk_all<th::ProcessWalk, KorProcessEntry>(part, st)).size(), 3u);
  EXPECT_TRUE((walk_all<th::ModuleWalk, KorModule32Entry>(part, st)).empty());
  EXPECT_EQ(st, DWORD{ERROR_PROC_NOT_FOUND});
  EXPECT_TRUE((walk_all<th::ThreadWalk, KorThreadEntry>(part, st)).empty());
  EXPECT_EQ(st, DWORD{ERROR_PROC_NOT_FOUND});
  EXPECT_TRUE((walk_all<th::HeapBlockWalk, KorHeapEntry32>(part, st)).empty());
  EXPECT_EQ(st, DWORD{ERROR_PROC_NOT_FOUND});

  kor::WinToolhelp none("no_such_toolhelp_library.dll");
  th::ProcessWalk* w = nullptr;
  KorProcessEntry rec;
  // The fill pattern makes a write to the record visible in the comparison below.
  std::memset(&rec, 0x5A, sizeof rec);
  const KorProcessEntry before = rec;
  EXPECT_EQ(th::next(none, w, rec), DWORD{ERROR_MOD_NOT_FOUND});
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);  // untouched
}

// Fails a later allocation on each round until n is past the last one the walk makes. If it made
// three, rounds 0 to 2 would end out of memory and round 3 would finish the walk and leave the
// loop.
TEST(ToolhelpBinding, AllocationFailureAtEveryStep) {
  Scenario s(0);
  for (int n = 0;; ++n) {
    SCOPED_TRACE(n);
    FailingHost host("thfake.dll", n);
    Status st = 0;
    const auto ms = walk_all<th::ModuleWalk, KorModule32Entry>(host, st);
    // Checked before the status, so failed and completed walks must both have released their
    // blocks.
    EXPECT_EQ(host.live, 0);
    if (st == suite::kOutOfMemory) continue;
    EXPECT_EQ(st, suite::kEndOfList);
    EXPECT_EQ(ms.size(), 6u);
    break;
  }
}
}  // namespace
