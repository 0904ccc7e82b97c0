/*
 * Builds the tables and header groups of an executable file from one ordered list of entries, each
 * giving its keys, the formats it covers and a builder. An Inspection carries the source, the row
 * limit and two results worked out on demand, the opened PE image and the imported module names,
 * which builders share. Callers ask for the keys, for the tables of one key, or for a whole
 * report; each route tests an entry with applies() before running it through build(). The list's
 * order matters: it sets the order of the report, and the module names found by one entry serve
 * the later ones.
 */
#include "tools/kordump/catalogue.h"

#include <utility>

#include "tools/kordump/headers.h"
#include "tools/kordump/pe_extra.h"
#include "tools/kordump/tables.h"

namespace kordump {

Inspection::Inspection(Source& s, std::size_t max, bool every)
    : src(s), max_rows(max), all(every), format(s.format()) {}

// Opens the image on the first call and remembers the outcome: a negative state means not tried, 0
// failed, 1 open. A failure is not retried, and other formats get null without their bytes being
// read. The pointer is to a member, so it lasts no longer than the Inspection.
const kor::PeImage* Inspection::pe() {
  if (pe_state_ < 0) {
    const ByteView bytes = format == KOR_FORMAT_PE ? src.bytes() : ByteView();
    pe_state_ = bytes.size() && pe_.open(bytes) == kOk ? 1 : 0;
  }
  return pe_state_ ? &pe_ : nullptr;
}

// Walks the modules only if nobody has supplied the names yet; the tables that walk produces are
// thrown away. In a full report the imported_modules entry has already stored them, so relocations
// and fixups cause no second walk.
const std::vector<std::string>& Inspection::module_names() {
  if (!have_names_) {
    std::vector<Table> unused;
    set_module_names(modules(src, format, unused, max_rows));
  }
  return names_;
}

// The flag is kept apart from the list, so an empty list also counts as known and is not looked up
// again.
void Inspection::set_module_names(std::vector<std::string> names) {
  names_ = std::move(names);
  have_names_ = true;
}

void Inspection::texts(Table& t) const {
  if (t.error) t.error_text = src.error_text(t.error);
}

namespace {

constexpr std::uint32_t kPe = format_bit(KOR_FORMAT_PE), kNe = format_bit(KOR_FORMAT_NE),
                        kLe = format_bit(KOR_FORMAT_LE), kLx = format_bit(KOR_FORMAT_LX), kLinear = kLe | kLx;

// The header copy of an NE or LE/LX file (zeros where korlib has none).
std::uint32_t header_kind(std::uint32_t format) { return format == KOR_FORMAT_NE ? KOR_HEADER_NE : format - 1; }

// The flag after the format mask marks builders that dereference in.pe(), so applies() must see an
// open image before they run; sections takes the pointer even when null and leaves it unset. The
// optional last flag limits an entry to full listings. A key may occur twice, as resources and
// object_pages do, provided the format masks do not overlap.
const std::vector<CatalogueEntry> kCatalogue = {
    {{"sections"}, kPe, false,
     [](Inspection& in, std::vector<Table>& out) { out.push_back(sections(in.src, in.pe(), in.max_rows)); }},
    {{"data_directories"}, kPe, false,
     [](Inspection& in, std::vector<Table>& out) { out.push_back(directories(in.src)); }},
    {{"table_sizes"}, kNe | kLinear, false,
     [](Inspection& in, std::vector<Table>& out) {
       // Zero-filled because the result of the header call is ignored: without a header copy,
       // table_sizes reads zeros rather than stray stack bytes.
       std::uint8_t header[KOR_HEADER_PE_SIZE] = {};
       const std::uint32_t kind = header_kind(in.format);
       (void)in.src.header(kind, header);
       out.push_back(table_sizes(in.src, header, kind));
     }},
    {{"imported_modules", "imports"}, kPe | kNe | kLinear, false,
     [](Inspection& in, std::vector<Table>& out) {
       // One walk does two jobs: modules() appends its tables to out and returns the names, which
       // are kept for the entries that label their targets by module.
       in.set_module_names(modules(in.src, in.format, out, in.max_rows));
     }},
    {{"delay_imported_modules", "delay_imports"}, kPe, true,
     [](Inspection& in, std::vector<Table>& out) {
       Table dm = in.src.table({}, {}), dp = in.src.table({}, {});
       delay_imports(*in.pe(), in.max_rows, dm, dp);
       out.push_back(std::move(dm));
       out.push_back(std::move(dp));
     }},
    {{"exports"}, kPe, false,
     [](Inspection& in, std::vector<Table>& out) {
       out.push_back(exports_table(in.src, in.max_rows, !in.all));  // the heading counts the used entries
     }},
    {{"resources"}, kPe, true,
     [](Inspection& in, std::vector<Table>& out) {
       Table res = in.src.table({}, {});
       resources(*in.pe(), in.max_rows, res);
       out.push_back(std::move(res));
     }},
    {{"base_relocation_blocks", "base_relocations"}, kPe, true,
     [](Inspection& in, std::vector<Table>& out) {
       Table blocks, relocs;
       base_relocations(*in.pe(), in.max_rows, blocks, relocs);
       out.push_back(std::move(blocks));
       out.push_back(std::move(relocs));
     }},
    {{"debug_directory", "codeview"}, kPe, true,
     [](Inspection& in, std::vector<Table>& out) {
       Table debug, cv;
       debug_directory(*in.pe(), in.max_rows, debug, cv);
       out.push_back(std::move(debug));
       out.push_back(std::move(cv));
     }},
    {{"tls_callbacks"}, kPe, true,
     [](Inspection& in, std::vector<Table>& out) {
       Report r;  // its group is the headers'
       tls(*in.pe(), in.max_rows, r);
       for (Table& t : r.tables) out.push_back(std::move(t));
     }},
    {{"header_offsets"}, kPe, true,
     [](Inspection& in, std::vector<Table>& out) { out.push_back(header_offsets(*in.pe(), in.max_rows)); }, true},
    {{"segments"}, kNe, false, [](Inspection& in, std::vector<Table>& out) { out.push_back(ne_segments(in.src, in.max_rows)); }},
    {{"resident_names"}, kNe | kLinear, false,
     [](Inspection& in, std::vector<Table>& out) { out.push_back(resident_names(in.src, in.max_rows)); }},
    {{"nonresident_names"}, kNe | kLinear, false,
     [](Inspection& in, std::vector<Table>& out) { out.push_back(nonresident_names(in.src, in.max_rows)); }},
    {{"objects"}, kLinear, false, [](Inspection& in, std::vector<Table>& out) { out.push_back(lx_objects(in.src, in.max_rows)); }},
    {{"object_pages"}, kLx, false,
     [](Inspection& in, std::vector<Table>& out) { out.push_back(lx_object_pages(in.src, in.max_rows)); }},
    {{"imported_names"}, kNe, false,
     [](Inspection& in, std::vector<Table>& out) { out.push_back(ne_imported_names(in.src, in.max_rows)); }},
    {{"relocations"}, kNe, false,
     [](Inspection& in, std::vector<Table>& out) {
       out.push_back(ne_relocations(in.src, in.max_rows, in.module_names()));
     }},
    {{"named_exports"}, kNe, false,
     [](Inspection& in, std::vector<Table>& out) { out.push_back(ne_named_exports(in.src, in.max_rows)); }},
    {{"entries"}, kNe, false,
     [](Inspection& in, std::vector<Table>& out) {
       Table t = ne_entries(in.src, in.max_rows);
       // Fills in the error text before the folding; build() would do it only after this builder
       // has returned.
       in.texts(t);
       fold_unused_entries(t, !in.all);
       out.push_back(std::move(t));
     }},
    {{"imported_procedures"}, kLinear, false,
     [](Inspection& in, std::vector<Table>& out) { out.push_back(lx_imported_procedures(in.src, in.max_rows)); }},
    {{"resources"}, kNe | kLinear, false,
     [](Inspection& in, std::vector<Table>& out) {
       out.push_back(in.format == KOR_FORMAT_NE ? ne_resources(in.src, in.max_rows) : lx_resources(in.src, in.max_rows));
     }},
    {{"resource_names"}, kNe, false,
     [](Inspection& in, std::vector<Table>& out) { out.push_back(ne_resource_names(in.src, in.max_rows)); }},
    // What korlib's walks leave out of LE and LX files, decoded from the bytes.
    {{"object_pages"}, kLe, false,
     [](Inspection& in, std::vector<Table>& out) {
       LinearFile x;
       const ByteView file = in.src.bytes();
       // If the bytes are not to be had or do not open, no table is added at all, and build() then
       // has nothing to finish.
       if (file.size() && x.open(file)) out.push_back(le_object_pages(x, in.max_rows));
     }},
    {{"fixup_pages", "fixups", "entries"}, kLinear, false,
     [](Inspection& in, std::vector<Table>& out) {
       LinearFile x;
       const ByteView file = in.src.bytes();
       // All three tables come from the same opened file, so they are given together or not at
       // all.
       if (!file.size() || !x.open(file)) return;
       Table pages, records;
       lx_fixups(x, in.max_rows, in.module_names(), pages, records);
       out.push_back(std::move(pages));
       out.push_back(std::move(records));
       Table entries = lx_entries(x, in.max_rows);
       in.texts(entries);
       fold_unused_entries(entries, !in.all);
       out.push_back(std::move(entries));
     }},
};

// The image test comes last because in.pe() may have to open the file; an entry for another
// format, or one held back for full listings, is turned down before that.
bool applies(const CatalogueEntry& e, Inspection& in) {
  return (e.formats & format_bit(in.format)) && (!e.all_only || in.all) && (!e.needs_pe || in.pe());
}

// out may already hold the tables of earlier entries, so only those added from first onwards get
// their error texts.
void build(const CatalogueEntry& e, Inspection& in, std::vector<Table>& out) {
  const std::size_t first = out.size();
  e.build(in, out);
  for (std::size_t i = first; i < out.size(); ++i) in.texts(out[i]);
}

}  // namespace

const std::vector<CatalogueEntry>& catalogue() { return kCatalogue; }

// Lists the keys in catalogue order without building anything. Outside PE, imports is not listed,
// though build_tables() still accepts it there and runs the imported_modules entry.
std::vector<std::string> table_keys(Inspection& in) {
  std::vector<std::string> keys;
  for (const CatalogueEntry& e : kCatalogue)
    if (applies(e, in))
      for (const char* k : e.keys)
        if (in.format == KOR_FORMAT_PE || std::string(k) != "imports") keys.push_back(k);
  return keys;
}

// Returns every table of the matching entry, not just the one named: codeview brings
// debug_directory with it. A key whose entry does not apply keeps the search going, so resources
// in an NE file passes over the PE entry and reaches the later one. An unknown key gives an empty
// list.
std::vector<Table> build_tables(Inspection& in, const std::string& key) {
  std::vector<Table> out;
  // The key first: whether an entry applies may need the file's image.
  for (const CatalogueEntry& e : kCatalogue)
    for (const char* k : e.keys)
      if (key == k && applies(e, in)) {
        build(e, in, out);
        return out;
      }
  return out;
}

// Lists the imports of the module at a zero-based index in the module walk. Formats other than PE
// get the table without rows.
Table module_imports(Inspection& in, std::size_t index) {
  Table imp = imports_table(in.src);
  if (in.format != KOR_FORMAT_PE) return imp;
  KorModuleFile rec{};
  // The bound is inclusive because each record must be read to reach the next: index 2 takes three
  // calls, and rec is left holding the third. If the walk stops sooner, its status goes into the
  // table instead.
  for (std::size_t i = 0; i <= index; ++i) {
    const Status st = in.src.next(Walk::kModules, &rec);
    if (st != kor::kOk) {
      walk_ended(imp, st, in.src);
      return imp;
    }
  }
  import_rows(in.src, record_text(rec.module_name, KOR_PATH), imp, in.max_rows);
  // The walk was left partway, at the wanted module, so it is ended explicitly here.
  in.src.end(Walk::kModules);
  in.texts(imp);
  return imp;
}

// The keys are known only from the tables themselves, so this decodes the type library in full
// just to name them.
std::vector<std::string> platform_table_keys(Inspection& in) {
  std::vector<std::string> keys;
  for (const Table& t : build_platform_tables(in)) keys.push_back(t.key);
  return keys;
}

std::vector<Table> build_platform_tables(Inspection& in) {
  Report r;
  if (in.src.has_type_library().value) in.src.type_library(in.max_rows, r);
  return std::move(r.tables);
}

std::vector<Group> header_groups(Inspection& in) {
  std::vector<Group> out;
  Source& src = in.src;
  std::uint8_t header[KOR_HEADER_PE_SIZE] = {};  // the largest header copy
  if (in.format == KOR_FORMAT_DOS && src.header(KOR_HEADER_DOS, header))
    out.push_back(dos_header(ByteView(header, KOR_HEADER_DOS_SIZE)));
  if (in.format == KOR_FORMAT_PE) {
    // The headers from the file's bytes, where 64-bit fields keep their width;
    // else from korlib's record of them.
    const kor::PeImage* pe = in.pe();
    ByteView nt;
    Group fh, oh;
    // The slice runs from the NT headers to the end of the file: with 1000 bytes and headers at
    // 248 it is 752 long. The null test must come first, since pe is null when the image did not
    // open.
    if (pe && pe->file().sub(pe->nt(), pe->file().size() - pe->nt(), nt) == kOk)
      pe_headers(nt, false, fh, oh);
    else if (src.header(KOR_HEADER_PE, header))
      pe_headers(ByteView(header, sizeof header), true, fh, oh);
    if (pe) out.push_back(dos_header(pe->file()));
    // Stays empty when neither the bytes nor korlib's record gave the headers; both groups are
    // then left out together.
    if (!fh.fields.empty()) {
      out.push_back(std::move(fh));
      out.push_back(std::move(oh));
    }
    if (pe) {
      // The directories that are one record each, after the headers.
      Group e = export_directory(*pe);
      if (!e.fields.empty()) out.push_back(std::move(e));
      Group lc = load_config(*pe);
      if (!lc.fields.empty()) out.push_back(std::move(lc));
      Report r;
      tls(*pe, in.max_rows, r);
      // Only the groups are taken here; the tables of the same decoding belong to the
      // tls_callbacks entry.
      for (Group& g : r.groups) out.push_back(std::move(g));
    }
  } else if (in.format == KOR_FORMAT_NE) {
    if (src.header(KOR_HEADER_NE, header)) out.push_back(ne_header(ByteView(header, KOR_HEADER_NE_SIZE)));
  } else if (in.format == KOR_FORMAT_LE || in.format == KOR_FORMAT_LX) {
    if (src.header(in.format - 1, header)) out.push_back(lx_header(ByteView(header, KOR_HEADER_LX_SIZE)));
  }
  return out;
}

// Leaves out each entry that also covers PE, and with them imported_modules, so the module names
// must come from the caller. They are stored before the loop, because relocations and fixup_pages
// would otherwise walk the modules for them.
std::vector<Table> ne_lx_tables(Source& src, std::size_t max_rows, const std::vector<std::string>& modules) {
  Inspection in(src, max_rows, true);
  in.set_module_names(modules);
  std::vector<Table> out;
  for (const CatalogueEntry& e : kCatalogue)
    if (!(e.formats & kPe) && std::string(e.keys[0]) != "table_sizes" && applies(e, in)) build(e, in, out);
  return out;
}

// Facts and groups replace what r held, while tables are appended. The same Inspection serves the
// header groups and the catalogue, so a PE image opened for the first is reused by the second.
void inspect(Source& src, std::size_t max_rows, bool all, Report& r) {
  Inspection in(src, max_rows, all);
  const std::uint32_t format = in.format;
  r.facts = {{"format", text(format_name(format))},
             {"type", text(type_name(src.type()))},
             {"platform", text(platform_name(src.platform()))}};
  r.groups = header_groups(in);
  for (const CatalogueEntry& e : kCatalogue)
    if (applies(e, in)) build(e, in, r.tables);
  r.facts.push_back({"has_imports", truth(src.has_imports())});
  // Relies on the numeric order of the format constants: those below KOR_FORMAT_NE get no
  // has_exports fact.
  if (format >= KOR_FORMAT_NE) r.facts.push_back({"has_exports", truth(src.has_exports())});
  r.closing.push_back(queries(src));
  src.version_info(max_rows, r);
  const Answer<bool> typelib = src.has_type_library();
  if (typelib.value) src.type_library(max_rows, r);
}

}  // namespace kordump
