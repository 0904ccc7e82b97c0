// The exported 32-bit running-system walks and KorTerminateProcess.
#define KORLIB_BUILD
#include "korlib.h"

#include "common/cursor_word_win.h"
#include "common/export_win.h"
#include "common/handle_win.h"
#include "korlib/system/toolhelp.h"
#include "korlib/system/toolhelp_host_win.h"

namespace {
using kor::WinToolhelp;
using suite::Status;

// A walk's state goes through the core, which closes its snapshots and nested walks.
struct EndWalk {
  template <class W>
  void operator()(W* walk) const noexcept {
    WinToolhelp host;
    kor::toolhelp::end(host, walk);
  }
};

template <class W, class R>
BOOL enum_step(R* record) noexcept {
  if (!record) return suite::fail(ERROR_INVALID_PARAMETER);
  WinToolhelp host;
  // Without the system library the record is left as it is, walk and all.
  if (const Status st = host.load()) return suite::fail(st);
  return suite::cursor_walk<W>(
      record, sizeof *record, [&](W*& walk) { return kor::toolhelp::next(host, walk, *record); }, EndWalk{});
}

// Harmless on a record without a walk; the last error stays the caller's.
template <class W, class R>
BOOL end_step(R* record) noexcept {
  if (!record) return suite::fail(ERROR_INVALID_PARAMETER);
  suite::cursor_end<W>(record, sizeof *record, EndWalk{});
  return TRUE;
}

namespace th = kor::toolhelp;
}  // namespace

extern "C" {
BOOL KORAPI KorEnumProcesses(KorProcessEntry* e) { return enum_step<th::ProcessWalk>(e); }
BOOL KORAPI KorEndEnumProcesses(KorProcessEntry* e) { return end_step<th::ProcessWalk>(e); }
BOOL KORAPI KorEnumModules32(KorModule32Entry* e) { return enum_step<th::ModuleWalk>(e); }
BOOL KORAPI KorEndEnumModules32(KorModule32Entry* e) { return end_step<th::ModuleWalk>(e); }
BOOL KORAPI KorEnumThreads(KorThreadEntry* e) { return enum_step<th::ThreadWalk>(e); }
BOOL KORAPI KorEndEnumThreads(KorThreadEntry* e) { return end_step<th::ThreadWalk>(e); }
BOOL KORAPI KorEnumHeapLists(KorHeapListEntry* e) { return enum_step<th::HeapListWalk>(e); }
BOOL KORAPI KorEndEnumHeapLists(KorHeapListEntry* e) { return end_step<th::HeapListWalk>(e); }
BOOL KORAPI KorEnumHeapEntries32(KorHeapEntry32* e) { return enum_step<th::HeapBlockWalk>(e); }
BOOL KORAPI KorEndEnumHeapEntries32(KorHeapEntry32* e) { return end_step<th::HeapBlockWalk>(e); }

// The platform's answer counts: a process that could be opened but not ended is a
// failure with the system's reason.
BOOL KORAPI KorTerminateProcess(const KorProcessEntry* process) {
  return suite::publish([&]() -> Status {
    if (!process) return suite::kInvalidParameter;
    suite::UniqueHandle p(OpenProcess(PROCESS_TERMINATE, FALSE, process->process_id));
    if (!p) return GetLastError();
    if (!TerminateProcess(p.get(), 1)) {
      const DWORD err = GetLastError();
      return err ? err : suite::kAccessDenied;
    }
    return suite::kOk;
  });
}
}
