// The file side's exports as portable calls over a context and its file's bytes.
// Each Kor* export of the file side is one of these inside the DLL's result shape;
// the Linux kordump calls them directly. They hold everything the exports
// promise: the checks in their documented order (the context, then the caller's
// buffers, then the format), the walks' cursors in the context's slots, the
// answers kept in the context. What only a platform can do (search a module's
// file, load a type library, ask the file services) goes through the context's
// Host.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/status.h"
#include "korlib/file/context.h"
#include "korlib/file/ne_lx_core.h"
#include "korlib/file/pe_image.h"
#include "korlib/file/pe_walks.h"
#include "korlib_records.h"

namespace kor {
// ERROR_NOT_SUPPORTED: a Host that cannot give an answer says so with this; the
// caller then knows the answer is missing, not "no".
inline constexpr Status kNotSupported = 50;

// What the file side needs of the platform. The defaults are those of a platform
// without one: nothing located, the names and the export table kept in the
// library's own memory, and kNotSupported for every question only a platform
// answers.
class Host {
public:
  virtual ~Host() = default;
  // Searches the file of rec.module_name as the loader would, for an NE or PE
  // context; fills found, short_path and full_path. Never fails the walk.
  virtual void locate(const KorContext& ctx, KorModuleFile& rec);
  // The name of data directory `index` (below 16) into out[size] (size > 0).
  virtual void directory_name(std::uint32_t index, char* out, std::uint32_t size);
  // The store the NE exports walk joins entries and names through.
  [[nodiscard]] virtual Status export_names(std::unique_ptr<nx::ExportNames>& out);
  // The type-library loader's answer for the context's file.
  [[nodiscard]] virtual Status type_library(const KorContext& ctx, bool& yes);
  // The short form of the context's path (not yet lower-cased).
  [[nodiscard]] virtual Status short_path(const KorContext& ctx, std::string& out);
  // CRC-32 of a file whose view holds only its start.
  [[nodiscard]] virtual Status file_crc(const KorContext& ctx, std::uint32_t& crc);
  // The file services' 60-byte attributes record.
  [[nodiscard]] virtual Status attributes(const KorContext& ctx, std::uint8_t* out);
  // Whether the file holds `text` (no case, whole word), as the file services search.
  [[nodiscard]] virtual Status find_text(const KorContext& ctx, const char* text, bool& found);
  // The platform's size of the file's version information; 0 with the reason
  // when it has none.
  [[nodiscard]] virtual Status version_info_size(KorContext& ctx, std::uint32_t& size);
};

// The context's Host, or the one of no platform.
Host& host_of(const KorContext& ctx);

// Module, procedure and resource type names compare without regard to the case
// of A-Z, as the queries compare them.
bool same_nocase(std::string_view a, std::string_view b);

// The data directories' names as the library's string table gives them.
const char* data_directory_name(std::uint32_t index);

// The formats an export applies to.
inline bool is_ne(const KorContext& c) { return c.format == kFormatNe; }
inline bool is_pe(const KorContext& c) { return c.format == kFormatPe; }
inline bool is_linear(const KorContext& c) { return c.format == kFormatLe || c.format == kFormatLx; }
inline bool is_lx(const KorContext& c) { return c.format == kFormatLx; }
inline bool is_ne_or_linear(const KorContext& c) { return is_ne(c) || is_linear(c); }
using Applies = bool (*)(const KorContext&);

// The checks that open the exports, in their order: the context (87 null,
// 0x20000006 not open), the caller's record (87), the file's format (0x20000008).
inline Status open_checks(const KorContext* ctx, const void* record, Applies applies) {
  if (auto st = check_context(ctx)) return st;
  if (!record) return suite::kInvalidParameter;
  if (applies && !applies(*ctx)) return kNotApplicable;
  return kOk;
}
inline Status open_checks(const KorContext* ctx, Applies applies) {
  if (auto st = check_context(ctx)) return st;
  if (applies && !applies(*ctx)) return kNotApplicable;
  return kOk;
}

// Runs one step of the walk in `slot`: a missing cursor is made and started first.
// `start(cursor)` returns kOk, kEndOfList (nothing to walk) or a failure;
// `produce(cursor)` gives the next record. Whatever ends the walk (its end, a
// failure) empties the slot, which releases what the cursor holds.
template <class C, class Start, class Produce>
Status walk_step(KorContext& ctx, Slot slot, Start&& start, Produce&& produce) {
  C* c = ctx.cursor<C>(slot);
  if (!c) {
    auto owned = std::make_unique<C>();
    if (auto st = start(*owned)) return st;
    c = owned.get();
    ctx.cursors[slot] = std::move(owned);
  }
  const Status st = produce(*c);
  if (st != kOk) ctx.end_walk(slot);
  return st;
}

// The End call of a walk: kOk when one was in progress, else 0x20000006.
inline Status end_step(KorContext& ctx, Slot slot) { return ctx.end_walk(slot) ? kOk : kNotOpen; }

// The context as KorOpen leaves it, over the one view every query and walk of it
// reads: the full path lower-cased, the format detected. `is_typelib` says
// whether a file without "MZ" is a type library.
[[nodiscard]] Status open_file(KorContext& ctx, const std::string& full_path, Host& host,
                               std::unique_ptr<FileBytes> file, const std::function<bool()>& is_typelib);

// Checks the context's view as the NE and LE/LX walkers read it and fills img.
[[nodiscard]] Status open_nx(const KorContext& ctx, nx::Image& img);

// Imports known? Filled into the context's cache; a failure to look is not cached.
// Formats outside 1 to 6: 87.
[[nodiscard]] Status has_imports(KorContext& ctx, bool& yes);
// The imported-modules walk and its end as the exports run them (no context
// check), for the queries that run a context's own walk.
[[nodiscard]] Status imported_modules_next(KorContext& ctx, KorModuleFile& rec);
[[nodiscard]] Status imported_modules_end(KorContext& ctx);
// Does the PE export table name the entry point `bit` (0 DllGetClassObject,
// 1 DllRegisterServer, 2 DllUnregisterServer)? Read from the view, never loaded.
bool exports_entry(KorContext& ctx, int bit);

// One call per export: the export's name without "Kor", the record and buffers
// its caller passes, the Status its result shape publishes.
namespace api {
[[nodiscard]] Status header(const KorContext* ctx, std::uint32_t kind, void* buffer);

[[nodiscard]] Status get_section_entries(KorContext* ctx, KorSectionEntry* entry);
[[nodiscard]] Status end_section_entries(KorContext* ctx);
[[nodiscard]] Status get_data_directories(KorContext* ctx, KorDataDirectory* entry);
[[nodiscard]] Status end_data_directories(KorContext* ctx);
[[nodiscard]] Status get_imported_modules(KorContext* ctx, KorModuleFile* rec);
[[nodiscard]] Status end_imported_modules(KorContext* ctx);
// PE: the procedures of the module the modules walk stands on (name: KOR_PATH
// characters); NE: the relocations (name unused).
[[nodiscard]] Status get_imports(KorContext* ctx, void* record, char* name);
[[nodiscard]] Status end_imports(KorContext* ctx);
[[nodiscard]] Status get_exports(KorContext* ctx, void* record);
[[nodiscard]] Status end_exports(KorContext* ctx);
[[nodiscard]] Status get_segment_entries(KorContext* ctx, KorSegmentEntry* entry);
[[nodiscard]] Status end_segment_entries(KorContext* ctx);
[[nodiscard]] Status get_resident_entries(KorContext* ctx, void* entry);
[[nodiscard]] Status end_resident_entries(KorContext* ctx);
[[nodiscard]] Status get_non_resident_entries(KorContext* ctx, void* entry);
[[nodiscard]] Status end_non_resident_entries(KorContext* ctx);
[[nodiscard]] Status get_imported_name_entries(KorContext* ctx, KorImportedName* entry);
[[nodiscard]] Status end_imported_name_entries(KorContext* ctx);
[[nodiscard]] Status get_named_exports(KorContext* ctx, KorNamedExport* entry);
[[nodiscard]] Status end_named_exports(KorContext* ctx);
[[nodiscard]] Status get_imported_entry_name(KorContext* ctx, std::uint16_t offset, char* buffer);
[[nodiscard]] Status get_imported_procedures(KorContext* ctx, char* name);
[[nodiscard]] Status end_imported_procedures(KorContext* ctx);
[[nodiscard]] Status get_object_table_entries(KorContext* ctx, KorObjectEntry* entry);
[[nodiscard]] Status end_object_table_entries(KorContext* ctx);
[[nodiscard]] Status get_object_page_table_entries(KorContext* ctx, KorObjectPageEntry* entry);
[[nodiscard]] Status end_object_page_table_entries(KorContext* ctx);
[[nodiscard]] Status get_resources(KorContext* ctx, void* entry);
[[nodiscard]] Status end_resources(KorContext* ctx);
[[nodiscard]] Status get_resource_names(KorContext* ctx, KorNeResourceName* entry);
[[nodiscard]] Status end_resource_names(KorContext* ctx);

[[nodiscard]] Status has_imports(KorContext* ctx, bool& yes);
[[nodiscard]] Status has_exports(KorContext* ctx, bool& yes);
// Buffers of 256 characters, either null.
[[nodiscard]] Status get_internal_module_desc(KorContext* ctx, char* description, char* module_name);
// Buffers of KOR_PATH characters.
[[nodiscard]] Status get_module_name(KorContext* ctx, char* buffer);
[[nodiscard]] Status get_long_file_name(KorContext* ctx, char* buffer);
[[nodiscard]] Status get_short_file_name(KorContext* ctx, char* buffer);
[[nodiscard]] Status get_crc(KorContext* ctx, std::uint32_t* crc);
[[nodiscard]] Status get_attributes(KorContext* ctx, void* attributes);
[[nodiscard]] Status get_vb_type(KorContext* ctx, std::uint32_t& code);
[[nodiscard]] Status has_version_info(KorContext* ctx, std::uint32_t& size);
// The queries that also take a file reference get the context it stands for
// (the caller's, or one opened for the call); a test that cannot be made
// answers no, unless the Host says it cannot answer (kNotSupported).
[[nodiscard]] Status has_type_library(KorContext& ctx, bool& yes);
[[nodiscard]] Status has_objects(KorContext* ctx, bool& yes);
[[nodiscard]] Status can_register(KorContext& ctx, bool reg, bool& yes);
}  // namespace api
}  // namespace kor
