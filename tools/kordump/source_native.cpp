#include "tools/kordump/source_native.h"

#include <array>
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
// The data directories' names as korlib's string table gives them.
const char* const kDirectoryNames[kDataDirectoryCount] = {
    "Export Directory", "Import Directory", "Resource Directory", "Exception Directory",
    "Security Directory", "Base Relocation Table", "Debug Directory", "Architecture Specific Data",
    "Global Pointer Register Data", "Thread Local Storage Directory", "Load Configuration Directory",
    "Bound Import Directory", "Import Address Table", "Delay Load Import Descriptors",
    "COM+ Runtime Descriptor", "Reserved Directory"};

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

// A walk's state: the core's view of the file, and the walk itself.
template <class W>
struct Slot {
  PeImage pe;
  nx::Image img;
  W walk;
};
}  // namespace

struct NativeSource::Walks {
  std::unique_ptr<Slot<PeSectionWalk>> sections;
  std::unique_ptr<Slot<PeDataDirectoryWalk>> directories;
  std::unique_ptr<Slot<PeModuleWalk>> pe_modules;
  std::unique_ptr<Slot<PeExportWalk>> pe_exports;
  std::unique_ptr<Slot<nx::ModuleRefsWalk>> ne_modules;
  std::unique_ptr<Slot<nx::LxNamesWalk>> lx_names;  // imported modules and procedures share it
  std::unique_ptr<Slot<nx::SegmentsWalk>> segments;
  std::unique_ptr<Slot<nx::NamesWalk>> resident, nonresident;
  std::unique_ptr<Slot<nx::ImportedNamesWalk>> imported_names;
  std::unique_ptr<Slot<nx::RelocationsWalk>> relocations;
  std::unique_ptr<Slot<nx::NamedExportsWalk>> named_exports;
  struct NeExports {
    nx::ListExportNames names;
    nx::ExportsWalk walk;
    nx::Image img;
  };
  std::unique_ptr<NeExports> ne_exports;
  std::unique_ptr<Slot<nx::ResourcesWalk>> ne_resources;
  std::unique_ptr<Slot<nx::LxResourcesWalk>> lx_resources;
  std::unique_ptr<Slot<nx::ResourceNamesWalk>> resource_names;
  std::unique_ptr<Slot<nx::ObjectsWalk>> objects;
  std::unique_ptr<Slot<nx::ObjectPagesWalk>> object_pages;
  bool imports_known = false, has_imports = false;
  bool exports_known = false, has_exports = false;
  bool runtime_known = false;
  std::uint32_t runtime = 0;
};

namespace {
// The file as a walker reopening it sees it.
Status open_nx(const KorContext& ctx, ByteView file, nx::Image& img) {
  img = nx::header_image(ctx);
  std::uint32_t nh = 0;
  if (auto st = new_header(file, nh)) return st;
  img.file = file;
  img.hdr_off = nh;
  if (!img.file.has(nh, img.hdr.size())) return kNotExecutable;
  return kOk;
}
// As open_nx, for a walk whose table the header says is present.
Status open_walk(const KorContext& ctx, ByteView file, std::uint32_t table, nx::Image& img) {
  img = nx::header_image(ctx);
  if (!img.size_of(table)) return kEndOfList;
  return open_nx(ctx, file, img);
}

// One step of the walk in `slot`: a missing one is made and started first;
// whatever ends the walk empties the slot.
template <class S, class Start, class Next>
Status step(std::unique_ptr<S>& slot, Start&& start, Next&& next) {
  if (!slot) {
    auto made = std::make_unique<S>();
    if (auto st = start(*made)) return st;
    slot = std::move(made);
  }
  const Status st = next(*slot);
  if (st != kOk) slot.reset();
  return st;
}

bool is_linear(std::uint32_t f) { return f == kFormatLe || f == kFormatLx; }
}  // namespace

NativeSource::NativeSource(ByteView bytes, std::string path, std::uint64_t file_size)
    : file_(bytes), path_(std::move(path)), file_size_(file_size), walks_(std::make_unique<Walks>()) {}
NativeSource::~NativeSource() {
  if (crc_thread_.joinable()) crc_thread_.join();
}

