// The table walks of the file side as the exports run them: checks, the slot of
// each walk, and the record each step hands out.
#include "korlib/file/file_side.h"

#include <cstring>

#include "korlib/file/detect.h"

namespace kor {
namespace {
const char* const kDirectoryNames[kDataDirectoryCount] = {
    "Export Directory", "Import Directory", "Resource Directory", "Exception Directory",
    "Security Directory", "Base Relocation Table", "Debug Directory", "Architecture Specific Data",
    "Global Pointer Register Data", "Thread Local Storage Directory", "Load Configuration Directory",
    "Bound Import Directory", "Import Address Table", "Delay Load Import Descriptors",
    "COM+ Runtime Descriptor", "Reserved Directory"};

Host g_no_platform;

// ---- PE walks: the NT headers located in the context's view.
struct ImageCursor : Cursor {
  PeImage pe;
};
struct SectionCursor : ImageCursor {
  PeSectionWalk walk;
};
struct DirectoryCursor : ImageCursor {
  PeDataDirectoryWalk walk;
};
struct ExportCursor : ImageCursor {
  PeExportWalk walk;
};
struct PeModuleCursor : ImageCursor {
  PeModuleWalk walk;  // also holds the procedures of the current module
};

template <class C>
auto open_pe(KorContext& ctx) {
  return [&ctx](C& c) { return c.pe.open(ctx.bytes()); };
}

// ---- NE and LE/LX walks: the core's view of the context's bytes; the header
// bytes are the context's copy, which detection took from the same place.
struct NxCursor : Cursor {
  nx::Image img;
};
template <class W>
struct WalkCursor : NxCursor {
  W walk;
};
struct ExportsCursor : NxCursor {
  std::unique_ptr<nx::ExportNames> names;
  nx::ExportsWalk walk;
};

// As open_nx, for a walk whose table `id` the header says is present.
Status open_walk(const KorContext& ctx, std::uint32_t id, nx::Image& img) {
  img = nx::header_image(ctx);
  if (!img.size_of(id)) return kEndOfList;
  return open_nx(ctx, img);
}

// One step of a walk kept in `slot` over the table `table`: start(cursor)
// positions it, next(cursor) fills the record.
template <class W, class Start, class Next>
Status nx_step(KorContext& ctx, Slot slot, std::uint32_t table, Start&& start, Next&& next) {
  return walk_step<WalkCursor<W>>(
      ctx, slot,
      [&](WalkCursor<W>& c) -> Status {
        if (auto st = open_walk(ctx, table, c.img)) return st;
        return start(c);
      },
      next);
}

// The entry points the queries look for, one bit each.
constexpr const char* kEntries[] = {"DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"};
int name_bits(const char* name) {
  int bits = 0;
  if (name[0] == 'D')
    for (int i = 0; i < 3; ++i)
      if (std::strcmp(name, kEntries[i]) == 0) bits |= 1 << i;
  return bits;
}
int entry_bits(const KorPeExport& rec) { return rec.kind == kExportNamed ? name_bits(rec.name) : 0; }

Status pe_exports_step(KorContext& ctx, KorPeExport& rec) {
  const bool fresh = !ctx.cursors[kSlotPeExports];
  const Status st = walk_step<ExportCursor>(ctx, kSlotPeExports, open_pe<ExportCursor>(ctx),
                                            [&](ExportCursor& c) { return c.walk.next(c.pe, rec); });
  // A walk from the first record to the end also finds the queries' entry points.
  if (fresh) ctx.walk_entries = 0;
  if (st == kOk && ctx.walk_entries >= 0) ctx.walk_entries |= entry_bits(rec);
  if (st == kEndOfList && ctx.walk_entries >= 0 && ctx.entries < 0) ctx.entries = ctx.walk_entries;
  if (st != kOk) ctx.walk_entries = -1;
  return st;
}

Status ne_exports_step(KorContext& ctx, KorNeExport& rec) {
  return walk_step<ExportsCursor>(
      ctx, kSlotNeExports,
      [&](ExportsCursor& c) -> Status {
        if (auto st = host_of(ctx).export_names(c.names)) return st;
        if (auto st = open_nx(ctx, c.img)) return st;
        return c.walk.start(c.img, *c.names);
      },
      [&](ExportsCursor& c) { return c.walk.next(rec); });
}

// LE/LX imported modules and imported procedures share one slot and one names
// walk: a Get of either continues the walk in progress, whichever list it walks.
// name holds KOR_PATH characters and is cleared first.
Status lx_names_step(KorContext& ctx, nx::LxNameList list, char* name) {
  char text[sizeof(KorLxName::name)];
  std::uint8_t len = 0;
  const std::uint32_t table = list == nx::LxNameList::kModules ? KOR_LX_IMPORTED_MODULES : KOR_LX_IMPORTED_PROCEDURES;
  const Status st = nx_step<nx::LxNamesWalk>(
      ctx, kSlotLxImportedModules, table, [&](auto& c) { return c.walk.start(c.img, list); },
      [&](auto& c) { return c.walk.next(text, len); });
  std::memset(name, 0, KOR_PATH);
  if (st == kOk) std::memcpy(name, text, len);
  return st;
}

Status names_step(KorContext& ctx, void* record, nx::NameTable which) {
  const bool res = which == nx::NameTable::kResident;
  const Slot slot = res ? kSlotResidentNames : kSlotNonResidentNames;
  const std::uint32_t table = is_ne(ctx) ? (res ? KOR_NE_RESIDENT_NAMES : KOR_NE_NONRESIDENT_NAMES)
                                         : (res ? KOR_LX_RESIDENT_NAMES : KOR_LX_NONRESIDENT_NAMES);
  return nx_step<nx::NamesWalk>(
      ctx, slot, table, [&](auto& c) { return c.walk.start(c.img, which); },
      [&](auto& c) {
        return is_ne(ctx) ? c.walk.next_ne(*static_cast<KorNeName*>(record))
                          : c.walk.next_lx(*static_cast<KorLxName*>(record));
      });
}

// A Get export of a walk: the checks, then one step of `body(ctx)`.
template <class Body>
Status get_walk(KorContext* ctx, const void* record, Applies applies, Body&& body) {
  if (auto st = open_checks(ctx, record, applies)) return st;
  return body(*ctx);
}
// The End export of a walk kept in one slot.
Status end_walk(KorContext* ctx, Applies applies, Slot slot) {
  if (auto st = open_checks(ctx, applies)) return st;
  return end_step(*ctx, slot);
}

// Imports first, as the import walks ask: no imports is the end at once.
Status imports_first(KorContext* ctx) {
  if (auto st = check_context(ctx)) return st;
  bool yes = false;
  if (auto st = has_imports(*ctx, yes)) return st;
  return yes ? kOk : kEndOfList;
}
}  // namespace

Host& host_of(const KorContext& ctx) { return ctx.host ? *ctx.host : g_no_platform; }

Status open_nx(const KorContext& ctx, nx::Image& img) {
  img = nx::header_image(ctx);
  std::uint32_t nh = 0;
  if (auto st = new_header(ctx.bytes(), nh)) return st;
  img.file = ctx.bytes();
  img.hdr_off = nh;
  // The walkers read through the view: the whole header must be there.
  if (!img.file.has(nh, img.hdr.size())) return kNotExecutable;
  return kOk;
}

void Host::locate(const KorContext&, KorModuleFile& rec) { rec.found = 0; }
void Host::directory_name(std::uint32_t index, char* out, std::uint32_t size) {
  std::strncpy(out, data_directory_name(index), size - 1);
  out[size - 1] = 0;
}
Status Host::export_names(std::unique_ptr<nx::ExportNames>& out) {
  out = std::make_unique<nx::ListExportNames>();
  return kOk;
}
Status Host::type_library(const KorContext&, bool&) { return kNotSupported; }
Status Host::short_path(const KorContext&, std::string&) { return kNotSupported; }
Status Host::file_crc(const KorContext&, std::uint32_t&) { return kNotSupported; }
Status Host::attributes(const KorContext&, std::uint8_t*) { return kNotSupported; }
Status Host::find_text(const KorContext&, const char*, bool&) { return kNotSupported; }
Status Host::version_info_size(KorContext&, std::uint32_t&) { return kNotSupported; }

const char* data_directory_name(std::uint32_t index) {
  return index < kDataDirectoryCount ? kDirectoryNames[index] : "";
}

Status open_file(KorContext& ctx, const std::string& full_path, Host& host, std::unique_ptr<FileBytes> file,
                 const std::function<bool()>& is_typelib) {
  ctx.host = &host;
  ctx.path = full_path;
  for (char& c : ctx.path)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (auto st = detect(file->view, ctx, is_typelib)) return st;
  ctx.file = std::move(file);
  return kOk;
}

Status has_imports(KorContext& ctx, bool& yes) {
  if (ctx.format < kFormatTypeLib || ctx.format > kFormatLx) return suite::kInvalidParameter;
  if (!ctx.imports_known) {
    bool has = false;
    if (is_pe(ctx)) {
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

Status imported_modules_next(KorContext& ctx, KorModuleFile& rec) {
  bool yes = false;
  if (auto st = has_imports(ctx, yes)) return st;
  if (!yes) return kEndOfList;
  std::memset(rec.module_name, 0, sizeof rec.module_name);
  std::memset(rec.short_path, 0, sizeof rec.short_path);
  std::memset(rec.full_path, 0, sizeof rec.full_path);
  Status st;
  switch (ctx.format) {
    case kFormatPe:
      st = walk_step<PeModuleCursor>(ctx, kSlotPeImportedModules, open_pe<PeModuleCursor>(ctx),
                                     [&](PeModuleCursor& c) {
                                       char name[KOR_PATH];
                                       const Status s = c.walk.next(c.pe, name);
                                       if (s == kOk) std::memcpy(rec.module_name, name, sizeof name);
                                       return s;
                                     });
      break;
    case kFormatNe: {
      std::uint16_t reference = 0;
      st = nx_step<nx::ModuleRefsWalk>(
          ctx, kSlotNeModuleRefs, KOR_NE_IMPORTED_NAMES, [](auto& c) { return c.walk.start(c.img); },
          [&](auto& c) { return c.walk.next(rec.module_name, reference); });
      rec.module_reference = reference;
      break;
    }
    case kFormatLe:
    case kFormatLx:  // loaders of these formats are not asked
      return lx_names_step(ctx, nx::LxNameList::kModules, rec.module_name);
    default: return kNotApplicable;
  }
  if (st == kOk && rec.locate) host_of(ctx).locate(ctx, rec);
  return st;
}

Status imported_modules_end(KorContext& ctx) {
  switch (ctx.format) {
    case kFormatPe: return end_step(ctx, kSlotPeImportedModules);
    case kFormatNe: return end_step(ctx, kSlotNeModuleRefs);
    case kFormatLe:
    case kFormatLx: return end_step(ctx, kSlotLxImportedModules);
    default: return kNotApplicable;
  }
}

// The entry points of the PE export table, found by one walk of it (a DLL may
// export 65,000 names) or by the caller's own walk from its start to its end.
bool exports_entry(KorContext& ctx, int bit) {
  if (ctx.entries < 0) {
    int bits = 0;
    PeImage pe;
    if (pe.open(ctx.bytes()) == kOk) {
      PeExportWalk names;
      if (!names.reported_names(
              pe, [](const char* name, void* arg) { *static_cast<int*>(arg) |= name_bits(name); }, &bits)) {
        bits = 0;
        PeExportWalk walk;
        KorPeExport rec;
        while (walk.next(pe, rec) == kOk) bits |= entry_bits(rec);
      }
    }
    ctx.entries = bits;
  }
  return ctx.entries >> bit & 1;
}

namespace api {
Status get_section_entries(KorContext* ctx, KorSectionEntry* entry) {
  return get_walk(ctx, entry, is_pe, [&](KorContext& c) {
    KorSectionEntry header;
    const Status st = walk_step<SectionCursor>(c, kSlotPeSections, open_pe<SectionCursor>(c),
                                               [&](SectionCursor& s) { return s.walk.next(s.pe, header); });
    if (st == kOk) *entry = header;
    return st;
  });
}
Status end_section_entries(KorContext* ctx) { return end_walk(ctx, is_pe, kSlotPeSections); }

Status get_data_directories(KorContext* ctx, KorDataDirectory* entry) {
  return get_walk(ctx, entry, is_pe, [&](KorContext& c) {
    return walk_step<DirectoryCursor>(c, kSlotPeDataDirectories, open_pe<DirectoryCursor>(c),
                                      [&](DirectoryCursor& d) -> Status {
                                        std::uint32_t i = 0;
                                        if (auto st = d.walk.next(i)) return st;
                                        KorDataDirectory rec{};
                                        std::memset(entry, 0, sizeof *entry);
                                        if (auto st = data_directory(d.pe, i, rec)) return st;
                                        host_of(c).directory_name(i, rec.name, sizeof rec.name);
                                        std::memcpy(entry, &rec, sizeof rec);
                                        return kOk;
                                      });
  });
}
Status end_data_directories(KorContext* ctx) { return end_walk(ctx, is_pe, kSlotPeDataDirectories); }

Status get_imported_modules(KorContext* ctx, KorModuleFile* rec) {
  if (auto st = imports_first(ctx)) return st;
  if (!rec) return suite::kInvalidParameter;
  return imported_modules_next(*ctx, *rec);
}
Status end_imported_modules(KorContext* ctx) {
  if (auto st = check_context(ctx)) return st;
  return imported_modules_end(*ctx);
}

Status get_imports(KorContext* ctx, void* record, char* name) {
  if (auto st = imports_first(ctx)) return st;
  if (!record) return suite::kInvalidParameter;
  if (is_ne(*ctx))  // the relocations of every segment
    return nx_step<nx::RelocationsWalk>(
        *ctx, kSlotNeImports, KOR_NE_SEGMENTS, [](auto& c) { return c.walk.start(c.img); },
        [&](auto& c) { return c.walk.next(*static_cast<KorNeRelocation*>(record)); });
  if (!is_pe(*ctx)) return kNotApplicable;
  if (!name) return suite::kInvalidParameter;
  auto* c = ctx->cursor<PeModuleCursor>(kSlotPeImportedModules);
  if (!c) return kNotOpen;
  KorPeImport rec;
  char text[KOR_PATH];
  const Status st = c->walk.next_import(c->pe, rec, text);
  std::memcpy(record, &rec, sizeof rec);  // zeroed by the walk on every call
  std::memcpy(name, text, std::strlen(text) + 1);
  return st;
}
Status end_imports(KorContext* ctx) {
  if (auto st = check_context(ctx)) return st;
  if (is_pe(*ctx)) return kOk;  // the procedures live inside the modules walk
  if (is_ne(*ctx)) return end_step(*ctx, kSlotNeImports);
  return kNotApplicable;
}

Status get_exports(KorContext* ctx, void* record) {
  if (auto st = open_checks(ctx, record, nullptr)) return st;
  if (is_ne(*ctx)) return ne_exports_step(*ctx, *static_cast<KorNeExport*>(record));  // entry table with names
  if (!is_pe(*ctx)) return kNotApplicable;
  // Into the caller's record, which the walk zeroes before each step; a walk that
  // cannot start leaves it zeroed here.
  auto& rec = *static_cast<KorPeExport*>(record);
  if (!ctx->cursors[kSlotPeExports]) std::memset(&rec, 0, sizeof rec);
  return pe_exports_step(*ctx, rec);
}
Status end_exports(KorContext* ctx) {
  if (auto st = check_context(ctx)) return st;
  if (is_ne(*ctx)) return end_step(*ctx, kSlotNeExports);
  if (!is_pe(*ctx)) return kNotApplicable;
  return end_step(*ctx, kSlotPeExports);
}

Status get_segment_entries(KorContext* ctx, KorSegmentEntry* entry) {
  return get_walk(ctx, entry, is_ne, [&](KorContext& c) {
    return nx_step<nx::SegmentsWalk>(
        c, kSlotNeSegments, KOR_NE_SEGMENTS, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*entry); });
  });
}
Status end_segment_entries(KorContext* ctx) { return end_walk(ctx, is_ne, kSlotNeSegments); }

Status get_resident_entries(KorContext* ctx, void* entry) {
  return get_walk(ctx, entry, is_ne_or_linear,
                  [&](KorContext& c) { return names_step(c, entry, nx::NameTable::kResident); });
}
Status end_resident_entries(KorContext* ctx) { return end_walk(ctx, is_ne_or_linear, kSlotResidentNames); }

Status get_non_resident_entries(KorContext* ctx, void* entry) {
  return get_walk(ctx, entry, is_ne_or_linear,
                  [&](KorContext& c) { return names_step(c, entry, nx::NameTable::kNonResident); });
}
Status end_non_resident_entries(KorContext* ctx) { return end_walk(ctx, is_ne_or_linear, kSlotNonResidentNames); }

Status get_imported_name_entries(KorContext* ctx, KorImportedName* entry) {
  return get_walk(ctx, entry, is_ne, [&](KorContext& c) {
    return nx_step<nx::ImportedNamesWalk>(
        c, kSlotNeImportedNames, KOR_NE_IMPORTED_NAMES, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*entry); });
  });
}
Status end_imported_name_entries(KorContext* ctx) { return end_walk(ctx, is_ne, kSlotNeImportedNames); }

Status get_named_exports(KorContext* ctx, KorNamedExport* entry) {
  return get_walk(ctx, entry, is_ne, [&](KorContext& c) {
    // Present when either names table is: the walk itself decides which to start with.
    return walk_step<WalkCursor<nx::NamedExportsWalk>>(
        c, kSlotNeNamedExports,
        [&](WalkCursor<nx::NamedExportsWalk>& w) -> Status {
          const nx::Image h = nx::header_image(c);
          if (!h.size_of(KOR_NE_NONRESIDENT_NAMES) && !h.size_of(KOR_NE_RESIDENT_NAMES)) return kEndOfList;
          if (auto st = open_nx(c, w.img)) return st;
          return w.walk.start(w.img);
        },
        [&](WalkCursor<nx::NamedExportsWalk>& w) { return w.walk.next(*entry); });
  });
}
Status end_named_exports(KorContext* ctx) { return end_walk(ctx, is_ne, kSlotNeNamedExports); }

Status get_imported_entry_name(KorContext* ctx, std::uint16_t offset, char* buffer) {
  if (auto st = open_checks(ctx, buffer, is_ne)) return st;
  nx::Image img;
  if (auto st = open_nx(*ctx, img)) return st;
  return nx::imported_entry_name(img, offset, buffer);
}

Status get_imported_procedures(KorContext* ctx, char* name) {
  if (auto st = imports_first(ctx)) return st;
  if (!is_linear(*ctx)) return kNotApplicable;
  if (!name) return suite::kInvalidParameter;
  // One slot for both walks: an imported-modules walk in progress is continued.
  return lx_names_step(*ctx, nx::LxNameList::kProcedures, name);
}
Status end_imported_procedures(KorContext* ctx) { return end_walk(ctx, is_linear, kSlotLxImportedModules); }

Status get_object_table_entries(KorContext* ctx, KorObjectEntry* entry) {
  return get_walk(ctx, entry, is_linear, [&](KorContext& c) {
    return nx_step<nx::ObjectsWalk>(
        c, kSlotLxObjects, KOR_LX_OBJECTS, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*entry); });
  });
}
Status end_object_table_entries(KorContext* ctx) { return end_walk(ctx, is_linear, kSlotLxObjects); }

