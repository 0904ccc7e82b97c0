// Single questions about an opened file. Inspecting never runs the file's code:
// whether a DLL serves class objects or registers itself is read from its export
// table, not found by loading it.
#define KORLIB_BUILD
#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <memory>

#include "common/crc32.h"
#include "korlib.h"
#include "korlib/file/ne_shell_win.h"
#include "korlib/file/pe_walks.h"
#include "korlib/file/typelib_win.h"
#include "pelfile.h"

namespace kor {
namespace {
static_assert(sizeof(PelFileAttributes) == KOR_ATTRIBUTES_SIZE, "the context keeps the companion's record");

void lower(char* s) {
  for (; *s; ++s)
    if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s - 'A' + 'a');
}

bool same_text_nocase(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

// Copies at most 259 characters and a NUL.
void copy_path(char* dst, const std::string& src) {
  const std::size_t n = std::min<std::size_t>(src.size(), MAX_PATH - 1);
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

// Does the PE file's export table name `entry`? Read from the context's view,
// never loaded.
bool exports_entry(const KorContext& ctx, const char* entry) {
  PeImage pe;
  if (pe.open(ctx.bytes())) return false;
  PeExportWalk walk;
  KorPeExport rec;
  while (walk.next(pe, rec) == kOk)
    if (rec.kind == kExportNamed && std::strcmp(rec.name, entry) == 0) return true;
  return false;
}

// The type-library test once a context.
bool has_type_library(KorContext& ctx) {
  if (!ctx.typelib_known) {
    ctx.has_typelib = type_library_test(ctx.path.c_str(), ctx.bytes());
    ctx.typelib_known = true;
  }
  return ctx.has_typelib;
}

// The context a query works on: the caller's, or a temporary one opened on the
// path that a file reference stands for (closed again when this goes).
class QueryContext {
public:
  QueryContext(KorContext* ctx, DWORD ref) : ctx_(ctx) {
    if (ctx_) return;
    char path[MAX_PATH] = {};
    if (!PelResolveFileRef(ref, path)) return;
    temp_ = KorOpen(path);
    ctx_ = temp_;
  }
  ~QueryContext() {
    if (temp_) KorClose(temp_);
  }
  KorContext* get() const { return ctx_; }

private:
  KorContext* ctx_ = nullptr;
  KorContext* temp_ = nullptr;
};

// The runtime a file depends on, by the first imported module that names one.
DWORD runtime_of(const char* module) {
  static const struct { const char* name; DWORD code; } kRuntimes[] = {
      {"msvbvm60.dll", KOR_RUNTIME_MSVBVM60}, {"msvbvm50.dll", KOR_RUNTIME_MSVBVM50},
      {"vb40032.dll", KOR_RUNTIME_VB40},      {"vb40016", KOR_RUNTIME_VB40},
      {"vbrun300", KOR_RUNTIME_VBRUN300},     {"vbrun200", KOR_RUNTIME_VBRUN200},
      {"vbrun100", KOR_RUNTIME_VBRUN100},
  };
  for (const auto& r : kRuntimes)
    if (same_text_nocase(module, r.name)) return r.code;
  return 0;
}

// NE module description and module name, as the first entries of the
// non-resident and resident names tables.
Status internal_module_desc(KorContext& ctx, char* description, char* module_name) {
  if (ctx.format != kFormatNe) return kNotApplicable;
  if (!description && !module_name) return kOk;
  NxCursor c;
  if (auto st = open_nx(ctx, c)) return st;
  if (description && c.img.size_of(KOR_NE_NONRESIDENT_NAMES))
    if (auto st = nx::first_name(c.img, nx::NameTable::kNonResident, description)) return st;
  if (module_name && c.img.size_of(KOR_NE_RESIDENT_NAMES))
    if (auto st = nx::first_name(c.img, nx::NameTable::kResident, module_name)) return st;
  return kOk;
}

}  // namespace
}  // namespace kor

using namespace kor;

extern "C" BOOL WINAPI KorGetInternalModuleDesc(KorContext* ctx, char* description, char* module_name) {
  return publish([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    return internal_module_desc(*ctx, description, module_name);
  });
}

extern "C" BOOL WINAPI KorGetModuleName(KorContext* ctx, char* buffer) {
  return publish([&]() -> Status {
    if (auto st = open_checks(ctx, buffer, nullptr)) return st;
    buffer[0] = 0;
    if (ctx->format == kFormatNe) return internal_module_desc(*ctx, buffer, nullptr);
    const std::size_t slash = ctx->path.rfind('\\');
    copy_path(buffer, slash == std::string::npos ? ctx->path : ctx->path.substr(slash + 1));
    return kOk;
  });
}

extern "C" BOOL WINAPI KorGetLongFileName(KorContext* ctx, char* buffer) {
  return publish([&]() -> Status {
    if (auto st = open_checks(ctx, buffer, nullptr)) return st;
    copy_path(buffer, ctx->path);
    return kOk;
  });
}

extern "C" BOOL WINAPI KorGetShortFileName(KorContext* ctx, char* buffer) {
  return publish([&]() -> Status {
    if (auto st = open_checks(ctx, buffer, nullptr)) return st;
    if (ctx->short_path.empty()) {
      char path[MAX_PATH] = {};
      SetLastError(0);
      if (!PelGetShortPath(ctx->path.c_str(), path)) return GetLastError() ? GetLastError() : suite::kFileNotFound;
      path[MAX_PATH - 1] = 0;
      lower(path);
      ctx->short_path = path;
    }
    copy_path(buffer, ctx->short_path);
    return kOk;
  });
}

extern "C" BOOL WINAPI KorGetCRC(KorContext* ctx, DWORD* crc) {
  return publish([&]() -> Status {
    if (!crc) return suite::kInvalidParameter;  // before the context, as callers rely on
    if (auto st = check_context(ctx)) return st;
    if (!ctx->crc) {
      // From the bytes already in view when they are the whole file; of a larger
      // file (whose view holds its start) the file services read it all.
      const ByteView b = ctx->bytes();
      if (ctx->file && ctx->file->file_size == b.size()) {
        ctx->crc = ~suite::crc32_update8(0xFFFFFFFFu, b.data(), b.size());
      } else {
        DWORD value = 0;
        SetLastError(0);
        if (!PelGetFileCrc(ctx->path.c_str(), &value)) return GetLastError() ? GetLastError() : suite::kReadFault;
        ctx->crc = value;
      }
    }
    *crc = ctx->crc;
    return kOk;
  });
}

extern "C" BOOL WINAPI KorGetAttributes(KorContext* ctx, void* attributes) {
  return publish([&]() -> Status {
    if (auto st = open_checks(ctx, attributes, nullptr)) return st;
    if (!ctx->attributes) {
      auto rec = std::make_unique<std::array<std::uint8_t, KOR_ATTRIBUTES_SIZE>>();
      SetLastError(0);
      if (!PelGetFileAttributes(ctx->path.c_str(), reinterpret_cast<PelFileAttributes*>(rec->data())))
        return GetLastError() ? GetLastError() : suite::kReadFault;
      ctx->attributes = std::move(rec);
    }
    std::memcpy(attributes, ctx->attributes->data(), KOR_ATTRIBUTES_SIZE);
    return kOk;
  });
}

extern "C" DWORD WINAPI KorGetVBType(KorContext* ctx) {
  return value<DWORD>([&](DWORD& out) -> Status {
    if (auto st = check_context(ctx)) return st;
    if (!ctx->runtime_known) {
      DWORD code = KOR_RUNTIME_NONE;
      KorModuleFile rec;
      std::memset(&rec, 0, sizeof rec);
      KorEndImportedModules(ctx);  // a walk of its own from the first module, not the rest of the caller's
      while (KorGetImportedModules(ctx, &rec)) {
        rec.module_name[sizeof rec.module_name - 1] = 0;
        if (const DWORD c = runtime_of(rec.module_name)) {
          code = c;
          break;
        }
      }
      KorEndImportedModules(ctx);
      ctx->runtime = code;
      ctx->runtime_known = true;
    }
    out = ctx->runtime;
    return kOk;
  });
}

extern "C" DWORD WINAPI KorHasVersionInfo(KorContext* ctx) {
  return value<DWORD>([&](DWORD& out) -> Status {
    if (auto st = check_context(ctx)) return st;
    out = version_info_size(*ctx);
    return out ? kOk : ctx->version->read.error;
  });
}

extern "C" BOOL WINAPI KorHasTypeLibrary(KorContext* ctx, DWORD file_ref) {
  return value<BOOL>([&](BOOL& out) -> Status {
    if (ctx)
      if (auto st = check_context(ctx)) return st;
    QueryContext q(ctx, file_ref);
    out = q.get() && has_type_library(*q.get());
    return kOk;  // a test that cannot be made answers no, without an error
  });
}

extern "C" BOOL WINAPI KorHasObjects(KorContext* ctx) {
  return value<BOOL>([&](BOOL& out) -> Status {
    if (auto st = check_context(ctx)) return st;
    if (ctx->format != kFormatPe) return kOk;
    if (!ctx->objects_known) {
      bool yes = false;
      if (ctx->type == kTypeApplication) {
        bool imports = false;
        if (has_imports(*ctx, imports) == kOk && imports) {
          KorModuleFile rec;
          std::memset(&rec, 0, sizeof rec);
          KorEndImportedModules(ctx);  // from the first module, not where the caller's walk stands
          while (!yes && KorGetImportedModules(ctx, &rec)) {
            rec.module_name[sizeof rec.module_name - 1] = 0;
            if (!same_text_nocase(rec.module_name, "ole32.dll")) continue;
            KorPeImport imp;
            char name[MAX_PATH];
            while (KorGetImports(ctx, &imp, name))
              if (same_text_nocase(name, "CoRegisterClassObject")) {
                yes = true;
                break;
              }
          }
          KorEndImportedModules(ctx);
        }
      } else if (ctx->type == kTypeDll) {
        yes = exports_entry(*ctx, "DllGetClassObject");
      }
      ctx->has_objects = yes;
      ctx->objects_known = true;
    }
    out = ctx->has_objects;
    return kOk;
  });
}

extern "C" BOOL WINAPI KorCanRegister(KorContext* ctx, DWORD file_ref, BOOL reg) {
  return value<BOOL>([&](BOOL& out) -> Status {
    if (ctx)
      if (auto st = check_context(ctx)) return st;
    QueryContext q(ctx, file_ref);
    KorContext* c = q.get();
    if (!c) return kOk;
    if (reg && has_type_library(*c)) {
      out = TRUE;
    } else if (c->format == kFormatPe && c->type == kTypeDll) {
      out = exports_entry(*c, reg ? "DllRegisterServer" : "DllUnregisterServer");
    } else if (c->format == kFormatPe && c->type == kTypeApplication) {
      DWORD found = 0;
      out = PelFindTextInFile(c->path.c_str(), reg ? "regserver" : "unregserver", 1, 1, &found) && found;
    }
    return kOk;
  });
}