Status NativeSource::open() {
  ctx_.path = path_;
  // Only the platform's loader can say whether a file without "MZ" is a type
  // library; the structural check it gets first stands in for it.
  return detect(file_, ctx_, [&] { return type_library_sound(file_); });
}

bool NativeSource::header(std::uint32_t kind, std::uint8_t* out) {
  const std::uint8_t* src = nullptr;
  std::size_t n = 0;
  switch (kind) {
    case KOR_HEADER_DOS: if (ctx_.dos) src = ctx_.dos->data(), n = kDosHeaderSize; break;
    case KOR_HEADER_NE: if (ctx_.ne) src = ctx_.ne->data(), n = kNeHeaderSize; break;
    case KOR_HEADER_PE: if (ctx_.pe) src = ctx_.pe->data(), n = kPeHeadersSize; break;
    case KOR_HEADER_LE:
    case KOR_HEADER_LX: if (ctx_.lx) src = ctx_.lx->data(), n = kLxHeaderSize; break;
    default: break;
  }
  if (!src) return false;
  std::memcpy(out, src, n);
  return true;
}

std::uint32_t NativeSource::table_size(const std::uint8_t* header, std::uint32_t kind, std::uint32_t table) {
  const TableSize t = kor::table_size(ByteView(header, table_header_size(kind)), kind, table);
  return t.status ? 0 : t.size;
}

Status NativeSource::imports_known(bool& yes) {
  Walks& w = *walks_;
  if (!w.imports_known) {
    bool has = false;
    if (ctx_.format == kFormatPe) {
      PeImage pe;
      if (auto st = pe.open(file_)) return st;
      if (auto st = pe_has_imports(pe, has)) return st;  // not an answer: nothing kept
    } else if (ctx_.format == kFormatNe || is_linear(ctx_.format)) {
      has = nx::header_image(ctx_).imports();
    }
    w.has_imports = has;
    w.imports_known = true;
  }
  yes = w.has_imports;
  return kOk;
}

Status NativeSource::module_step(KorModuleFile& rec) {
  bool yes = false;
  if (auto st = imports_known(yes)) return st;
  if (!yes) return kEndOfList;
  std::memset(rec.module_name, 0, sizeof rec.module_name);
  std::memset(rec.short_path, 0, sizeof rec.short_path);
  std::memset(rec.full_path, 0, sizeof rec.full_path);
  rec.found = 0;
  Walks& w = *walks_;
  switch (ctx_.format) {
    case kFormatPe:
      return step(w.pe_modules, [&](auto& s) { return s.pe.open(file_); },
                  [&](auto& s) {
                    char name[KOR_PATH];
                    const Status st = s.walk.next(s.pe, name);
                    if (st == kOk) std::memcpy(rec.module_name, name, sizeof name);
                    return st;
                  });
    case kFormatNe: {
      std::uint16_t reference = 0;
      const Status st = step(w.ne_modules,
                             [&](auto& s) -> Status {
                               if (auto e = open_walk(ctx_, file_, KOR_NE_IMPORTED_NAMES, s.img)) return e;
                               return s.walk.start(s.img);
                             },
                             [&](auto& s) { return s.walk.next(rec.module_name, reference); });
      rec.module_reference = reference;
      return st;
    }
    case kFormatLe:
    case kFormatLx: {
      char text[sizeof(KorLxName::name)];
      std::uint8_t len = 0;
      const Status st = step(w.lx_names,
                             [&](auto& s) -> Status {
                               if (auto e = open_walk(ctx_, file_, KOR_LX_IMPORTED_MODULES, s.img)) return e;
                               return s.walk.start(s.img, nx::LxNameList::kModules);
                             },
                             [&](auto& s) { return s.walk.next(text, len); });
      if (st == kOk) std::memcpy(rec.module_name, text, len);
      return st;
    }
    default: return kNotApplicable;
  }
}

