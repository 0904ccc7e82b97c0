#include "korlib/file/typelib_win.h"

#include <windows.h>
#include <oleauto.h>

#include "common/com_win.h"
#include "common/handle_win.h"
#include "korlib/file/pe_image.h"
#include "korlib/file/pe_resource.h"
#include "korlib/file/typelib_check.h"

namespace kor {
namespace {
// The loader is handed files that may be anything (also executables whose type
// library resource is damaged), and it has been seen to fault on damaged type
// libraries. A C++ catch does not see such faults: a frame-based handler on this
// thread turns a fault inside it into "no": it jumps back to the registers saved before the call and the
// thread's handler chain is set back to what it was. Whatever the loader held at
// that moment is lost.
struct LoaderGuard {
  LoaderGuard* prev;  // the thread's exception-registration chain: prev, handler
  void* handler;
  void** jump;        // __builtin_setjmp buffer
};

extern "C" EXCEPTION_DISPOSITION __cdecl loader_fault(EXCEPTION_RECORD* rec, void* frame, CONTEXT*, void*) {
  if (rec->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  __builtin_longjmp(static_cast<LoaderGuard*>(frame)->jump, 1);
}

bool load_type_library(void* arg) {
  ITypeLib* lib = nullptr;
  const bool ok = SUCCEEDED(LoadTypeLibEx(static_cast<const wchar_t*>(arg), REGKIND_NONE, &lib)) && lib;
  if (lib) lib->Release();  // releasing walks what was loaded: inside the guard too
  return ok;
}
// The loader reads an executable's first TYPELIB resource: its bytes get the same
// check. Without one the loader is asked as before (it answers no).
bool embedded_sound(const char* path) {
  suite::UniqueModule m(LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!m) return true;
  bool ok = true;
  if (HRSRC r = FindResourceA(m.get(), MAKEINTRESOURCEA(1), "TYPELIB")) {
    const DWORD n = SizeofResource(m.get(), r);
    HGLOBAL g = LoadResource(m.get(), r);
    const void* p = g ? LockResource(g) : nullptr;
    ok = p && type_library_sound(ByteView(static_cast<const std::uint8_t*>(p), n));
  }
  return ok;
}

// What the PE file's own resource tree says of the resource the loader would
// read (type "TYPELIB", id 1): most executables have none, and finding that in
// the mapped bytes spares loading the file twice and a COM apartment.
enum class Embedded { kNone, kFound, kAsk };  // kAsk: the bytes do not settle it

Embedded embedded_in_view(ByteView bytes, ByteView& resource) {
  PeImage pe;
  if (pe.open(bytes)) return Embedded::kAsk;  // NE, LE/LX, DOS: the platform's search
  // TYPELIB 1 as the loader looks it up; with more than one language its choice
  // depends on the thread's, and a tree out of place is the loader's to judge.
  ResourceData data;
  switch (find_resource(pe, 0, "TYPELIB", 1, data)) {
    case ResourceFound::kNone: return Embedded::kNone;
    case ResourceFound::kOne:
      if (!data.whole) return Embedded::kAsk;
      resource = data.in_file;
      return Embedded::kFound;
    default: return Embedded::kAsk;
  }
}
}  // namespace

__attribute__((noinline)) bool fault_guarded(bool (*fn)(void*), void* arg) {
  void* jump[5];
  LoaderGuard guard{nullptr, reinterpret_cast<void*>(&loader_fault), jump};
  LoaderGuard* volatile prev = nullptr;
  asm volatile("movl %%fs:0, %0" : "=r"(guard.prev) : : "memory");
  prev = guard.prev;
  if (__builtin_setjmp(jump)) {
    LoaderGuard* chain = prev;
    asm volatile("movl %0, %%fs:0" : : "r"(chain) : "memory");
    return false;
  }
  asm volatile("movl %0, %%fs:0" : : "r"(&guard) : "memory");
  const bool ok = fn(arg);
  asm volatile("movl %0, %%fs:0" : : "r"(guard.prev) : "memory");
  return ok;
}

// The platform's type-library loader decides, but a file without "MZ" reaches it
// only when its structure is sound: the guard above cannot give back what the
// loader held when it faulted.
bool type_library_test(const char* path, ByteView bytes) {
  std::uint16_t mz = 0;
  if (bytes.u16(0, mz) || mz != 0x5A4D) {
    if (!type_library_sound(bytes)) return false;
  } else {
    ByteView resource;
    switch (embedded_in_view(bytes, resource)) {
      case Embedded::kNone: return false;  // the loader would find nothing to load
      case Embedded::kFound:
        if (!type_library_sound(resource)) return false;
        break;
      case Embedded::kAsk:
        if (!embedded_sound(path)) return false;
        break;
    }
  }
  wchar_t wide[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH)) return false;
  const suite::ComScope com;  // the caller's apartment, or one for this call alone
  return com.ready() && fault_guarded(load_type_library, wide);
}
}  // namespace kor
