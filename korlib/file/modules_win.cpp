// Imported modules of NE, PE, LE and LX files, with the search for each module's
// file; the procedures a PE file imports from the module the walk stands on.
#define KORLIB_BUILD
#include <cstring>
#include <string>

#include "korlib.h"
#include "korlib/file/module_walks.h"
#include "korlib/file/pe_walks.h"
#include "korlib/file/shell_win.h"
#include "korlib/file/cursors_win.h"
#include "korlib/file/table_size.h"
#include "korlib/file/ne_shell_win.h"
#include "korlib/system/probe16.h"
#include "pelfile.h"
#include "zonutil.h"

namespace kor {
namespace {
constexpr char kAppPaths[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";

bool search(const char* folders, const char* name, const char* ext, char (&out)[MAX_PATH]) {
  char* part = nullptr;
  const DWORD n = SearchPathA(folders, name, ext, MAX_PATH, out, &part);
  return n > 0 && n < MAX_PATH;
}

// The current directory is the opened file's folder while the search runs.
class CurrentDirectory {
public:
  explicit CurrentDirectory(const std::string& folder) {
    const DWORD n = GetCurrentDirectoryA(MAX_PATH, saved_);
    remembered_ = n > 0 && n < MAX_PATH;
    SetCurrentDirectoryA(folder.c_str());
  }
  ~CurrentDirectory() {
    if (remembered_) SetCurrentDirectoryA(saved_);
  }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
  char saved_[MAX_PATH];
  bool remembered_ = false;
};

bool search_ne(const KorModuleFile& rec, char (&found)[MAX_PATH]) {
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
  list.push_back(0);
  ZonTrim(list.data());
  list.resize(std::strlen(list.c_str()));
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
  CurrentDirectory cd(folder);
  char found[MAX_PATH] = {};
  bool ok = ctx.format == kFormatNe ? search_ne(rec, found) : search(rec.search_folder, rec.module_name, nullptr, found);
  if (!ok) ok = search(folder.c_str(), rec.module_name, nullptr, found);
  if (!ok) {
    const std::string key = std::string(kAppPaths) + "\\" + file_name;
    suite::UniqueKey k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, k.put()) == ERROR_SUCCESS) {
      char value[1024 + 1];  // the value's 1024 bytes, and room for a NUL it may lack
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
      ctx, kSlotPeImportedModules, [&](PeModuleCursor& c) { return c.image.open_pe(ctx.path.c_str()); },
      [&](PeModuleCursor& c) {
        char name[260];
        const Status st = c.walk.next(c.image.pe(), name);
        if (st == kOk) std::memcpy(rec.module_name, name, sizeof name);
        return st;
      });
}

Status ne_modules(KorContext& ctx, KorModuleFile& rec) {
  return walk_step<NeModuleCursor>(
      ctx, kSlotNeModuleRefs,
      [&](NeModuleCursor& c) -> Status {
        // An absent table ends the walk before the file is opened.
        if (!table_size(ctx.ne->data(), kHeaderKindNe, kNeImportedNames).size) return kEndOfList;
        return c.image.open_new_header(ctx.path.c_str(), c.nh);
      },
      [&](NeModuleCursor& c) {
        char name[260];
        std::uint16_t ref = 0;
        const Status st = c.walk.next(c.image.bytes(), ctx.ne->data(), c.nh, name, ref);
        if (st == kOk) {
          std::memcpy(rec.module_name, name, sizeof name);
          rec.module_reference = ref;
        }
        return st;
      });
}

Status lx_modules(KorContext& ctx, KorModuleFile& rec) {
  // The slot is shared with the imported-procedures walk: one in progress goes on.
  if (Status st; lx_procedures_continue(ctx, rec.module_name, st)) return st;
  return walk_step<LxModuleCursor>(
      ctx, kSlotLxImportedModules,
      [&](LxModuleCursor& c) -> Status {
        if (!table_size(ctx.lx->data(), kHeaderKindLe, kLxImportedModules).size) return kEndOfList;
        return c.image.open_new_header(ctx.path.c_str(), c.nh);
      },
      [&](LxModuleCursor& c) {
        char name[260];
        const Status st = c.walk.next(c.image.bytes(), ctx.lx->data(), c.nh, name);
        if (st == kOk) std::memcpy(rec.module_name, name, sizeof name);
        return st;
      });
}
}  // namespace

Status has_imports(KorContext& ctx, bool& yes) {
  if (ctx.format < kFormatTypeLib || ctx.format > kFormatLx) return suite::kInvalidParameter;
  if (!ctx.imports_known) {
    bool has = false;
    if (ctx.format == kFormatNe) {
      has = ((*ctx.ne)[0x1E] | (*ctx.ne)[0x1F] << 8) != 0;
    } else if (ctx.format == kFormatPe) {
      FileImage image;
      if (auto st = image.open_pe(ctx.path.c_str())) return st;
      has = image.pe().section_holding(image.pe().dir_rva(1)) != kNoSection;
      if (!has && image.pe().sections_cut()) return kReadFault;  // not an answer: nothing cached
    } else if (ctx.format == kFormatLe || ctx.format == kFormatLx) {
      const auto& h = *ctx.lx;
      has = (h[0x74] | h[0x75] << 8 | h[0x76] << 16 | static_cast<std::uint32_t>(h[0x77]) << 24) != 0;
    }
    ctx.has_imports = has;
    ctx.imports_known = true;
  }
  yes = ctx.has_imports;
  return kOk;
}
}  // namespace kor

using namespace kor;

extern "C" BOOL WINAPI KorGetImportedModules(KorContext* ctx, KorModuleFile* rec) {
  return step([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    bool yes = false;
    if (auto st = has_imports(*ctx, yes)) return st;
    if (!yes) return kEndOfList;
    if (!rec) return suite::kInvalidParameter;
    std::memset(rec->module_name, 0, sizeof rec->module_name);
    std::memset(rec->short_path, 0, sizeof rec->short_path);
    std::memset(rec->full_path, 0, sizeof rec->full_path);
    Status st;
    switch (ctx->format) {
      case kFormatPe: st = pe_modules(*ctx, *rec); break;
      case kFormatNe: st = ne_modules(*ctx, *rec); break;
      case kFormatLe:
      case kFormatLx: return lx_modules(*ctx, *rec);  // loaders of these formats are not asked
      default: return kNotApplicable;
    }
    if (st == kOk && rec->locate) locate(*ctx, *rec);
    return st;
  });
}

extern "C" BOOL WINAPI KorEndImportedModules(KorContext* ctx) {
  return publish([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    switch (ctx->format) {
      case kFormatPe: return end_step(*ctx, kSlotPeImportedModules);
      case kFormatNe: return end_step(*ctx, kSlotNeModuleRefs);
      case kFormatLe:
      case kFormatLx: return end_step(*ctx, kSlotLxImportedModules);
      default: return kNotApplicable;
    }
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
    PeImportRecord rec;
    char text[260];
    const Status st = c->walk.next_import(c->image.pe(), rec, text);
    std::memcpy(record, &rec, sizeof rec);  // zeroed by the walk on every call
    std::memcpy(name, text, std::strlen(text) + 1);
    return st;
  });
}

extern "C" BOOL WINAPI KorEndImports(KorContext* ctx) {
  return publish([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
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