Status NativeSource::exports_step(void* record) {
  Walks& w = *walks_;
  if (ctx_.format == kFormatNe)
    return step(w.ne_exports,
                [&](Walks::NeExports& s) -> Status {
                  if (auto st = open_nx(ctx_, file_, s.img)) return st;
                  return s.walk.start(s.img, s.names);
                },
                [&](Walks::NeExports& s) { return s.walk.next(*static_cast<KorNeExport*>(record)); });
  if (ctx_.format != kFormatPe) return kNotApplicable;
  KorPeExport& rec = *static_cast<KorPeExport*>(record);
  const bool fresh = !w.pe_exports;
  const Status st = step(w.pe_exports, [&](auto& s) { return s.pe.open(file_); },
                         [&](auto& s) { return s.walk.next(s.pe, rec); });
  // A walk from the first record to the end also finds the queries' entry points.
  if (fresh) walk_entries_ = 0;
  if (st == kOk && walk_entries_ >= 0) walk_entries_ |= entry_bits(rec);
  if (st == kEndOfList && walk_entries_ >= 0 && entries_ < 0) entries_ = walk_entries_;
  if (st != kOk) walk_entries_ = -1;
  return st;
}

Status NativeSource::next(Walk which, void* record, char* name) {
  Walks& w = *walks_;
  const std::uint32_t f = ctx_.format;
  const bool ne = f == kFormatNe, pe = f == kFormatPe, linear = is_linear(f);
  // An NE walk of the table `id`, started by `start(slot)`.
  auto nx_step = [&](auto& slot, std::uint32_t id, auto&& start, auto&& next) {
    return step(slot,
                [&](auto& s) -> Status {
                  if (auto st = open_walk(ctx_, file_, id, s.img)) return st;
                  return start(s);
                },
                next);
  };
  switch (which) {
    case Walk::kSections: {
      if (!pe) return kNotApplicable;
      KorSectionEntry header;
      const Status st = step(w.sections, [&](auto& s) { return s.pe.open(file_); },
                             [&](auto& s) { return s.walk.next(s.pe, header); });
      if (st == kOk) std::memcpy(record, &header, sizeof header);
      return st;
    }
    case Walk::kDirectories: {
      if (!pe) return kNotApplicable;
      auto* out = static_cast<KorDataDirectory*>(record);
      return step(w.directories, [&](auto& s) { return s.pe.open(file_); },
                  [&](auto& s) -> Status {
                    std::uint32_t i = 0;
                    if (auto st = s.walk.next(i)) return st;
                    KorDataDirectory rec{};
                    std::memset(out, 0, sizeof *out);
                    if (auto st = data_directory(s.pe, i, rec)) return st;
                    std::strncpy(rec.name, kDirectoryNames[i], sizeof rec.name - 1);
                    std::memcpy(out, &rec, sizeof rec);
                    return kOk;
                  });
    }
    case Walk::kModules: return module_step(*static_cast<KorModuleFile*>(record));
    case Walk::kImports:
    case Walk::kRelocations: {
      bool yes = false;
      if (auto st = imports_known(yes)) return st;
      if (!yes) return kEndOfList;
      if (ne)
        return nx_step(w.relocations, KOR_NE_SEGMENTS, [](auto& s) { return s.walk.start(s.img); },
                       [&](auto& s) { return s.walk.next(*static_cast<KorNeRelocation*>(record)); });
      if (!pe) return kNotApplicable;
      if (!w.pe_modules) return kNotOpen;
      KorPeImport rec;
      char text[KOR_PATH];
      const Status st = w.pe_modules->walk.next_import(w.pe_modules->pe, rec, text);
      std::memcpy(record, &rec, sizeof rec);
      std::memcpy(name, text, std::strlen(text) + 1);
      return st;
    }
    case Walk::kExports: return exports_step(record);
    case Walk::kSegments:
      if (!ne) return kNotApplicable;
      return nx_step(w.segments, KOR_NE_SEGMENTS, [](auto& s) { return s.walk.start(s.img); },
                     [&](auto& s) { return s.walk.next(*static_cast<KorSegmentEntry*>(record)); });
    case Walk::kResidentNames:
    case Walk::kNonResidentNames: {
      if (!ne && !linear) return kNotApplicable;
      const bool res = which == Walk::kResidentNames;
      const auto table = res ? nx::NameTable::kResident : nx::NameTable::kNonResident;
      const std::uint32_t id = ne ? (res ? KOR_NE_RESIDENT_NAMES : KOR_NE_NONRESIDENT_NAMES)
                                  : (res ? KOR_LX_RESIDENT_NAMES : KOR_LX_NONRESIDENT_NAMES);
      return nx_step(res ? w.resident : w.nonresident, id, [&](auto& s) { return s.walk.start(s.img, table); },
                     [&](auto& s) {
                       return ne ? s.walk.next_ne(*static_cast<KorNeName*>(record))
                                 : s.walk.next_lx(*static_cast<KorLxName*>(record));
                     });
    }
    case Walk::kImportedNames:
      if (!ne) return kNotApplicable;
      return nx_step(w.imported_names, KOR_NE_IMPORTED_NAMES, [](auto& s) { return s.walk.start(s.img); },
                     [&](auto& s) { return s.walk.next(*static_cast<KorImportedName*>(record)); });
    case Walk::kNamedExports:
      if (!ne) return kNotApplicable;
      // Present when either names table is: the walk itself decides which comes first.
      return step(w.named_exports,
                  [&](auto& s) -> Status {
                    const nx::Image h = nx::header_image(ctx_);
                    if (!h.size_of(KOR_NE_NONRESIDENT_NAMES) && !h.size_of(KOR_NE_RESIDENT_NAMES)) return kEndOfList;
                    if (auto st = open_nx(ctx_, file_, s.img)) return st;
                    return s.walk.start(s.img);
                  },
                  [&](auto& s) { return s.walk.next(*static_cast<KorNamedExport*>(record)); });
    case Walk::kResources:
      if (ne)
        return nx_step(w.ne_resources, KOR_NE_RESOURCES, [](auto& s) { return s.walk.start(s.img); },
                       [&](auto& s) { return s.walk.next(*static_cast<KorNeResource*>(record)); });
      if (!linear) return kNotApplicable;
      return nx_step(w.lx_resources, KOR_LX_RESOURCES, [](auto& s) { return s.walk.start(s.img); },
                     [&](auto& s) { return s.walk.next(*static_cast<KorLxResource*>(record)); });
    case Walk::kResourceNames:
      if (!ne) return kNotApplicable;
      // korlib asks for the resident names table before it walks the resource names.
      return nx_step(w.resource_names, KOR_NE_RESIDENT_NAMES, [](auto& s) { return s.walk.start(s.img); },
                     [&](auto& s) { return s.walk.next(*static_cast<KorNeResourceName*>(record)); });
    case Walk::kObjects:
      if (!linear) return kNotApplicable;
      return nx_step(w.objects, KOR_LX_OBJECTS, [](auto& s) { return s.walk.start(s.img); },
                     [&](auto& s) { return s.walk.next(*static_cast<KorObjectEntry*>(record)); });
    case Walk::kObjectPages:
      if (f != kFormatLx) return kNotApplicable;
      return nx_step(w.object_pages, KOR_LX_OBJECT_PAGES, [](auto& s) { return s.walk.start(s.img); },
                     [&](auto& s) { return s.walk.next(*static_cast<KorObjectPageEntry*>(record)); });
    case Walk::kImportedProcedures: {
      bool yes = false;
      if (auto st = imports_known(yes)) return st;
      if (!yes) return kEndOfList;
      if (!linear) return kNotApplicable;
      char text[sizeof(KorLxName::name)];
      std::uint8_t len = 0;
      // One slot for both lists: an imported-modules walk in progress is continued.
      const Status st = nx_step(w.lx_names, KOR_LX_IMPORTED_PROCEDURES,
                                [](auto& s) { return s.walk.start(s.img, nx::LxNameList::kProcedures); },
                                [&](auto& s) { return s.walk.next(text, len); });
      std::memset(name, 0, KOR_PATH);
      if (st == kOk) std::memcpy(name, text, len);
      return st;
    }
  }
  return kNotApplicable;
}

