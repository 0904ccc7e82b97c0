// Imported modules of NE, PE, LE and LX files, with the search for each module's
// file; the procedures a PE file imports from the module the walk stands on.
#define KORLIB_BUILD
#include <cstring>
#include <string>

#include "korlib.h"
#include "korlib/file/pe_walks.h"
#include "korlib/file/shell_win.h"
#include "korlib/file/cursors_win.h"
#include "korlib/file/module_search.h"
#include "korlib/file/ne_shell_win.h"
#include "korlib/system/probe16.h"
#include "pelfile.h"
#include "zonutil.h"

namespace kor {
namespace {
constexpr char kAppPaths[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";

bool search_path(const char* folders, const char* name, const char* ext, char (&out)[MAX_PATH]) {
  char* part = nullptr;
  const DWORD n = SearchPathA(folders, name, ext, MAX_PATH, out, &part);
  // SearchPathA returns the size it needs when the buffer is too small, so MAX_PATH or more means
  // that out holds no usable path.
  return n > 0 && n < MAX_PATH;
}

// The system's search as it runs with the opened file's folder current, without
// making it current: every other thread of the host would see the process's
// current directory change. The folder stands in the folder lists instead.
class Search {
public:
  explicit Search(std::string base) : base_(std::move(base)) {}
  // `folders` null or empty: the system's default order.
  bool operator()(const char* folders, const char* name, const char* ext, char (&out)[MAX_PATH]) const {
    const std::string n = name_against(name, base_);
    if (folders && *folders) return search_path(list_against(folders, base_).c_str(), n.c_str(), ext, out);
    // A DLL the active activation context redirects is found by its name alone.
    if (redirected(name, ext)) return search_path(nullptr, name, ext, out);
    return search_path(defaults().c_str(), n.c_str(), ext, out);
  }

private:
  static bool redirected(const char* name, const char* ext) {
    std::string file = name;
    const std::size_t last = file.find_last_of("\\/");
    if (last != std::string::npos) return false;  // a name with a path is looked at where it points
    // The lookup needs the whole file name, so a name without a dot gets the extension, as in
    // SearchPathA: foo with .dll is looked up as foo.dll, while foo.bar stays.
    if (ext && file.find('.') == std::string::npos) file += ext;
    ACTCTX_SECTION_KEYED_DATA data{};
    data.cbSize = sizeof data;
    return FindActCtxSectionStringA(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, file.c_str(), &data);
  }
  const std::string& defaults() const {
    // The list is built at the first default search and kept for the life of the object, which is
    // sound for base_ because it does not change. A folder that cannot be obtained stays empty and
    // is left out.
    if (!defaults_.empty()) return defaults_;
    DefaultFolders f;
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      f.program = buf;
      f.program.resize(f.program.find_last_of('\\') + 1);
    }
    n = GetSystemDirectoryA(buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) f.system = buf;
    n = GetWindowsDirectoryA(buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      f.windows = buf;
      f.system16 = f.windows + (f.windows.back() == '\\' ? "system" : "\\system");
    }
    const DWORD need = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (need) {
      // The first call counts the terminating NUL and the second does not: a PATH of 20 characters
      // asks for 21 and is then cut to 20, so no NUL ends up inside the list.
      f.path.resize(need);
      f.path.resize(GetEnvironmentVariableA("PATH", f.path.data(), need));
    }
    DWORD safe = 0, size = sizeof safe;
    // A missing value leaves safe_mode false, which puts the opened file's folder second, right
    // after the program's.
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                     "SafeProcessSearchMode", RRF_RT_REG_DWORD, nullptr, &safe, &size) == ERROR_SUCCESS)
      f.safe_mode = safe != 0;
    defaults_ = default_list(f, base_);
    return defaults_;
  }
  std::string base_;
  mutable std::string defaults_;
};

