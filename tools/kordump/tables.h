// Every table and group kordump prints about one file, built from a Source: the
// same code whether the records come from korlib's exports or from the portable
// core's walkers. Portable.
#pragma once
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korlib/file/pe_image.h"
#include "tools/kordump/export_rows.h"
#include "tools/kordump/headers.h"
#include "tools/kordump/pe_extra.h"
#include "tools/kordump/report.h"
#include "tools/kordump/source.h"
#include "tools/kordump/tables_lx_more.h"
#include "tools/kordump/tables_pe_dirs.h"

namespace kordump {

// A text of at most `max` bytes of a record (its NUL may be missing).
inline std::string record_text(const char* s, std::size_t max) {
  // Stops at the NUL or after `max` bytes. A section name such as ".textbss" fills its 8 bytes and
  // has no NUL.
  return file_text(std::string_view(s, bounded_length(s, max)));
}
// Bytes as two hex digits each, apart by blanks.
inline std::string hex_bytes(const std::uint8_t* p, int n) {
  std::string s;
  // Room for a blank, two digits and the NUL.
  char b[4];
  for (int i = 0; i < n; ++i) {
    // The blank goes before the second and later bytes, so 0A FF gives "0A FF" with none at either
    // end.
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}

// The failure a walk ended with (nothing for its end, or for a table cut short).
inline void walk_ended(Table& t, Status st, Source& src) {
  // The first failure is kept. That matters for the imports table, which passes through here at
  // the end of more than one module's procedures.
  if (st == kor::kOk || st == suite::kEndOfList || t.cut || t.error) return;
  t.error = st;
  t.error_text = src.error_text(st);
}

// Runs one walk to its end, `add_row(record, rows)` making each record a row.
// At `max_rows` rows (0: no limit) one more record is asked for: only when
// there is one is the table marked cut and the walk ended early.
template <class Rec, class AddRow>
Table walk(const char* name, std::vector<std::string> columns, Source& src, Walk w, AddRow add_row,
           std::size_t max_rows) {
  Table t = src.table(name, std::move(columns));
  // One record serves the whole walk, zeroed before the first call and not between calls.
  // `add_row` must copy what it wants to keep.
  Rec rec{};
  for (;;) {
    const Status st = src.next(w, &rec);
    if (st != kor::kOk) {
      walk_ended(t, st, src);
      return t;
    }
    // The check comes after the read on purpose. With a limit of 100 and exactly 100 records, the
    // 101st call reports the end and the table is not marked as cut.
    if (max_rows && t.rows.size() >= max_rows) {
      t.cut = true;
      // The walk still stands on a record here and has to be ended explicitly; at its end or on a
      // failure no such call is made.
      src.end(w);
      return t;
    }
    add_row(rec, t.rows);
  }
}

// The code is the index, so the order of the texts must follow the format numbers: 4 gives "PE",
// and 7 or more gives "?".
inline const char* format_name(std::uint32_t f) {
  static const char* n[] = {"invalid", "type library", "DOS", "NE", "PE", "LE", "LX"};
  return f < 7 ? n[f] : "?";
}
// The value is signed, so both ends are checked before it is used as an index; -1 gives "?".
inline const char* type_name(std::int32_t t) {
  static const char* n[] = {"invalid", "unknown", "dynamic-link library", "application", "device driver", "type library"};
  return t >= 0 && t < 6 ? n[t] : "?";
}
inline const char* platform_name(std::int32_t p) {
  static const char* n[] = {"invalid", "unknown", "DOS", "Windows", "OS/2"};
  return p >= 0 && p < 5 ? n[p] : "?";
}

// Texts of korlib's own codes and of the read fault; empty for the platform's codes.
inline std::string known_error_text(Status code) {
  // The empty result for other codes is a signal as well: under Windows, error_text then turns to
  // the system's messages.
  switch (code) {
    case KOR_ERROR_NOT_EXECUTABLE: return "not a recognised executable";
    case KOR_ERROR_NOT_OPEN: return "not open or not available";
    case KOR_ERROR_NOT_APPLICABLE: return "does not apply to the file's format";
    case suite::kReadFault: return "the file's tables run past its end";
    default: return {};
  }
}

// `pe` may be null; the name column then repeats the stored name. With an image, section_name
// works the name out, and the 8 stored bytes stay visible in their own column.
inline Table sections(Source& src, const kor::PeImage* pe, std::size_t max) {
  Table t = src.table("sections", {"number", "name", "stored_name", "virtual_address", "virtual_size", "raw_offset", "raw_size", "flags"});
  KorSectionEntry s;
  for (;;) {
    const Status st = src.next(Walk::kSections, &s);
    if (st != kor::kOk) {
      walk_ended(t, st, src);
      return t;
    }
    // Tested after the record was read, as in walk(), so that a table which just reaches the limit
    // does not count as cut.
    if (full(t, max)) {
      src.end(Walk::kSections);
      return t;
    }
    const std::string stored = record_text(s.name, 8);
    const std::string name = pe ? section_name(*pe, s.name) : stored;
    // The number is taken from the rows already present, plus one, so the first section is 1.
    t.rows.add(num(t.rows.size() + 1), text(name), text(stored), hex(s.virtual_address), hex(s.virtual_size),
               hex(s.raw_offset), hex(s.raw_size), section_flags(s.characteristics));
  }
}

// There is no row limit here, so the walk runs to its end or to a failure and needs no call of
// end().
inline Table directories(Source& src) {
  Table t = src.table("data_directories", {"number", "name", "address", "size", "section"});
  KorDataDirectory d;
  for (;;) {
    const Status st = src.next(Walk::kDirectories, &d);
    if (st != kor::kOk) {
      walk_ended(t, st, src);
      return t;
    }
    // Directories count from 0, unlike sections, because PE knows them by index: 0 is the exports,
    // 1 the imports.
    t.rows.add(num(t.rows.size()), record_field(d.name, 64), hex(d.address), hex(d.size),
               record_field(d.section, 9));
  }
}

// Built apart from its rows, since modules() makes one table and import_rows adds to it module by
// module.
inline Table imports_table(Source& src) {
  return src.table("imports", {"module", "slot", "ordinal", "hint", "name", "bound"});
}
// The procedures imported from `module`, the module the modules walk stands on.
inline void import_rows(Source& src, const std::string& module, Table& imp, std::size_t max) {
  // Call this before the modules walk moves on, since the imports walk gives the procedures of its
  // current module. The end of the list here ends that module's procedures and not the table.
  KorPeImport p;
  char name[KOR_PATH];
  for (;;) {
    const Status ist = src.next(Walk::kImports, &p, name);
    if (ist != kor::kOk) {
      walk_ended(imp, ist, src);
      break;
    }
    // Once the table is full, later modules still come here, read one procedure and leave. The
    // modules table has its own count and goes on growing.
    if (full(imp, max)) break;  // the procedures end with their module
    // An import by ordinal has no name: absent, as its hint is.
    if (p.by_name)
      imp.rows.add(text_view(module), hex(p.slot_address), none(), num(p.hint), record_field(name, KOR_PATH),
                   hex(p.bound_flags, 2));
    else
      imp.rows.add(text_view(module), hex(p.slot_address), num(p.ordinal), none(), none(), hex(p.bound_flags, 2));
  }
}

// Imported modules (and for PE their procedures) onto `out`; the module names in order.
inline std::vector<std::string> modules(Source& src, std::uint32_t format, std::vector<Table>& out, std::size_t max) {
  // Two nested walks: the outer one takes a module, the inner one its procedures before the next
  // module is asked for. A failure in either goes to its own table, so broken imports do not hide
  // the list of modules.
  Table m = src.table("imported_modules", {"module", "found", "path"});
  Table imp = imports_table(src);
  std::vector<std::string> names;
  // The same two formats for which the Windows source searches. For the others "found" has no
  // value, which is different from a search that is not available.
  const bool locating = format == KOR_FORMAT_PE || format == KOR_FORMAT_NE;
  const bool located = src.locates();
  KorModuleFile rec{};
  for (;;) {
    const Status st = src.next(Walk::kModules, &rec);
    if (st != kor::kOk) {
      walk_ended(m, st, src);
      break;
    }
    const std::string module = record_text(rec.module_name, KOR_PATH);
    // The name is stored before the limit is tested, so with a limit of 3 the list can hold 4
    // names beside 3 rows. The position of a name must stay that of its module reference, as
    // ne_target looks names up by number.
    names.push_back(module);
    if (full(m, max)) {
      src.end(Walk::kModules);
      break;
    }
    if (!locating) m.rows.add(text(module), none(), text(""));
    else if (!located) m.rows.add(text(module), unavailable(), unavailable());
    else m.rows.add(text(module), truth(rec.found), text(rec.found ? record_text(rec.full_path, KOR_PATH) : ""));
    // Has to stay inside the loop, while the outer walk still stands on this module.
    if (format == KOR_FORMAT_PE) import_rows(src, module, imp, max);
  }
  out.push_back(std::move(m));
  // The imports table follows the modules table, for PE alone; for other formats it is dropped
  // without rows.
  if (format == KOR_FORMAT_PE) out.push_back(std::move(imp));
  return names;
}

// One row for each slot, unused ones included. Folding comes later, in exports_table, so the row
// limit counts slots.
inline Table exports(Source& src, std::size_t max) {
  Table t = src.table("exports", {"ordinal", "address", "kind", "name", "forwarder"});
  KorPeExport e;
  // Indexed by the record's kind: 0 named, 1 unused, 2 ordinal. The fourth text takes any other
  // value. fold_unused_entries recognises slots by the word "unused", so the two must agree.
  static const CellView kKinds[] = {text_view("named"), text_view("unused"), text_view("ordinal"), text_view("?")};
  for (;;) {
    const Status st = src.next(Walk::kExports, &e);
    if (st != kor::kOk) {
      walk_ended(t, st, src);
      return t;
    }
    if (full(t, max)) {
      src.end(Walk::kExports);
      return t;
    }
    // The forwarder field is read only when its flag is set; otherwise an empty text is shown,
    // whatever the buffer holds.
    t.rows.add(num(e.ordinal), hex(e.address), kKinds[e.kind < 3 ? e.kind : 3], record_field(e.name, 256),
               record_field((e.flags & KOR_EXPORT_FORWARDED) ? e.forwarder : "", KOR_PATH));
  }
}

// `header` is the raw header and `kind` says how to read it. The lists give both the tables asked
// for and the order of the rows.
inline Table table_sizes(Source& src, const std::uint8_t* header, std::uint32_t kind) {
  struct Id {
    std::uint32_t id;
    const char* name;
  };
  static const Id ne[] = {{KOR_NE_RESOURCES, "resource table"}, {KOR_NE_RESIDENT_NAMES, "resident names"},
                          {KOR_NE_ENTRY_TABLE, "entry table"}, {KOR_NE_IMPORTED_NAMES, "imported names"},
                          {KOR_NE_NONRESIDENT_NAMES, "non-resident names"}, {KOR_NE_SEGMENTS, "segment table"},
                          {KOR_NE_MODULE_REFERENCES, "module references"}};
  static const Id lx[] = {{KOR_LX_OBJECTS, "object table"}, {KOR_LX_OBJECT_PAGES, "object pages"},
                          {KOR_LX_RESOURCES, "resource table"}, {KOR_LX_RESIDENT_NAMES, "resident names"},
                          {KOR_LX_ENTRY_TABLE, "entry table"}, {KOR_LX_MODULE_DIRECTIVES, "module directives"},
                          {KOR_LX_PAGE_CHECKSUMS, "page checksums"}, {KOR_LX_FIXUP_PAGES, "fixup pages"},
                          {KOR_LX_FIXUP_RECORDS, "fixup records"}, {KOR_LX_IMPORTED_MODULES, "imported modules"},
                          {KOR_LX_IMPORTED_PROCEDURES, "imported procedures"},
                          {KOR_LX_NONRESIDENT_NAMES, "non-resident names"}};
  Table t = src.table("table_sizes", {"id", "table", "bytes"});
  // Whatever is not NE takes the LE/LX list, so the caller must pass one of these kinds.
  const Id* ids = kind == KOR_HEADER_NE ? ne : lx;
  // The count has to come from the arrays themselves, as `ids` is a pointer and no longer knows
  // the length. Both conditions must choose the same list.
  const std::size_t n = kind == KOR_HEADER_NE ? sizeof ne / sizeof *ne : sizeof lx / sizeof *lx;
  for (std::size_t i = 0; i < n; ++i)
    t.rows.add(num(ids[i].id), text(ids[i].name), num(src.table_size(header, kind, ids[i].id)));
  return t;
}

// Unlisted values give an empty text, and the relocation row still shows the number in hex.
inline std::string ne_address_type(unsigned v) {
  switch (v) {
    case 0: return "low byte";
    case 2: return "selector";
    case 3: return "far pointer";
    case 5: return "offset";
    case 11: return "48-bit pointer";
    case 13: return "32-bit offset";
    default: return "";
  }
}

inline std::string ne_resource_type(std::uint16_t id, const char* name) {
  // A clear high bit means the type has a name of its own. With the bit set, the low 15 bits are a
  // number: 0x8003 asks for the name of type 3, and a number without a name is printed in decimal.
  if (!(id & 0x8000)) return record_text(name, 256);
  const std::string n = resource_type_name(id & 0x7FFF);
  return n.empty() ? std::to_string(id & 0x7FFF) : n;
}

// The target of an NE relocation in words: "USER.232", "KERNEL.GetVersion",
// "segment 2:0x0123", "entry 5". `modules` lists the module references in order.
inline std::string ne_target(Source& src, const KorNeRelocation& x, const std::vector<std::string>& modules) {
  char b[300];
  // Module references count from 1, so number 1 is modules[0]. Number 0 or one past the list, as
  // in a damaged file or a list cut by the row limit, becomes "module 9" instead of an index out
  // of range.
  auto module = [&](unsigned i) {
    return i >= 1 && i <= modules.size() ? modules[i - 1] : "module " + std::to_string(i);
  };
  // The low two bits choose the kind of target. Bit 2 marks an additive fixup and is masked off:
  // type 5 is handled as 1, an import by ordinal.
  switch (x.relocation_type & 3) {
    case 0:
      // 0xFF in place of a segment number marks a movable target: `target2` is then an entry
      // ordinal and not an offset.
      if (x.target1 == 0xFF) std::snprintf(b, sizeof b, "entry %u", x.target2);
      else std::snprintf(b, sizeof b, "segment %u:0x%04X", x.target1, x.target2);
      return b;
    case 1: return module(x.target1) + "." + std::to_string(x.target2);
    case 2: {
      // Here `target2` is an offset to the name, not an ordinal. If the name cannot be read, the
      // offset is shown so that the row still tells where it pointed.
      char name[256] = {};
      if (src.imported_entry_name(x.target2, name)) return module(x.target1) + "." + record_text(name, 256);
      return module(x.target1) + ".(name at " + std::to_string(x.target2) + ")";
    }
    default: std::snprintf(b, sizeof b, "OS fixup %u", x.target1); return b;
  }
}

inline Table ne_segments(Source& src, std::size_t max_rows) {
  return walk<KorSegmentEntry>(
      "segments", {"number", "sector", "length", "flags", "min_alloc", "file_offset", "relocations"}, src,
      Walk::kSegments,
      [](const KorSegmentEntry& s, Rows& rows) {
        static const FlagName kFlags[] = {{0x0001, "DATA"},      {0x0010, "MOVABLE"},     {0x0020, "SHARED"},
                                          {0x0040, "PRELOAD"},   {0x0080, "READ_ONLY"},   {0x0100, "RELOCATIONS"},
                                          {0x1000, "DISCARDABLE"}};
        // The two privilege bits are kept out of the named flags and written as DPL below; the
        // full number is then put back. For 0x0C50, 0x0050 gives MOVABLE and PRELOAD, the clear
        // bit 0 puts CODE in front, and DPL3 is added at the end.
        Cell f = flags(s.flags & ~0x0C00u, 4, kFlags);
        f.n = s.flags;
        if (!(s.flags & 1)) f.flags.insert(f.flags.begin(), "CODE");
        // bits 10-11: the descriptor privilege level
        if (s.flags & 0x0C00) f.flags.push_back("DPL" + std::to_string(s.flags >> 10 & 3));
        rows.add(num(s.number), num(s.sector), hex(s.length, 4), f, hex(s.min_alloc, 4), hex(s.file_offset, 8),
                 num(s.relocation_count));
      },
      max_rows);
}

// A names table of NE or LE/LX. The first entry of each is not an export: the
// resident table's names the module, the non-resident table's is the description.
inline Table names_table(Source& src, const char* name, const char* first, Walk w, std::size_t max_rows) {
  // Lives outside the row function because it must last over the whole walk: it remembers whether
  // an entry with content has already passed.
  bool seen = false;
  // An entry with neither a length nor a first character gets no role and does not use up the
  // place of the first one.
  auto role = [&seen, first](bool named) -> const char* {
    if (!named) return "";
    const bool head = !seen;
    seen = true;
    return head ? first : "export";
  };
  // NE and LE/LX have different records, so the format must choose the type handed to walk(), and
  // the columns with it: the length column exists for LE/LX alone.
  if (src.format() == KOR_FORMAT_NE)
    return walk<KorNeName>(name, {"name", "ordinal", "role"}, src, w, [&](const KorNeName& n, Rows& rows) {
      rows.add(record_field(n.name, 256), num(n.ordinal), text_view(role(n.length || n.name[0])));
    }, max_rows);
  return walk<KorLxName>(name, {"name", "length", "ordinal", "role"}, src, w, [&](const KorLxName& n, Rows& rows) {
    rows.add(record_field(n.name, 128), num(n.length), num(n.ordinal), text_view(role(n.length || n.name[0])));
  }, max_rows);
}
inline Table resident_names(Source& src, std::size_t max_rows) {
  return names_table(src, "resident_names", "module name", Walk::kResidentNames, max_rows);
}
inline Table nonresident_names(Source& src, std::size_t max_rows) {
  return names_table(src, "nonresident_names", "description", Walk::kNonResidentNames, max_rows);
}

inline Table ne_imported_names(Source& src, std::size_t max_rows) {
  return walk<KorImportedName>("imported_names", {"name"}, src, Walk::kImportedNames,
                               [](const KorImportedName& n, Rows& rows) { rows.add(record_field(n.name, 256)); },
                               max_rows);
}

// `modules`: the module references in order, for the targets' names.
inline Table ne_relocations(Source& src, std::size_t max_rows, const std::vector<std::string>& modules) {
  // `modules` is read while the walk runs. If it is short or empty, the targets show module
  // numbers in place of names.
  return walk<KorNeRelocation>(
      "relocations", {"segment", "address_type", "relocation_type", "offset", "target1", "target2", "target"}, src,
      Walk::kRelocations,
      [&](const KorNeRelocation& x, Rows& rows) {
        static const char* kKinds[] = {"internal", "import by ordinal", "import by name", "OS fixup"};
        // The same split as in ne_target: two bits for the kind and bit 2 for additive, so type 5
        // reads "import by ordinal, additive".
        std::string kind = kKinds[x.relocation_type & 3];
        if (x.relocation_type & 4) kind += ", additive";
        // A record of zeros would otherwise decode as an internal target, "segment 0:0x0000". The
        // text is also left empty for any record whose segment is 0, while its numbers are still
        // shown.
        const bool blank =
            !x.segment && !x.address_type && !x.relocation_type && !x.offset && !x.target1 && !x.target2;
        rows.add(num(x.segment), named(hex(x.address_type, 2), ne_address_type(x.address_type)),
                 named(hex(x.relocation_type, 2), kind), hex(x.offset, 4), num(x.target1), num(x.target2),
                 text(blank || !x.segment ? "" : ne_target(src, x, modules)));
      },
      max_rows);
}

inline Table ne_named_exports(Source& src, std::size_t max_rows) {
  return walk<KorNamedExport>("named_exports", {"name", "ordinal", "resident"}, src, Walk::kNamedExports,
                              [](const KorNamedExport& x, Rows& rows) {
                                rows.add(record_field(x.name, 256), num(x.ordinal), truth(x.resident));
                              }, max_rows);
}

// Every entry its own row: fold_unused_entries gives the table its count column.
inline Table ne_entries(Source& src, std::size_t max_rows) {
  // The names come from the Exports walk too, but with the NE record, whose kinds differ from PE:
  // here 0 is unused, 1 movable and 2 fixed.
  return walk<KorNeExport>(
      "entries", {"ordinal", "kind", "segment", "offset", "flags", "name_source", "name", "bundle_header", "raw"}, src,
      Walk::kExports,
      [](const KorNeExport& e, Rows& rows) {
        static const CellView kKinds[] = {text_view("unused"), text_view("movable"), text_view("fixed"),
                                          text_view("?")};
        // The raw bytes shown depend on the kind: 6 for a movable entry, 3 for a fixed one and
        // none for the others, so bytes that are not part of the entry stay out of the table.
        rows.add(num(e.ordinal), kKinds[e.kind < 3 ? e.kind : 3], num(e.segment), hex(e.offset, 4),
                 hex(e.entry_flags, 2), num(e.name_source), record_field(e.name, 256),
                 text(hex_bytes(e.bundle_header, 2)),
                 text(hex_bytes(e.raw_entry, e.kind == 1 ? 6 : e.kind == 2 ? 3 : 0)));
      },
      max_rows);
}

inline Table ne_resources(Source& src, std::size_t max_rows) {
  return walk<KorNeResource>(
      "resources", {"type", "type_id", "id", "name", "offset", "length", "flags", "align_shift"}, src,
      Walk::kResources,
      [](const KorNeResource& q, Rows& rows) {
        // The type appears twice, in words and as the stored id, so that a name and a number that
        // read alike can be told apart by the high bit.
        rows.add(text(ne_resource_type(q.type_id, q.type_name)), hex(q.type_id, 4), hex(q.id, 4),
                 record_field(q.resource_name, 256), num(q.offset), num(q.length), hex(q.flags, 4),
                 num(q.align_shift));
      },
      max_rows);
}

inline Table ne_resource_names(Source& src, std::size_t max_rows) {
  return walk<KorNeResourceName>("resource_names", {"offset", "name"}, src, Walk::kResourceNames,
                                 [](const KorNeResourceName& q, Rows& rows) {
                                   rows.add(num(q.offset), record_field(q.name, 256));
                                 }, max_rows);
}

inline Table lx_objects(Source& src, std::size_t max_rows) {
  return walk<KorObjectEntry>(
      "objects", {"virtual_size", "base_address", "flags", "page_index", "page_count"}, src, Walk::kObjects,
      [](const KorObjectEntry& o, Rows& rows) {
        // Flags combine bit by bit: 0x0005 reads READ and EXECUTE.
        static const FlagName kFlags[] = {
            {0x0001, "READ"},       {0x0002, "WRITE"},       {0x0004, "EXECUTE"},
            {0x0008, "RESOURCE"},   {0x0010, "DISCARDABLE"}, {0x0020, "SHARED"},
            {0x0040, "PRELOAD"},    {0x0080, "INVALID"},     {0x0100, "ZERO_FILLED"},
            {0x0200, "RESIDENT"},   {0x0400, "RESIDENT_LONG_LOCKABLE"},
            {0x1000, "16_16_ALIAS"}, {0x2000, "BIG"},        {0x4000, "CONFORMING"},
            {0x8000, "IO_PRIVILEGE"}};
        rows.add(hex(o.virtual_size, 8), hex(o.base_address, 8), flags(o.flags, 8, kFlags), num(o.page_index),
                 num(o.page_count));
      },
      max_rows);
}

inline Table lx_object_pages(Source& src, std::size_t max_rows) {
  return walk<KorObjectPageEntry>("object_pages", {"data_offset", "data_size", "flags"}, src, Walk::kObjectPages,
                                  [](const KorObjectPageEntry& p, Rows& rows) {
                                    rows.add(num(p.data_offset), num(p.data_size), hex(p.flags, 4));
                                  }, max_rows);
}

// Has its own loop because this walk delivers a name and no record: walk() passes a record and no
// name buffer, while here the record is null.
inline Table lx_imported_procedures(Source& src, std::size_t max_rows) {
  Table procs = src.table("imported_procedures", {"name"});
  char name[KOR_PATH] = {};
  for (;;) {
    const Status st = src.next(Walk::kImportedProcedures, nullptr, name);
    if (st != kor::kOk) {
      walk_ended(procs, st, src);
      break;
    }
    // The same rule as in walk(): one name beyond the limit must exist before the table is marked
    // as cut.
    if (max_rows && procs.rows.size() >= max_rows) {
      procs.cut = true;
      src.end(Walk::kImportedProcedures);
      break;
    }
    procs.rows.add(record_field(name, KOR_PATH));
  }
  return procs;
}

inline Table lx_resources(Source& src, std::size_t max_rows) {
  return walk<KorLxResource>("resources", {"type", "type_id", "name_id", "size", "object", "offset"}, src,
                             Walk::kResources,
                             [](const KorLxResource& q, Rows& rows) {
                               // The id is looked up whole, without the high-bit test of NE, since
                               // this record has no type name. An id without a known name is shown
                               // as its number.
                               const std::string n = resource_type_name(q.type_id);
                               rows.add(text(n.empty() ? std::to_string(q.type_id) : n), num(q.type_id),
                                        num(q.name_id), num(q.size), num(q.object), num(q.offset));
                             }, max_rows);
}

// Runs of unused NE entries become one row each (ordinals "14-100", count 87),
// so a table of a few exports among thousands of free ordinals stays readable.
// With `fold` false every entry keeps its row (count 1), so the keys stay the same.
inline void fold_unused_entries(Table& t, bool fold = true) {
  // The columns are found by title, because the PE exports and the NE entries place them
  // differently. The table must have both: a missing one would leave the index at 0.
  std::size_t kind = 0, ordinal = 0;
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    if (t.columns[c] == "kind") kind = c;
    if (t.columns[c] == "ordinal") ordinal = c;
  }
  // Added before any row is rebuilt, so that t.columns.size() below already includes it and
  // row.back() is the count.
  t.columns.push_back("count");
  Rows rows(t.rows.measured());
  // With `fold` false this is false for all rows, so the loop copies them one by one with a count
  // of 1.
  auto unused = [&](std::size_t r) { return fold && t.rows[r][kind].text == "unused"; };
  if (fold) t.count = 0;  // the heading counts the used entries
  // `i` moves on by one for a used entry and by the whole run for unused ones.
  for (std::size_t i = 0; i < t.rows.size();) {
    if (!unused(i)) {
      if (fold) ++t.count;
      rows.start_row();
      for (const CellView& c : t.rows[i]) rows.put(c);
      rows.put(num(1));
      ++i;
      continue;
    }
    // Row `i` is known to be unused, so `j` ends at least one past it and the loop makes progress.
    std::size_t j = i;
    while (j < t.rows.size() && unused(j)) ++j;
    // The cells of a folded row start out empty; ordinal, kind and count are the ones filled.
    std::vector<Cell> row(t.columns.size());
    row[ordinal] = to_cell(t.rows[i][ordinal]);
    row[kind] = text("unused");
    row.back() = num(j - i);
    // For unused ordinals 5, 6 and 7, `j - i` is 3: the text becomes "5-7" and the count 3. Only
    // the shown text changes; the cell's number stays 5, the first of the run. A run of one keeps
    // its plain ordinal.
    if (j - i > 1) row[ordinal].shown = std::to_string(t.rows[i][ordinal].n) + "-" + std::to_string(t.rows[j - 1][ordinal].n);
    rows.push_back(row);
    i = j;
  }
  // The new rows are built apart and moved in last, since the old ones are read until the loop
  // ends.
  t.rows = std::move(rows);
}

// The exports table as the tool shows it: its unused slots folded into runs
// unless `fold` is false (the heading then counts the used slots).
inline Table exports_table(Source& src, std::size_t max, bool fold) {
  // Two ways to the same columns. Without compact() the rows are made as cells and folded
  // afterwards; otherwise ExportRows takes the records and is handed to the table in place of
  // rows.
  if (!src.compact()) {
    Table t = exports(src, max);
    if (t.error) t.error_text = src.error_text(t.error);
    fold_unused_entries(t, fold);
    return t;
  }
  // "count" is named here because fold_unused_entries, which adds it in the other branch, is not
  // run.
  Table t = src.table("exports", {"ordinal", "address", "kind", "name", "forwarder", "count"});
  auto rows = std::make_shared<ExportRows>(fold);
  KorPeExport e;
  for (;;) {
    const Status st = src.next(Walk::kExports, &e);
    if (st != kor::kOk) {
      walk_ended(t, st, src);
      break;
    }
    // The limit is held against records and not folded rows, as in the other branch, where
    // exports() applies it before folding. Both therefore cut at the same slot.
    if (max && rows->records() >= max) {
      t.cut = true;
      src.end(Walk::kExports);
      break;
    }
    rows->add(e);
  }
  // Called however the loop ended, at the end of the list, on a failure or at the limit, and
  // before the rows are counted or handed over.
  rows->finish();
  if (fold) t.count = rows->used();
  // Comes after used(), since the move leaves `rows` null.
  t.made = std::move(rows);
  return t;
}

// The file queries that apply to every format, as fields with their meaning.
inline Group queries(Source& src) {
  Group g{"properties", {}};
  // An answer has three outcomes: a value, "not available", or neither. In the last case the query
  // failed or had nothing to tell, and the field is left out.
  auto str = [&](const char* key, const Answer<std::string>& a) {
    if (a.ok) g.add(key, text(a.value));
    else if (a.unavailable) g.add(key, unavailable());
  };
  str("module_name", src.module_name());
  str("long_name", src.long_name());
  str("short_name", src.short_name());
  const Answer<std::uint32_t> crc = src.crc();
  if (crc.ok) g.add("crc32", hex(crc.value, 8));
  else if (crc.unavailable) g.add("crc32", unavailable());
  const std::uint32_t format = src.format();
  // The description and internal name are asked for in NE files alone, and both are missing when
  // the query fails.
  if (format == KOR_FORMAT_NE) {
    std::string desc, name;
    if (src.internal_module_desc(desc, name)) {
      g.add("description", text(desc));
      g.add("internal_name", text(name));
    }
  }
  // The Basic runtime DLL the program needs, found from its imported modules.
  static const char* kRuntimes[] = {"", "none", "VBRUN100.DLL", "VBRUN200.DLL", "VBRUN300.DLL",
                                    "VB40016.DLL or VB40032.DLL", "MSVBVM50.DLL", "MSVBVM60.DLL"};
  const std::uint32_t rt = src.basic_runtime();
  // The number is kept beside the words. The bound of 8 is the length of kRuntimes, so a value
  // past the list is shown without words; 7 reads "needs MSVBVM60.DLL".
  g.add("basic_runtime", named(num(rt), rt == KOR_RUNTIME_NONE ? "needs no Basic runtime"
                                        : rt < 8 ? std::string("needs ") + kRuntimes[rt] : ""));
  const Answer<std::uint32_t> version = src.version_info_bytes();
  if (version.unavailable) g.add("version_info_bytes", unavailable());
  else g.add("version_info_bytes", named(num(version.value), version.value ? "bytes of version information" : "no version information"));
  // Asked before the registration fields, because how() below uses the answer.
  const Answer<bool> typelib = src.has_type_library();
  g.add("has_type_library", typelib.unavailable ? unavailable() : truth(typelib.value));
  g.add("provides_com_objects", truth(src.has_objects()));
  // Registration runs through the type library, the DLL's exports or the
  // program's command line: say which.
  const std::int32_t type = src.type();
  // The type library comes first, but for registering alone. A PE library that has one shows "as a
  // type library" for registering and "DllUnregisterServer" for unregistering. Other formats and
  // types give an empty text.
  auto how = [&](bool reg) -> std::string {
    if (reg && typelib.value) return "as a type library";
    if (format == KOR_FORMAT_PE && type == KOR_TYPE_DLL) return reg ? "DllRegisterServer" : "DllUnregisterServer";
    if (format == KOR_FORMAT_PE && type == KOR_TYPE_APPLICATION) return reg ? "/RegServer" : "/UnregServer";
    return "";
  };
  // True comes first, so can_register stands before can_unregister. The way is named only when the
  // answer is yes.
  for (const bool reg : {true, false}) {
    const Answer<bool> can = src.can_register(reg);
    const char* key = reg ? "can_register" : "can_unregister";
    if (can.unavailable) g.add(key, unavailable());
    else g.add(key, named(truth(can.value), can.value ? how(reg) : ""));
  }
  return g;
}

}  // namespace kordump

#include "tools/kordump/catalogue.h"  // the tables in order, and inspect()