void NativeSource::end(Walk which) {
  Walks& w = *walks_;
  switch (which) {
    case Walk::kSections: w.sections.reset(); break;
    case Walk::kDirectories: w.directories.reset(); break;
    case Walk::kModules:
      w.pe_modules.reset();
      w.ne_modules.reset();
      w.lx_names.reset();
      break;
    case Walk::kImports: break;  // the procedures live inside the modules walk
    case Walk::kRelocations: w.relocations.reset(); break;
    case Walk::kExports:
      w.pe_exports.reset();
      w.ne_exports.reset();
      break;
    case Walk::kSegments: w.segments.reset(); break;
    case Walk::kResidentNames: w.resident.reset(); break;
    case Walk::kNonResidentNames: w.nonresident.reset(); break;
    case Walk::kImportedNames: w.imported_names.reset(); break;
    case Walk::kNamedExports: w.named_exports.reset(); break;
    case Walk::kResources:
      w.ne_resources.reset();
      w.lx_resources.reset();
      break;
    case Walk::kResourceNames: w.resource_names.reset(); break;
    case Walk::kObjects: w.objects.reset(); break;
    case Walk::kObjectPages: w.object_pages.reset(); break;
    case Walk::kImportedProcedures: w.lx_names.reset(); break;
  }
}

