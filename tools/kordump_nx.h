// The NE, LE and LX tables of an opened file as tables of typed cells, for the
// dump tool's text and JSON printers. Every table is walked through the
// library's own Get/End calls: to its end, or ended at the row limit.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "korlib.h"
#include "tools/kordump/pe_extra.h"
#include "tools/kordump/report.h"

namespace kordump {

using Row = std::vector<Field>;

inline Field nfield(const char* key, unsigned long v) { return {key, num(v)}; }
// The digits argument is the width handed to hex, four unless the caller gives another, as for
// 32-bit offsets (8) or single bytes (2).
inline Field xfield(const char* key, unsigned long v, int digits = 4) { return {key, hex(v, digits)}; }
// A text field of at most `max` bytes of the record (its NUL may be missing).
inline Field sfield(const char* key, const char* s, std::size_t max) {
  // The bound is tested before the byte is read, so a name that fills its whole field without a
  // NUL is not read past max.
  std::size_t n = 0;
  while (n < max && s[n]) ++n;
  return {key, text(file_text(std::string_view(s, n)))};
}
// Bytes as hex pairs with a space before each but the first: 0x0A, 0x1F gives "0A 1F". With n at 0
// the text is empty. The four-byte buffer just holds a space, two digits and the NUL.
inline Field bfield(const char* key, const BYTE* p, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return {key, text(s)};
}

// Keeps only the cells and drops the keys, so a row must list its fields in the same order as the
// table's columns.
inline void add_row(Table& t, Row r) {
  std::vector<Cell> cells;
  cells.reserve(r.size());
  for (Field& f : r) cells.push_back(std::move(f.value));
  t.rows.push_back(std::move(cells));
}

// Runs one walk: `get(record)` until it answers 0, each record turned into a row.
// At `max_rows` rows (0: no limit) one more record is asked for: only when there
// is one is the table marked cut and the walk ended with `end`.
template <class Rec, class Get, class ToRow>
Table walk(const char* name, Get get, ToRow to_row, BOOL(WINAPI* end)(KorContext*), KorContext* ctx,
           std::size_t max_rows) {
  // On a cut the table returns with cut set and its error never assigned here; on a walk that ran
  // out, error holds what GetLastError gave.
  Table t;
  t.key = name;
  Rec rec{};
  // Because of this extra call, to_row must cope with an all-zero record, and one that keeps state
  // between records must not let the blank one change it.
  for (const Field& f : to_row(rec)) t.columns.push_back(f.key);  // the column names come from a blank record
  for (;;) {
    if (!get(&rec)) break;
    // With max_rows 2 and three records, the third get succeeds, so the table is cut and the walk
    // closed through end. With exactly two records the third get answers 0 and the table counts as
    // complete.
    if (max_rows && t.rows.size() >= max_rows) {
      t.cut = true;
      end(ctx);
      return t;
    }
    add_row(t, to_row(rec));
  }
  // Read straight after the failing get, before another call can replace the thread's last error.
  t.error = GetLastError();
  return t;
}

// An unlisted value gives empty text, so the caller's cell is named with nothing beyond its
// number.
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

inline std::string ne_resource_type(WORD id, const char* name) {
  // With the high bit clear the type is a string, read from name up to 256 bytes. With it set, the
  // low 15 bits are the number: 0x8003 looks up type 3, and a number without a known name is shown
  // in decimal.
  if (!(id & 0x8000)) return file_text(std::string_view(name, strnlen(name, 256)));
  const std::string n = resource_type_name(id & 0x7FFF);
  return n.empty() ? std::to_string(id & 0x7FFF) : n;
}

// The target of an NE relocation in words: "USER.232", "KERNEL.GetVersion",
// "segment 2:0x0123", "entry 5". `modules` lists the module references in order.
inline std::string ne_target(KorContext* ctx, const KorNeRelocation& x, const std::vector<std::string>& modules) {
  char b[300];
  // Module references count from 1, so index 1 is modules[0]. An index of 0 or past the list, as
  // happens with the default empty list, becomes "module 7" or the like instead of reading out of
  // range.
  auto module = [&](unsigned i) {
    return i >= 1 && i <= modules.size() ? modules[i - 1] : "module " + std::to_string(i);
  };
  // Only the low two bits choose the kind of target; bit 2 marks an additive fixup and is handled
  // where the relocation row is built.
  switch (x.relocation_type & 3) {
    case 0:
      // A target1 of 0xFF is no segment number: it means that target2 is an entry ordinal.
      // Otherwise the two are segment and offset, so 2 and 0x123 give "segment 2:0x0123".
      if (x.target1 == 0xFF) std::snprintf(b, sizeof b, "entry %u", x.target2);
      else std::snprintf(b, sizeof b, "segment %u:0x%04X", x.target1, x.target2);
      return b;
    case 1: return module(x.target1) + "." + std::to_string(x.target2);
    case 2: {
      // For an import by name, target2 locates the name in the imported names. If the lookup
      // fails, the location itself is shown, such as "KERNEL.(name at 52)", so that the row still
      // tells something.
      char name[256] = {};
      if (KorGetImportedEntryName(ctx, x.target2, name))
        return module(x.target1) + "." + file_text(std::string_view(name, strnlen(name, 256)));
      return module(x.target1) + ".(name at " + std::to_string(x.target2) + ")";
    }
    default: std::snprintf(b, sizeof b, "OS fixup %u", x.target1); return b;
  }
}

// Builds the tables in a fixed order, each by its own walk with the same row limit. Formats other
// than NE, LE and LX give an empty vector. The modules list serves only to name relocation
// targets.
inline std::vector<Table> ne_lx_tables(KorContext* ctx, std::size_t max_rows = 0,
                                       const std::vector<std::string>& modules = {}) {
  std::vector<Table> out;
  const DWORD format = KorGetFormat(ctx);
  const bool ne = format == KOR_FORMAT_NE, linear = format == KOR_FORMAT_LE || format == KOR_FORMAT_LX;
  if (!ne && !linear) return out;
  if (ne) {
    out.push_back(walk<KorSegmentEntry>("segments", [&](auto* r) { return KorGetSegmentEntries(ctx, r); },
                                        [](const KorSegmentEntry& s) {
                                          static const FlagName kFlags[] = {
                                              {0x0001, "DATA"}, {0x0010, "MOVABLE"}, {0x0020, "SHARED"},
                                              {0x0040, "PRELOAD"}, {0x0080, "READ_ONLY"},
                                              {0x0100, "RELOCATIONS"}, {0x1000, "DISCARDABLE"}};
                                          // Bits 10 and 11 form a number, not two flags, so they
                                          // are masked off before the names are looked up. The
                                          // line after puts the full value back as the cell's
                                          // number.
                                          Cell f = flags(s.flags & ~0x0C00u, 4, kFlags);
                                          f.n = s.flags;
                                          // Code has no bit of its own: it is the absence of DATA,
                                          // so its name is put in front by hand. Flags 0x0D10 read
                                          // CODE, MOVABLE, RELOCATIONS, DPL3.
                                          if (!(s.flags & 1)) f.flags.insert(f.flags.begin(), "CODE");
                                          // bits 10-11: the descriptor privilege level
                                          if (s.flags & 0x0C00) f.flags.push_back("DPL" + std::to_string(s.flags >> 10 & 3));
                                          return Row{nfield("number", s.number), nfield("sector", s.sector),
                                                     xfield("length", s.length), {"flags", f},
                                                     xfield("min_alloc", s.min_alloc),
                                                     xfield("file_offset", s.file_offset, 8),
                                                     nfield("relocations", s.relocation_count)};
                                        }, KorEndSegmentEntries, ctx, max_rows));
  }
  // The first entry of each names table is not an export: the resident table's
  // names the module, the non-resident table's is the description.
  auto names = [&](const char* name, const char* first, BOOL(WINAPI * get)(KorContext*, void*),
                   BOOL(WINAPI * end_names)(KorContext*)) {
    // Local to one call of names, so each table starts again with its own first entry.
    bool seen = false;
    // Answers the head label on its first call and "export" on every later one, so it must be
    // called once per real record and in table order.
    auto role = [&seen, first]() {
      const bool head = !seen;
      seen = true;
      return Field{"role", text(head ? first : "export")};
    };
    if (ne)
      out.push_back(walk<KorNeName>(name, [&](auto* r) { return get(ctx, r); }, [&](const KorNeName& n) {
        Row r{sfield("name", n.name, 256), nfield("ordinal", n.ordinal), {"role", text("")}};
        // walk first passes a blank record to get the column names. Without this test that record
        // would take the head label, and the real first entry would be listed as an export.
        if (n.length || n.name[0]) r[2] = role();
        return r;
      }, end_names, ctx, max_rows));
    else
      out.push_back(walk<KorLxName>(name, [&](auto* r) { return get(ctx, r); }, [&](const KorLxName& n) {
        Row r{sfield("name", n.name, 128), nfield("length", n.length), nfield("ordinal", n.ordinal),
              {"role", text("")}};
        // The same guard as in the NE branch; role is the fourth field here because LX rows also
        // carry the length.
        if (n.length || n.name[0]) r[3] = role();
        return r;
      }, end_names, ctx, max_rows));
  };
  names("resident_names", "module name", KorGetResidentEntries, KorEndResidentEntries);
  names("nonresident_names", "description", KorGetNonResidentEntries, KorEndNonResidentEntries);
  if (ne) {
    out.push_back(walk<KorImportedName>("imported_names", [&](auto* r) { return KorGetImportedNameEntries(ctx, r); },
                                        [](const KorImportedName& n) { return Row{sfield("name", n.name, 256)}; },
                                        KorEndImportedNameEntries, ctx, max_rows));
    out.push_back(walk<KorNeRelocation>("relocations", [&](auto* r) { return KorGetImports(ctx, r, nullptr); },
                                        [&](const KorNeRelocation& x) {
                                          static const char* kKinds[] = {"internal", "import by ordinal",
                                                                         "import by name", "OS fixup"};
                                          // The mask keeps the index within the four names. A
                                          // relocation type of 5 gives 5 & 3 = 1 and has bit 2
                                          // set, so it reads "import by ordinal, additive".
                                          std::string kind = kKinds[x.relocation_type & 3];
                                          if (x.relocation_type & 4) kind += ", additive";
                                          // True for the zeroed record that walk uses to get the
                                          // column names. That record, like any other with segment
                                          // 0, gets an empty target instead of a made-up "segment
                                          // 0:0x0000".
                                          const bool blank = !x.segment && !x.address_type && !x.relocation_type &&
                                                             !x.offset && !x.target1 && !x.target2;
                                          return Row{nfield("segment", x.segment),
                                                     {"address_type", named(hex(x.address_type, 2), ne_address_type(x.address_type))},
                                                     {"relocation_type", named(hex(x.relocation_type, 2), kind)},
                                                     xfield("offset", x.offset), nfield("target1", x.target1),
                                                     nfield("target2", x.target2),
                                                     {"target", text(blank || !x.segment ? "" : ne_target(ctx, x, modules))}};
                                        }, KorEndImports, ctx, max_rows));
    out.push_back(walk<KorNamedExport>("named_exports", [&](auto* r) { return KorGetNamedExports(ctx, r); },
                                       [](const KorNamedExport& x) {
                                         return Row{sfield("name", x.name, 256), nfield("ordinal", x.ordinal),
                                                    {"resident", truth(x.resident)}};
                                       }, KorEndNamedExports, ctx, max_rows));
    out.push_back(walk<KorNeExport>("entries", [&](auto* r) { return KorGetExports(ctx, r); },
                                    [](const KorNeExport& e) {
                                      // The spelling "unused" matters beyond display:
                                      // fold_unused_entries finds the rows to fold by comparing
                                      // the kind cell with it.
                                      static const char* kKinds[] = {"unused", "movable", "fixed"};
                                      // A kind past the three names shows as "?". The raw bytes
                                      // depend on the kind: six for a movable entry, three for a
                                      // fixed one, none otherwise.
                                      return Row{nfield("ordinal", e.ordinal),
                                                 {"kind", text(e.kind < 3 ? kKinds[e.kind] : "?")},
                                                 nfield("segment", e.segment), xfield("offset", e.offset),
                                                 xfield("flags", e.entry_flags, 2), nfield("name_source", e.name_source),
                                                 sfield("name", e.name, 256), bfield("bundle_header", e.bundle_header, 2),
                                                 bfield("raw", e.raw_entry, e.kind == 1 ? 6 : e.kind == 2 ? 3 : 0)};
                                    }, KorEndExports, ctx, max_rows));
    out.push_back(walk<KorNeResource>("resources", [&](auto* r) { return KorGetResources(ctx, r); },
                                      [](const KorNeResource& q) {
                                        // The type column is the readable form, while type_id
                                        // keeps the raw value with its high bit.
                                        return Row{{"type", text(ne_resource_type(q.type_id, q.type_name))},
                                                   xfield("type_id", q.type_id), xfield("id", q.id),
                                                   sfield("name", q.resource_name, 256), nfield("offset", q.offset),
                                                   nfield("length", q.length), xfield("flags", q.flags),
                                                   nfield("align_shift", q.align_shift)};
                                      }, KorEndResources, ctx, max_rows));
    out.push_back(walk<KorNeResourceName>("resource_names", [&](auto* r) { return KorGetResourceNames(ctx, r); },
                                          [](const KorNeResourceName& q) {
                                            return Row{nfield("offset", q.offset), sfield("name", q.name, 256)};
                                          }, KorEndResourceNames, ctx, max_rows));
  } else {
    out.push_back(walk<KorObjectEntry>("objects", [&](auto* r) { return KorGetObjectTableEntries(ctx, r); },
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
                                       }, KorEndObjectTableEntries, ctx, max_rows));
    // Only LX files get this table; for LE the list goes straight from objects to imported
    // procedures.
    if (format == KOR_FORMAT_LX)
      out.push_back(walk<KorObjectPageEntry>("object_pages",
                                             [&](auto* r) { return KorGetObjectPageTableEntries(ctx, r); },
                                             [](const KorObjectPageEntry& p) {
                                               return Row{nfield("data_offset", p.data_offset),
                                                          nfield("data_size", p.data_size), xfield("flags", p.flags)};
                                             }, KorEndObjectPageTableEntries, ctx, max_rows));
    // The library call fills a bare character buffer. Wrapping it in a struct gives walk a record
    // type that it can zero and pass by pointer like the others.
    struct Proc { char name[260]; };
    out.push_back(walk<Proc>("imported_procedures", [&](Proc* r) { return KorGetImportedProcedures(ctx, r->name); },
                             [](const Proc& p) { return Row{sfield("name", p.name, 260)}; }, KorEndImportedProcedures,
                             ctx, max_rows));
    out.push_back(walk<KorLxResource>("resources", [&](auto* r) { return KorGetResources(ctx, r); },
                                      [](const KorLxResource& q) {
                                        // Here the type is always a number, with no high-bit test
                                        // as in NE; one without a known name is shown in decimal.
                                        const std::string n = resource_type_name(q.type_id);
                                        return Row{{"type", text(n.empty() ? std::to_string(q.type_id) : n)},
                                                   nfield("type_id", q.type_id), nfield("name_id", q.name_id),
                                                   nfield("size", q.size), nfield("object", q.object),
                                                   nfield("offset", q.offset)};
                                      }, KorEndResources, ctx, max_rows));
  }
  return out;
}

