// Every table and group kordump prints about one file, built from a Source: the
// same code whether the records come from korlib's exports or from the portable
// core's walkers. Portable.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tools/kordump/headers.h"
#include "tools/kordump/pe_extra.h"
#include "tools/kordump/report.h"
#include "tools/kordump/source.h"

namespace kordump {

using Row = std::vector<Field>;

inline std::size_t bounded_length(const char* s, std::size_t max) {
  std::size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}
inline Field nfield(const char* key, unsigned long v) { return {key, num(v)}; }
inline Field xfield(const char* key, unsigned long v, int digits = 4) { return {key, hex(v, digits)}; }
// A text field of at most `max` bytes of the record (its NUL may be missing).
inline Field sfield(const char* key, const char* s, std::size_t max) {
  return {key, text(file_text(std::string_view(s, bounded_length(s, max))))};
}
inline Field bfield(const char* key, const std::uint8_t* p, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return {key, text(s)};
}
inline std::string record_text(const char* s, std::size_t max) {
  return file_text(std::string_view(s, bounded_length(s, max)));
}

// A row from its cells, moved in (a braced list would copy every one).
template <class... C>
std::vector<Cell> cells(C&&... c) {
  std::vector<Cell> v;
  v.reserve(sizeof...(c));
  (v.push_back(std::forward<C>(c)), ...);
  return v;
}

inline void add_row(Table& t, Row r) {
  std::vector<Cell> cells;
  cells.reserve(r.size());
  for (Field& f : r) cells.push_back(std::move(f.value));
  t.rows.push_back(std::move(cells));
}

// The failure a walk ended with (nothing for its end, or for a table cut short).
inline void walk_ended(Table& t, Status st, Source& src) {
  if (st == kor::kOk || st == suite::kEndOfList || t.cut || t.error) return;
  t.error = st;
  t.error_text = src.error_text(st);
}

// Runs one walk to its end, each record turned into a row. At `max_rows` rows
// (0: no limit) one more record is asked for: only when there is one is the table
// marked cut and the walk ended early.
template <class Rec, class ToRow>
Table walk(const char* name, Source& src, Walk w, ToRow to_row, std::size_t max_rows) {
  Table t;
  t.key = name;
  Rec rec{};
  for (const Field& f : to_row(rec)) t.columns.push_back(f.key);  // the column names come from a blank record
  for (;;) {
    const Status st = src.next(w, &rec);
    if (st != kor::kOk) {
      walk_ended(t, st, src);
      return t;
    }
    if (max_rows && t.rows.size() >= max_rows) {
      t.cut = true;
      src.end(w);
      return t;
    }
    add_row(t, to_row(rec));
  }
}

inline const char* format_name(std::uint32_t f) {
  static const char* n[] = {"invalid", "type library", "DOS", "NE", "PE", "LE", "LX"};
  return f < 7 ? n[f] : "?";
}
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
  switch (code) {
    case KOR_ERROR_NOT_EXECUTABLE: return "not a recognised executable";
    case KOR_ERROR_NOT_OPEN: return "not open or not available";
    case KOR_ERROR_NOT_APPLICABLE: return "does not apply to the file's format";
    case suite::kReadFault: return "the file's tables run past its end";
    default: return {};
  }
}

inline Table sections(Source& src, const PeFile* pe, std::size_t max) {
  Table t{"sections", {"number", "name", "stored_name", "virtual_address", "virtual_size", "raw_offset", "raw_size", "flags"}, {}, false, 0, {}};
  KorSectionEntry s;
  for (;;) {
    const Status st = src.next(Walk::kSections, &s);
    if (st != kor::kOk) {
      walk_ended(t, st, src);
      return t;
    }
    if (full(t, max)) {
      src.end(Walk::kSections);
      return t;
    }
    const std::string stored = record_text(s.name, 8);
    const std::string name = pe ? pe->section_name(s.name) : stored;
    t.rows.push_back(cells(num(t.rows.size() + 1), text(name), text(stored), hex(s.virtual_address), hex(s.virtual_size),
                           hex(s.raw_offset), hex(s.raw_size), section_flags(s.characteristics)));
  }
}