bool NativeSource::imported_entry_name(std::uint16_t offset, char* name) {
  if (ctx_.format != kFormatNe) return false;
  nx::Image img;
  if (open_nx(ctx_, file_, img)) return false;
  return nx::imported_entry_name(img, offset, name) == kOk;
}

bool NativeSource::has_imports() {
  bool yes = false;
  return imports_known(yes) == kOk && yes;
}

bool NativeSource::has_exports() {
  Walks& w = *walks_;
  if (w.exports_known) return w.has_exports;
  bool yes = false;
  if (ctx_.format == kFormatPe || ctx_.format == kFormatNe) {
    // A fresh walk, not the rest of one in progress.
    end(Walk::kExports);
    KorPeExport pe_rec;
    KorNeExport ne_rec;
    const Status st = exports_step(ctx_.format == kFormatPe ? static_cast<void*>(&pe_rec) : &ne_rec);
    end(Walk::kExports);
    if (st != kOk && st != kEndOfList) return false;  // not an answer: nothing kept
    yes = st == kOk;
  } else if (is_linear(ctx_.format)) {
    // More than the two names that are not exports, over both names tables.
    std::uint32_t count = 0;
    for (auto which : {nx::NameTable::kResident, nx::NameTable::kNonResident}) {
      nx::Image img;
      Status st = open_walk(ctx_, file_, which == nx::NameTable::kResident ? KOR_LX_RESIDENT_NAMES : KOR_LX_NONRESIDENT_NAMES, img);
      nx::NamesWalk walk;
      if (st == kOk) st = walk.start(img, which);
      KorLxName r;
      while (st == kOk && count <= 2)
        if ((st = walk.next_lx(r)) == kOk) ++count;
      if (st != kOk && st != kEndOfList) return false;
    }
    yes = count > 2;
  }
  w.has_exports = yes;
  w.exports_known = true;
  return yes;
}

Answer<std::string> NativeSource::module_name() {
  if (ctx_.format == kFormatNe) {
    std::string desc, name;
    if (!internal_module_desc(desc, name)) return {};
    return answer(desc);
  }
  // korlib names a file by its lower-cased path's last part.
  std::string n = path_.substr(path_.find_last_of('/') + 1);
  for (char& c : n)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (n.size() > KOR_PATH - 1) n.resize(KOR_PATH - 1);
  return answer(n);
}

// The view holds the whole file, or (a large file) only its start: then the CRC
// reads the file itself, a block at a time.
std::uint32_t NativeSource::file_crc() const {
  if (file_size_ <= file_.size()) return ~suite::crc32_update8(0xFFFFFFFFu, file_.data(), file_.size());
  std::ifstream in(path_, std::ios::binary);
  std::vector<char> block(1u << 20);
  std::uint32_t c = 0xFFFFFFFFu;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
    c = suite::crc32_update8(c, block.data(), static_cast<std::size_t>(in.gcount()));
  return ~c;
}

void NativeSource::begin_crc() {
  if (crc_known_ || crc_thread_.joinable()) return;
  try {
    crc_thread_ = std::thread([this] { crc_ = file_crc(); });
  } catch (const std::system_error&) {
    // No thread to be had: crc() works it out itself.
  }
}