bool search_ne(const Search& search, const KorModuleFile& rec, char (&found)[MAX_PATH]) {
  // This choice replaces the disk search: the record's folders and extensions are not used.
  if (rec.running_modules) return find_running_module16(rec.module_name, found);
  // The loader finds the 16-bit kernel under its file's name.
  const char* name = lstrcmpiA(rec.module_name, "KERNEL") == 0 ? "KRNL386" : rec.module_name;
  std::string list;
  if (rec.extensions) {
    list = rec.extensions;
  } else {
    char text[MAX_PATH] = {};
    LoadStringA(g_module, KOR_IDS_EXTENSIONS, text, sizeof text);
    list = text;
  }
  // ZonTrim changes the text in place as a C string, and the resize then brings the string's
  // length back in line with it.
  list.push_back(0);
  ZonTrim(list.data());
  list.resize(std::strlen(list.c_str()));
  // The closing ";" lets the loop see the last item: .dll;.exe tries .dll, then .exe. An empty
  // list becomes ";" and gives one search with an empty extension.
  if (list.empty() || list.back() != ';') list.push_back(';');
  std::size_t at = 0;
  for (std::size_t semi; (semi = list.find(';', at)) != std::string::npos; at = semi + 1) {
    const std::string ext = list.substr(at, semi - at);
    if (search(rec.search_folder, name, ext.c_str(), found)) return true;
  }
  return false;
}

// Never fails the walk: a search that finds nothing leaves found at 0.
void locate(const KorContext& ctx, KorModuleFile& rec) {
  rec.found = 0;
  const std::size_t slash = ctx.path.find_last_of('\\');
  const std::string folder = ctx.path.substr(0, slash + 1);
  const std::string file_name = ctx.path.substr(slash + 1);
  const Search search(folder);
  char found[MAX_PATH] = {};
  bool ok = ctx.format == kFormatNe ? search_ne(search, rec, found)
                                    : search(rec.search_folder, rec.module_name, nullptr, found);
  // Three places are tried in turn: the caller's folders or the default order, the opened file's
  // own folder, then the Path value registered under App Paths. The last two use the module name
  // as it stands, without the NE extension list.
  if (!ok) ok = search(folder.c_str(), rec.module_name, nullptr, found);
  if (!ok) {
    // The key is named after the opened file, not the module: for c:\app\tool.exe it ends in App
    // Paths\tool.exe.
    const std::string key = std::string(kAppPaths) + "\\" + file_name;
    suite::UniqueKey k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, k.put()) == ERROR_SUCCESS) {
      char value[1024 + 1];  // the value's 1024 bytes, and room for a NUL it may lack
      // One byte is held back from the query, so the terminator written below lands at index 1024
      // at the latest.
      DWORD type = 0, size = sizeof value - 1;
      if (RegQueryValueExA(k.get(), "Path", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS) {
        value[size < sizeof value ? size : sizeof value - 1] = 0;
        ok = search(value, rec.module_name, nullptr, found);
      }
    }
  }
  if (ok) {
    rec.found = 1;
    PelGetShortPath(found, rec.short_path);
    PelGetFullPath(found, rec.full_path);
  }
}

Status pe_modules(KorContext& ctx, KorModuleFile& rec) {
  return walk_step<PeModuleCursor>(
      ctx, kSlotPeImportedModules, [&](PeModuleCursor& c) { return c.pe.open(ctx.bytes()); },
      [&](PeModuleCursor& c) {
        char name[260];
        const Status st = c.walk.next(c.pe, name);
        if (st == kOk) std::memcpy(rec.module_name, name, sizeof name);
        return st;
      });
}

}  // namespace

Status has_imports(KorContext& ctx, bool& yes) {
  if (ctx.format < kFormatTypeLib || ctx.format > kFormatLx) return suite::kInvalidParameter;
  if (!ctx.imports_known) {
    bool has = false;
    if (ctx.format == kFormatPe) {
      PeImage pe;
      if (auto st = pe.open(ctx.bytes())) return st;
      if (auto st = pe_has_imports(pe, has)) return st;  // not an answer: nothing cached
    } else if (is_ne_or_linear(ctx)) {
      has = nx::header_image(ctx).imports();
    }
    ctx.has_imports = has;
    ctx.imports_known = true;
  }
  yes = ctx.has_imports;
  return kOk;
}
}  // namespace kor

