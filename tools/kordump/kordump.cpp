// kordump: prints what korlib sees in executable files: the classification, the
// headers' table geometry and every table korlib walks, as aligned columns or JSON.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korlib.h"
#include "tools/kordump_nx.h"

namespace {
std::size_t g_max_rows = 100000;

const char* kUsage =
    "usage: kordump [--json] [FILE...]\n"
    "Prints the classification and the tables of each executable FILE (DOS, NE, PE,\n"
    "LE, LX or a type library): sections, data directories, imported modules with\n"
    "the files they resolve to, imported procedures and exports; for NE, LE and LX\n"
    "files also segments, names tables, relocations, entries, objects, object pages\n"
    "and resources; and the file queries (names, CRC, runtime, COM questions).\n"
    "Without a FILE it inspects its own korlib.dll. A path beginning with / is taken\n"
    "as a path of the Linux host (drive Z:).\n"
    "  --json   one JSON object per file, in a JSON array\n"
    "  --max=N  stop each table after N records (default 100000; 0: no limit)\n"
    "  --help   this text\n"
    "Exit status: 0 when every file opened, 1 otherwise, 2 for a usage error.\n";

const char* format_name(DWORD f) {
  static const char* n[] = {"invalid", "type library", "DOS", "NE", "PE", "LE", "LX"};
  return f < 7 ? n[f] : "?";
}
const char* type_name(LONG t) {
  static const char* n[] = {"invalid", "unknown", "dynamic-link library", "application", "device driver", "type library"};
  return t >= 0 && t < 6 ? n[t] : "?";
}
const char* platform_name(LONG p) {
  static const char* n[] = {"invalid", "unknown", "DOS", "Windows", "OS/2"};
  return p >= 0 && p < 5 ? n[p] : "?";
}

std::string error_text(DWORD code) {
  switch (code) {
    case KOR_ERROR_NOT_EXECUTABLE: return "not a recognised executable";
    case KOR_ERROR_NOT_OPEN: return "not open or not available";
    case KOR_ERROR_NOT_APPLICABLE: return "does not apply to the file's format";
    default: break;
  }
  char buf[512] = {};
  if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf, sizeof buf,
                      nullptr))
    return "unknown error";
  std::string s = buf;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

std::string json_str(const std::string& s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') o += '\\', o += static_cast<char>(c);
    else if (c < 0x20 || c >= 0x7F) {
      char b[8];
      snprintf(b, sizeof b, "\\u%04x", c);
      o += b;
    } else o += static_cast<char>(c);
  }
  return o + "\"";
}

std::string hex(DWORD v, int width = 8) {
  char b[16];
  snprintf(b, sizeof b, "0x%0*lX", width, static_cast<unsigned long>(v));
  return b;
}

// A table of text cells, printed with aligned columns or as a JSON array of objects.
struct Table {
  Table(std::string t, std::vector<std::string> c, std::vector<bool> n)
      : title(std::move(t)), columns(std::move(c)), numeric(std::move(n)) {}
  std::string title;
  std::vector<std::string> columns;
  std::vector<bool> numeric;  // JSON: the cell is written unquoted
  std::vector<std::vector<std::string>> rows;
  std::string end_error;      // non-empty: the walk ended with a failure
  bool cut = false;           // stopped at the row limit
  bool full() {
    if (g_max_rows && rows.size() >= g_max_rows) cut = true;
    return cut;
  }
};

struct Report {
  std::string path;
  std::vector<std::pair<std::string, std::string>> facts;
  std::vector<Table> tables;
};