// Runs of unused NE entries become one row each (ordinals "14-100", count 87),
// so a table of a few exports among thousands of free ordinals stays readable.
// With `fold` false every entry keeps its row (count 1), so the keys stay the same.
inline void fold_unused_entries(Table& t, bool fold = true) {
  // The columns are found by name, so their order in the table may change. A table that lacks one
  // of them would fall back to column 0, so this is meant for the NE entries table.
  std::size_t kind = 0, ordinal = 0;
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    if (t.columns[c] == "kind") kind = c;
    if (t.columns[c] == "ordinal") ordinal = c;
  }
  // Added before the rows are rebuilt, so both paths below must give each row one more cell: kept
  // rows append it, folded rows are sized from the new column count.
  t.columns.push_back("count");
  std::vector<std::vector<Cell>> rows;
  for (std::size_t i = 0; i < t.rows.size();) {
    // With fold false this is never true, so each row takes the keeping path and gets count 1.
    auto unused = [&](std::size_t r) { return fold && t.rows[r][kind].text == "unused"; };
    if (!unused(i)) {
      // The row is moved out of the old table; that is harmless because the loop only moves
      // forward and does not read it again.
      rows.push_back(std::move(t.rows[i]));
      rows.back().push_back(num(1));
      ++i;
      continue;
    }
    // Row i is known to be unused, so j ends at least one past it and the outer loop always
    // advances.
    std::size_t j = i;
    while (j < t.rows.size() && unused(j)) ++j;
    // Cells other than ordinal, kind and count stay default-constructed, even for a run of one.
    std::vector<Cell> row(t.columns.size());
    row[ordinal] = t.rows[i][ordinal];
    row[kind] = text("unused");
    row.back() = num(j - i);
    // Only the shown text becomes a range; the cell's number stays the first ordinal. For a run
    // from 14 to 100 that is "14-100" with 14 as its value, and j - i gives the count 87.
    if (j - i > 1) row[ordinal].shown = std::to_string(t.rows[i][ordinal].n) + "-" + std::to_string(t.rows[j - 1][ordinal].n);
    rows.push_back(std::move(row));
    i = j;
  }
  t.rows = std::move(rows);
}