inline Table directories(Source& src) {
  Table t{"data_directories", {"number", "name", "address", "size", "section"}, {}, false, 0, {}};
  KorDataDirectory d;
  for (;;) {
    const Status st = src.next(Walk::kDirectories, &d);
    if (st != kor::kOk) {
      walk_ended(t, st, src);
      return t;
    }
    t.rows.push_back({num(t.rows.size()), text(record_text(d.name, 64)), hex(d.address), hex(d.size),
                      text(record_text(d.section, 9))});
  }
}

// Imported modules (and for PE their procedures); the module names in order.
inline std::vector<std::string> modules(Source& src, std::uint32_t format, Report& r, std::size_t max) {
  Table m{"imported_modules", {"module", "found", "path"}, {}, false, 0, {}};
  Table imp{"imports", {"module", "slot", "ordinal", "hint", "name", "bound"}, {}, false, 0, {}};
  std::vector<std::string> names;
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
    names.push_back(module);
    if (full(m, max)) {
      src.end(Walk::kModules);
      break;
    }
    if (!locating) m.rows.push_back({text(module), none(), text("")});
    else if (!located) m.rows.push_back({text(module), unavailable(), unavailable()});
    else m.rows.push_back({text(module), truth(rec.found), text(rec.found ? record_text(rec.full_path, KOR_PATH) : "")});
    if (format != KOR_FORMAT_PE) continue;
    KorPeImport p;
    char name[KOR_PATH];
    for (;;) {
      const Status ist = src.next(Walk::kImports, &p, name);
      if (ist != kor::kOk) {
        walk_ended(imp, ist, src);
        break;
      }
      if (full(imp, max)) break;  // the procedures end with their module
      imp.rows.push_back(cells(text(module), hex(p.slot_address), p.by_name ? none() : num(p.ordinal),
                               p.by_name ? num(p.hint) : none(), text(p.by_name ? record_text(name, KOR_PATH) : ""),
                               hex(p.bound_flags, 2)));
    }
  }
  r.tables.push_back(std::move(m));
  if (format == KOR_FORMAT_PE) r.tables.push_back(std::move(imp));
  return names;
}

inline Table exports(Source& src, std::size_t max) {
  Table t{"exports", {"ordinal", "address", "kind", "name", "forwarder"}, {}, false, 0, {}};
  KorPeExport e;
  static const char* kinds[] = {"named", "unused", "ordinal"};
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
    t.rows.push_back(cells(num(e.ordinal), hex(e.address), text(e.kind < 3 ? kinds[e.kind] : "?"),
                           text(record_text(e.name, 256)),
                           text((e.flags & KOR_EXPORT_FORWARDED) ? record_text(e.forwarder, KOR_PATH) : "")));
  }
}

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
  Table t{"table_sizes", {"id", "table", "bytes"}, {}, false, 0, {}};
  const Id* ids = kind == KOR_HEADER_NE ? ne : lx;
  const std::size_t n = kind == KOR_HEADER_NE ? sizeof ne / sizeof *ne : sizeof lx / sizeof *lx;
  for (std::size_t i = 0; i < n; ++i)
    t.rows.push_back({num(ids[i].id), text(ids[i].name), num(src.table_size(header, kind, ids[i].id))});
  return t;
}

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
  if (!(id & 0x8000)) return record_text(name, 256);
  const std::string n = resource_type_name(id & 0x7FFF);
  return n.empty() ? std::to_string(id & 0x7FFF) : n;
}

