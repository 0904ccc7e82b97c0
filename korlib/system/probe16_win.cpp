// The 16-bit walks and KorTerminateTask: the platform side of the probe runner.
// The probe is looked for beside korlib.dll first, so a caller whose program lives
// in another folder still finds the copy installed with the library; without one
// there, the system's program search for the command line's first word decides.
#define KORLIB_BUILD
#include "korlib.h"
#include "pelfile.h"

#include <cstring>

#include "common/cursor_word_win.h"
#include "common/handle_win.h"

#include "korlib/system/probe16.h"
#include "korlib/system/probe16_walk.h"
#include "korlib/system/probe16_host_win.h"

namespace kor {
extern HMODULE g_module;
}

namespace {
using kor::probe16::Kind;
using kor::probe16::Walk;
using suite::Status;

// The probe's full path beside this library, or empty when it is not there.
void probe_beside_library(char (&out)[MAX_PATH]) {
  out[0] = 0;
  char dll[MAX_PATH];
  const DWORD n = GetModuleFileNameA(kor::g_module, dll, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  char* slash = std::strrchr(dll, '\\');
  if (!slash) return;
  slash[1] = 0;
  static constexpr char kExe[] = "korprobe16.exe";
  if (std::strlen(dll) + sizeof(kExe) > MAX_PATH) return;
  std::strcat(dll, kExe);
  const DWORD attr = GetFileAttributesA(dll);
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) return;
  std::memcpy(out, dll, std::strlen(dll) + 1);
}

class WinHost final : public kor::probe16::ProbeHost {
public:
  void* alloc(std::size_t bytes) noexcept override { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }
  void release(void* block) noexcept override { HeapFree(GetProcessHeap(), 0, block); }

  Status temp_file(char* path) noexcept override {
    if (PelGetTempFileName(path)) return suite::kOk;
    const DWORD err = GetLastError();
    return err ? err : suite::kOpenFailed;
  }

  Status run(char* command_line) noexcept override {
    char app[MAX_PATH];
    probe_beside_library(app);
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    suite::ProcessInfo pi;
    if (!CreateProcessA(app[0] ? app : nullptr, command_line, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &si, pi.put())) {
      const DWORD err = GetLastError();
      return err ? err : suite::kOpenFailed;
    }
    // The probe's exit code says nothing korlib relies on: the run is done once it ends.
    WaitForSingleObject(pi.process(), INFINITE);
    return suite::kOk;
  }

  Status open(const char* path, void*& file) noexcept override {
    suite::UniqueFile h(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h) {
      switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND: return suite::kFileNotFound;
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION: return suite::kAccessDenied;
      default: return suite::kOpenFailed;
      }
    }
    file = h.release();  // the walk owns it from here and gives it back through close()
    return suite::kOk;
  }

  Status read(void* file, void* buffer, std::uint32_t bytes, std::uint32_t& got) noexcept override {
    // ReadFile may return fewer bytes than asked before the end of a pipe or device;
    // keep reading so that only the end of the file makes a short record.
    got = 0;
    while (got < bytes) {
      DWORD n = 0;
      if (!ReadFile(static_cast<HANDLE>(file), static_cast<char*>(buffer) + got, bytes - got, &n, nullptr)) {
        const DWORD err = GetLastError();
        return err ? err : suite::kReadFault;
      }
      if (n == 0) break;
      got += n;
    }
    return suite::kOk;
  }

  void close(void* file) noexcept override { suite::UniqueFile closing(static_cast<HANDLE>(file)); }
  void remove(const char* path) noexcept override { DeleteFileA(path); }
};

// How a probe walk's state goes when the walk ends early: its result file is
// closed and deleted with it.
struct EndProbeWalk {
  void operator()(Walk* walk) const noexcept {
    WinHost host;
    kor::probe16::end(host, walk);
  }
};

BOOL enum_step(Kind kind, void* record) noexcept {
  const std::uint32_t size = kor::probe16::record_size(kind);
  return suite::cursor_walk<Walk>(record, size, [&](Walk*& walk) -> Status {
    WinHost host;
    Status error = suite::kOk;
    if (kor::probe16::next(host, kind, walk, static_cast<std::uint8_t*>(record), error)) return suite::kOk;
    return error ? error : suite::kEndOfList;
  }, EndProbeWalk{});
}

// Ends a walk early; answers 1 with or without a walk in progress.
BOOL end_step(Kind kind, void* record) noexcept {
  if (!record) return suite::answer(suite::kInvalidParameter);
  suite::cursor_end<Walk>(record, kor::probe16::record_size(kind), EndProbeWalk{});
  return TRUE;
}
}  // namespace

namespace kor::probe16 {
ProbeHost& platform_host() noexcept {
  static WinHost host;
  return host;
}
}  // namespace kor::probe16

namespace kor {
bool find_running_module16(const char* name, char* path_out) {
  const suite::KeepLastError keep;
  WinHost host;
  return probe16::find_module(host, name, path_out);
}
}  // namespace kor

extern "C" {
BOOL KORAPI KorEnumTasks(KorTaskEntry* entry) { return enum_step(Kind::tasks, entry); }
BOOL KORAPI KorEndEnumTasks(KorTaskEntry* entry) { return end_step(Kind::tasks, entry); }
BOOL KORAPI KorEnumModules16(KorModule16Entry* entry) { return enum_step(Kind::modules, entry); }
BOOL KORAPI KorEndEnumModules16(KorModule16Entry* entry) { return end_step(Kind::modules, entry); }
BOOL KORAPI KorEnumHeapEntries16(KorHeapEntry16* entry) { return enum_step(Kind::heap, entry); }
BOOL KORAPI KorEndEnumHeapEntries16(KorHeapEntry16* entry) { return end_step(Kind::heap, entry); }

BOOL KORAPI KorTerminateTask(const KorTaskEntry* task) {
  // A probe that cannot be started leaves the system's reason.
  return suite::publish([&]() -> Status {
    if (!task) return suite::kInvalidParameter;
    WinHost host;
    return kor::probe16::terminate(host, reinterpret_cast<const std::uint8_t*>(task));
  });
}
}
