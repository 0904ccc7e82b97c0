#include "korlib/file/typelib_win.h"

#include <windows.h>
#include <oleauto.h>

#include "common/com_win.h"
#include "common/handle_win.h"
#include "korlib/file/pe_image.h"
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
  namespace L = layout::pe;
  PeImage pe;
  if (pe.open(bytes)) return Embedded::kAsk;  // NE, LE/LX, DOS: the platform's search
  std::uint32_t count = 0;
  (void)bytes.u32(pe.optional() + pe.form().directory_count, count);
  const std::uint32_t rva = L::kDirResource < count ? pe.dir_rva(L::kDirResource) : 0;
  if (!rva) return Embedded::kNone;
  int sec = kNoSection;
  if (pe.locate(rva, sec) != kOk) return Embedded::kAsk;
  const std::uint32_t root = pe.file_pos(rva, sec);
  // The entry of `dir` that `match` accepts, as its target word; false when none.
  auto find = [&](std::uint32_t dir, bool named, auto&& match, std::uint32_t& target) -> Status {
    std::uint16_t n_named = 0, n_ids = 0;
    if (bytes.u16(dir + L::kResourceNamedCount, n_named) || bytes.u16(dir + L::kResourceIdCount, n_ids))
      return kReadFault;
    const std::uint32_t first = named ? 0 : n_named, end = named ? n_named : n_named + n_ids;
    for (std::uint32_t i = first; i < end; ++i) {
      const std::uint32_t e = dir + L::kResourceEntries + i * L::kResourceEntrySize;
      std::uint32_t word = 0;
      if (e < dir || bytes.u32(e, word) || bytes.u32(e + 4, target)) return kReadFault;
      bool yes = false;
      if (auto st = match(word, yes)) return st;
      if (yes) return kOk;
    }
    return kEndOfList;
  };
  // Type names compare as the loader's do, without regard to letter case.
  auto typelib_name = [&](std::uint32_t word, bool& yes) -> Status {
    static constexpr char kName[] = "TYPELIB";
    const std::uint32_t at = root + (word & ~L::kResourceHigh);
    std::uint16_t n = 0;
    if (at < root || bytes.u16(at, n)) return kReadFault;
    yes = n == sizeof kName - 1;
    for (std::uint32_t i = 0; yes && i < n; ++i) {
      std::uint16_t ch = 0;
      if (bytes.u16(at + 2 + 2 * i, ch)) return kReadFault;
      if (ch >= 'a' && ch <= 'z') ch = static_cast<std::uint16_t>(ch - 'a' + 'A');
      yes = ch == static_cast<unsigned char>(kName[i]);
    }
    return kOk;
  };
  auto id_one = [](std::uint32_t word, bool& yes) -> Status {
    yes = word == 1;
    return kOk;
  };
  auto subdir = [&](std::uint32_t target, std::uint32_t& dir) {
    dir = root + (target & ~L::kResourceHigh);
    return (target & L::kResourceHigh) && dir >= root;
  };
  std::uint32_t target = 0, names = 0, languages = 0;
  Status st = find(root, true, typelib_name, target);
  if (st == kEndOfList) return Embedded::kNone;
  if (st || !subdir(target, names)) return Embedded::kAsk;
  st = find(names, false, id_one, target);
  if (st == kEndOfList) return Embedded::kNone;
  if (st || !subdir(target, languages)) return Embedded::kAsk;
  // With more than one language the loader's choice depends on the thread's.
  std::uint16_t n_named = 0, n_ids = 0;
  if (bytes.u16(languages + L::kResourceNamedCount, n_named) || bytes.u16(languages + L::kResourceIdCount, n_ids) ||
      n_named + n_ids != 1)
    return Embedded::kAsk;
  std::uint32_t entry = 0, data_rva = 0, data_size = 0;
  if (bytes.u32(languages + L::kResourceEntries + 4, entry) || (entry & L::kResourceHigh)) return Embedded::kAsk;
  const std::uint32_t data = root + entry;
  if (data < root || bytes.u32(data + L::kResourceDataAddress, data_rva) ||
      bytes.u32(data + L::kResourceDataSize, data_size))
    return Embedded::kAsk;
  sec = kNoSection;
  if (pe.locate(data_rva, sec) != kOk || bytes.sub(pe.file_pos(data_rva, sec), data_size, resource))
    return Embedded::kAsk;
  return Embedded::kFound;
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
