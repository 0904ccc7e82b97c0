// Lists of executables the system knows from the registry (shared DLLs, known DLLs,
// App Paths, ODBC drivers) and from a folder. The registry walks stay open at the
// end of their list until their End call: a further call answers the end again.
#define KORLIB_BUILD
#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "korlib.h"
#include "korlib/file/shell_win.h"
#include "common/cursor_word_win.h"
#include "common/handle_win.h"
#include "korlib/system/registry_win.h"
#include "korlib/system/sources_text.h"
#include "pelfile.h"
#include "pelsys.h"

namespace kor {
namespace {
enum class Source { kShared, kKnown32, kKnown16, kAppPaths, kOdbc };

constexpr const char* kAppPathsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
constexpr const char* kOdbcKey = "Software\\ODBC\\ODBCINST.INI";

struct SourceKey {
  const char* path;
  REGSAM access;
};
SourceKey key_of(Source s) {
  switch (s) {
    case Source::kShared: return {"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", KEY_QUERY_VALUE};
    // The system's key is "Session Manager", with the blank.
    case Source::kKnown32: return {"System\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs", KEY_QUERY_VALUE};
    case Source::kKnown16: return {"System\\CurrentControlSet\\Control\\Session Manager\\Known16DLLs", KEY_QUERY_VALUE};
    case Source::kAppPaths: return {kAppPathsKey, KEY_ENUMERATE_SUB_KEYS};
    case Source::kOdbc: break;
  }
  return {"Software\\ODBC\\ODBCINST.INI\\ODBC Drivers", KEY_QUERY_VALUE};
}

// The state behind a record's cursor word: the source's key and the next index,
// which stays at the end once the list is done. The source is the export's own.
using RegistryWalk = reg::KeyWalk;

// Short and long form of the paths already in the record, in place; found is 1
// when both exist.
void convert_paths(KorModuleFile& rec) {
  rec.found = 1;
  if (!PelGetShortPath(rec.short_path, rec.short_path)) rec.found = 0;
  if (!PelGetFullPath(rec.full_path, rec.full_path)) rec.found = 0;
}

Status fill(Source source, RegistryWalk& w, KorModuleFile& rec) {
  std::string name, data;
  switch (source) {
    case Source::kShared: {
      if (auto st = reg::value_at(w.key.get(), w.index, name, nullptr)) return st;
      reg::cut(rec.short_path, name);
      reg::cut(rec.full_path, name);
      reg::cut(rec.module_name, src::file_name(name));
      convert_paths(rec);
      break;
    }
    case Source::kKnown32:
    case Source::kKnown16: {
      if (auto st = reg::value_at(w.key.get(), w.index, name, &data)) return st;
      reg::cut(rec.module_name, data);
      char folder[MAX_PATH] = {};
      PelsysGetFolder(folder, 1);
      folder[MAX_PATH - 1] = 0;
      reg::cut(rec.short_path, std::string(folder) + "\\" + data);
      std::memcpy(rec.full_path, rec.short_path, sizeof rec.full_path);
      convert_paths(rec);
      break;
    }
    case Source::kAppPaths: {
      if (auto st = reg::subkey_at(w.key.get(), w.index, name)) return st;
      reg::cut(rec.module_name, name);
      rec.short_path[0] = 0;
      rec.full_path[0] = 0;
      rec.found = 0;
      std::string target;
      if (reg::read_text(HKEY_LOCAL_MACHINE, std::string(kAppPathsKey) + "\\" + name, nullptr, target) == kOk) {
        reg::cut(rec.full_path, target);
        rec.found = 1;
        if (!PelGetShortPath(rec.full_path, rec.short_path)) {
          rec.short_path[0] = 0;
          rec.found = 0;
        }
        if (!PelGetFullPath(rec.full_path, rec.full_path)) rec.found = 0;
      }
      break;
    }
    case Source::kOdbc: {
      if (auto st = reg::value_at(w.key.get(), w.index, name, nullptr)) return st;
      const std::string driver = reg::text_or_empty(HKEY_LOCAL_MACHINE, std::string(kOdbcKey) + "\\" + name, "Driver");
      reg::cut(rec.full_path, driver);
      src::lower(rec.full_path);
      reg::cut(rec.short_path, src::file_name(driver));
      src::lower(rec.short_path);
      std::memcpy(rec.module_name, rec.short_path, sizeof rec.module_name);
      break;
    }
  }
  ++w.index;
  return kOk;
}

// One call of a registry walk: the state is made and the key opened at the first
// call; afterwards only the End call releases them.
BOOL registry_step(KorModuleFile* rec, Source source) {
  return suite::cursor_walk_kept<RegistryWalk>(rec, sizeof *rec, [&](RegistryWalk*& w) -> Status {
    if (!w) {
      auto fresh = std::unique_ptr<RegistryWalk>(new (std::nothrow) RegistryWalk);
      if (!fresh) return suite::kOutOfMemory;
      const SourceKey k = key_of(source);
      if (const LONG r = RegOpenKeyExA(HKEY_LOCAL_MACHINE, k.path, 0, k.access, fresh->key.put()))
        return static_cast<Status>(r);
      w = fresh.release();
    }
    return fill(source, *w, *rec);
  });
}

}  // namespace

BOOL reg::end_walk(KorModuleFile* rec) {
  if (!rec) return suite::fail(suite::kInvalidParameter);
  suite::cursor_end<RegistryWalk>(rec, sizeof *rec);
  return TRUE;
}
}  // namespace kor

using namespace kor;

extern "C" BOOL WINAPI KorEnumSharedDlls(KorModuleFile* rec) {
  return registry_step(rec, Source::kShared);
}
extern "C" BOOL WINAPI KorEnumKnownDlls(KorModuleFile* rec, DWORD bits32) {
  return registry_step(rec, bits32 ? Source::kKnown32 : Source::kKnown16);
}
extern "C" BOOL WINAPI KorEnumAppPaths(KorModuleFile* rec) {
  return registry_step(rec, Source::kAppPaths);
}
extern "C" BOOL WINAPI KorEnumDatabaseDrivers(KorModuleFile* rec) {
  return registry_step(rec, Source::kOdbc);
}
extern "C" BOOL WINAPI KorEndEnumKnownDlls(KorModuleFile* rec) {
  return reg::end_walk(rec);
}
extern "C" BOOL WINAPI KorEndEnumSharedDlls(KorModuleFile* rec) {
  return reg::end_walk(rec);
}
extern "C" BOOL WINAPI KorEndEnumAppPaths(KorModuleFile* rec) {
  return reg::end_walk(rec);
}
extern "C" BOOL WINAPI KorEndEnumDatabaseDrivers(KorModuleFile* rec) {
  return reg::end_walk(rec);
}

// Files of a folder that open as executables; others are passed over silently.
extern "C" BOOL WINAPI KorEnumFolder(PelFolderWalk* walk) {
  for (;;) {
    const BOOL found = PelFindNextFile(walk);
    if (!found) return found;  // the last error is the folder walk's
    char path[MAX_PATH];
    std::memcpy(path, walk->path, sizeof path);
    path[MAX_PATH - 1] = 0;
    if (KorContext* ctx = KorOpen(path)) {
      KorClose(ctx);
      return found;
    }
    SetLastError(0);
  }
}

extern "C" BOOL WINAPI KorEndEnumFolder(PelFolderWalk* walk) {
  if (!walk || !walk->handle) return TRUE;
  return PelEndFind(walk);
}
