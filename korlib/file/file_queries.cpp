// Single questions about an opened file, as the query exports answer them.
// Inspecting never runs the file's code: whether a DLL serves class objects or
// registers itself is read from its export table, not found by loading it.
#include <cstring>
#include <string_view>

#include "common/crc32.h"
#include "korlib/file/file_side.h"

namespace kor {
namespace {
void lower(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Copies at most KOR_PATH - 1 characters and a NUL.
void copy_path(char* dst, std::string_view src) {
  const std::size_t n = std::min<std::size_t>(src.size(), KOR_PATH - 1);
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

// The runtime a file depends on, by the first imported module that names one.
std::uint32_t runtime_of(const char* module) {
  static const struct { const char* name; std::uint32_t code; } kRuntimes[] = {
      {"msvbvm60.dll", KOR_RUNTIME_MSVBVM60}, {"msvbvm50.dll", KOR_RUNTIME_MSVBVM50},
      {"vb40032.dll", KOR_RUNTIME_VB40},      {"vb40016", KOR_RUNTIME_VB40},
      {"vbrun300", KOR_RUNTIME_VBRUN300},     {"vbrun200", KOR_RUNTIME_VBRUN200},
      {"vbrun100", KOR_RUNTIME_VBRUN100},
  };
  for (const auto& r : kRuntimes)
    if (same_nocase(module, r.name)) return r.code;
  return 0;
}

// Runs `each` over the imported modules from the first (not where a caller's
// walk stands) until it says stop; the walk is ended afterwards.
template <class Each>
void each_module(KorContext& ctx, Each&& each) {
  KorModuleFile rec;
  std::memset(&rec, 0, sizeof rec);  // nothing located
  (void)imported_modules_end(ctx);
  while (imported_modules_next(ctx, rec) == kOk) {
    rec.module_name[sizeof rec.module_name - 1] = 0;
    if (!each(rec)) break;
  }
  (void)imported_modules_end(ctx);
}
}  // namespace

bool same_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

namespace api {
Status header(const KorContext* ctx, std::uint32_t kind, void* buffer) {
  if (auto st = check_context(ctx)) return st;
  if (!buffer || kind < KOR_HEADER_DOS || kind > KOR_HEADER_LX) return suite::kInvalidParameter;
  const std::uint8_t* src = nullptr;
  std::size_t n = 0;
  switch (kind) {
    case KOR_HEADER_DOS: if (ctx->dos) src = ctx->dos->data(), n = kDosHeaderSize; break;
    case KOR_HEADER_NE: if (ctx->ne) src = ctx->ne->data(), n = kNeHeaderSize; break;
    case KOR_HEADER_PE: if (ctx->pe) src = ctx->pe->data(), n = kPeHeadersSize; break;
    default: if (ctx->lx) src = ctx->lx->data(), n = kLxHeaderSize; break;
  }
  if (!src) return kNotOpen;
  std::memcpy(buffer, src, n);
  return kOk;
}

// NE module description and module name, as the first entries of the
// non-resident and resident names tables.
Status get_internal_module_desc(KorContext* ctx, char* description, char* module_name) {
  if (auto st = check_context(ctx)) return st;
  if (!is_ne(*ctx)) return kNotApplicable;
  if (!description && !module_name) return kOk;
  nx::Image img;
  if (auto st = open_nx(*ctx, img)) return st;
  if (description && img.size_of(KOR_NE_NONRESIDENT_NAMES))
    if (auto st = nx::first_name(img, nx::NameTable::kNonResident, description)) return st;
  if (module_name && img.size_of(KOR_NE_RESIDENT_NAMES))
    if (auto st = nx::first_name(img, nx::NameTable::kResident, module_name)) return st;
  return kOk;
}

Status get_module_name(KorContext* ctx, char* buffer) {
  if (auto st = open_checks(ctx, buffer, nullptr)) return st;
  buffer[0] = 0;
  if (is_ne(*ctx)) return get_internal_module_desc(ctx, buffer, nullptr);
  const std::string& path = ctx->path;
  const std::size_t slash = path.find_last_of("\\/");
  copy_path(buffer, slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1));
  return kOk;
}

Status get_long_file_name(KorContext* ctx, char* buffer) {
  if (auto st = open_checks(ctx, buffer, nullptr)) return st;
  copy_path(buffer, ctx->path);
  return kOk;
}

Status get_short_file_name(KorContext* ctx, char* buffer) {
  if (auto st = open_checks(ctx, buffer, nullptr)) return st;
  if (ctx->short_path.empty()) {
    std::string path;
    if (auto st = host_of(*ctx).short_path(*ctx, path)) return st;
    if (path.size() > KOR_PATH - 1) path.resize(KOR_PATH - 1);
    lower(path);
    ctx->short_path = std::move(path);
  }
  copy_path(buffer, ctx->short_path);
  return kOk;
}

Status get_crc(KorContext* ctx, std::uint32_t* crc) {
  if (!crc) return suite::kInvalidParameter;  // before the context, as callers rely on
  if (auto st = check_context(ctx)) return st;
  if (!ctx->crc) {
    // From the bytes already in view when they are the whole file; of a larger
    // file (whose view holds its start) the platform reads it all.
    const ByteView b = ctx->bytes();
    if (ctx->file && ctx->file->file_size == b.size()) {
      ctx->crc = ~suite::crc32_update8(0xFFFFFFFFu, b.data(), b.size());
    } else {
      std::uint32_t value = 0;
      if (auto st = host_of(*ctx).file_crc(*ctx, value)) return st;
      ctx->crc = value;
    }
  }
  *crc = ctx->crc;
  return kOk;
}

Status get_attributes(KorContext* ctx, void* attributes) {
  if (auto st = open_checks(ctx, attributes, nullptr)) return st;
  if (!ctx->attributes) {
    auto rec = std::make_unique<std::array<std::uint8_t, KOR_ATTRIBUTES_SIZE>>();
    if (auto st = host_of(*ctx).attributes(*ctx, rec->data())) return st;
    ctx->attributes = std::move(rec);
  }
  std::memcpy(attributes, ctx->attributes->data(), KOR_ATTRIBUTES_SIZE);
  return kOk;
}

Status get_vb_type(KorContext* ctx, std::uint32_t& code) {
  if (auto st = check_context(ctx)) return st;
  if (!ctx->runtime_known) {
    std::uint32_t found = KOR_RUNTIME_NONE;
    // A walk of its own in the modules slot: a caller's walk there is ended.
    each_module(*ctx, [&](const KorModuleFile& rec) {
      if (const std::uint32_t c = runtime_of(rec.module_name)) found = c;
      return found == KOR_RUNTIME_NONE;
    });
    ctx->runtime = found;
    ctx->runtime_known = true;
  }
  code = ctx->runtime;
  return kOk;
}

Status has_version_info(KorContext* ctx, std::uint32_t& size) {
  if (auto st = check_context(ctx)) return st;
  return host_of(*ctx).version_info_size(*ctx, size);
}

// The loader is asked at most once a context: the file is held unchanged from
// open to close. A Host that cannot ask leaves the answer to be asked again.
Status has_type_library(KorContext& ctx, bool& yes) {
  if (!ctx.typelib_known) {
    bool has = false;
    if (auto st = host_of(ctx).type_library(ctx, has)) return st;
    ctx.has_typelib = has;
    ctx.typelib_known = true;
  }
  yes = ctx.has_typelib;
  return kOk;
}

Status has_objects(KorContext* ctx, bool& yes) {
  if (auto st = check_context(ctx)) return st;
  yes = false;
  if (!is_pe(*ctx)) return kOk;
  if (!ctx->objects_known) {
    bool has = false;
    if (ctx->type == kTypeApplication) {
      bool imports = false;
      if (kor::has_imports(*ctx, imports) == kOk && imports)
        each_module(*ctx, [&](const KorModuleFile& rec) {
          if (!same_nocase(rec.module_name, "ole32.dll")) return true;
          KorPeImport imp;
          char name[KOR_PATH];
          while (get_imports(ctx, &imp, name) == kOk)
            if (same_nocase(name, "CoRegisterClassObject")) {
              has = true;
              break;
            }
          return !has;
        });
    } else if (ctx->type == kTypeDll) {
      has = exports_entry(*ctx, 0);
    }
    ctx->has_objects = has;
    ctx->objects_known = true;
  }
  yes = ctx->has_objects;
  return kOk;
}

Status can_register(KorContext& ctx, bool reg, bool& yes) {
  yes = false;
  if (reg) {
    if (auto st = has_type_library(ctx, yes)) return st;
    if (yes) return kOk;
  }
  if (is_pe(ctx) && ctx.type == kTypeDll) {
    yes = exports_entry(ctx, reg ? 1 : 2);
  } else if (is_pe(ctx) && ctx.type == kTypeApplication) {
    // A program that registers itself names its switch.
    bool found = false;
    if (auto st = host_of(ctx).find_text(ctx, reg ? "regserver" : "unregserver", found)) {
      if (st == kNotSupported) return st;
      found = false;  // a search that cannot run finds nothing
    }
    yes = found;
  }
  return kOk;
}
}  // namespace api
}  // namespace kor
