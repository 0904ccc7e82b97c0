// The COM registry under HKEY_CLASSES_ROOT: classes (with a kind filter), the full
// entry of one class, type libraries by version and locale, and the servers of
// AppIDs. Every call continues from its open keys and indexes; none starts its key
// over. Reading the registry needs no COM.
#define KORLIB_BUILD
#include <windows.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "common/cursor_word_win.h"
#include "common/handle_win.h"
#include "korlib.h"
#include "korlib/file/shell_win.h"
#include "korlib/system/registry_win.h"
#include "korlib/system/sources_text.h"
#include "korlib/system/typelib_walk.h"
#include "pelfile.h"

namespace kor {
namespace {
// Lists classes, type libraries and AppID servers one record per call, with the position kept in a
// walk object behind the record's cursor word. On the first call the walk pointer is null, so the
// next_ function creates the walk and opens its root key. Later calls go on from the stored place,
// pass over entries that do not fit and fill the caller's record. Each End function has to name
// the same walk type as its enumeration. KorGetFullClassEntry keeps no walk and starts from the
// record's class_id.
constexpr std::uint32_t kClassDataSize = 632;  // the class record before its cursor word

std::string class_key(std::string_view id) { return "CLSID\\" + std::string(id); }

std::string text(const std::string& path, const char* name = nullptr) {
  return reg::text_or_empty(HKEY_CLASSES_ROOT, path, name);
}

// One existing key is enough to prove the kind. A name that starts with a brace is a category id
// and is looked for under Implemented Categories; other names are direct subkeys of the class. A
// kind with no keys answers false.
bool of_kind(std::string_view id, std::uint32_t kind) {
  const src::KindKeys k = src::kind_keys(kind);
  for (std::size_t i = 0; i < k.count; ++i) {
    std::string path = class_key(id) + "\\";
    if (k.keys[i][0] == '{') path += "Implemented Categories\\";
    path += k.keys[i];
    if (reg::exists(HKEY_CLASSES_ROOT, path)) return true;
  }
  return false;
}

// Long paths of server files already looked up in this walk: most classes share a
// few servers, and the file-system lookup costs more than the rest of a class.
using ServerPaths = std::unordered_map<std::string, std::string>;

// The class's server: in-process first, then local. 0 when it has neither.
std::uint32_t server_of(std::string_view id, char (&server)[260], ServerPaths* known = nullptr) {
  std::uint32_t flag = KOR_COM_INPROC_SERVER;
  std::string command = text(class_key(id) + "\\InprocServer32");
  if (command.empty()) {
    flag = KOR_COM_LOCAL_SERVER;
    command = text(class_key(id) + "\\LocalServer32");
    if (command.empty()) return 0;
  }
  char reduced[PEL_PATH];
  reg::cut(reduced, reg::command_file(command));
  src::lower(reduced);
  if (known) {
    // Only the path is remembered, not the flag: one file may serve some classes in-process and
    // others as a local server. The key is lower-cased, so spellings that differ only in case
    // share one lookup.
    if (const auto it = known->find(reduced); it != known->end()) {
      reg::cut(server, it->second);
      return flag;
    }
  }
  // Without a full path the reduced form stands in, and it is cached below as well, so a failed
  // lookup is not repeated.
  if (!PelGetFullPath(reduced, server)) std::memcpy(server, reduced, sizeof server);
  server[sizeof server - 1] = 0;
  src::lower(server);
  if (known) known->emplace(reduced, server);
  return flag;
}

struct ClassWalk : reg::KeyWalk {
  ServerPaths servers;
};

Status next_class(ClassWalk*& w, KorComClassEntry& rec, DWORD filter) {
  if (!w) {
    auto fresh = std::unique_ptr<ClassWalk>(new (std::nothrow) ClassWalk);
    if (!fresh) return suite::kOutOfMemory;
    if (const LONG r = RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_ENUMERATE_SUB_KEYS, fresh->key.put()))
      return static_cast<Status>(r);
    // Ownership passes to the caller's pointer only here: when the open fails, w stays null and
    // the fresh walk is freed on return.
    w = fresh.release();
  }
  // Filters are compared as whole values, not tested as bits: a value that equals none of these
  // constants causes no kind check.
  const bool kind_filter = filter == KOR_COM_CONTROL || filter == KOR_COM_INSERTABLE ||
                           filter == KOR_COM_PROGRAMMABLE || filter == KOR_COM_DOCUMENT_OBJECT;
  for (;;) {
    std::string id;
    if (auto st = reg::subkey_at(w->key.get(), w->index, id)) return st;
    // Advanced before the tests, since a continue below would otherwise read the same subkey
    // forever.
    ++w->index;
    // Clears what the previous class left but stops short of the cursor word, which still has to
    // lead back to this walk.
    std::memset(&rec, 0, kClassDataSize);
    reg::cut(rec.class_id, id);
    src::upper(rec.class_id);
    if (kind_filter && !of_kind(id, filter)) continue;
    const std::uint32_t flag = server_of(id, rec.server, &w->servers);
    if (!flag) continue;
    if (filter == KOR_COM_FILTER_LOCAL_ONLY && flag == KOR_COM_INPROC_SERVER) continue;
    if (filter == KOR_COM_FILTER_INPROC && flag != KOR_COM_INPROC_SERVER) continue;
    rec.flags = flag;
    return kOk;
  }
}

// Completes a record from its class_id. Flags are added to those already there, and the threading
// model and status numbers are written only when the registry has a usable value, so the caller's
// old numbers remain otherwise. Without a server it answers kNo before it changes a field.
Status full_class(KorComClassEntry& rec) {
  const std::string id(rec.class_id, strnlen(rec.class_id, sizeof rec.class_id));
  const std::string key = class_key(id);
  const std::uint32_t flag = server_of(id, rec.server);
  if (!flag) return suite::kNo;
  rec.flags |= flag;
  reg::cut(rec.description, text(key));
  for (std::uint32_t kind : src::kKinds)
    if (of_kind(id, kind)) rec.flags |= kind;
  reg::cut(rec.type_lib, text(key + "\\TypeLib"));
  src::upper(rec.type_lib);
  reg::cut(rec.version, text(key + "\\Version"));
  if (flag == KOR_COM_INPROC_SERVER) {
    std::uint32_t model = 0;
    if (src::threading_model(text(key + "\\InprocServer32", "ThreadingModel"), model)) rec.threading_model = model;
  }
  reg::cut(rec.prog_id, text(key + "\\ProgID"));
  reg::cut(rec.version_independent_prog_id, text(key + "\\VersionIndependentProgID"));
  std::string app = text(key + "\\AppID");
  if (app.empty()) app = text(key, "AppID");
  reg::cut(rec.app_id, app);
  src::upper(rec.app_id);
  const std::string misc = text(key + "\\MiscStatus");
  if (!misc.empty()) rec.misc_status = src::decimal(misc);
  static constexpr struct {
    const char* name;
    std::int32_t KorComClassEntry::*field;
  } kAspects[] = {{"1", &KorComClassEntry::misc_status_1},   {"2", &KorComClassEntry::misc_status_2},
                  {"4", &KorComClassEntry::misc_status_4},   {"8", &KorComClassEntry::misc_status_8},
                  {"16", &KorComClassEntry::misc_status_16}, {"32", &KorComClassEntry::misc_status_32}};
  // The subkey name picks the field through a member pointer: MiscStatus\16 goes to
  // misc_status_16. A missing aspect leaves its field alone.
  for (const auto& a : kAspects) {
    const std::string v = text(key + "\\MiscStatus\\" + a.name);
    if (!v.empty()) rec.*a.field = src::decimal(v);
  }
  return kOk;
}

// The type-library walk's registry: keys under HKEY_CLASSES_ROOT, opened to list
// their subkeys.
struct ClassesRoot {
  using Key = suite::UniqueKey;
  Status subkey(const Key& key, std::uint32_t index, std::string& name) { return reg::subkey_at(key.get(), index, name); }
  Status open(const std::string& path, Key& out) {
    return static_cast<Status>(RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, out.put()));
  }
};
using TypeLibWalk = com::TypeLibWalk<ClassesRoot>;

