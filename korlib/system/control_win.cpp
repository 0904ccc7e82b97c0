// Program control: start a file through the shell, register or unregister a COM
// server and its type library, load a library. Running the target's code is the
// job of these calls, and only of these.
#define KORLIB_BUILD
#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "common/com_win.h"
#include "common/handle_win.h"
#include "korlib.h"
#include "korlib/file/shell_win.h"
#include "korlib/file/typelib_win.h"
#include "pelfile.h"

namespace kor {
namespace {
constexpr Status kRegisteredNothing = KOR_ERROR_REGISTER_NOTHING;

// Starts `path` with `params` through the shell; with `wait`, until the new
// process waits for input. The process handle the shell gives is closed here.
Status execute(const char* path, const char* params, bool wait) {
  SHELLEXECUTEINFOA info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = "open";
  info.lpFile = path;
  info.lpParameters = params;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) {
    const DWORD err = GetLastError();
    return err ? err : ERROR_FILE_NOT_FOUND;
  }
  const suite::UniqueHandle process(info.hProcess);
  if (wait && process) WaitForInputIdle(process.get(), INFINITE);
  return kOk;
}

struct TypeLibRegistration {
  const wchar_t* path;
};
bool register_type_library(void* arg) {
  auto* wide = const_cast<wchar_t*>(static_cast<TypeLibRegistration*>(arg)->path);
  ITypeLib* lib = nullptr;
  if (FAILED(LoadTypeLib(wide, &lib)) || !lib) return false;
  const bool ok = SUCCEEDED(RegisterTypeLib(lib, wide, nullptr));
  lib->Release();
  return ok;
}

bool type_library_step(const std::string& path) {
  wchar_t wide[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH)) return false;
  const suite::ComScope com;
  if (!com.ready()) return false;
  TypeLibRegistration r{wide};
  return fault_guarded(register_type_library, &r);
}

struct EntryCall {
  FARPROC entry;
};
bool call_entry(void* arg) {
  // The entry's own answer and the last error it leaves both have to say success:
  // the last error is cleared first, so a stale one cannot turn a success into a
  // failure.
  auto entry = reinterpret_cast<HRESULT(WINAPI*)()>(static_cast<EntryCall*>(arg)->entry);
  SetLastError(0);
  const HRESULT hr = entry();
  return SUCCEEDED(hr) && GetLastError() == 0;
}

bool dll_step(const std::string& path, bool reg) {
  const suite::UniqueModule dll(LoadLibraryA(path.c_str()));
  if (!dll) return false;
  EntryCall call{GetProcAddress(dll.get(), reg ? "DllRegisterServer" : "DllUnregisterServer")};
  return call.entry && fault_guarded(call_entry, &call);
}

bool executable_step(const std::string& path, bool reg) {
  DWORD found = 0;
  if (!PelFindTextInFile(path.c_str(), reg ? "regserver" : "unregserver", 1, 1, &found) || !found) return false;
  return execute(path.c_str(), reg ? "/regserver" : "/unregserver", true) == kOk;
}

// A context this call opened: closed again when the call ends, keeping the answer.
struct CloseContext {
  void operator()(KorContext* c) const noexcept { KorClose(c); }
};
using UniqueContext = suite::Unique<suite::NullP<KorContext*, CloseContext>>;
}  // namespace
}  // namespace kor

using namespace kor;

extern "C" BOOL WINAPI KorExecute(KorContext* ctx, const char* file, const char* params, DWORD wait) {
  return suite::publish([&]() -> Status {
    char found[MAX_PATH];
    const char* path = nullptr;
    if (ctx) {
      path = ctx->path.c_str();
    } else {
      if (!file) return suite::kInvalidParameter;
      const DWORD n = SearchPathA(nullptr, file, nullptr, MAX_PATH, found, nullptr);
      if (n == 0 || n >= MAX_PATH) {
        const DWORD err = GetLastError();
        return n ? suite::kFilenameTooLong : err ? err : suite::kFileNotFound;
      }
      path = found;
    }
    return execute(path, params, wait != 0);
  });
}

extern "C" BOOL WINAPI KorRegister(KorContext* ctx, DWORD file_ref, DWORD reg) {
  UniqueContext opened;
  if (!ctx) {
    char path[MAX_PATH] = {};
    if (!PelResolveFileRef(file_ref, path)) return FALSE;  // the resolver's last error
    opened.reset(KorOpen(path));
    if (!opened) return FALSE;  // KorOpen's last error
    ctx = opened.get();
  }
  const Status st = suite::guarded([&]() -> Status {
    const std::string path = ctx->path;
    bool ok = reg && type_library_step(path);
    if (ctx->format == kFormatPe && ctx->type == kTypeDll) {
      ok = dll_step(path, reg != 0) || ok;
    } else if (ctx->format == kFormatPe && ctx->type == kTypeApplication) {
      ok = executable_step(path, reg != 0) || ok;
    }
    return ok ? kOk : kRegisteredNothing;
  });
  return suite::answer(st);  // a context opened here closes after, keeping the answer
}

extern "C" BOOL WINAPI KorLoad(KorContext* ctx, const char* file) {
  return suite::publish([&]() -> Status {
    const char* path = ctx ? ctx->path.c_str() : file;
    if (!path) return suite::kInvalidParameter;
    // Loaded for good: the caller asked for the library in its process.
    return LoadLibraryA(path) ? kOk : ERROR_BAD_FORMAT;
  });
}
