// The NE, LE and LX tables of an opened file as generic tables of named fields,
// for the dump tool's text and JSON printers. Every table is walked to its end
// through the library's own Get/End calls.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "korlib.h"

namespace kordump {

struct Field {
  std::string name;
  std::string value;
  bool number = false;  // printed bare in JSON, quoted otherwise
};
using Row = std::vector<Field>;
// Columns are named once; every row has a cell for each.
struct Table {
  std::string name;
  std::vector<std::string> columns;
  std::vector<bool> numeric;  // JSON: the column's cells are written unquoted
  std::vector<std::vector<std::string>> rows;
  DWORD error = 0;  // last error of the walk's final call: 0 at a clean end
  bool cut = false; // stopped at the row limit (the walk was ended)
};
inline void set_columns(Table& t, const Row& proto) {
  for (const Field& f : proto) {
    t.columns.push_back(f.name);
    t.numeric.push_back(f.number);
  }
}
inline void add_row(Table& t, const Row& r) {
  std::vector<std::string> cells;
  for (const Field& f : r) cells.push_back(f.value);
  t.rows.push_back(std::move(cells));
}

inline Field num(const char* name, unsigned long v) { return {name, std::to_string(v), true}; }
inline Field hex(const char* name, unsigned long v, int digits = 4) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%0*lX", digits, v);
  return {name, b, false};
}
inline Field str(const char* name, const char* s, std::size_t max) {
  std::size_t n = 0;
  while (n < max && s[n]) ++n;
  return {name, std::string(s, n), false};
}
inline Field bytes(const char* name, const BYTE* p, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return {name, s, false};
}

// Runs one walk: `get(record)` until it answers 0, each record turned into a row;
// at `max_rows` rows (0: no limit) the walk is ended with `end`.
template <class Rec, class Get, class ToRow>
Table walk(const char* name, Get get, ToRow to_row, BOOL(WINAPI* end)(KorContext*), KorContext* ctx,
           std::size_t max_rows) {
  Table t;
  t.name = name;
  Rec rec{};
  set_columns(t, to_row(rec));  // the column names come from a blank record
  for (;;) {
    if (max_rows && t.rows.size() >= max_rows) {
      t.cut = true;
      end(ctx);
      return t;
    }
    if (!get(&rec)) break;
    add_row(t, to_row(rec));
  }
  t.error = GetLastError();
  return t;
}