// The target of an NE relocation in words: "USER.232", "KERNEL.GetVersion",
// "segment 2:0x0123", "entry 5". `modules` lists the module references in order.
inline std::string ne_target(Source& src, const KorNeRelocation& x, const std::vector<std::string>& modules) {
  char b[300];
  auto module = [&](unsigned i) {
    return i >= 1 && i <= modules.size() ? modules[i - 1] : "module " + std::to_string(i);
  };
  switch (x.relocation_type & 3) {
    case 0:
      if (x.target1 == 0xFF) std::snprintf(b, sizeof b, "entry %u", x.target2);
      else std::snprintf(b, sizeof b, "segment %u:0x%04X", x.target1, x.target2);
      return b;
    case 1: return module(x.target1) + "." + std::to_string(x.target2);
    case 2: {
      char name[256] = {};
      if (src.imported_entry_name(x.target2, name)) return module(x.target1) + "." + record_text(name, 256);
      return module(x.target1) + ".(name at " + std::to_string(x.target2) + ")";
    }
    default: std::snprintf(b, sizeof b, "OS fixup %u", x.target1); return b;
  }
}

inline std::vector<Table> ne_lx_tables(Source& src, std::size_t max_rows = 0,
                                       const std::vector<std::string>& modules = {}) {
  std::vector<Table> out;
  const std::uint32_t format = src.format();
  const bool ne = format == KOR_FORMAT_NE, linear = format == KOR_FORMAT_LE || format == KOR_FORMAT_LX;
  if (!ne && !linear) return out;
  if (ne) {
    out.push_back(walk<KorSegmentEntry>("segments", src, Walk::kSegments,
                                        [](const KorSegmentEntry& s) {
                                          static const FlagName kFlags[] = {
                                              {0x0001, "DATA"}, {0x0010, "MOVABLE"}, {0x0020, "SHARED"},
                                              {0x0040, "PRELOAD"}, {0x0080, "READ_ONLY"},
                                              {0x0100, "RELOCATIONS"}, {0x1000, "DISCARDABLE"}};
                                          Cell f = flags(s.flags & ~0x0C00u, 4, kFlags);
                                          f.n = s.flags;
                                          if (!(s.flags & 1)) f.flags.insert(f.flags.begin(), "CODE");
                                          // bits 10-11: the descriptor privilege level
                                          if (s.flags & 0x0C00) f.flags.push_back("DPL" + std::to_string(s.flags >> 10 & 3));
                                          return Row{nfield("number", s.number), nfield("sector", s.sector),
                                                     xfield("length", s.length), {"flags", f},
                                                     xfield("min_alloc", s.min_alloc),
                                                     xfield("file_offset", s.file_offset, 8),
                                                     nfield("relocations", s.relocation_count)};
                                        }, max_rows));
  }
  // The first entry of each names table is not an export: the resident table's
  // names the module, the non-resident table's is the description.
  auto names = [&](const char* name, const char* first, Walk w) {
    bool seen = false;
    auto role = [&seen, first]() {
      const bool head = !seen;
      seen = true;
      return Field{"role", text(head ? first : "export")};
    };
    if (ne)
      out.push_back(walk<KorNeName>(name, src, w, [&](const KorNeName& n) {
        Row r{sfield("name", n.name, 256), nfield("ordinal", n.ordinal), {"role", text("")}};
        if (n.length || n.name[0]) r[2] = role();
        return r;
      }, max_rows));
    else
      out.push_back(walk<KorLxName>(name, src, w, [&](const KorLxName& n) {
        Row r{sfield("name", n.name, 128), nfield("length", n.length), nfield("ordinal", n.ordinal),
              {"role", text("")}};
        if (n.length || n.name[0]) r[3] = role();
        return r;
      }, max_rows));
  };
  names("resident_names", "module name", Walk::kResidentNames);
  names("nonresident_names", "description", Walk::kNonResidentNames);
  if (ne) {
    out.push_back(walk<KorImportedName>("imported_names", src, Walk::kImportedNames,
                                        [](const KorImportedName& n) { return Row{sfield("name", n.name, 256)}; },
                                        max_rows));
    out.push_back(walk<KorNeRelocation>("relocations", src, Walk::kRelocations,
                                        [&](const KorNeRelocation& x) {
                                          static const char* kKinds[] = {"internal", "import by ordinal",
                                                                         "import by name", "OS fixup"};
                                          std::string kind = kKinds[x.relocation_type & 3];
                                          if (x.relocation_type & 4) kind += ", additive";
                                          const bool blank = !x.segment && !x.address_type && !x.relocation_type &&
                                                             !x.offset && !x.target1 && !x.target2;
                                          return Row{nfield("segment", x.segment),
                                                     {"address_type", named(hex(x.address_type, 2), ne_address_type(x.address_type))},
                                                     {"relocation_type", named(hex(x.relocation_type, 2), kind)},
                                                     xfield("offset", x.offset), nfield("target1", x.target1),
                                                     nfield("target2", x.target2),
                                                     {"target", text(blank || !x.segment ? "" : ne_target(src, x, modules))}};
                                        }, max_rows));
    out.push_back(walk<KorNamedExport>("named_exports", src, Walk::kNamedExports,
                                       [](const KorNamedExport& x) {
                                         return Row{sfield("name", x.name, 256), nfield("ordinal", x.ordinal),
                                                    {"resident", truth(x.resident)}};
                                       }, max_rows));
    out.push_back(walk<KorNeExport>("entries", src, Walk::kExports,
                                    [](const KorNeExport& e) {
                                      static const char* kKinds[] = {"unused", "movable", "fixed"};
                                      return Row{nfield("ordinal", e.ordinal),
                                                 {"kind", text(e.kind < 3 ? kKinds[e.kind] : "?")},
                                                 nfield("segment", e.segment), xfield("offset", e.offset),
                                                 xfield("flags", e.entry_flags, 2), nfield("name_source", e.name_source),
                                                 sfield("name", e.name, 256), bfield("bundle_header", e.bundle_header, 2),
                                                 bfield("raw", e.raw_entry, e.kind == 1 ? 6 : e.kind == 2 ? 3 : 0)};
                                    }, max_rows));
    out.push_back(walk<KorNeResource>("resources", src, Walk::kResources,
                                      [](const KorNeResource& q) {
                                        return Row{{"type", text(ne_resource_type(q.type_id, q.type_name))},
                                                   xfield("type_id", q.type_id), xfield("id", q.id),
                                                   sfield("name", q.resource_name, 256), nfield("offset", q.offset),
                                                   nfield("length", q.length), xfield("flags", q.flags),
                                                   nfield("align_shift", q.align_shift)};
                                      }, max_rows));
    out.push_back(walk<KorNeResourceName>("resource_names", src, Walk::kResourceNames,
                                          [](const KorNeResourceName& q) {
                                            return Row{nfield("offset", q.offset), sfield("name", q.name, 256)};
                                          }, max_rows));
  } else {
    out.push_back(walk<KorObjectEntry>("objects", src, Walk::kObjects,
                                       [](const KorObjectEntry& o) {
                                         static const FlagName kFlags[] = {
                                             {0x0001, "READ"}, {0x0002, "WRITE"}, {0x0004, "EXECUTE"},
                                             {0x0008, "RESOURCE"}, {0x0010, "DISCARDABLE"}, {0x0020, "SHARED"},
                                             {0x0040, "PRELOAD"}, {0x0080, "INVALID"}, {0x0100, "ZERO_FILLED"},
                                             {0x0200, "RESIDENT"}, {0x0400, "RESIDENT_LONG_LOCKABLE"},
                                             {0x1000, "16_16_ALIAS"}, {0x2000, "BIG"}, {0x4000, "CONFORMING"},
                                             {0x8000, "IO_PRIVILEGE"}};
                                         return Row{xfield("virtual_size", o.virtual_size, 8),
                                                    xfield("base_address", o.base_address, 8),
                                                    {"flags", flags(o.flags, 8, kFlags)},
                                                    nfield("page_index", o.page_index), nfield("page_count", o.page_count)};
                                       }, max_rows));
    if (format == KOR_FORMAT_LX)
      out.push_back(walk<KorObjectPageEntry>("object_pages", src, Walk::kObjectPages,
                                             [](const KorObjectPageEntry& p) {
                                               return Row{nfield("data_offset", p.data_offset),
                                                          nfield("data_size", p.data_size), xfield("flags", p.flags)};
                                             }, max_rows));
    struct Proc { char name[KOR_PATH]; };
    Table procs;
    procs.key = "imported_procedures";
    procs.columns = {"name"};
    Proc p{};
    for (;;) {
      const Status st = src.next(Walk::kImportedProcedures, nullptr, p.name);
      if (st != kor::kOk) {
        walk_ended(procs, st, src);
        break;
      }
      if (max_rows && procs.rows.size() >= max_rows) {
        procs.cut = true;
        src.end(Walk::kImportedProcedures);
        break;
      }
      add_row(procs, Row{sfield("name", p.name, KOR_PATH)});
    }
    out.push_back(std::move(procs));
    out.push_back(walk<KorLxResource>("resources", src, Walk::kResources,
                                      [](const KorLxResource& q) {
                                        const std::string n = resource_type_name(q.type_id);
                                        return Row{{"type", text(n.empty() ? std::to_string(q.type_id) : n)},
                                                   nfield("type_id", q.type_id), nfield("name_id", q.name_id),
                                                   nfield("size", q.size), nfield("object", q.object),
                                                   nfield("offset", q.offset)};
                                      }, max_rows));
  }
  return out;
}

