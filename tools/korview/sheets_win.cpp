#include "tools/korview/sheets_win.h"

#include <cstdio>
#include <cstring>

#include "fenres.h"
#include "korlib/file/layout/lx.h"
#include "korlib/file/layout/mz.h"
#include "korlib/file/layout/ne.h"
#include "korlib/file/layout/pe.h"
#include "tavstore.h"
#include "tools/korview/dates_win.h"
#include "tools/korview/sources_win.h"

namespace korview {
namespace {
namespace lx = kor::layout::lx;
namespace mz = kor::layout::mz;
namespace ne = kor::layout::ne;
namespace pe = kor::layout::pe;

std::string field(const char* s, std::size_t max) { return std::string(s, strnlen(s, max)); }

std::string hex_text(DWORD v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%0*lX", digits, static_cast<unsigned long>(v));
  return b;
}

DWORD u16(const BYTE* p) { return static_cast<DWORD>(p[0] | p[1] << 8); }
DWORD u32(const BYTE* p) { return u16(p) | u16(p + 2) << 16; }

const char* format_text(DWORD f) {
  static const char* n[] = {"invalid", "type library", "DOS", "NE", "PE", "LE", "LX"};
  return f < 7 ? n[f] : "?";
}

// Fenres names the kind of executable for the root node and the file sheet.
UINT kind_string(DWORD format, LONG type, LONG platform) {
  const bool dll = type == KOR_TYPE_DLL, driver = type == KOR_TYPE_DRIVER, os2 = platform == KOR_PLATFORM_OS2;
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

UINT kind_icon(DWORD format, LONG type) {
  if (format == KOR_FORMAT_TYPELIB) return 104;
  if (type == KOR_TYPE_DLL) return 102;
  if (type == KOR_TYPE_DRIVER) return 103;
  return 101;
}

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
  s.row("Format", format_text(format));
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

Sheet header_sheet(KorContext* ctx) {
  Sheet s;
  props(s);
  const DWORD format = KorGetFormat(ctx);
  BYTE h[KOR_HEADER_PE_SIZE] = {};
  BYTE dos[KOR_HEADER_DOS_SIZE] = {};
  if (format >= KOR_FORMAT_DOS && KorGetHeader(ctx, KOR_HEADER_DOS, dos)) {
    s.row(fen_text(1841), std::string());
    static const char* names[] = {"Signature", "Bytes on Last Page", "Pages", "Relocations", "Header Paragraphs",
                                  "Minimum Extra Paragraphs", "Maximum Extra Paragraphs", "Initial SS", "Initial SP",
                                  "Checksum", "Initial IP", "Initial CS", "Relocation Table Offset", "Overlay"};
    for (int i = 0; i < 14; ++i) s.row(names[i], hex_text(u16(dos + 2 * i), 4));
    s.row("New Header Offset", hex_text(u32(dos + mz::kNewHeader), 8));
  }
  if (format == KOR_FORMAT_PE && KorGetHeader(ctx, KOR_HEADER_PE, h)) {
    s.row(fen_text(1950), std::string());
    // The record is the NT headers in the 32-bit form, whatever the file's form.
    const BYTE* o = h + pe::kOptional;
    const auto version = [](const BYTE* at) { return std::to_string(u16(at)) + "." + std::to_string(u16(at + 2)); };
    s.row("Machine", hex_text(u16(h + pe::kMachine), 4));
    s.row("Sections", std::to_string(u16(h + pe::kSectionCount)));
    s.row("Time Stamp", hex_text(u32(h + pe::kTimeStamp), 8));
    s.row("Link Date", date_text(link_time_value(u32(h + pe::kTimeStamp))));
    s.date_texts = true;
    s.row("Characteristics", hex_text(u16(h + pe::kCharacteristics), 4));
    s.row("Optional Header Magic", hex_text(u16(o + pe::kMagic), 4));
    s.row("Linker Version", std::to_string(o[pe::kLinkerVersion]) + "." + std::to_string(o[pe::kLinkerVersion + 1]));
    s.row("Size of Code", hex_text(u32(o + pe::kCodeSize), 8));
    s.row("Entry Point", hex_text(u32(o + pe::kEntryPoint), 8));
    s.row("Image Base", hex_text(u32(o + pe::kImageBase32), 8));
    s.row("Section Alignment", hex_text(u32(o + pe::kSectionAlignment), 8));
    s.row("File Alignment", hex_text(u32(o + pe::kFileAlignment), 8));
    s.row("Operating System Version", version(o + pe::kOsVersion));
    s.row("Subsystem Version", version(o + pe::kSubsystemVersion));
    s.row("Size of Image", hex_text(u32(o + pe::kImageSize), 8));
    s.row("Size of Headers", hex_text(u32(o + pe::kHeadersSize), 8));
    s.row("Checksum", hex_text(u32(o + pe::kChecksum), 8));
    s.row("Subsystem", std::to_string(u16(o + pe::kSubsystem)));
    s.row("DLL Characteristics", hex_text(u16(o + pe::kDllCharacteristics), 4));
    s.row("Size of Stack Reserve", hex_text(u32(o + pe::kForm32.size_field(0)), 8));
    s.row("Size of Heap Reserve", hex_text(u32(o + pe::kForm32.size_field(2)), 8));
  } else if (format == KOR_FORMAT_NE && KorGetHeader(ctx, KOR_HEADER_NE, h)) {
    s.row(fen_text(1900), std::string());
    s.row("Linker Version", std::to_string(h[ne::kLinkerVersion]) + "." + std::to_string(h[ne::kLinkerVersion + 1]));
    s.row("Flags", hex_text(u16(h + ne::kFlags), 4));
    s.row("Segments", std::to_string(u16(h + ne::kSegmentCount)));
    s.row("Module References", std::to_string(u16(h + ne::kModuleRefCount)));
    s.row("Target Operating System", std::to_string(h[ne::kTargetOs]));
    s.row("Expected Windows Version", std::to_string(h[ne::kExpectedWindowsVersion + 1]) + "." +
                                          std::to_string(h[ne::kExpectedWindowsVersion]));
    static const struct { DWORD id; const char* name; } tables[] = {
        {KOR_NE_SEGMENTS, "Segment Table Bytes"}, {KOR_NE_RESOURCES, "Resource Table Bytes"},
        {KOR_NE_RESIDENT_NAMES, "Resident Names Bytes"}, {KOR_NE_MODULE_REFERENCES, "Module References Bytes"},
        {KOR_NE_IMPORTED_NAMES, "Imported Names Bytes"}, {KOR_NE_ENTRY_TABLE, "Entry Table Bytes"},
        {KOR_NE_NONRESIDENT_NAMES, "Non-Resident Names Bytes"}};
    for (const auto& t : tables) s.row(t.name, std::to_string(KorGetTableSize(h, KOR_HEADER_NE, t.id)));
  } else if ((format == KOR_FORMAT_LE || format == KOR_FORMAT_LX) && KorGetHeader(ctx, format - 1, h)) {
    s.row(format == KOR_FORMAT_LX ? "LX Header" : "LE Header", std::string());
    s.row("CPU Type", std::to_string(u16(h + lx::kCpu)));
    s.row("Operating System", std::to_string(u16(h + lx::kTargetOs)));
    s.row("Module Flags", hex_text(u32(h + lx::kModuleFlags), 8));
    s.row("Pages", std::to_string(u32(h + lx::kPages)));
    s.row("Page Size", std::to_string(u32(h + lx::kPageSize)));
    s.row("Objects", std::to_string(u32(h + lx::kObjectCount)));
    static const struct { DWORD id; const char* name; } tables[] = {
        {KOR_LX_OBJECTS, "Object Table Bytes"}, {KOR_LX_OBJECT_PAGES, "Object Page Table Bytes"},
        {KOR_LX_RESOURCES, "Resource Table Bytes"}, {KOR_LX_RESIDENT_NAMES, "Resident Names Bytes"},
        {KOR_LX_ENTRY_TABLE, "Entry Table Bytes"}, {KOR_LX_FIXUP_PAGES, "Fixup Page Table Bytes"},
        {KOR_LX_FIXUP_RECORDS, "Fixup Record Bytes"}, {KOR_LX_IMPORTED_MODULES, "Imported Modules Bytes"},
        {KOR_LX_IMPORTED_PROCEDURES, "Imported Procedures Bytes"},
        {KOR_LX_NONRESIDENT_NAMES, "Non-Resident Names Bytes"}};
    for (const auto& t : tables) s.row(t.name, std::to_string(KorGetTableSize(h, format - 1, t.id)));
  }
  return s;
}

Sheet sections(KorContext* ctx) {
  Sheet s;
  s.col("Name", Num::Text).col("Virtual Address", Num::Address).col("Virtual Size", Num::Size)
      .col("Raw Offset", Num::Address).col("Raw Size", Num::Size).col("Characteristics", Num::Flags);
  KorSectionEntry e;
  while (KorGetSectionEntries(ctx, &e))
    s.row(field(e.name, 8), DWORD{e.virtual_address}, DWORD{e.virtual_size}, DWORD{e.raw_offset}, DWORD{e.raw_size},
          DWORD{e.characteristics});
  s.error = GetLastError();
  return s;
}

Sheet directories(KorContext* ctx) {
  Sheet s;
  s.col("Name", Num::Text).col("Address", Num::Address).col("Size", Num::Size).col("Section", Num::Text);
  KorDataDirectory d;
  while (KorGetDataDirectories(ctx, &d))
    s.row(field(d.name, sizeof d.name), DWORD{d.address}, DWORD{d.size}, field(d.section, sizeof d.section));
  s.error = GetLastError();
  return s;
}

Sheet modules(KorContext* ctx) {
  Sheet s;
  s.col("Module", Num::Text).col("Found", Num::Text).col("Path", Num::Text).col("Modified", Num::Date);
  KorModuleFile m{};
  m.locate = 1;
  while (KorGetImportedModules(ctx, &m)) {
    const std::string path = field(m.full_path, KOR_PATH);
    s.row(field(m.module_name, KOR_PATH), m.found ? "yes" : "no", path, m.found ? file_date(path) : DWORD{0});
  }
  s.error = GetLastError();
  return s;
}

// The imports of the module at `index`: the module walk stands on that module while
// its imports are walked, then it is ended early.
Sheet module_imports(KorContext* ctx, DWORD index) {
  Sheet s;
  s.col("Slot", Num::Address).col("Ordinal", Num::Count).col("Hint", Num::Count).col("Name", Num::Text)
      .col("Bound", Num::Flags);
  KorModuleFile m{};
  for (DWORD i = 0; i <= index; ++i)
    if (!KorGetImportedModules(ctx, &m)) {
      s.error = GetLastError();
      return s;
    }
  KorPeImport p;
  char name[KOR_PATH];
  while (KorGetImports(ctx, &p, name))
    s.row(DWORD{p.slot_address}, DWORD{p.ordinal}, DWORD{p.hint}, p.by_name ? field(name, sizeof name) : std::string(),
          DWORD{p.bound_flags});
  s.error = GetLastError();
  KorEndImportedModules(ctx);
  return s;
}

Sheet pe_exports(KorContext* ctx) {
  Sheet s;
  s.col("Ordinal", Num::Count).col("Address", Num::Address).col("Kind", Num::Text).col("Name", Num::Text)
      .col("Forwarder", Num::Text);
  static const char* kinds[] = {"named", "unused", "ordinal"};
  KorPeExport e;
  while (KorGetExports(ctx, &e))
    s.row(DWORD{e.ordinal}, DWORD{e.address}, e.kind < 3 ? kinds[e.kind] : "?", field(e.name, sizeof e.name),
          (e.flags & KOR_EXPORT_FORWARDED) ? field(e.forwarder, sizeof e.forwarder) : std::string());
  s.error = GetLastError();
  return s;
}

Sheet segments(KorContext* ctx) {
  Sheet s;
  s.col("Number", Num::Count).col("Sector", Num::Count).col("Length", Num::Size).col("Flags", Num::Flags)
      .col("Minimum Allocation", Num::Size).col("File Offset", Num::Address).col("Relocations", Num::Count);
  KorSegmentEntry e;
  while (KorGetSegmentEntries(ctx, &e))
    s.row(DWORD{e.number}, DWORD{e.sector}, DWORD{e.length}, DWORD{e.flags}, DWORD{e.min_alloc}, DWORD{e.file_offset},
          DWORD{e.relocation_count});
  s.error = GetLastError();
  return s;
}

Sheet names(KorContext* ctx, BOOL(WINAPI* get)(KorContext*, void*)) {
  Sheet s;
  s.col("Name", Num::Text).col("Ordinal", Num::Count);
  if (KorGetFormat(ctx) == KOR_FORMAT_NE) {
    KorNeName n;
    while (get(ctx, &n)) s.row(field(n.name, sizeof n.name), DWORD{n.ordinal});
  } else {
    KorLxName n;
    while (get(ctx, &n)) s.row(field(n.name, sizeof n.name), DWORD{n.ordinal});
  }
  s.error = GetLastError();
  return s;
}

Sheet imported_names(KorContext* ctx) {
  Sheet s;
  s.col("Name", Num::Text);
  KorImportedName n;
  while (KorGetImportedNameEntries(ctx, &n)) s.row(field(n.name, sizeof n.name));
  s.error = GetLastError();
  return s;
}

Sheet relocations(KorContext* ctx) {
  Sheet s;
  s.col("Segment", Num::Count).col("Address Type", Num::Enum).col("Relocation Type", Num::Enum)
      .col("Offset", Num::Address).col("Target 1", Num::Count).col("Target 2", Num::Count);
  KorNeRelocation r;
  while (KorGetImports(ctx, &r, nullptr))
    s.row(DWORD{r.segment}, DWORD{r.address_type}, DWORD{r.relocation_type}, DWORD{r.offset}, DWORD{r.target1},
          DWORD{r.target2});
  s.error = GetLastError();
  return s;
}

Sheet entries(KorContext* ctx) {
  Sheet s;
  s.col("Ordinal", Num::Count).col("Kind", Num::Text).col("Segment", Num::Count).col("Offset", Num::Address)
      .col("Flags", Num::Flags).col("Name", Num::Text);
  static const char* kinds[] = {"unused", "movable", "fixed"};
  KorNeExport e;
  while (KorGetExports(ctx, &e))
    s.row(DWORD{e.ordinal}, e.kind < 3 ? kinds[e.kind] : "?", DWORD{e.segment}, DWORD{e.offset}, DWORD{e.entry_flags},
          field(e.name, sizeof e.name));
  s.error = GetLastError();
  return s;
}

Sheet named_exports(KorContext* ctx) {
  Sheet s;
  s.col("Name", Num::Text).col("Ordinal", Num::Count).col("Table", Num::Text);
  KorNamedExport e;
  while (KorGetNamedExports(ctx, &e))
    s.row(field(e.name, sizeof e.name), DWORD{e.ordinal}, e.resident ? "resident" : "non-resident");
  s.error = GetLastError();
  return s;
}

Sheet resources(KorContext* ctx) {
  Sheet s;
  if (KorGetFormat(ctx) == KOR_FORMAT_NE) {
    s.col("Type", Num::Enum).col("Type Name", Num::Text).col("Id", Num::Enum).col("Name", Num::Text)
        .col("Offset", Num::Address).col("Length", Num::Size).col("Flags", Num::Flags);
    KorNeResource r;
    while (KorGetResources(ctx, &r))
      s.row(DWORD{r.type_id}, field(r.type_name, sizeof r.type_name), DWORD{r.id},
            field(r.resource_name, sizeof r.resource_name), DWORD{r.offset}, DWORD{r.length}, DWORD{r.flags});
  } else {
    s.col("Type", Num::Enum).col("Name", Num::Enum).col("Size", Num::Size).col("Object", Num::Count)
        .col("Offset", Num::Address);
    KorLxResource r;
    while (KorGetResources(ctx, &r))
      s.row(DWORD{r.type_id}, DWORD{r.name_id}, DWORD{r.size}, DWORD{r.object}, DWORD{r.offset});
  }
  s.error = GetLastError();
  return s;
}

Sheet resource_names(KorContext* ctx) {
  Sheet s;
  s.col("Offset", Num::Address).col("Name", Num::Text);
  KorNeResourceName r;
  while (KorGetResourceNames(ctx, &r)) s.row(DWORD{r.offset}, field(r.name, sizeof r.name));
  s.error = GetLastError();
  return s;
}

Sheet objects(KorContext* ctx) {
  Sheet s;
  s.col("Virtual Size", Num::Size).col("Base Address", Num::Address).col("Flags", Num::Flags)
      .col("Page Index", Num::Count).col("Pages", Num::Count);
  KorObjectEntry o;
  while (KorGetObjectTableEntries(ctx, &o))
    s.row(DWORD{o.virtual_size}, DWORD{o.base_address}, DWORD{o.flags}, DWORD{o.page_index}, DWORD{o.page_count});
  s.error = GetLastError();
  return s;
}

Sheet object_pages(KorContext* ctx) {
  Sheet s;
  s.col("Data Offset", Num::Address).col("Data Size", Num::Size).col("Flags", Num::Flags);
  KorObjectPageEntry p;
  while (KorGetObjectPageTableEntries(ctx, &p)) s.row(DWORD{p.data_offset}, DWORD{p.data_size}, DWORD{p.flags});
  s.error = GetLastError();
  return s;
}

Sheet imported_procedures(KorContext* ctx) {
  Sheet s;
  s.col("Name", Num::Text);
  char name[KOR_PATH];
  while (KorGetImportedProcedures(ctx, name)) s.row(field(name, sizeof name));
  s.error = GetLastError();
  return s;
}

Sheet version(KorContext* ctx) {
  Sheet s;
  props(s);
  char a[128] = {}, b[128] = {};
  if (KorGetVerFileProdVersion(ctx, a, b)) {
    s.row(fen_text(822), field(a, sizeof a));
    s.row(fen_text(823), field(b, sizeof b));
  }
  if (KorGetVerFileFlagsDesc(ctx, a)) s.row(fen_text(824), field(a, sizeof a));
  if (KorGetVerFileOSDesc(ctx, a)) s.row(fen_text(825), field(a, sizeof a));
  if (KorGetVerFileTypeDesc(ctx, a)) s.row(fen_text(826), field(a, sizeof a));
  if (KorGetVerFileSubtypeDesc(ctx, a)) s.row(fen_text(827), field(a, sizeof a));
  DWORD count = 0;
  KorGetVerLanguageCount(ctx, &count);
  // Labels of the value names, in the order of the KOR_VER_* indexes.
  static const UINT labels[] = {830, 836, 829, 831, 837, 833, 834, 838, 832, 835, 839, 840};
  for (DWORD t = 0; t < count; ++t) {
    if (KorGetVerLanguageDesc(ctx, t, a) && KorGetVerCodePageDesc(ctx, t, b))
      s.row(fen_text(828), field(a, sizeof a) + ", " + field(b, sizeof b));
    for (DWORD i = 0; i < 12; ++i) {
      const char* text = nullptr;
      if (KorGetVerValue(ctx, i, t, &text) && text) s.row(fen_text(labels[i]), text);
    }
  }
  return s;
}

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

TreeNode system_tree() {
  TreeNode root{NodeKind::Processes, 2004, std::string(), 106, 0, {}};
  KorProcessEntry p{};
  while (KorEnumProcesses(&p)) {
    std::string name = field(p.file_name, sizeof p.file_name);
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
  char buf[FEN_STR_CHARS] = {};
  FenStr(id, buf);
  return field(buf, sizeof buf);
}

TreeNode file_tree(KorContext* ctx, const std::string& display_name) {
  const DWORD format = KorGetFormat(ctx);
  TreeNode root{NodeKind::File, 0, display_name, kind_icon(format, KorGetType(ctx)), 0, {}};
  auto add = [&](NodeKind k, UINT label, UINT icon) -> TreeNode& {
    root.children.push_back(TreeNode{k, label, std::string(), icon, 0, {}});
    return root.children.back();
  };
  if (format >= KOR_FORMAT_DOS) add(NodeKind::Header, 202, 120);
  if (format == KOR_FORMAT_PE) {
    add(NodeKind::Sections, 203, 116);
    add(NodeKind::Directories, 213, 120);
    TreeNode& imports = add(NodeKind::Modules, 228, 118);
    KorModuleFile m{};
    DWORD i = 0;
    while (KorGetImportedModules(ctx, &m))
      imports.children.push_back(TreeNode{NodeKind::ModuleImports, 0, field(m.module_name, KOR_PATH), 107, i++, {}});
    add(NodeKind::Exports, 227, 119);
  } else if (format == KOR_FORMAT_NE) {
    add(NodeKind::Segments, 204, 115);
    add(NodeKind::ResidentNames, 206, 125);
    add(NodeKind::NonResidentNames, 207, 125);
    add(NodeKind::Modules, 208, 128);
    add(NodeKind::ImportedNames, 209, 125);
    add(NodeKind::Relocations, 212, 126);
    add(NodeKind::Entries, 211, 127);
    add(NodeKind::NamedExports, 227, 119);
    TreeNode& res = add(NodeKind::Resources, 210, 124);
    res.children.push_back(TreeNode{NodeKind::ResourceNames, 0, fen_text(1054), 125, 0, {}});
  } else if (format == KOR_FORMAT_LE || format == KOR_FORMAT_LX) {
    add(NodeKind::Objects, 205, 116);
    if (format == KOR_FORMAT_LX) add(NodeKind::ObjectPages, 214, 116);
    add(NodeKind::ResidentNames, 206, 125);
    add(NodeKind::NonResidentNames, 207, 125);
    add(NodeKind::Modules, 208, 128);
    add(NodeKind::ImportedProcedures, 228, 118);
    add(NodeKind::Resources, 210, 124);
  }
  if (KorHasVersionInfo(ctx)) add(NodeKind::Version, 821, 101);
  if (format == KOR_FORMAT_PE) add(NodeKind::WhereRuns, 229, 110);
  return root;
}

Sheet build_sheet(KorContext* ctx, NodeKind kind, DWORD index) {
  switch (kind) {
    case NodeKind::Processes: return processes();
    case NodeKind::ProcessModules: return process_modules(index);
    case NodeKind::ProcessThreads: return process_threads(index);
    case NodeKind::Source: {
      Sheet s;
      s.col("Name", Num::Text).col("Path", Num::Text).col("Short Path", Num::Text).col("Found", Num::Text)
          .col("Modified", Num::Date);
      for (const SourceFile& f : source_files(index))
        s.row(f.name, f.path, f.short_path, f.found ? "yes" : "no", f.found ? file_date(f.path) : DWORD{0});
      return s;
    }
    default: break;
  }
  if (!ctx) return Sheet{};
  switch (kind) {
    case NodeKind::File: return file_sheet(ctx);
    case NodeKind::Header: return header_sheet(ctx);
    case NodeKind::Sections: return sections(ctx);
    case NodeKind::Directories: return directories(ctx);
    case NodeKind::Modules: return modules(ctx);
    case NodeKind::ModuleImports: return module_imports(ctx, index);
    case NodeKind::Exports: return pe_exports(ctx);
    case NodeKind::Segments: return segments(ctx);
    case NodeKind::ResidentNames: return names(ctx, KorGetResidentEntries);
    case NodeKind::NonResidentNames: return names(ctx, KorGetNonResidentEntries);
    case NodeKind::ImportedNames: return imported_names(ctx);
    case NodeKind::Relocations: return relocations(ctx);
    case NodeKind::Entries: return entries(ctx);
    case NodeKind::NamedExports: return named_exports(ctx);
    case NodeKind::Resources: return resources(ctx);
    case NodeKind::ResourceNames: return resource_names(ctx);
    case NodeKind::Objects: return objects(ctx);
    case NodeKind::ObjectPages: return object_pages(ctx);
    case NodeKind::ImportedProcedures: return imported_procedures(ctx);
    case NodeKind::Version: return version(ctx);
    case NodeKind::WhereRuns: return where_runs(ctx);
    default: break;
  }
  return Sheet{};
}

}  // namespace korview
