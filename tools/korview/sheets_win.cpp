#include "tools/korview/sheets_win.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "fenres.h"
#include "tavstore.h"
#include "tools/kordump/catalogue.h"
#include "tools/kordump/cli.h"
#include "tools/kordump/source_win.h"
#include "tools/korview/dates_win.h"
#include "tools/korview/sources_win.h"

namespace korview {
namespace {

// Stops at the first zero byte or after max bytes, whichever comes first, so a name that fills its
// whole array without a terminator is still read within bounds. The pointer must not be null.
std::string field(const char* s, std::size_t max) { return std::string(s, strnlen(s, max)); }

// The digits are a minimum width, padded with zeros: 0x1F with 4 digits gives 0x001F. The longest
// result for a 32-bit value is 0x plus eight digits, which fits the buffer with its terminator.
std::string hex_text(DWORD v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%0*lX", digits, static_cast<unsigned long>(v));
  return b;
}

// Reads byte by byte, low byte first, so the pointer needs no alignment and a field may start at
// any offset of a raw header.
DWORD u16(const BYTE* p) { return static_cast<DWORD>(p[0] | p[1] << 8); }
// Joins two little-endian words, the low one first: the bytes 78 56 34 12 give 0x12345678. Four
// bytes must be readable at p.
DWORD u32(const BYTE* p) { return u16(p) | u16(p + 2) << 16; }

// Fenres names the kind of executable for the root node and the file sheet.
UINT kind_string(DWORD format, LONG type, LONG platform) {
  const bool dll = type == KOR_TYPE_DLL, driver = type == KOR_TYPE_DRIVER, os2 = platform == KOR_PLATFORM_OS2;
  // The order of the tests decides when several hold. An NE file for OS/2 gives 218 even when it
  // is a DLL, while an LE file that is not for OS/2 gives 222 whatever its type; an OS/2 LE file
  // that is a DLL gives 223.
  switch (format) {
    case KOR_FORMAT_DOS: return 215;
    case KOR_FORMAT_NE: return os2 ? 218 : dll ? 220 : driver ? 222 : 216;
    case KOR_FORMAT_PE: return dll ? 221 : driver ? 222 : 217;
    case KOR_FORMAT_LE: return driver || !os2 ? 222 : dll ? 223 : 219;
    case KOR_FORMAT_LX: return dll ? 223 : driver ? 222 : 219;
    case KOR_FORMAT_TYPELIB: return 224;
    default: return 225;
  }
}

// The type library test comes first because it goes by format, and the module type would otherwise
// decide. Whatever is neither a library nor a driver falls through to 101.
UINT kind_icon(DWORD format, LONG type) {
  if (format == KOR_FORMAT_TYPELIB) return 104;
  if (type == KOR_TYPE_DLL) return 102;
  if (type == KOR_TYPE_DRIVER) return 103;
  return 101;
}

// The two text columns shared by the sheets that list single facts instead of records. Numbers
// must be turned into text before they go into a row here.
void props(Sheet& s) { s.col("Property", Num::Text).col("Value", Num::Text); }

Sheet file_sheet(KorContext* ctx) {
  Sheet s;
  props(s);
  const DWORD format = KorGetFormat(ctx);
  char buf[KOR_PATH] = {};
  if (KorGetLongFileName(ctx, buf)) s.row(fen_text(811), field(buf, sizeof buf));
  if (KorGetShortFileName(ctx, buf)) s.row(fen_text(812), field(buf, sizeof buf));
  if (KorGetModuleName(ctx, buf)) s.row(fen_text(921), field(buf, sizeof buf));
  s.row("Kind", fen_text(kind_string(format, KorGetType(ctx), KorGetPlatform(ctx))));
  s.row("Format", kordump::format_name(format));
  DWORD crc = 0;
  if (KorGetCRC(ctx, &crc)) s.row("CRC-32", hex_text(crc, 8));
  BYTE attrs[KOR_ATTRIBUTES_SIZE] = {};
  if (KorGetAttributes(ctx, attrs)) {
    s.row(fen_text(814), std::to_string(u32(attrs + 36)));
    s.row(fen_text(818), hex_text(u32(attrs), 8));
    // The creation, access and write times follow the attributes word.
    static const struct { UINT id; int at; } times[] = {{815, 4}, {817, 12}, {816, 20}};
    for (const auto& t : times) {
      const FILETIME ft{u32(attrs + t.at), u32(attrs + t.at + 4)};
      s.row(fen_text(t.id), date_text(file_time_value(ft)));
    }
    s.date_texts = true;
  }
  if (format == KOR_FORMAT_NE) {
    char desc[256] = {}, name[256] = {};
    if (KorGetInternalModuleDesc(ctx, desc, name)) {
      s.row(fen_text(830), field(desc, sizeof desc));
      s.row(fen_text(832), field(name, sizeof name));
    }
  }
  static const char* runtimes[] = {"?", "none", "VBRUN100", "VBRUN200", "VBRUN300", "VB40", "MSVBVM50", "MSVBVM60"};
  const DWORD rt = KorGetVBType(ctx);
  s.row("Runtime", rt < 8 ? runtimes[rt] : "?");
  s.row("Has Imports", KorHasImports(ctx) ? "yes" : "no");
  if (format >= KOR_FORMAT_NE) s.row("Has Exports", KorHasExports(ctx) ? "yes" : "no");
  s.row("Type Library", KorHasTypeLibrary(ctx, 0) ? "yes" : "no");
  s.row("COM Objects", KorHasObjects(ctx) ? "yes" : "no");
  s.row("Can Register", KorCanRegister(ctx, 0, TRUE) ? "yes" : "no");
  s.row("Version Information", KorHasVersionInfo(ctx) ? "yes" : "no");
  return s;
}

// A text of kordump's (UTF-8) in the ANSI code page the grid shows.
std::string ansi(std::string_view utf8) {
  if (kordump::scan_text(utf8).ascii) return std::string(utf8);
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  const int m = WideCharToMultiByte(CP_ACP, 0, w.data(), n, nullptr, 0, nullptr, nullptr);
  std::string a(static_cast<std::size_t>(m > 0 ? m : 0), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), n, a.data(), m, nullptr, nullptr);
  return a;
}

// A key as a column title: "virtual_address" -> "Virtual Address".
std::string title_of(const std::string& key) {
  std::string t = kordump::label(key);
  bool start = true;
  for (char& c : t) {
    if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    start = c == ' ';
  }
  const std::size_t utc = t.rfind(" Utc");
  if (utc != std::string::npos && utc + 4 == t.size()) t.replace(utc + 1, 3, "UTC");
  return t;
}

// A cell as the sheet's text: numbers as kordump's text shows them, without
// their meaning (which has a column of its own).
std::string cell_text(const kordump::CellView& c) {
  if (!c.shown.empty()) return ansi(c.shown);
  switch (c.kind) {
    case kordump::Cell::kText: return ansi(c.text);
    case kordump::Cell::kBool: return c.n ? "yes" : "no";
    case kordump::Cell::kNone: return std::string();
    default: break;
  }
  kordump::CellView bare = c;
  bare.text = {};
  bare.flags = {};
  return kordump::shown(bare);
}

// The meaning a cell carries beside its number: its flags' names, the name of
// what it stands for, its date.
std::string meaning_text(const kordump::CellView& c) {
  if (c.suffix == "_names") {
    std::string t;
    for (std::string_view f : c.flags) {
      if (!t.empty()) t += ' ';
      t += ansi(f);
    }
    return t;
  }
  return ansi(c.text);
}

bool has_meaning(const kordump::CellView& c) { return !c.suffix.empty() && c.kind != kordump::Cell::kText; }

// How the View settings write a number column, by what its cells hold and its key.
Num number_kind(const std::string& key, bool hex, bool names, bool name) {
  if (names) return Num::Flags;
  if (name) return Num::Enum;
  for (const char* size : {"size", "length", "bytes", "min_alloc"})
    if (key.find(size) != std::string::npos) return Num::Size;
  return hex ? Num::Address : Num::Count;
}

// What a table column's cells hold, as far as they have been looked at.
struct Look {
  bool text = false;  // a cell that is no number (or shows a text of its own)
  bool any = false, hex = false, names = false, name = false;
  void see(const kordump::CellView& v) {
    const bool numeric = v.kind == kordump::Cell::kNum || v.kind == kordump::Cell::kHex || v.kind == kordump::Cell::kInt;
    if ((!numeric && v.kind != kordump::Cell::kNone) || !v.shown.empty()) text = true;
    any |= numeric;
    hex |= v.kind == kordump::Cell::kHex;
    if (has_meaning(v)) (v.suffix == "_names" ? names : name) = true;
  }
  bool number() const { return !text && any; }
  bool meaning() const { return names || name; }
};

// The table's columns the sheet shows: all but kordump's run count of entries,
// which with every entry in a row of its own (as the explorer builds the tables)
// is 1 throughout.
std::size_t shown_columns(const kordump::Table& t) {
  const std::size_t n = t.columns.size();
  return n && t.columns[n - 1] == "count" ? n - 1 : n;
}

// The sheet of `t` with its columns laid out by `looks`; false when a cell does
// not fit them (the layout was taken from the first rows).
bool fill_sheet(const kordump::Table& t, const std::vector<Look>& looks, Sheet& s) {
  s = Sheet{};
  const std::size_t shown = shown_columns(t);
  // Where each table column's values and meaning go in the sheet.
  std::vector<std::size_t> value_col(t.columns.size()), meaning_col(t.columns.size(), SIZE_MAX);
  for (std::size_t c = 0; c < shown; ++c) {
    const Look& l = looks[c];
    value_col[c] = s.cols.size();
    s.col(title_of(t.columns[c]).c_str(), l.number() ? number_kind(t.columns[c], l.hex, l.names, l.name) : Num::Text);
    if (l.meaning()) {
      meaning_col[c] = s.cols.size();
      s.col(title_of(t.columns[c] + (l.names ? "_names" : "_name")).c_str(), Num::Text);
    }
  }
  for (Column& col : s.cols) {
    if (col.kind == Num::Text) col.reserve_texts(t.rows.size(), 16 * t.rows.size());
    else col.nums.reserve(t.rows.size());
  }
  // What would not fit the layout: a text in a number column, a number where
  // only empty cells were seen, a meaning without its column or of another sort.
  std::vector<char> numbers(t.columns.size()), blank(t.columns.size());
  std::vector<const char*> meaning(t.columns.size(), nullptr);
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    numbers[c] = looks[c].number();
    blank[c] = !looks[c].text && !looks[c].any;
    if (looks[c].meaning()) meaning[c] = looks[c].names ? "_names" : "_name";
  }
  for (const kordump::RowView row : t.rows) {
    std::size_t c = 0;
    for (const kordump::CellView& v : row) {
      if (c == shown) break;
      Column& col = s.cols[value_col[c]];
      const bool numeric = v.kind == kordump::Cell::kNum || v.kind == kordump::Cell::kHex || v.kind == kordump::Cell::kInt;
      if (numbers[c]) {
        if ((!numeric && v.kind != kordump::Cell::kNone) || !v.shown.empty()) return false;
        col.nums.push_back(static_cast<DWORD>(v.n));
      } else if (v.kind == kordump::Cell::kText && v.shown.empty() && kordump::scan_text(v.text).ascii) {
        col.add_text(v.text);  // most texts: names in ASCII
      } else {
        if (blank[c] && numeric) return false;
        col.add_text(cell_text(v));
      }
      if (has_meaning(v)) {
        if (!meaning[c] || !(v.suffix == meaning[c])) return false;
        s.cols[meaning_col[c]].add_text(meaning_text(v));
      } else if (meaning[c]) {
        s.cols[meaning_col[c]].add_text({});
      }
      ++c;
    }
    // A short row's missing cells are empty ones.
    for (; c < shown; ++c) {
      Column& col = s.cols[value_col[c]];
      if (col.kind == Num::Text) col.add_text({});
      else col.nums.push_back(0);
      if (meaning_col[c] != SIZE_MAX) s.cols[meaning_col[c]].add_text({});
    }
  }
  s.rows = t.rows.size();
  s.error = t.error;
  return true;
}