// Runs of unused NE entries become one row each (ordinals "14-100", count 87),
// so a table of a few exports among thousands of free ordinals stays readable.
// With `fold` false every entry keeps its row (count 1), so the keys stay the same.
inline void fold_unused_entries(Table& t, bool fold = true) {
  std::size_t kind = 0, ordinal = 0;
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    if (t.columns[c] == "kind") kind = c;
    if (t.columns[c] == "ordinal") ordinal = c;
  }
  t.columns.push_back("count");
  std::vector<std::vector<Cell>> rows;
  for (std::size_t i = 0; i < t.rows.size();) {
    auto unused = [&](std::size_t r) { return fold && t.rows[r][kind].text == "unused"; };
    if (!unused(i)) {
      rows.push_back(std::move(t.rows[i]));
      rows.back().push_back(num(1));
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < t.rows.size() && unused(j)) ++j;
    std::vector<Cell> row(t.columns.size());
    row[ordinal] = t.rows[i][ordinal];
    row[kind] = text("unused");
    row.back() = num(j - i);
    if (j - i > 1) row[ordinal].shown = std::to_string(t.rows[i][ordinal].n) + "-" + std::to_string(t.rows[j - 1][ordinal].n);
    rows.push_back(std::move(row));
    i = j;
  }
  t.rows = std::move(rows);
}