Answer<std::uint32_t> NativeSource::crc() {
  if (crc_thread_.joinable()) crc_thread_.join();
  else if (!crc_known_) crc_ = file_crc();
  crc_known_ = true;
  return answer(crc_);
}

bool NativeSource::internal_module_desc(std::string& description, std::string& name) {
  if (ctx_.format != kFormatNe) return false;
  nx::Image img;
  if (open_nx(ctx_, file_, img)) return false;
  char desc[256] = {}, internal[256] = {};
  if (img.size_of(KOR_NE_NONRESIDENT_NAMES) && nx::first_name(img, nx::NameTable::kNonResident, desc)) return false;
  if (img.size_of(KOR_NE_RESIDENT_NAMES) && nx::first_name(img, nx::NameTable::kResident, internal)) return false;
  description = record_text(desc, 256);
  name = record_text(internal, 256);
  return true;
}

std::uint32_t NativeSource::basic_runtime() {
  Walks& w = *walks_;
  if (!w.runtime_known) {
    std::uint32_t code = KOR_RUNTIME_NONE;
    KorModuleFile rec{};
    end(Walk::kModules);  // a walk of its own from the first module
    while (module_step(rec) == kOk) {
      rec.module_name[sizeof rec.module_name - 1] = 0;
      if (const std::uint32_t c = runtime_of(rec.module_name)) {
        code = c;
        break;
      }
    }
    end(Walk::kModules);
    w.runtime = code;
    w.runtime_known = true;
  }
  return w.runtime;
}

// The three entry points the queries look for, found by one walk of the export
// table (a DLL may export 65,000 names).
namespace {
const char* const kEntries[] = {"DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"};
}  // namespace
int NativeSource::entry_bits(const KorPeExport& rec) {
  int bits = 0;
  if (rec.kind == kExportNamed && rec.name[0] == 'D')
    for (int i = 0; i < 3; ++i)
      if (std::strcmp(rec.name, kEntries[i]) == 0) bits |= 1 << i;
  return bits;
}
bool NativeSource::exports_entry(const char* entry) {
  if (entries_ < 0) {
    entries_ = 0;
    PeImage pe;
    if (pe.open(file_) == kOk) {
      PeExportWalk walk;
      KorPeExport rec;
      while (walk.next(pe, rec) == kOk) entries_ |= entry_bits(rec);
    }
  }
  for (int i = 0; i < 3; ++i)
    if (std::strcmp(entry, kEntries[i]) == 0) return entries_ >> i & 1;
  return false;
}

// The resources the platform's readers look for, by type: id or name (PE type
// names, NE type texts). `ok` false when the tree cannot be read to its end.
struct ResourceKey {
  bool named;
  std::uint32_t type_id;
  std::string type_name;
  bool name_is_id;
  std::uint32_t name_id;
  std::uint32_t rva, size;  // PE only
};
bool resource_keys(const KorContext& ctx, ByteView file, std::vector<ResourceKey>& out) {
  if (ctx.format == kFormatPe) {
    PeImage pe;
    if (pe.open(file) != kOk) return false;
    Table res;
    resources(pe, 0, res);
    for (const RowView row : res.rows)
      out.push_back({row[1].kind == Cell::kNone, static_cast<std::uint32_t>(row[1].n), std::string(row[0].text),
                     row[3].kind == Cell::kNum, static_cast<std::uint32_t>(row[3].n),
                     static_cast<std::uint32_t>(row[6].n), static_cast<std::uint32_t>(row[5].n)});
    return res.error == 0;
  }
  if (ctx.format == kFormatNe) {
    nx::Image img;
    Status st = open_walk(ctx, file, KOR_NE_RESOURCES, img);
    if (st == kEndOfList) return true;
    nx::ResourcesWalk walk;
    if (st == kOk) st = walk.start(img);
    KorNeResource r;
    while (st == kOk && (st = walk.next(r)) == kOk) {
      const bool named = !(r.type_id & 0x8000);
      out.push_back({named, static_cast<std::uint32_t>(r.type_id & 0x7FFF), named ? record_text(r.type_name, 256) : "",
                     (r.id & 0x8000) != 0, static_cast<std::uint32_t>(r.id & 0x7FFF), 0, 0});
    }
    return st == kEndOfList;
  }
  return true;
}