Status next_type_library(TypeLibWalk*& w, KorTypeLibEntry& rec) {
  ClassesRoot root;
  if (!w) {
    auto fresh = std::unique_ptr<TypeLibWalk>(new (std::nothrow) TypeLibWalk);
    if (!fresh) return suite::kOutOfMemory;
    if (auto st = root.open("TypeLib", fresh->root)) return st;
    w = fresh.release();
  }
  com::TypeLibPlace at;
  if (auto st = com::next_locale(root, *w, at)) return st;
  // The paths use the names as the walk gives them; only the record's copies change case. With
  // version 1.0 and locale 409 the file comes from TypeLib\library\1.0\409\win32, while HELPDIR
  // and FLAGS sit directly under 1.0.
  const std::string version_path = "TypeLib\\" + at.library + "\\" + at.version;
  reg::cut(rec.locale, at.locale);
  src::lower(rec.locale);
  reg::cut(rec.help_dir, text(version_path + "\\HELPDIR"));
  reg::cut(rec.flags, text(version_path + "\\FLAGS"));
  char file[PEL_PATH];
  reg::cut(file, text(version_path + "\\" + at.locale + "\\win32"));
  src::lower(file);
  reg::cut(file, reg::command_file(file));
  if (!PelGetFullPath(file, rec.file)) std::memcpy(rec.file, file, sizeof rec.file);
  rec.file[sizeof rec.file - 1] = 0;
  src::lower(rec.file);
  reg::cut(rec.version, at.version);
  reg::cut(rec.description, text(version_path));
  reg::cut(rec.type_lib, at.library);
  src::upper(rec.type_lib);
  return kOk;
}