void print_text(const Report& r) {
  printf("%s\n", r.path.c_str());
  size_t w = 0;
  for (auto& f : r.facts) w = f.first.size() > w ? f.first.size() : w;
  for (auto& f : r.facts) printf("  %-*s  %s\n", static_cast<int>(w), f.first.c_str(), f.second.c_str());
  for (const Table& t : r.tables) {
    printf("\n  %s (%zu)\n", t.title.c_str(), t.rows.size());
    std::vector<size_t> widths(t.columns.size());
    for (size_t c = 0; c < t.columns.size(); ++c) widths[c] = t.columns[c].size();
    for (auto& row : t.rows)
      for (size_t c = 0; c < row.size(); ++c) widths[c] = row[c].size() > widths[c] ? row[c].size() : widths[c];
    auto line = [&](const std::vector<std::string>& cells) {
      std::string s = "   ";
      for (size_t c = 0; c < cells.size(); ++c) {
        s += " ";
        s += cells[c];
        if (c + 1 < cells.size()) s += std::string(widths[c] - cells[c].size(), ' ');
      }
      printf("%s\n", s.c_str());
    };
    line(t.columns);
    for (auto& row : t.rows) line(row);
    if (!t.end_error.empty()) printf("    (walk ended early: %s)\n", t.end_error.c_str());
    if (t.cut) printf("    (stopped after %zu records: --max=N to change)\n", t.rows.size());
  }
  printf("\n");
}

void print_json(const Report& r, bool first) {
  printf("%s{\"file\": %s", first ? "" : ",\n", json_str(r.path).c_str());
  for (auto& f : r.facts) printf(", %s: %s", json_str(f.first).c_str(), json_str(f.second).c_str());
  for (const Table& t : r.tables) {
    printf(",\n  %s: [", json_str(t.title).c_str());
    for (size_t i = 0; i < t.rows.size(); ++i) {
      printf("%s\n    {", i ? "," : "");
      for (size_t c = 0; c < t.columns.size(); ++c)
        printf("%s%s: %s", c ? ", " : "", json_str(t.columns[c]).c_str(),
               t.numeric[c] ? t.rows[i][c].c_str() : json_str(t.rows[i][c]).c_str());
      printf("}");
    }
    printf("]");
    if (!t.end_error.empty()) printf(",\n  %s: %s", json_str(t.title + " error").c_str(), json_str(t.end_error).c_str());
    if (t.cut) printf(",\n  %s: true", json_str(t.title + " cut").c_str());
  }
  printf("}");
}

std::string walk_error() {
  const DWORD e = GetLastError();
  return e ? std::to_string(e) + " " + error_text(e) : std::string();
}

Table sections(KorContext* ctx) {
  Table t("sections", {"#", "name", "vaddr", "vsize", "raw_offset", "raw_size", "flags"}, {true, false, false, false, false, false, false});
  KorSectionEntry s;
  while (!t.full() && KorGetSectionEntries(ctx, &s)) {
    t.rows.push_back({std::to_string(t.rows.size()), std::string(s.name, strnlen(s.name, 8)), hex(s.virtual_address),
                      hex(s.virtual_size), hex(s.raw_offset), hex(s.raw_size), hex(s.characteristics)});
  }
  t.end_error = t.cut ? "" : walk_error();
  if (t.cut) KorEndSectionEntries(ctx);
  return t;
}

Table directories(KorContext* ctx) {
  Table t("data directories", {"#", "name", "address", "size", "section"}, {true, false, false, false, false});
  KorDataDirectory d;
  while (KorGetDataDirectories(ctx, &d))
    t.rows.push_back({std::to_string(t.rows.size()), d.name, hex(d.address), hex(d.size), d.section});
  t.end_error = walk_error();
  return t;
}