// A table of kordump's catalogue as a sheet: its columns and rows, numbers kept
// as numbers so that the View settings format them and a title click sorts them
// by value; a column whose cells carry a meaning (flag names, a name, a date)
// has a text column beside it with that meaning. The columns are laid out by
// the first rows, which nearly always tell; when a later cell does not fit, by
// all of them.
Sheet table_sheet(const kordump::Table& t) {
  constexpr std::size_t kFirstRows = 64;
  const std::size_t shown = shown_columns(t);
  std::vector<Look> looks(t.columns.size());
  auto look_at = [&](std::size_t rows) {
    std::size_t r = 0;
    for (const kordump::RowView row : t.rows) {
      if (r++ == rows) break;
      std::size_t c = 0;
      for (const kordump::CellView& v : row) {
        if (c == shown) break;
        looks[c++].see(v);
      }
    }
  };
  look_at(kFirstRows);
  Sheet s;
  if (fill_sheet(t, looks, s)) return s;
  looks.assign(t.columns.size(), Look{});
  look_at(t.rows.size());
  fill_sheet(t, looks, s);
  return s;
}

// The file's headers as property rows: each group's title, then its fields.
Sheet header_sheet(kordump::Inspection& in) {
  Sheet s;
  props(s);
  for (const kordump::Group& g : kordump::header_groups(in)) {
    s.row(title_of(g.key), std::string());
    for (const kordump::Field& f : g.fields) {
      s.row(title_of(f.key), ansi(kordump::shown(f.value)));
      // The link time as View > Dates writes dates.
      if (g.key == "file_header" && f.key == "time_stamp") {
        s.row("Link Date", date_text(link_time_value(static_cast<DWORD>(f.value.n))));
        s.date_texts = true;
      }
    }
  }
  return s;
}