inline std::vector<Table> ne_lx_tables(KorContext* ctx, std::size_t max_rows = 0) {
  std::vector<Table> out;
  const DWORD format = KorGetFormat(ctx);
  const bool ne = format == KOR_FORMAT_NE, linear = format == KOR_FORMAT_LE || format == KOR_FORMAT_LX;
  if (!ne && !linear) return out;
  if (ne) {
    out.push_back(walk<KorSegmentEntry>("segments", [&](auto* r) { return KorGetSegmentEntries(ctx, r); },
                                        [](const KorSegmentEntry& s) {
                                          return Row{num("number", s.number), num("sector", s.sector),
                                                     hex("length", s.length), hex("flags", s.flags),
                                                     hex("min_alloc", s.min_alloc), hex("file_offset", s.file_offset, 8),
                                                     num("relocations", s.relocation_count)};
                                        }, KorEndSegmentEntries, ctx, max_rows));
  }
  auto names = [&](const char* name, BOOL(WINAPI * get)(KorContext*, void*), BOOL(WINAPI * end_names)(KorContext*)) {
    if (ne)
      out.push_back(walk<KorNeName>(name, [&](auto* r) { return get(ctx, r); }, [](const KorNeName& n) {
        return Row{str("name", n.name, 256), num("ordinal", n.ordinal)};
      }, end_names, ctx, max_rows));
    else
      out.push_back(walk<KorLxName>(name, [&](auto* r) { return get(ctx, r); }, [](const KorLxName& n) {
        return Row{str("name", n.name, 128), num("length", n.length), num("ordinal", n.ordinal)};
      }, end_names, ctx, max_rows));
  };
  names("resident_names", KorGetResidentEntries, KorEndResidentEntries);
  names("nonresident_names", KorGetNonResidentEntries, KorEndNonResidentEntries);
  if (ne) {
    out.push_back(walk<KorImportedName>("imported_names", [&](auto* r) { return KorGetImportedNameEntries(ctx, r); },
                                        [](const KorImportedName& n) { return Row{str("name", n.name, 256)}; }, KorEndImportedNameEntries, ctx, max_rows));
    out.push_back(walk<KorNeRelocation>("relocations", [&](auto* r) { return KorGetImports(ctx, r, nullptr); },
                                        [](const KorNeRelocation& x) {
                                          return Row{num("segment", x.segment), hex("address_type", x.address_type, 2),
                                                     hex("relocation_type", x.relocation_type, 2),
                                                     hex("offset", x.offset), num("target1", x.target1),
                                                     num("target2", x.target2)};
                                        }, KorEndImports, ctx, max_rows));
    out.push_back(walk<KorNamedExport>("named_exports", [&](auto* r) { return KorGetNamedExports(ctx, r); },
                                       [](const KorNamedExport& x) {
                                         return Row{str("name", x.name, 256), num("ordinal", x.ordinal),
                                                    num("resident", x.resident)};
                                       }, KorEndNamedExports, ctx, max_rows));
    out.push_back(walk<KorNeExport>("entries", [&](auto* r) { return KorGetExports(ctx, r); },
                                    [](const KorNeExport& e) {
                                      static const char* kKinds[] = {"unused", "movable", "fixed"};
                                      return Row{num("ordinal", e.ordinal),
                                                 {"kind", e.kind < 3 ? kKinds[e.kind] : "?", false},
                                                 num("segment", e.segment), hex("offset", e.offset),
                                                 hex("flags", e.entry_flags, 2), num("name_source", e.name_source),
                                                 str("name", e.name, 256), bytes("bundle_header", e.bundle_header, 2),
                                                 bytes("raw", e.raw_entry, e.kind == 1 ? 6 : e.kind == 2 ? 3 : 0)};
                                    }, KorEndExports, ctx, max_rows));
    out.push_back(walk<KorNeResource>("resources", [&](auto* r) { return KorGetResources(ctx, r); },
                                      [](const KorNeResource& q) {
                                        return Row{hex("type_id", q.type_id), str("type_name", q.type_name, 256),
                                                   hex("id", q.id), str("name", q.resource_name, 256),
                                                   num("offset", q.offset), num("length", q.length),
                                                   hex("flags", q.flags), num("align_shift", q.align_shift)};
                                      }, KorEndResources, ctx, max_rows));
    out.push_back(walk<KorNeResourceName>("resource_names", [&](auto* r) { return KorGetResourceNames(ctx, r); },
                                          [](const KorNeResourceName& q) {
                                            return Row{num("offset", q.offset), str("name", q.name, 256)};
                                          }, KorEndResourceNames, ctx, max_rows));
  } else {
    out.push_back(walk<KorObjectEntry>("objects", [&](auto* r) { return KorGetObjectTableEntries(ctx, r); },
                                       [](const KorObjectEntry& o) {
                                         return Row{hex("virtual_size", o.virtual_size, 8),
                                                    hex("base_address", o.base_address, 8), hex("flags", o.flags, 8),
                                                    num("page_index", o.page_index), num("page_count", o.page_count)};
                                       }, KorEndObjectTableEntries, ctx, max_rows));
    if (format == KOR_FORMAT_LX)
      out.push_back(walk<KorObjectPageEntry>("object_pages",
                                             [&](auto* r) { return KorGetObjectPageTableEntries(ctx, r); },
                                             [](const KorObjectPageEntry& p) {
                                               return Row{num("data_offset", p.data_offset),
                                                          num("data_size", p.data_size), hex("flags", p.flags)};
                                             }, KorEndObjectPageTableEntries, ctx, max_rows));
    struct Proc { char name[260]; };
    out.push_back(walk<Proc>("imported_procedures", [&](Proc* r) { return KorGetImportedProcedures(ctx, r->name); },
                             [](const Proc& p) { return Row{str("name", p.name, 260)}; }, KorEndImportedProcedures, ctx, max_rows));
    out.push_back(walk<KorLxResource>("resources", [&](auto* r) { return KorGetResources(ctx, r); },
                                      [](const KorLxResource& q) {
                                        return Row{num("type_id", q.type_id), num("name_id", q.name_id),
                                                   num("size", q.size), num("object", q.object),
                                                   num("offset", q.offset)};
                                      }, KorEndResources, ctx, max_rows));
  }
  return out;
}