Status get_object_page_table_entries(KorContext* ctx, KorObjectPageEntry* entry) {
  return get_walk(ctx, entry, is_lx, [&](KorContext& c) {
    return nx_step<nx::ObjectPagesWalk>(
        c, kSlotLxObjectPages, KOR_LX_OBJECT_PAGES, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*entry); });
  });
}
Status end_object_page_table_entries(KorContext* ctx) { return end_walk(ctx, is_lx, kSlotLxObjectPages); }

Status get_resources(KorContext* ctx, void* entry) {
  return get_walk(ctx, entry, is_ne_or_linear, [&](KorContext& c) -> Status {
    if (is_ne(c))
      return nx_step<nx::ResourcesWalk>(
          c, kSlotNeResources, KOR_NE_RESOURCES, [](auto& w) { return w.walk.start(w.img); },
          [&](auto& w) { return w.walk.next(*static_cast<KorNeResource*>(entry)); });
    return nx_step<nx::LxResourcesWalk>(
        c, kSlotLxResources, KOR_LX_RESOURCES, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*static_cast<KorLxResource*>(entry)); });
  });
}
Status end_resources(KorContext* ctx) {
  if (auto st = check_context(ctx)) return st;
  if (is_ne(*ctx)) return end_step(*ctx, kSlotNeResources);
  if (is_linear(*ctx)) return end_step(*ctx, kSlotLxResources);
  return kNotApplicable;
}