// The imported modules' located files, each with its last write as a date column.
void add_module_dates(Sheet& s) {
  std::size_t path = SIZE_MAX;
  for (std::size_t c = 0; c < s.cols.size(); ++c)
    if (s.cols[c].title == "Path" && s.cols[c].kind == Num::Text) path = c;
  if (path == SIZE_MAX) return;
  s.col("Modified", Num::Date);
  Column& dates = s.cols.back();
  const Column& paths = s.cols[path];
  dates.nums.reserve(s.rows);
  for (std::size_t r = 0; r < s.rows; ++r)
    dates.nums.push_back(r < paths.text_count() && paths.text_size(r) ? file_date(paths.text(r)) : DWORD{0});
}

}  // namespace

void version_values(KorContext* ctx, bool with_empty, const std::function<void(std::string, std::string)>& row) {
  char a[KOR_PATH] = {}, b[KOR_PATH] = {};
  if (KorGetVerFileProdVersion(ctx, a, b)) {
    row(fen_text(822), field(a, sizeof a));
    row(fen_text(823), field(b, sizeof b));
  }
  if (KorGetVerFileFlagsDesc(ctx, a)) row(fen_text(824), field(a, sizeof a));
  if (KorGetVerFileOSDesc(ctx, a)) row(fen_text(825), field(a, sizeof a));
  if (KorGetVerFileTypeDesc(ctx, a)) row(fen_text(826), field(a, sizeof a));
  if (KorGetVerFileSubtypeDesc(ctx, a)) row(fen_text(827), field(a, sizeof a));
  DWORD count = 0;
  KorGetVerLanguageCount(ctx, &count);
  // Labels of the value names, in the order of the KOR_VER_* indexes.
  static const UINT labels[] = {830, 836, 829, 831, 837, 833, 834, 838, 832, 835, 839, 840};
  for (DWORD t = 0; t < count; ++t) {
    if (KorGetVerLanguageDesc(ctx, t, a) && KorGetVerCodePageDesc(ctx, t, b))
      row(fen_text(828), field(a, sizeof a) + ", " + field(b, sizeof b));
    for (DWORD i = 0; i < 12; ++i) {
      const char* text = nullptr;
      if (KorGetVerValue(ctx, i, t, &text) && text && (with_empty || *text)) row(fen_text(labels[i]), text);
    }
  }
}