// The file queries that apply to every format, as fields with their meaning.
inline Group queries(KorContext* ctx) {
  // A text or checksum query that fails leaves its field out, so the set of keys varies from file
  // to file; the fields from basic_runtime on are added in every case.
  Group g{"properties", {}};
  // One buffer serves all three name queries, so each result is made into a field before the next
  // call overwrites it.
  char buf[MAX_PATH] = {};
  auto str = [&](const char* key, const char* s, std::size_t max) { g.fields.push_back(sfield(key, s, max)); };
  if (KorGetModuleName(ctx, buf)) str("module_name", buf, MAX_PATH);
  if (KorGetLongFileName(ctx, buf)) str("long_name", buf, MAX_PATH);
  if (KorGetShortFileName(ctx, buf)) str("short_name", buf, MAX_PATH);
  DWORD crc = 0;
  if (KorGetCRC(ctx, &crc)) g.add("crc32", hex(crc, 8));
  const DWORD format = KorGetFormat(ctx);
  // The description and internal name are asked for only in NE files.
  if (format == KOR_FORMAT_NE) {
    char desc[256] = {}, name[256] = {};
    if (KorGetInternalModuleDesc(ctx, desc, name)) {
      str("description", desc, 256);
      str("internal_name", name, 256);
    }
  }
  // The Basic runtime DLL the program needs, found from its imported modules.
  static const char* kRuntimes[] = {"", "none", "VBRUN100.DLL", "VBRUN200.DLL", "VBRUN300.DLL",
                                    "VB40016.DLL or VB40032.DLL", "MSVBVM50.DLL", "MSVBVM60.DLL"};
  const DWORD rt = KorGetVBType(ctx);
  // The test against 8 keeps the index inside kRuntimes: 7 reads "needs MSVBVM60.DLL", while a
  // larger value is shown with no explanation.
  g.add("basic_runtime", named(num(rt), rt == 1 ? "needs no Basic runtime"
                                        : rt < 8 ? std::string("needs ") + kRuntimes[rt] : ""));
  const DWORD version = KorHasVersionInfo(ctx);
  g.add("version_info_bytes", named(num(version), version ? "bytes of version information" : "no version information"));
  // Kept in a variable because how uses it below to choose the registration route.
  const bool typelib = KorHasTypeLibrary(ctx, 0);
  g.add("has_type_library", truth(typelib));
  g.add("provides_com_objects", truth(KorHasObjects(ctx)));
  // Registration runs through the type library, the DLL's exports or the
  // program's command line: say which.
  const DWORD type = static_cast<DWORD>(KorGetType(ctx));
  // The order of the tests decides: a DLL with a type library is reported as registering "as a
  // type library", yet as unregistering through DllUnregisterServer, since the first test applies
  // to registration only. Anything that fits no case gets empty text.
  auto how = [&](bool reg) -> std::string {
    if (reg && typelib) return "as a type library";
    if (format == KOR_FORMAT_PE && type == KOR_TYPE_DLL) return reg ? "DllRegisterServer" : "DllUnregisterServer";
    if (format == KOR_FORMAT_PE && type == KOR_TYPE_APPLICATION) return reg ? "/RegServer" : "/UnregServer";
    return "";
  };
  // The last argument chooses the direction, TRUE to register and FALSE to unregister. Despite its
  // name, cannot is true when the file can be unregistered.
  const bool can = KorCanRegister(ctx, 0, TRUE), cannot = KorCanRegister(ctx, 0, FALSE);
  g.add("can_register", named(truth(can), can ? how(true) : ""));
  g.add("can_unregister", named(truth(cannot), cannot ? how(false) : ""));
  return g;
}

}  // namespace kordump