// The file queries that apply to every format, as fields with their meaning.
inline Group queries(Source& src) {
  Group g{"properties", {}};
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
  g.add("basic_runtime", named(num(rt), rt == KOR_RUNTIME_NONE ? "needs no Basic runtime"
                                        : rt < 8 ? std::string("needs ") + kRuntimes[rt] : ""));
  const Answer<std::uint32_t> version = src.version_info_bytes();
  if (version.unavailable) g.add("version_info_bytes", unavailable());
  else g.add("version_info_bytes", named(num(version.value), version.value ? "bytes of version information" : "no version information"));
  const Answer<bool> typelib = src.has_type_library();
  g.add("has_type_library", typelib.unavailable ? unavailable() : truth(typelib.value));
  g.add("provides_com_objects", truth(src.has_objects()));
  // Registration runs through the type library, the DLL's exports or the
  // program's command line: say which.
  const std::int32_t type = src.type();
  auto how = [&](bool reg) -> std::string {
    if (reg && typelib.value) return "as a type library";
    if (format == KOR_FORMAT_PE && type == KOR_TYPE_DLL) return reg ? "DllRegisterServer" : "DllUnregisterServer";
    if (format == KOR_FORMAT_PE && type == KOR_TYPE_APPLICATION) return reg ? "/RegServer" : "/UnregServer";
    return "";
  };
  for (const bool reg : {true, false}) {
    const Answer<bool> can = src.can_register(reg);
    const char* key = reg ? "can_register" : "can_unregister";
    if (can.unavailable) g.add(key, unavailable());
    else g.add(key, named(truth(can.value), can.value ? how(reg) : ""));
  }
  return g;
}