Status get_resource_names(KorContext* ctx, KorNeResourceName* entry) {
  return get_walk(ctx, entry, is_ne, [&](KorContext& c) {
    return nx_step<nx::ResourceNamesWalk>(
        c, kSlotNeResourceNames, KOR_NE_RESIDENT_NAMES, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*entry); });
  });
}
Status end_resource_names(KorContext* ctx) { return end_walk(ctx, is_ne, kSlotNeResourceNames); }

Status has_imports(KorContext* ctx, bool& yes) {
  if (auto st = check_context(ctx)) return st;
  return kor::has_imports(*ctx, yes);
}

Status has_exports(KorContext* ctx, bool& yes) {
  if (auto st = check_context(ctx)) return st;
  KorContext& c = *ctx;
  if (c.format < kFormatTypeLib || c.format > kFormatLx) return suite::kInvalidParameter;
  if (!c.exports_known) {
    bool has = false;
    if (is_pe(c) || is_ne(c)) {
      // A fresh walk: one the caller had running is ended first, so that a walk
      // standing on its last record cannot make a file with exports answer no.
      const Slot slot = is_pe(c) ? kSlotPeExports : kSlotNeExports;
      c.end_walk(slot);
      KorPeExport pe_rec;
      KorNeExport ne_rec;
      const Status st = is_pe(c) ? pe_exports_step(c, pe_rec) : ne_exports_step(c, ne_rec);
      c.end_walk(slot);
      if (st != kOk && st != kEndOfList) return st;  // not an answer: nothing cached
      has = st == kOk;
    } else if (is_linear(c)) {
      // More than the two names that are not exports, over both names tables,
      // counted by walks of their own.
      std::uint32_t count = 0;
      for (auto which : {nx::NameTable::kResident, nx::NameTable::kNonResident}) {
        nx::Image img;
        Status st = open_walk(c, which == nx::NameTable::kResident ? KOR_LX_RESIDENT_NAMES : KOR_LX_NONRESIDENT_NAMES, img);
        nx::NamesWalk walk;
        if (st == kOk) st = walk.start(img, which);
        KorLxName r;
        while (st == kOk && count <= 2)
          if ((st = walk.next_lx(r)) == kOk) ++count;
        if (st != kOk && st != kEndOfList) return st;
      }
      has = count > 2;
    }
    c.has_exports = has;
    c.exports_known = true;
  }
  yes = c.has_exports;
  return kOk;
}

}  // namespace api
}  // namespace kor