namespace {

Sheet version(KorContext* ctx) {
  Sheet s;
  props(s);
  version_values(ctx, true, [&](std::string label, std::string value) { s.row(label, value); });
  return s;
}

// Two walks feed one table: first the processes started from the file, then the places where it is
// loaded as a module. Process rows have no address or size to show and put zeros there to keep the
// columns aligned.
Sheet where_runs(KorContext* ctx) {
  Sheet s;
  s.col("Kind", Num::Text).col("Process ID", Num::Count).col("Base Address", Num::Address).col("Size", Num::Size)
      .col("Path", Num::Text);
  KorProcessEntry p{};
  while (KorGetProcessInstances(ctx, &p))
    s.row(fen_text(914), DWORD{p.process_id}, DWORD{0}, DWORD{0}, field(p.exe_path, sizeof p.exe_path));
  KorModule32Entry m{};
  while (KorGetModule32Instances(ctx, &m))
    s.row(fen_text(916), DWORD{m.process_id}, DWORD{m.base_address}, DWORD{m.base_size},
          field(m.module_path, sizeof m.module_path));
  s.error = GetLastError();
  return s;
}

Sheet processes() {
  Sheet s;
  s.col("Process ID", Num::Count).col("Parent ID", Num::Count).col("Threads", Num::Count).col("Name", Num::Text)
      .col("Path", Num::Text);
  KorProcessEntry p{};
  while (KorEnumProcesses(&p))
    s.row(DWORD{p.process_id}, DWORD{p.parent_process_id}, DWORD{p.thread_count}, field(p.file_name, sizeof p.file_name),
          field(p.exe_path, sizeof p.exe_path));
  s.error = GetLastError();
  return s;
}

// The walk covers the modules of all processes, so the owner is compared here. A process that has
// ended since the tree was built matches nothing and gives an empty sheet.
Sheet process_modules(DWORD pid) {
  Sheet s;
  s.col("Name", Num::Text).col("Base Address", Num::Address).col("Size", Num::Size).col("Usage", Num::Count)
      .col("Path", Num::Text);
  KorModule32Entry m{};
  while (KorEnumModules32(&m))
    if (m.process_id == pid)
      s.row(field(m.module_name, sizeof m.module_name), DWORD{m.base_address}, DWORD{m.base_size},
            DWORD{m.process_usage}, field(m.module_path, sizeof m.module_path));
  s.error = GetLastError();
  return s;
}

// Like process_modules, it goes through every thread the walk returns and keeps those whose owner
// is pid.
Sheet process_threads(DWORD pid) {
  Sheet s;
  s.col("Thread ID", Num::Count).col("Usage", Num::Count).col("Priority Class", Num::Enum);
  KorThreadEntry t{};
  while (KorEnumThreads(&t))
    if (t.owner_process_id == pid) s.row(DWORD{t.thread_id}, DWORD{t.usage_count}, DWORD{t.priority_class});
  s.error = GetLastError();
  return s;
}

}  // namespace