using namespace kor;

Status kor::imported_modules_next(KorContext& ctx, KorModuleFile& rec) {
  bool yes = false;
  if (auto st = has_imports(ctx, yes)) return st;
  if (!yes) return kEndOfList;
  // Only the output texts are cleared. The search options in the same record stay, so one record
  // can serve the whole walk.
  std::memset(rec.module_name, 0, sizeof rec.module_name);
  std::memset(rec.short_path, 0, sizeof rec.short_path);
  std::memset(rec.full_path, 0, sizeof rec.full_path);
  Status st;
  switch (ctx.format) {
    case kFormatPe: st = pe_modules(ctx, rec); break;
    case kFormatNe: st = ne_modules_step(ctx, rec.module_name, rec.module_reference); break;
    case kFormatLe:
    case kFormatLx:  // loaders of these formats are not asked
      return lx_names_step(ctx, nx::LxNameList::kModules, rec.module_name);
    default: return kNotApplicable;
  }
  if (st == kOk && rec.locate) locate(ctx, rec);
  return st;
}

Status kor::imported_modules_end(KorContext& ctx) {
  switch (ctx.format) {
    case kFormatPe: return end_step(ctx, kSlotPeImportedModules);
    case kFormatNe: return end_step(ctx, kSlotNeModuleRefs);
    case kFormatLe:
    case kFormatLx: return end_step(ctx, kSlotLxImportedModules);
    default: return kNotApplicable;
  }
}

extern "C" BOOL WINAPI KorGetImportedModules(KorContext* ctx, KorModuleFile* rec) {
  return step([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    bool yes = false;
    if (auto st = has_imports(*ctx, yes)) return st;
    // Tested before rec, so a file without imports reports the end of the list even for a null
    // record.
    if (!yes) return kEndOfList;
    if (!rec) return suite::kInvalidParameter;
    return imported_modules_next(*ctx, *rec);
  });
}

extern "C" BOOL WINAPI KorEndImportedModules(KorContext* ctx) {
  return publish([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    return imported_modules_end(*ctx);
  });
}

extern "C" BOOL WINAPI KorGetImports(KorContext* ctx, void* record, char* name) {
  return step([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    bool yes = false;
    if (auto st = has_imports(*ctx, yes)) return st;
    if (!yes) return kEndOfList;
    if (!record) return suite::kInvalidParameter;
    if (ctx->format == kFormatNe) return ne_imports_step(*ctx, record);  // relocations
    if (ctx->format != kFormatPe) return kNotApplicable;
    if (!name) return suite::kInvalidParameter;
    auto* c = ctx->cursor<PeModuleCursor>(kSlotPeImportedModules);
    if (!c) return kNotOpen;
    KorPeImport rec;
    char text[260];
    const Status st = c->walk.next_import(c->pe, rec, text);
    std::memcpy(record, &rec, sizeof rec);  // zeroed by the walk on every call
    std::memcpy(name, text, std::strlen(text) + 1);
    return st;
  });
}

extern "C" BOOL WINAPI KorEndImports(KorContext* ctx) {
  return publish([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    // Nothing is closed for PE, so the caller can still step on to the next module.
    if (ctx->format == kFormatPe) return kOk;  // the procedures live inside the modules walk
    if (ctx->format == kFormatNe) return end_step(*ctx, kSlotNeImports);
    return kNotApplicable;
  });
}

extern "C" BOOL WINAPI KorHasImports(KorContext* ctx) {
  return value<BOOL>([&](BOOL& out) -> Status {
    if (auto st = check_context(ctx)) return st;
    bool yes = false;
    if (auto st = has_imports(*ctx, yes)) return st;
    out = yes;
    return kOk;
  });
}