void modules(KorContext* ctx, DWORD format, Report& r) {
  Table m("imported modules", {"module", "found", "path"}, {false, true, false});
  Table imp("imports", {"module", "slot", "ordinal", "hint", "name", "bound"}, {false, false, true, true, false, true});
  KorModuleFile rec{};
  rec.locate = 1;
  while (!m.full() && KorGetImportedModules(ctx, &rec)) {
    m.rows.push_back({rec.module_name, rec.found ? "1" : "0", rec.full_path});
    if (format != KOR_FORMAT_PE) continue;
    KorPeImport p;
    char name[260];
    while (!imp.full() && KorGetImports(ctx, &p, name))
      imp.rows.push_back({rec.module_name, hex(p.slot_address), std::to_string(p.ordinal), std::to_string(p.hint),
                          p.by_name ? name : "", std::to_string(p.bound_flags)});
    if (imp.end_error.empty() && !imp.cut) imp.end_error = walk_error();
  }
  m.end_error = m.cut ? "" : walk_error();
  if (m.cut) KorEndImportedModules(ctx);
  r.tables.push_back(m);
  if (format == KOR_FORMAT_PE) r.tables.push_back(imp);
}

Table exports(KorContext* ctx) {
  Table t("exports", {"ordinal", "address", "kind", "name", "forwarder"}, {true, false, false, false, false});
  KorPeExport e;
  static const char* kinds[] = {"named", "unused", "ordinal"};
  while (!t.full() && KorGetExports(ctx, &e))
    t.rows.push_back({std::to_string(e.ordinal), hex(e.address), e.kind < 3 ? kinds[e.kind] : "?", e.name,
                      (e.flags & KOR_EXPORT_FORWARDED) ? e.forwarder : ""});
  t.end_error = t.cut ? "" : walk_error();
  if (t.cut) KorEndExports(ctx);
  return t;
}

Table table_sizes(const BYTE* header, DWORD kind) {
  struct Id {
    DWORD id;
    const char* name;
  };
  static const Id ne[] = {{KOR_NE_RESOURCES, "resource table"},         {KOR_NE_RESIDENT_NAMES, "resident names"},
                          {KOR_NE_ENTRY_TABLE, "entry table"},          {KOR_NE_IMPORTED_NAMES, "imported names"},
                          {KOR_NE_NONRESIDENT_NAMES, "non-resident names"}, {KOR_NE_SEGMENTS, "segment table"},
                          {KOR_NE_MODULE_REFERENCES, "module references"}};
  static const Id lx[] = {{KOR_LX_OBJECTS, "object table"},
                          {KOR_LX_OBJECT_PAGES, "object pages"},
                          {KOR_LX_RESOURCES, "resource table"},
                          {KOR_LX_RESIDENT_NAMES, "resident names"},
                          {KOR_LX_ENTRY_TABLE, "entry table"},
                          {KOR_LX_MODULE_DIRECTIVES, "module directives"},
                          {KOR_LX_PAGE_CHECKSUMS, "page checksums"},
                          {KOR_LX_FIXUP_PAGES, "fixup pages"},
                          {KOR_LX_FIXUP_RECORDS, "fixup records"},
                          {KOR_LX_IMPORTED_MODULES, "imported modules"},
                          {KOR_LX_IMPORTED_PROCEDURES, "imported procedures"},
                          {KOR_LX_NONRESIDENT_NAMES, "non-resident names"}};
  Table t("table sizes", {"id", "table", "bytes"}, {true, false, true});
  const Id* ids = kind == KOR_HEADER_NE ? ne : lx;
  const size_t n = kind == KOR_HEADER_NE ? sizeof ne / sizeof *ne : sizeof lx / sizeof *lx;
  for (size_t i = 0; i < n; ++i)
    t.rows.push_back({std::to_string(ids[i].id), ids[i].name, std::to_string(KorGetTableSize(header, kind, ids[i].id))});
  return t;
}