// Each process becomes a node for its modules with one child for its threads. Both carry the
// process id as index, which build_sheet hands to the process functions.
TreeNode system_tree() {
  TreeNode root{NodeKind::Processes, 2004, std::string(), 106, 0, {}};
  KorProcessEntry p{};
  while (KorEnumProcesses(&p)) {
    std::string name = field(p.file_name, sizeof p.file_name);
    // A node is named either by a fenres number or by its own text: here the number is 0 and the
    // text holds the name with the id, such as app.exe (1234), which tells apart processes of the
    // same name.
    TreeNode proc{NodeKind::ProcessModules, 0, name + " (" + std::to_string(p.process_id) + ")", 106, p.process_id, {}};
    proc.children.push_back(TreeNode{NodeKind::ProcessThreads, 915, std::string(), 108, p.process_id, {}});
    root.children.push_back(std::move(proc));
  }
  return root;
}

Sheet& Sheet::col(const char* title, Num kind) {
  Column c;
  c.title = title;
  c.kind = kind;
  c.type = kind == Num::Text ? TAV_TYPE_TEXT : kind == Num::Date ? TAV_TYPE_TIME : TAV_TYPE_DWORD;
  cols.push_back(std::move(c));
  return *this;
}

std::string fen_text(UINT id) {
  // Zeroed first, so a call that writes nothing yields an empty string.
  char buf[FEN_STR_CHARS] = {};
  FenStr(id, buf);
  return field(buf, sizeof buf);
}

void add_list_column(HWND list, int at, UINT title, int width) {
  const std::string text = fen_text(title);
  LVCOLUMNA c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH;
  c.pszText = const_cast<char*>(text.c_str());
  c.cx = width;
  SendMessageA(list, LVM_INSERTCOLUMNA, at, reinterpret_cast<LPARAM>(&c));
}

// How a table's node looks in the tree: its fenres label and icon, where it has
// them (by format where the same table is named differently); else the label
// is made of the key.
struct NodeLook {
  const char* key;
  DWORD format;  // 0: any
  UINT label, icon;
};
constexpr NodeLook kLooks[] = {
    {"sections", 0, 203, 116},          {"data_directories", 0, 213, 120}, {"table_sizes", 0, 0, 120},
    {"imported_modules", KOR_FORMAT_PE, 228, 118}, {"imported_modules", 0, 208, 128},
    {"delay_imported_modules", 0, 0, 118}, {"delay_imports", 0, 0, 118}, {"exports", 0, 227, 119},
    {"segments", 0, 204, 115},          {"objects", 0, 205, 116},          {"object_pages", 0, 214, 116},
    {"resident_names", 0, 206, 125},    {"nonresident_names", 0, 207, 125}, {"imported_names", 0, 209, 125},
    {"relocations", 0, 212, 126},       {"named_exports", 0, 227, 119},    {"entries", 0, 211, 127},
    {"imported_procedures", 0, 228, 118}, {"resources", 0, 210, 124},     {"resource_names", 0, 1054, 125},
    {"type_library_types", 0, 0, 104},   {"type_library_members", 0, 0, 104},
};

