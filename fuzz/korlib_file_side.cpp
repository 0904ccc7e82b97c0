// The file side's exports over arbitrary bytes, called in any order: the input's
// first byte counts the calls that follow it, each byte of those picks one Get,
// End or query; the rest is the file. Walks of tables that share state (the
// LE/LX modules and procedures, the PE modules and their imports, the NE
// exports and named exports, resources and their names) get interleaved as no
// caller of kordump does. Nothing may read outside the input; an End right after
// an End finds no walk; a kept answer never changes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "korlib/file/detect.h"
#include "korlib/file/file_side.h"
#include "korlib/file/typelib_check.h"

using namespace kor;

namespace {
struct Call {
  std::function<Status(KorContext*, std::uint8_t*, char*)> get;
  std::function<Status(KorContext*)> end;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 0x7FFFFFFF) return 0;
  const std::size_t ops = std::min<std::size_t>(data[0], size - 1);
  const std::uint8_t* op = data + 1;
  const ByteView file(data + 1 + ops, static_cast<std::uint32_t>(size - 1 - ops));
  KorContext ctx;
  ctx.path = "c:\\fuzz\\input.dll";
  if (detect(file, ctx, [&] { return type_library_sound(file); })) return 0;
  auto bytes = std::make_unique<FileBytes>();
  bytes->view = file;
  bytes->file_size = file.size();
  ctx.file = std::move(bytes);

  using R = std::uint8_t*;
  const Call calls[] = {
      {[](KorContext* c, R r, char*) { return api::get_section_entries(c, reinterpret_cast<KorSectionEntry*>(r)); },
       api::end_section_entries},
      {[](KorContext* c, R r, char*) { return api::get_data_directories(c, reinterpret_cast<KorDataDirectory*>(r)); },
       api::end_data_directories},
      {[](KorContext* c, R r, char*) {
         auto* m = reinterpret_cast<KorModuleFile*>(r);
         std::memset(m, 0, sizeof *m);
         return api::get_imported_modules(c, m);
       },
       api::end_imported_modules},
      {[](KorContext* c, R r, char* n) { return api::get_imports(c, r, n); }, api::end_imports},
      {[](KorContext* c, R r, char*) { return api::get_exports(c, r); }, api::end_exports},
      {[](KorContext* c, R r, char*) { return api::get_segment_entries(c, reinterpret_cast<KorSegmentEntry*>(r)); },
       api::end_segment_entries},
      {[](KorContext* c, R r, char*) { return api::get_resident_entries(c, r); }, api::end_resident_entries},
      {[](KorContext* c, R r, char*) { return api::get_non_resident_entries(c, r); }, api::end_non_resident_entries},
      {[](KorContext* c, R r, char*) { return api::get_imported_name_entries(c, reinterpret_cast<KorImportedName*>(r)); },
       api::end_imported_name_entries},
      {[](KorContext* c, R r, char*) { return api::get_named_exports(c, reinterpret_cast<KorNamedExport*>(r)); },
       api::end_named_exports},
      {[](KorContext* c, R, char* n) { return api::get_imported_procedures(c, n); }, api::end_imported_procedures},
      {[](KorContext* c, R r, char*) { return api::get_object_table_entries(c, reinterpret_cast<KorObjectEntry*>(r)); },
       api::end_object_table_entries},
      {[](KorContext* c, R r, char*) {
         return api::get_object_page_table_entries(c, reinterpret_cast<KorObjectPageEntry*>(r));
       },
       api::end_object_page_table_entries},
      {[](KorContext* c, R r, char*) { return api::get_resources(c, r); }, api::end_resources},
      {[](KorContext* c, R r, char*) { return api::get_resource_names(c, reinterpret_cast<KorNeResourceName*>(r)); },
       api::end_resource_names},
  };
  constexpr std::size_t kCalls = sizeof calls / sizeof calls[0];
  alignas(8) std::uint8_t record[1024];
  char name[KOR_PATH];
  bool imports = false, exports = false, objects = false;
  int known = 0;  // which of the three were answered
  std::uint32_t runtime = 0;
  for (std::size_t i = 0; i < ops; ++i) {
    const std::uint8_t o = op[i];
    const std::size_t which = o % (kCalls + 4);
    if (which < kCalls) {
      const Call& c = calls[which];
      if (o & 0x80) {
        // The walk was ended (a PE file's End of imports has nothing to end: always kOk).
        const bool pe_imports = which == 3 && ctx.format == kFormatPe;
        if (c.end(&ctx) == kOk && c.end(&ctx) == kOk && !pe_imports) __builtin_trap();
      } else {
        // A few steps at a time, so that walks stand in the middle of their tables.
        for (int n = 0; n < 1 + (o >> 5 & 3) * 8; ++n)
          if (c.get(&ctx, record, name) != kOk) break;
      }
      continue;
    }
    bool yes = false;
    switch (which - kCalls) {
      case 0:
        if (api::has_imports(&ctx, yes) == kOk) {
          if (known & 1 && yes != imports) __builtin_trap();
          imports = yes, known |= 1;
        }
        if (api::has_exports(&ctx, yes) == kOk) {
          if (known & 2 && yes != exports) __builtin_trap();
          exports = yes, known |= 2;
        }
        break;
      case 1:
        if (api::has_objects(&ctx, yes) == kOk) {
          if (known & 4 && yes != objects) __builtin_trap();
          objects = yes, known |= 4;
        }
        (void)api::can_register(ctx, o & 0x80, yes);
        break;
      case 2: {
        std::uint32_t code = 0;
        if (api::get_vb_type(&ctx, code) == kOk) {
          if (runtime && code != runtime) __builtin_trap();
          runtime = code;
        }
        char desc[256], internal[256];
        (void)api::get_internal_module_desc(&ctx, desc, internal);
        (void)api::get_module_name(&ctx, name);
        break;
      }
      default: {
        std::uint32_t crc = 0;
        (void)api::get_crc(&ctx, &crc);
        (void)api::get_imported_entry_name(&ctx, static_cast<std::uint16_t>(o * 0x101), name);
        (void)api::header(&ctx, 1 + o % 5, record);
        break;
      }
    }
  }
  ctx.end_all_walks();
  return 0;
}