std::string to_windows_path(const std::string& arg) {
  std::string p = arg;
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(p.c_str(), MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? std::string(full) : p;
}

bool inspect(const std::string& arg, Report& r, DWORD& error) {
  r.path = arg;
  std::string path = to_windows_path(arg);
  KorContext* ctx = KorOpen(path.data());
  if (!ctx) {
    error = GetLastError();
    return false;
  }
  const DWORD format = KorGetFormat(ctx);
  r.facts = {{"format", format_name(format)},
             {"type", type_name(KorGetType(ctx))},
             {"platform", platform_name(KorGetPlatform(ctx))}};
  BYTE header[KOR_HEADER_PE_SIZE];  // the largest header copy
  if (format == KOR_FORMAT_PE) {
    KorGetHeader(ctx, KOR_HEADER_PE, header);
    DWORD stamp, entry, base;
    WORD machine, chars;
    memcpy(&machine, header + 4, 2);
    memcpy(&stamp, header + 8, 4);
    memcpy(&chars, header + 0x16, 2);
    memcpy(&entry, header + 0x28, 4);
    memcpy(&base, header + 0x34, 4);
    r.facts.push_back({"machine", hex(machine, 4)});
    r.facts.push_back({"time stamp", hex(stamp)});
    r.facts.push_back({"characteristics", hex(chars, 4)});
    r.facts.push_back({"entry point", hex(entry)});
    r.facts.push_back({"image base", hex(base)});
    r.tables.push_back(sections(ctx));
    r.tables.push_back(directories(ctx));
  } else if (format == KOR_FORMAT_NE) {
    KorGetHeader(ctx, KOR_HEADER_NE, header);
    r.tables.push_back(table_sizes(header, KOR_HEADER_NE));
  } else if (format == KOR_FORMAT_LE || format == KOR_FORMAT_LX) {
    KorGetHeader(ctx, format - 1, header);
    r.tables.push_back(table_sizes(header, format - 1));
  }
  r.facts.push_back({"has imports", KorHasImports(ctx) ? "yes" : "no"});
  if (format >= KOR_FORMAT_NE) r.facts.push_back({"has exports", KorHasExports(ctx) ? "yes" : "no"});
  if (format >= KOR_FORMAT_NE) modules(ctx, format, r);
  if (format == KOR_FORMAT_PE) r.tables.push_back(exports(ctx));
  // NE, LE and LX tables, and the file queries as facts.
  auto words = [](std::string s) {
    for (char& c : s)
      if (c == '_') c = ' ';
    return s;
  };
  for (const kordump::Table& t : kordump::ne_lx_tables(ctx, g_max_rows)) {
    Table out(words(t.name), t.columns, t.numeric);
    out.rows = t.rows;
    out.cut = t.cut;
    if (t.error) out.end_error = std::to_string(t.error) + " " + error_text(t.error);
    r.tables.push_back(std::move(out));
  }
  const kordump::Table q = kordump::queries(ctx);
  for (std::size_t c = 0; c < q.columns.size(); ++c)
    if (q.columns[c] != "has_exports" && q.columns[c] != "has_imports") r.facts.push_back({words(q.columns[c]), q.rows[0][c]});
  KorClose(ctx);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--json") json = true;
    else if (a.rfind("--max=", 0) == 0) g_max_rows = strtoul(a.c_str() + 6, nullptr, 10);
    else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      fprintf(stderr, "kordump: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else files.push_back(a);
  }
  if (files.empty()) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(GetModuleHandleA("korlib.dll"), self, MAX_PATH);
    files.push_back(self);
  }
  bool all_opened = true, first = true;
  if (json) printf("[\n");
  for (const std::string& f : files) {
    Report r;
    DWORD error = 0;
    if (inspect(f, r, error)) {
      if (json) print_json(r, first);
      else print_text(r);
      first = false;
    } else {
      all_opened = false;
      fprintf(stderr, "kordump: %s: error %lu (0x%08lX): %s\n", f.c_str(), static_cast<unsigned long>(error),
              static_cast<unsigned long>(error), error_text(error).c_str());
      if (json) {
        printf("%s{\"file\": %s, \"error\": %lu, \"message\": %s}", first ? "" : ",\n", json_str(f).c_str(),
               static_cast<unsigned long>(error), json_str(error_text(error)).c_str());
        first = false;
      }
    }
    fflush(stdout);
  }
  if (json) printf("\n]\n");
  return all_opened ? 0 : 1;
}