TreeNode table_node(const std::string& key, DWORD format, DWORD index) {
  TreeNode n{NodeKind::Table, 0, title_of(key), 120, index, {}, key};
  for (const NodeLook& l : kLooks)
    if (key == l.key && (!l.format || l.format == format)) {
      n.label_id = l.label;
      n.icon_id = l.icon;
      break;
    }
  return n;
}

TreeNode file_tree(KorContext* ctx, const std::string& path, const std::string& display_name) {
  const DWORD format = KorGetFormat(ctx);
  TreeNode root{NodeKind::File, 0, display_name, kind_icon(format, KorGetType(ctx)), 0, {}};
  if (format >= KOR_FORMAT_DOS) root.children.push_back(TreeNode{NodeKind::Header, 202, std::string(), 120, 0, {}});
  kordump::WinSource src(ctx, kordump::wide(path, CP_ACP), kordump::kMaxRows);
  kordump::Inspection in(src, kordump::kMaxRows, true);
  const std::vector<std::string> keys = kordump::table_keys(in);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // A PE file's imports are shown module by module, under the modules' node;
    // an NE file's resource names under its resources.
    if (keys[i] == "imports") continue;
    TreeNode n = table_node(keys[i], format, static_cast<DWORD>(i));
    if (keys[i] == "resource_names" && !root.children.empty() && root.children.back().key == "resources") {
      root.children.back().children.push_back(std::move(n));
      continue;
    }
    if (keys[i] == "imported_modules" && format == KOR_FORMAT_PE) {
      KorModuleFile m{};
      DWORD k = 0;
      while (KorGetImportedModules(ctx, &m))
        n.children.push_back(TreeNode{NodeKind::ModuleImports, 0, field(m.module_name, KOR_PATH), 107, k++, {}});
    }
    root.children.push_back(std::move(n));
  }
  // A type library's contents, as the platform's loader reads them.
  const std::vector<std::string> platform = kordump::platform_table_keys(in);
  for (std::size_t i = 0; i < platform.size(); ++i)
    root.children.push_back(table_node(platform[i], format, static_cast<DWORD>(keys.size() + i)));
  if (KorHasVersionInfo(ctx)) root.children.push_back(TreeNode{NodeKind::Version, 821, std::string(), 101, 0, {}});
  if (format == KOR_FORMAT_PE) root.children.push_back(TreeNode{NodeKind::WhereRuns, 229, std::string(), 110, 0, {}});
  return root;
}

Sheet build_sheet(KorContext* ctx, const std::string& path, const TreeNode& node, kordump::ModuleSearches* searches) {
  switch (node.kind) {
    case NodeKind::Processes: return processes();
    case NodeKind::ProcessModules: return process_modules(node.index);
    case NodeKind::ProcessThreads: return process_threads(node.index);
    case NodeKind::Source: {
      Sheet s;
      s.col("Name", Num::Text).col("Path", Num::Text).col("Short Path", Num::Text).col("Found", Num::Text)
          .col("Modified", Num::Date);
      for (const SourceFile& f : source_files(node.index))
        s.row(f.name, f.path, f.short_path, f.found ? "yes" : "no", f.found ? file_date(f.path) : DWORD{0});
      return s;
    }
    default: break;
  }
  if (!ctx) return Sheet{};
  switch (node.kind) {
    case NodeKind::File: return file_sheet(ctx);
    case NodeKind::Version: return version(ctx);
    case NodeKind::WhereRuns: return where_runs(ctx);
    default: break;
  }
  kordump::WinSource src(ctx, kordump::wide(path, CP_ACP), kordump::kMaxRows, searches);
  kordump::Inspection in(src, kordump::kMaxRows, true);
  switch (node.kind) {
    case NodeKind::Header: return header_sheet(in);
    case NodeKind::ModuleImports: return table_sheet(kordump::module_imports(in, node.index));
    case NodeKind::Table: {
      std::vector<kordump::Table> tables = kordump::build_tables(in, node.key);
      if (tables.empty()) tables = kordump::build_platform_tables(in);
      for (const kordump::Table& t : tables)
        if (t.key == node.key) {
          Sheet s = table_sheet(t);
          if (t.key == "imported_modules") add_module_dates(s);
          return s;
        }
      break;
    }
    default: break;
  }
  return Sheet{};
}

}  // namespace korview