// The platform reads version information from the VERSION resource of PE and NE
// files only: without one the answer is none, read from the file. A PE file's
// is read as the platform reads it (native_version_typelib.cpp); an NE file's
// size as the platform counts it needs the platform.
Answer<std::uint32_t> NativeSource::version_info_bytes() {
  if (ctx_.format == kFormatPe) return pe_version_info_bytes(file_);
  if (ctx_.format != kFormatNe) return answer<std::uint32_t>(0);
  std::vector<ResourceKey> keys;
  const bool whole = resource_keys(ctx_, file_, keys);
  constexpr std::uint32_t kVersion = 16;
  for (const ResourceKey& k : keys)
    if (!k.named && k.type_id == kVersion) return unavailable<std::uint32_t>();
  if (!whole) return unavailable<std::uint32_t>();
  return answer<std::uint32_t>(0);
}

void NativeSource::version_info(std::size_t max_rows, Report& r) {
  if (ctx_.format == kFormatPe) pe_version_info(file_, max_rows, native_error_text, r);
}

// The loader reads a type library file, or an executable's first TYPELIB
// resource, which korlib checks before it asks the loader: read here as the
// loader reads it (native_version_typelib.cpp). Without one (or with a damaged
// one) the answer is no; an NE file's needs the platform's loader.
Answer<bool> NativeSource::has_type_library() {
  if (typelib_ < 0) {
    typelib_ = 0;
    if (ctx_.format == kFormatTypeLib || ctx_.format == kFormatPe) {
      const Answer<bool> a = file_has_type_library(file_, ctx_.format == kFormatPe);
      typelib_ = a.unavailable ? 2 : a.value ? 1 : 0;
    } else if (ctx_.format == kFormatNe) {
      std::vector<ResourceKey> keys;
      if (!resource_keys(ctx_, file_, keys)) typelib_ = 2;
      for (const ResourceKey& k : keys)
        if (k.named && same_nocase(k.type_name, "TYPELIB")) typelib_ = 2;
    }
  }
  if (typelib_ == 2) return unavailable<bool>();
  return answer(typelib_ == 1);
}

void NativeSource::type_library(std::size_t max_rows, Report& r) {
  if (typelib_ == 1) file_type_library(file_, ctx_.format == kFormatPe, max_rows, r);
}

bool NativeSource::has_objects() {
  if (ctx_.format != kFormatPe) return false;
  if (objects_ < 0) {
    bool yes = false;
    if (ctx_.type == kTypeApplication) {
      if (has_imports()) {
        KorModuleFile rec{};
        end(Walk::kModules);  // from the first module
        while (!yes && module_step(rec) == kOk) {
          rec.module_name[sizeof rec.module_name - 1] = 0;
          if (!same_nocase(rec.module_name, "ole32.dll")) continue;
          KorPeImport imp;
          char name[KOR_PATH];
          while (next(Walk::kImports, &imp, name) == kOk)
            if (same_nocase(name, "CoRegisterClassObject")) {
              yes = true;
              break;
            }
        }
        end(Walk::kModules);
      }
    } else if (ctx_.type == kTypeDll) {
      yes = exports_entry("DllGetClassObject");
    }
    objects_ = yes;
  }
  return objects_ == 1;
}

Answer<bool> NativeSource::can_register(bool reg) {
  if (reg) {
    const Answer<bool> typelib = has_type_library();
    if (typelib.unavailable) return unavailable<bool>();
    if (typelib.value) return answer(true);  // registered through the type library
  }
  if (ctx_.format == kFormatPe && ctx_.type == kTypeDll)
    return answer(exports_entry(reg ? "DllRegisterServer" : "DllUnregisterServer"));
  if (ctx_.format == kFormatPe && ctx_.type == kTypeApplication) {
    // A program that registers itself names its switch: looked for as korlib does.
    pel::TextSearch search(reg ? "regserver" : "unregserver", true, true);
    return answer(search.feed(file_.data(), file_.size()));
  }
  return answer(false);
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