// Everything about one opened file, in the order it is printed.
inline void inspect(Source& src, std::size_t max_rows, bool all, Report& r) {
  const std::uint32_t format = src.format();
  r.facts = {{"format", text(format_name(format))},
             {"type", text(type_name(src.type()))},
             {"platform", text(platform_name(src.platform()))}};
  std::uint8_t header[KOR_HEADER_PE_SIZE] = {};  // the largest header copy
  if (format == KOR_FORMAT_DOS && src.header(KOR_HEADER_DOS, header))
    r.groups.push_back(dos_header(ByteView(header, KOR_HEADER_DOS_SIZE)));
  std::vector<std::string> module_names;
  auto texts = [&](Table& t) {
    if (t.error) t.error_text = src.error_text(t.error);
  };
  if (format == KOR_FORMAT_PE) {
    const ByteView bytes = src.bytes();
    PeFile pe;
    const bool have = bytes.size() && pe.open(bytes) == kOk;
    if (src.header(KOR_HEADER_PE, header)) {
      Group fh, oh;
      pe_headers(ByteView(header, sizeof header), fh, oh);
      r.groups.push_back(std::move(fh));
      r.groups.push_back(std::move(oh));
    }
    r.tables.push_back(sections(src, have ? &pe : nullptr, max_rows));
    r.tables.push_back(directories(src));
    module_names = modules(src, format, r, max_rows);
    if (have) {
      Table dm, dp, res;
      delay_imports(pe, max_rows, dm, dp);
      texts(dm);
      texts(dp);
      r.tables.push_back(std::move(dm));
      r.tables.push_back(std::move(dp));
      r.tables.push_back(exports(src, max_rows));
      resources(pe, max_rows, res);
      texts(res);
      r.tables.push_back(std::move(res));
    } else {
      r.tables.push_back(exports(src, max_rows));
    }
  } else if (format == KOR_FORMAT_NE) {
    if (src.header(KOR_HEADER_NE, header)) r.groups.push_back(ne_header(ByteView(header, KOR_HEADER_NE_SIZE)));
    r.tables.push_back(table_sizes(src, header, KOR_HEADER_NE));
    module_names = modules(src, format, r, max_rows);
  } else if (format == KOR_FORMAT_LE || format == KOR_FORMAT_LX) {
    if (src.header(format - 1, header)) r.groups.push_back(lx_header(ByteView(header, KOR_HEADER_LX_SIZE)));
    r.tables.push_back(table_sizes(src, header, format - 1));
    module_names = modules(src, format, r, max_rows);
  }
  r.facts.push_back({"has_imports", truth(src.has_imports())});
  if (format >= KOR_FORMAT_NE) r.facts.push_back({"has_exports", truth(src.has_exports())});
  for (Table& t : ne_lx_tables(src, max_rows, module_names)) {
    texts(t);
    if (t.key == "entries") fold_unused_entries(t, !all);
    r.tables.push_back(std::move(t));
  }
  r.closing.push_back(queries(src));
  src.version_info(max_rows, r);
  const Answer<bool> typelib = src.has_type_library();
  if (typelib.value) src.type_library(max_rows, r);
}

}  // namespace kordump