// The file queries that apply to every format, as one row.
inline Table queries(KorContext* ctx) {
  Table t;
  t.name = "file";
  char buf[MAX_PATH] = {};
  Row row;
  if (KorGetModuleName(ctx, buf)) row.push_back(str("module_name", buf, MAX_PATH));
  if (KorGetLongFileName(ctx, buf)) row.push_back(str("long_name", buf, MAX_PATH));
  if (KorGetShortFileName(ctx, buf)) row.push_back(str("short_name", buf, MAX_PATH));
  DWORD crc = 0;
  if (KorGetCRC(ctx, &crc)) row.push_back(hex("crc", crc, 8));
  if (KorGetFormat(ctx) == KOR_FORMAT_NE) {
    char desc[256] = {}, name[256] = {};
    if (KorGetInternalModuleDesc(ctx, desc, name)) {
      row.push_back(str("description", desc, 256));
      row.push_back(str("internal_name", name, 256));
    }
  }
  row.push_back(num("runtime", KorGetVBType(ctx)));
  row.push_back(num("version_info", KorHasVersionInfo(ctx)));
  row.push_back(num("has_exports", KorHasExports(ctx)));
  row.push_back(num("has_imports", KorHasImports(ctx)));
  row.push_back(num("type_library", KorHasTypeLibrary(ctx, 0)));
  row.push_back(num("has_objects", KorHasObjects(ctx)));
  row.push_back(num("can_register", KorCanRegister(ctx, 0, TRUE)));
  row.push_back(num("can_unregister", KorCanRegister(ctx, 0, FALSE)));
  set_columns(t, row);
  add_row(t, row);
  return t;
}

inline std::string json_text(const std::string& s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') { o += '\\'; o += static_cast<char>(c); }
    else if (c < 0x20 || c >= 0x7F) { char b[8]; std::snprintf(b, sizeof b, "\\u%04x", c); o += b; }
    else o += static_cast<char>(c);
  }
  return o + "\"";
}

inline void print_text(std::FILE* f, const Table& t) {
  std::fprintf(f, "%s (%zu)%s\n", t.name.c_str(), t.rows.size(),
               t.error ? (" error " + std::to_string(t.error)).c_str() : "");
  for (const auto& r : t.rows) {
    std::fputs(" ", f);
    for (std::size_t c = 0; c < r.size(); ++c)
      std::fprintf(f, " %s=%s", t.columns[c].c_str(), t.numeric[c] ? r[c].c_str() : json_text(r[c]).c_str());
    std::fputs("\n", f);
  }
}

inline void print_json(std::FILE* f, const Table& t) {
  std::fprintf(f, "%s: {\"error\": %lu, \"rows\": [", json_text(t.name).c_str(), t.error);
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    std::fputs(i ? ",\n    {" : "\n    {", f);
    for (std::size_t c = 0; c < t.columns.size(); ++c)
      std::fprintf(f, "%s%s: %s", c ? ", " : "", json_text(t.columns[c]).c_str(),
                   t.numeric[c] ? t.rows[i][c].c_str() : json_text(t.rows[i][c]).c_str());
    std::fputs("}", f);
  }
  std::fputs(t.rows.empty() ? "]}" : "\n  ]}", f);
}

}  // namespace kordump
