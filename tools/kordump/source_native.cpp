#include "tools/kordump/source_native.h"

#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "common/crc32.h"
#include "companions/pelfile/core/text_search.h"
#include "korlib/file/detect.h"
#include "korlib/file/table_size.h"
#include "korlib/file/typelib_check.h"
#include "tools/kordump/native_version_typelib.h"
#include "tools/kordump/pe_extra.h"
#include "tools/kordump/tables.h"

namespace kordump {
using namespace kor;

namespace {
// Whether an NE file has a resource of a type: `type_id` a number, or `type_name`
// a text. Unknown when the resource table cannot be read to its end.
enum class Has { No, Yes, Unknown };
Has ne_resource_type(const KorContext& ctx, std::uint32_t type_id, const char* type_name) {
  nx::Image img = nx::header_image(ctx);
  if (!img.size_of(KOR_NE_RESOURCES)) return Has::No;
  Status st = open_nx(ctx, img);
  nx::ResourcesWalk walk;
  if (st == kOk) st = walk.start(img);
  KorNeResource r;
  while (st == kOk && (st = walk.next(r)) == kOk) {
    const bool named = !(r.type_id & 0x8000);
    if (type_name ? named && same_nocase(record_text(r.type_name, 256), type_name)
                  : !named && (r.type_id & 0x7FFFu) == type_id)
      return Has::Yes;
  }
  return st == kEndOfList ? Has::No : Has::Unknown;
}

}  // namespace

NativeSource::NativeSource(ByteView bytes, std::string path, std::uint64_t file_size)
    : file_(bytes), path_(std::move(path)), file_size_(file_size) {}
NativeSource::~NativeSource() {
  if (crc_thread_.joinable()) crc_thread_.join();
}

Status NativeSource::open() {
  auto file = std::make_unique<FileBytes>();
  file->view = file_;
  file->file_size = file_size_ > file_.size() ? file_size_ : file_.size();
  // Only the platform's loader can say whether a file without "MZ" is a type
  // library; the structural check it gets first stands in for it.
  return open_file(ctx_, path_, host_, std::move(file), [&] { return type_library_sound(file_); });
}

bool NativeSource::header(std::uint32_t kind, std::uint8_t* out) { return api::header(&ctx_, kind, out) == kOk; }

std::uint32_t NativeSource::table_size(const std::uint8_t* header, std::uint32_t kind, std::uint32_t table) {
  const TableSize t = kor::table_size(ByteView(header, table_header_size(kind)), kind, table);
  // A size that cannot be worked out is reported as 0, so the caller cannot tell it from an empty
  // table.
  return t.status ? 0 : t.size;
}

Status NativeSource::next(Walk which, void* r, char* name) {
  KorContext* c = &ctx_;
  switch (which) {
    case Walk::kSections: return api::get_section_entries(c, static_cast<KorSectionEntry*>(r));
    case Walk::kDirectories: return api::get_data_directories(c, static_cast<KorDataDirectory*>(r));
    case Walk::kModules: return api::get_imported_modules(c, static_cast<KorModuleFile*>(r));
    case Walk::kImports: return api::get_imports(c, r, name);
    case Walk::kExports: return api::get_exports(c, r);
    case Walk::kSegments: return api::get_segment_entries(c, static_cast<KorSegmentEntry*>(r));
    case Walk::kResidentNames: return api::get_resident_entries(c, r);
    case Walk::kNonResidentNames: return api::get_non_resident_entries(c, r);
    case Walk::kImportedNames: return api::get_imported_name_entries(c, static_cast<KorImportedName*>(r));
    case Walk::kRelocations: return api::get_imports(c, r, nullptr);
    case Walk::kNamedExports: return api::get_named_exports(c, static_cast<KorNamedExport*>(r));
    case Walk::kResources: return api::get_resources(c, r);
    case Walk::kResourceNames: return api::get_resource_names(c, static_cast<KorNeResourceName*>(r));
    case Walk::kObjects: return api::get_object_table_entries(c, static_cast<KorObjectEntry*>(r));
    case Walk::kObjectPages: return api::get_object_page_table_entries(c, static_cast<KorObjectPageEntry*>(r));
    case Walk::kImportedProcedures: return api::get_imported_procedures(c, name);
  }
  return kNotApplicable;
}

void NativeSource::end(Walk which) {
  KorContext* c = &ctx_;
  Status st = kOk;  // as the Windows tool, the End calls' results are not asked
  switch (which) {
    case Walk::kSections: st = api::end_section_entries(c); break;
    case Walk::kDirectories: st = api::end_data_directories(c); break;
    case Walk::kModules: st = api::end_imported_modules(c); break;
    case Walk::kImports:
    case Walk::kRelocations: st = api::end_imports(c); break;
    case Walk::kExports: st = api::end_exports(c); break;
    case Walk::kSegments: st = api::end_segment_entries(c); break;
    case Walk::kResidentNames: st = api::end_resident_entries(c); break;
    case Walk::kNonResidentNames: st = api::end_non_resident_entries(c); break;
    case Walk::kImportedNames: st = api::end_imported_name_entries(c); break;
    case Walk::kNamedExports: st = api::end_named_exports(c); break;
    case Walk::kResources: st = api::end_resources(c); break;
    case Walk::kResourceNames: st = api::end_resource_names(c); break;
    case Walk::kObjects: st = api::end_object_table_entries(c); break;
    case Walk::kObjectPages: st = api::end_object_page_table_entries(c); break;
    case Walk::kImportedProcedures: st = api::end_imported_procedures(c); break;
  }
  (void)st;
}

bool NativeSource::imported_entry_name(std::uint16_t offset, char* name) {
  return api::get_imported_entry_name(&ctx_, offset, name) == kOk;
}

bool NativeSource::has_imports() {
  bool yes = false;
  return api::has_imports(&ctx_, yes) == kOk && yes;
}

bool NativeSource::has_exports() {
  bool yes = false;
  return api::has_exports(&ctx_, yes) == kOk && yes;
}

Answer<std::string> NativeSource::module_name() {
  char name[KOR_PATH] = {};
  if (api::get_module_name(&ctx_, name)) return {};
  // An NE file's own text (its module description); else the path's, as it is.
  if (ctx_.format == kFormatNe) return answer(record_text(name, KOR_PATH));
  return answer(std::string(name, strnlen(name, KOR_PATH)));
}

Answer<std::string> NativeSource::short_name() {
  char name[KOR_PATH] = {};
  if (api::get_short_file_name(&ctx_, name)) return unavailable<std::string>();
  return answer(std::string(name, strnlen(name, KOR_PATH)));
}

void NativeSource::begin_crc() {
  if (ctx_.crc || crc_thread_.joinable()) return;
  try {
    crc_thread_ = std::thread([this] { crc_status_ = api::get_crc(&ctx_, &crc_); });
  } catch (const std::system_error&) {
    // No thread to be had: crc() works it out itself.
  }
}

Answer<std::uint32_t> NativeSource::crc() {
  if (crc_thread_.joinable()) {
    crc_thread_.join();
    if (crc_status_) return {};
    return answer(crc_);
  }
  std::uint32_t value = 0;
  if (api::get_crc(&ctx_, &value)) return {};
  return answer(value);
}

bool NativeSource::internal_module_desc(std::string& description, std::string& name) {
  char desc[256] = {}, internal[256] = {};
  if (api::get_internal_module_desc(&ctx_, desc, internal)) return false;
  description = record_text(desc, 256);
  name = record_text(internal, 256);
  return true;
}

std::uint32_t NativeSource::basic_runtime() {
  std::uint32_t code = 0;
  return api::get_vb_type(&ctx_, code) == kOk ? code : 0;
}

Answer<std::uint32_t> NativeSource::version_info_bytes() {
  std::uint32_t size = 0;
  const Status st = api::has_version_info(&ctx_, size);
  if (st == kNotSupported) return unavailable<std::uint32_t>();
  if (st) return {};
  return answer(size);
}

Answer<bool> NativeSource::has_type_library() {
  bool yes = false;
  if (api::has_type_library(ctx_, yes)) return unavailable<bool>();
  return answer(yes);
}

bool NativeSource::has_objects() {
  bool yes = false;
  return api::has_objects(&ctx_, yes) == kOk && yes;
}

Answer<bool> NativeSource::can_register(bool reg) {
  bool yes = false;
  if (api::can_register(ctx_, reg, yes)) return unavailable<bool>();
  return answer(yes);
}

// The view holds the whole file, or (a large file) only its start: then the CRC
// reads the file itself, a block at a time.
Status NativeSource::Host::file_crc(const KorContext&, std::uint32_t& crc) {
  std::ifstream in(src_.path_, std::ios::binary);
  if (!in) return suite::kReadFault;
  std::vector<char> block(1u << 20);
  std::uint32_t c = 0xFFFFFFFFu;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
    c = suite::crc32_update8(c, block.data(), static_cast<std::size_t>(in.gcount()));
  crc = ~c;
  return kOk;
}

// A program that registers itself names its switch: looked for in the view as
// the file services look in the file.
Status NativeSource::Host::find_text(const KorContext& ctx, const char* text, bool& found) {
  pel::TextSearch search(text, true, true);
  const ByteView b = ctx.bytes();
  found = search.feed(b.data(), b.size());
  return kOk;
}

// The platform reads version information from the VERSION resource of PE and NE
// files only: without one the answer is none, read from the file. A PE file's
// is read as the platform reads it (native_version_typelib.cpp); an NE file's
// size as the platform counts it needs the platform.
Status NativeSource::Host::version_info_size(KorContext& ctx, std::uint32_t& size) {
  size = 0;
  if (ctx.format == kFormatPe) {
    const Answer<std::uint32_t> a = pe_version_info_bytes(ctx.bytes());
    if (a.unavailable) return kNotSupported;
    size = a.value;
    return kOk;
  }
  if (ctx.format != kFormatNe) return kOk;
  constexpr std::uint32_t kVersion = 16;
  return ne_resource_type(ctx, kVersion, nullptr) == Has::No ? kOk : kNotSupported;
}

// The loader reads a type library file, or an executable's first TYPELIB
// resource, which korlib checks before it asks the loader: read here as the
// loader reads it (native_version_typelib.cpp). Without one (or with a damaged
// one) the answer is no; an NE file's needs the platform's loader.
Status NativeSource::Host::type_library(const KorContext& ctx, bool& yes) {
  if (typelib_ < 0) {
    typelib_ = 0;
    if (ctx.format == kFormatTypeLib || ctx.format == kFormatPe) {
      const Answer<bool> a = file_has_type_library(ctx.bytes(), ctx.format == kFormatPe);
      typelib_ = a.unavailable ? 2 : a.value ? 1 : 0;
    } else if (ctx.format == kFormatNe && ne_resource_type(ctx, 0, "TYPELIB") != Has::No) {
      typelib_ = 2;
    }
  }
  yes = typelib_ == 1;
  return typelib_ == 2 ? kNotSupported : kOk;
}

void NativeSource::version_info(std::size_t max_rows, Report& r) {
  if (ctx_.format == kFormatPe) pe_version_info(ctx_.bytes(), max_rows, native_error_text, r);
}

void NativeSource::type_library(std::size_t max_rows, Report& r) {
  const Answer<bool> has = has_type_library();
  if (!has.unavailable && has.value && (ctx_.format == kFormatTypeLib || ctx_.format == kFormatPe))
    file_type_library(ctx_.bytes(), ctx_.format == kFormatPe, max_rows, r);
}

std::string NativeSource::error_text(Status code) { return native_error_text(code); }

std::string native_error_text(Status code) {
  std::string known = known_error_text(code);
  if (!known.empty()) return known;
  switch (code) {
    case suite::kFileNotFound: return "no such file";
    case suite::kAccessDenied: return "access denied";
    case suite::kOutOfMemory: return "out of memory";
    case suite::kInvalidParameter: return "invalid parameter";
    case suite::kOpenFailed: return "the file cannot be opened";
    default: return "error " + error_code(code);
  }
}

}  // namespace kordump