// The AppID walk keeps a KeyWalk, as the registry sources do, and shares their End.
Status next_app_id(reg::KeyWalk*& w, KorModuleFile& rec) {
  if (!w) {
    auto fresh = std::unique_ptr<reg::KeyWalk>(new (std::nothrow) reg::KeyWalk);
    if (!fresh) return suite::kOutOfMemory;
    if (const LONG r = RegOpenKeyExA(HKEY_CLASSES_ROOT, "AppID", 0, KEY_ENUMERATE_SUB_KEYS, fresh->key.put()))
      return static_cast<Status>(r);
    w = fresh.release();
  }
  for (;;) {
    std::string name;
    if (auto st = reg::subkey_at(w->key.get(), w->index, name)) return st;
    ++w->index;
    // Local server first here, the other way round from the class walk.
    std::string command = text(class_key(name) + "\\LocalServer32");
    if (command.empty()) command = text(class_key(name) + "\\InprocServer32");
    // The AppID's own name was used as a class id, so an AppID is listed only when CLSID has a key
    // of the same name with a server command.
    if (command.empty()) continue;
    char reduced[PEL_PATH];
    reg::cut(reduced, reg::command_file(command));
    src::lower(reduced);
    rec.short_path[0] = 0;  // nothing of the entry before stays when a form cannot be had
    rec.full_path[0] = 0;
    PelGetShortPath(reduced, rec.short_path);
    PelGetFullPath(reduced, rec.full_path);
    // Taken from the reduced command, not from the two paths, so the name does not depend on
    // either lookup.
    reg::cut(rec.module_name, src::file_name(reduced));
    reg::cut(rec.app_id, name);
    src::upper(rec.app_id);
    return kOk;
  }
}

// The result of end is not passed on: a record with no walk behind it still gets TRUE, and only a
// null record fails.
BOOL end_record(void* rec, std::uint32_t size, bool (*end)(void*, std::uint32_t)) {
  if (!rec) return suite::fail(suite::kInvalidParameter);
  end(rec, size);
  return TRUE;
}
}  // namespace
}  // namespace kor

using namespace kor;

// The filter is not stored in the walk, so it may change between calls; classes already passed
// over do not come back.
extern "C" BOOL WINAPI KorEnumComObjects(KorComClassEntry* rec, DWORD filter) {
  return suite::cursor_walk<ClassWalk>(rec, sizeof(KorComClassEntry),
                                       [&](ClassWalk*& w) { return next_class(w, *rec, filter); });
}

extern "C" BOOL WINAPI KorEndEnumComObjects(KorComClassEntry* rec) {
  return end_record(rec, sizeof *rec, [](void* r, std::uint32_t n) { return suite::cursor_end<ClassWalk>(r, n); });
}

extern "C" BOOL WINAPI KorGetFullClassEntry(KorComClassEntry* rec) {
  return suite::publish([&]() -> Status {
    if (!rec) return suite::kInvalidParameter;
    return full_class(*rec);
  });
}

extern "C" BOOL WINAPI KorEnumComTypeLibraries(KorTypeLibEntry* rec) {
  return suite::cursor_walk<TypeLibWalk>(rec, sizeof(KorTypeLibEntry),
                                         [&](TypeLibWalk*& w) { return next_type_library(w, *rec); });
}

extern "C" BOOL WINAPI KorEndEnumComTypeLibraries(KorTypeLibEntry* rec) {
  return end_record(rec, sizeof *rec, [](void* r, std::uint32_t n) { return suite::cursor_end<TypeLibWalk>(r, n); });
}

// The type-library walk, passing over the entries of other libraries.
extern "C" BOOL WINAPI KorGetComTypeLibrariesFromClass(const KorComClassEntry* cls, KorTypeLibEntry* rec) {
  if (!cls) return suite::fail(suite::kInvalidParameter);
  // KorGetFullClassEntry fills type_lib; a record fresh from KorEnumComObjects has it cleared. It
  // is read again on every call, so cls has to keep its content until the walk ends.
  const std::string_view want(cls->type_lib, strnlen(cls->type_lib, sizeof cls->type_lib));
  return suite::cursor_walk<TypeLibWalk>(rec, sizeof(KorTypeLibEntry), [&](TypeLibWalk*& w) -> Status {
    for (;;) {
      if (auto st = next_type_library(w, *rec)) return st;
      if (src::same_nocase(rec->type_lib, want)) return kOk;
    }
  });
}

// The class argument is ignored and may be null. The state is the same TypeLibWalk that
// KorEndEnumComTypeLibraries ends.
extern "C" BOOL WINAPI KorEndComTypeLibrariesFromClass(const KorComClassEntry*, KorTypeLibEntry* rec) {
  return end_record(rec, sizeof *rec, [](void* r, std::uint32_t n) { return suite::cursor_end<TypeLibWalk>(r, n); });
}

extern "C" BOOL WINAPI KorEnumComDistObjects(KorModuleFile* rec) {
  return suite::cursor_walk_kept<reg::KeyWalk>(rec, sizeof(KorModuleFile),
                                               [&](reg::KeyWalk*& w) { return next_app_id(w, *rec); });
}

extern "C" BOOL WINAPI KorEndEnumComDistObjects(KorModuleFile* rec) { return reg::end_walk(rec); }
