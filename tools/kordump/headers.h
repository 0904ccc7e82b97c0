// The header fields of MZ, NE, PE and LE/LX files, decoded from the header bytes
// (as the library hands them out, or read from the file) into groups of fields.
// Every read goes through the bounds-checked reader: a short buffer gives fewer
// fields, never a read past its end.
#pragma once
#include <cstdint>
#include <string>

#include "korlib/file/byte_view.h"
#include "korlib/file/layout/lx.h"
#include "korlib/file/layout/mz.h"
#include "korlib/file/layout/ne.h"
#include "korlib/file/layout/pe.h"
#include "tools/kordump/report.h"

namespace kordump {

namespace detail {
// Adds fields read from a byte view; a field that does not fit is left out.
struct Reader {
  const kor::ByteView& b;
  Group& g;
  bool u8(const char* key, std::uint32_t off, bool as_hex = false) {
    std::uint8_t v;
    if (b.u8(off, v)) return false;
    g.add(key, as_hex ? hex(v, 2) : num(v));
    return true;
  }
  bool u16(const char* key, std::uint32_t off, bool as_hex = false) {
    std::uint16_t v;
    if (b.u16(off, v)) return false;
    g.add(key, as_hex ? hex(v, 4) : num(v));
    return true;
  }
  bool u32(const char* key, std::uint32_t off, bool as_hex = false) {
    std::uint32_t v;
    if (b.u32(off, v)) return false;
    g.add(key, as_hex ? hex(v, 8) : num(v));
    return true;
  }
  bool u64(const char* key, std::uint32_t off, bool as_hex = false) {
    std::uint32_t lo, hi;
    if (b.u32(off, lo) || b.u32(off + 4, hi)) return false;
    const std::uint64_t v = static_cast<std::uint64_t>(hi) << 32 | lo;
    g.add(key, as_hex ? hex(v, 16) : num(v));
    return true;
  }
  // "major.minor" from two words or two bytes, shown as text.
  bool version(const char* key, std::uint32_t off, bool bytes) {
    std::uint16_t a, c;
    std::uint8_t x, y;
    if (bytes ? (b.u8(off, x) || b.u8(off + 1, y)) : (b.u16(off, a) || b.u16(off + 2, c))) return false;
    g.add(key, text(bytes ? std::to_string(x) + "." + std::to_string(y) : std::to_string(a) + "." + std::to_string(c)));
    return true;
  }
  // segment:offset from two words (offset first, as the headers store them,
  // unless `segment_first`, as the DOS header keeps its stack).
  bool seg_off(const char* key, std::uint32_t off, bool segment_first = false) {
    std::uint16_t o, s;
    if (b.u16(off + (segment_first ? 2 : 0), o) || b.u16(off + (segment_first ? 0 : 2), s)) return false;
    char t[16];
    std::snprintf(t, sizeof t, "%04X:%04X", s, o);
    g.add(key, text(t));
    return true;
  }
};
// Returns the name of the first pair that matches, or an empty string, never null, so callers may
// test the first character directly.
inline const char* name_of(std::uint32_t v, std::initializer_list<std::pair<std::uint32_t, const char*>> names) {
  for (const auto& n : names)
    if (n.first == v) return n.second;
  return "";
}
}  // namespace detail

// MZ header: 64 bytes from offset 0.
inline Group dos_header(const kor::ByteView& b) {
  namespace M = kor::layout::mz;
  Group g{"dos_header", {}};
  detail::Reader r{b, g};
  r.u16("last_page_bytes", M::kLastPageBytes);
  r.u16("pages", M::kPages);
  r.u16("relocations", M::kRelocations);
  r.u16("header_paragraphs", M::kHeaderParagraphs);
  r.u16("min_extra_paragraphs", M::kMinExtraParagraphs);
  r.u16("max_extra_paragraphs", M::kMaxExtraParagraphs);
  r.seg_off("initial_ss_sp", M::kInitialSsSp, true);
  r.u16("checksum", M::kChecksum, true);
  r.seg_off("initial_cs_ip", M::kInitialCsIp);
  r.u16("relocation_table_offset", M::kRelocationTable, true);
  r.u16("overlay", M::kOverlay);
  r.u16("oem_id", M::kOemId, true);
  r.u16("oem_info", M::kOemInfo, true);
  r.u32("new_header_offset", M::kNewHeader, true);
  return g;
}

// An unlisted machine gives an empty name; pe_headers passes the hex number along with it, so the
// value is not lost.
inline std::string machine_name(std::uint32_t m) {
  return detail::name_of(m, {{0x14C, "i386"}, {0x8664, "x86-64"}, {0x1C0, "ARM"}, {0x1C4, "ARMv7 Thumb-2"},
                             {0xAA64, "ARM64"}, {0x200, "IA-64"}, {0x162, "MIPS R3000"}, {0x166, "MIPS R4000"},
                             {0x184, "Alpha"}, {0x1F0, "PowerPC"}, {0x1A2, "SH3"}, {0x1A6, "SH4"}, {0xEBC, "EFI byte code"}});
}

// PE file header and optional header, from the "PE\0\0" signature on: the
// file's own bytes, read in the form its magic gives, or the header record
// (`record`), which is always in the 32-bit form. What the bytes do not hold is
// left out.
inline void pe_headers(const kor::ByteView& b, bool record, Group& file, Group& opt) {
  using detail::name_of;
  namespace L = kor::layout::pe;
  file = {"file_header", {}};
  opt = {"optional_header", {}};
  std::uint16_t machine, chars;
  std::uint32_t stamp;
  if (b.u16(L::kMachine, machine) || b.u32(L::kTimeStamp, stamp) || b.u16(L::kCharacteristics, chars)) return;
  file.add("machine", named(hex(machine, 4), machine_name(machine)));
  detail::Reader f{b, file};
  f.u16("sections", L::kSectionCount);
  file.add("time_stamp", stamp ? time_stamp(stamp) : hex(0));
  f.u32("symbol_table_offset", L::kSymbolTable, true);
  f.u32("symbols", L::kSymbolCount);
  f.u16("optional_header_size", L::kOptionalSize);
  static const FlagName kChars[] = {
      {0x0001, "RELOCS_STRIPPED"}, {0x0002, "EXECUTABLE_IMAGE"}, {0x0004, "LINE_NUMS_STRIPPED"},
      {0x0008, "LOCAL_SYMS_STRIPPED"}, {0x0010, "AGGRESSIVE_WS_TRIM"}, {0x0020, "LARGE_ADDRESS_AWARE"},
      {0x0080, "BYTES_REVERSED_LO"}, {0x0100, "32BIT_MACHINE"}, {0x0200, "DEBUG_STRIPPED"},
      {0x0400, "REMOVABLE_RUN_FROM_SWAP"}, {0x0800, "NET_RUN_FROM_SWAP"}, {0x1000, "SYSTEM"}, {0x2000, "DLL"},
      {0x4000, "UP_SYSTEM_ONLY"}, {0x8000, "BYTES_REVERSED_HI"}};
  file.add("characteristics", flags(chars, 4, kChars));

  // The optional header: the loader reads its fields even where the stated size
  // is smaller (tiny images overlap it with the section table), and so does this.
  kor::ByteView o;
  std::uint16_t magic;
  if (b.size() < L::kOptional || b.sub(L::kOptional, b.size() - L::kOptional, o) != kor::kOk) return;
  if (o.u16(L::kMagic, magic)) return;
  const bool wide = magic == L::kMagic64 && !record;
  const L::OptionalForm& form = L::form(wide);
  opt.add("magic", named(hex(magic, 4), name_of(magic, {{0x10B, "PE32"}, {0x20B, "PE32+"}, {0x107, "ROM"}})));
  detail::Reader r{o, opt};
  r.version("linker_version", L::kLinkerVersion, true);
  r.u32("code_size", L::kCodeSize, true);
  r.u32("initialized_data_size", L::kInitializedDataSize, true);
  r.u32("uninitialized_data_size", L::kUninitializedDataSize, true);
  r.u32("entry_point", L::kEntryPoint, true);
  r.u32("code_base", L::kCodeBase, true);
  if (magic != L::kMagic64) r.u32("data_base", L::kDataBase32, true);
  if (wide) r.u64("image_base", L::kImageBase64, true);
  else r.u32("image_base", L::kImageBase32, true);
  r.u32("section_alignment", L::kSectionAlignment, true);
  r.u32("file_alignment", L::kFileAlignment, true);
  r.version("os_version", L::kOsVersion, false);
  r.version("image_version", L::kImageVersion, false);
  r.version("subsystem_version", L::kSubsystemVersion, false);
  r.u32("win32_version", L::kWin32Version);
  r.u32("image_size", L::kImageSize, true);
  r.u32("headers_size", L::kHeadersSize, true);
  r.u32("checksum", L::kChecksum, true);
  std::uint16_t sub, dllc;
  if (!o.u16(L::kSubsystem, sub))
    opt.add("subsystem", named(num(sub), name_of(sub, {{1, "native"}, {2, "Windows GUI"}, {3, "Windows console"},
                                                        {5, "OS/2 console"}, {7, "POSIX console"},
                                                        {8, "native Windows 9x driver"}, {9, "Windows CE GUI"},
                                                        {10, "EFI application"}, {11, "EFI boot service driver"},
                                                        {12, "EFI runtime driver"}, {13, "EFI ROM"}, {14, "Xbox"},
                                                        {16, "Windows boot application"}})));
  static const FlagName kDll[] = {
      {0x0001, "PROCESS_INIT"}, {0x0002, "PROCESS_TERM"}, {0x0004, "THREAD_INIT"}, {0x0008, "THREAD_TERM"},
      {0x0020, "HIGH_ENTROPY_VA"}, {0x0040, "DYNAMIC_BASE"}, {0x0080, "FORCE_INTEGRITY"}, {0x0100, "NX_COMPAT"},
      {0x0200, "NO_ISOLATION"}, {0x0400, "NO_SEH"}, {0x0800, "NO_BIND"}, {0x1000, "APPCONTAINER"},
      {0x2000, "WDM_DRIVER"}, {0x4000, "GUARD_CF"}, {0x8000, "TERMINAL_SERVER_AWARE"}};
  if (!o.u16(L::kDllCharacteristics, dllc)) opt.add("dll_characteristics", flags(dllc, 4, kDll));
  auto size = [&](const char* key, unsigned i) {
    return wide ? r.u64(key, form.size_field(i), true) : r.u32(key, form.size_field(i), true);
  };
  size("stack_reserve", 0);
  size("stack_commit", 1);
  size("heap_reserve", 2);
  size("heap_commit", 3);
  r.u32("loader_flags", form.loader_flags, true);
  r.u32("data_directories", form.directory_count);
}

// NE header: 64 bytes from the new-header offset.
inline Group ne_header(const kor::ByteView& b) {
  namespace N = kor::layout::ne;
  using detail::name_of;
  Group g{"ne_header", {}};
  detail::Reader r{b, g};
  r.version("linker_version", N::kLinkerVersion, true);
  r.u32("crc", N::kCrc, true);
  std::uint16_t fl;
  if (!b.u16(N::kFlags, fl)) {
    static const FlagName kFlags[] = {
        {0x0001, "SINGLEDATA"}, {0x0002, "MULTIPLEDATA"}, {0x0004, "GLOBAL_INIT"}, {0x0008, "PROTECTED_MODE"},
        {0x0010, "8086"}, {0x0020, "80286"}, {0x0040, "80386"}, {0x0080, "8087"}, {0x0300, "WINDOW_API"},
        {0x0100, "FULLSCREEN"}, {0x0200, "WINDOW_COMPATIBLE"}, {0x0800, "SELF_LOADING"}, {0x2000, "LINK_ERRORS"},
        {0x8000, "LIBRARY"}};
    // The application type is a two-bit field: name the value, not its bits.
    Cell c = hex(fl, 4);
    c.suffix = "_names";
    std::uint32_t left = fl;
    for (const FlagName& f : kFlags) {
      if (f.bit == 0x0100 || f.bit == 0x0200 || f.bit == 0x0300) {
        if ((fl & 0x0300) == f.bit) c.flags.push_back(f.name), left &= ~0x0300u;
      } else if (fl & f.bit) {
        c.flags.push_back(f.name);
        left &= ~f.bit;
      }
    }
    name_left_bits(c, left);
    g.add("flags", c);
  }
  r.u16("auto_data_segment", N::kAutoDataSegment);
  r.u16("heap_size", N::kHeapSize, true);
  r.u16("stack_size", N::kStackSize, true);
  r.seg_off("initial_cs_ip", N::kInitialCsIp);
  r.seg_off("initial_ss_sp", N::kInitialSsSp);
  r.u16("segments", N::kSegmentCount);
  r.u16("module_references", N::kModuleRefCount);
  r.u16("nonresident_names_size", N::kNonResidentNamesSize);
  r.u16("segment_table_offset", N::kSegmentTable, true);
  r.u16("resource_table_offset", N::kResourceTable, true);
  r.u16("resident_names_offset", N::kResidentNames, true);
  r.u16("module_references_offset", N::kModuleRefTable, true);
  r.u16("imported_names_offset", N::kImportedNames, true);
  r.u32("nonresident_names_file_offset", N::kNonResidentNames, true);
  r.u16("movable_entries", N::kMovableEntries);
  r.u16("alignment_shift", N::kAlignmentShift);
  r.u16("resource_segments", N::kResourceSegments);
  std::uint8_t os, os2;
  if (!b.u8(N::kTargetOs, os))
    g.add("target_os", named(num(os), name_of(os, {{0, "unknown"}, {1, "OS/2"}, {2, "Windows"}, {3, "European DOS 4"},
                                                   {4, "Windows 386"}, {5, "BOSS"}})));
  static const FlagName kOther[] = {{0x01, "LONG_FILENAMES"}, {0x02, "PROTECTED_MODE_2X"},
                                    {0x04, "PROPORTIONAL_FONTS"}, {0x08, "GANGLOAD_AREA"}};
  if (!b.u8(N::kOtherFlags, os2)) g.add("other_flags", flags(os2, 2, kOther));
  r.u16("gangload_offset", N::kGangloadOffset, true);
  r.u16("gangload_size", N::kGangloadSize, true);
  r.u16("min_code_swap", N::kMinCodeSwap, true);
  std::uint8_t lo, hi;
  if (!b.u8(N::kExpectedWindowsVersion, lo) && !b.u8(N::kExpectedWindowsVersion + 1, hi))
    g.add("expected_windows_version", text(std::to_string(hi) + "." + std::to_string(lo)));
  return g;
}

// LE and LX header: 196 bytes from the new-header offset.
inline Group lx_header(const kor::ByteView& b) {
  namespace X = kor::layout::lx;
  using detail::name_of;
  Group g{"lx_header", {}};
  std::uint16_t sig;
  if (!b.u16(X::kSignature, sig) && sig == 0x454C) g.key = "le_header";
  detail::Reader r{b, g};
  std::uint8_t bo, wo;
  if (!b.u8(X::kByteOrder, bo) && !b.u8(X::kWordOrder, wo))
    g.add("byte_order", text(std::string(bo ? "big" : "little") + "-endian bytes, " + (wo ? "big" : "little") +
                             "-endian words"));
  r.u32("format_level", X::kFormatLevel);
  std::uint16_t cpu, os;
  if (!b.u16(X::kCpu, cpu))
    g.add("cpu", named(num(cpu), name_of(cpu, {{1, "80286"}, {2, "80386"}, {3, "80486"}, {4, "Pentium"},
                                               {0x20, "i860 N10"}, {0x21, "i860 N11"}, {0x40, "MIPS R2000/R3000"},
                                               {0x41, "MIPS R6000"}, {0x42, "MIPS R4000"}})));
  if (!b.u16(X::kTargetOs, os))
    g.add("target_os", named(num(os), name_of(os, {{0, "unknown"}, {1, "OS/2"}, {2, "Windows"}, {3, "DOS 4"},
                                                   {4, "Windows 386"}})));
  r.u32("module_version", X::kModuleVersion, true);
  std::uint32_t mf;
  if (!b.u32(X::kModuleFlags, mf)) {
    static const FlagName kFlags[] = {{0x00000004, "PER_PROCESS_INIT"}, {0x00000010, "NO_INTERNAL_FIXUPS"},
                                      {0x00000020, "NO_EXTERNAL_FIXUPS"}, {0x00002000, "NOT_LOADABLE"},
                                      {0x40000000, "PER_PROCESS_TERM"}};
    Cell c = flags(mf & ~0x38700u, 8, kFlags);
    c.n = mf;
    // Two fields inside the word: window compatibility and the module type.
    const char* pm = name_of(mf & 0x700, {{0x100, "PM_INCOMPATIBLE"}, {0x200, "PM_COMPATIBLE"}, {0x300, "PM_API"}});
    if (*pm) c.flags.push_back(pm);
    const char* type = name_of(mf & 0x38000, {{0, "PROGRAM"}, {0x8000, "LIBRARY"}, {0x18000, "PM_LIBRARY"},
                                              {0x20000, "PHYSICAL_DRIVER"}, {0x28000, "VIRTUAL_DRIVER"}});
    if (*type) c.flags.push_back(type);
    else c.flags.push_back("MODULE_TYPE_" + std::to_string((mf & 0x38000) >> 15));
    g.add("module_flags", c);
  }
  r.u32("pages", X::kPages);
  r.u32("eip_object", X::kEipObject);
  r.u32("eip", X::kEip, true);
  r.u32("esp_object", X::kEspObject);
  r.u32("esp", X::kEsp, true);
  r.u32("page_size", X::kPageSize, true);
  if (g.key == "le_header") r.u32("last_page_bytes", X::kPageShift, true);
  else r.u32("page_offset_shift", X::kPageShift);
  r.u32("fixup_section_size", X::kFixupSectionSize, true);
  r.u32("loader_section_size", X::kLoaderSectionSize, true);
  r.u32("objects", X::kObjectCount);
  r.u32("resources", X::kResourceCount);
  r.u32("module_directives", X::kModuleDirectiveCount);
  r.u32("imported_modules", X::kImportedModuleCount);
  r.u32("data_pages_offset", X::kDataPages, true);
  r.u32("preload_pages", X::kPreloadPages);
  r.u32("nonresident_names_offset", X::kNonResidentNames, true);
  r.u32("nonresident_names_size", X::kNonResidentNamesSize);
  r.u32("auto_data_object", X::kAutoDataObject);
  r.u32("debug_info_offset", X::kDebugInfo, true);
  r.u32("debug_info_size", X::kDebugInfoSize);
  r.u32("heap_size", X::kHeapSize, true);
  r.u32("stack_size", X::kStackSize, true);
  r.u32("fixup_section_checksum", X::kFixupSectionChecksum, true);
  r.u32("loader_section_checksum", X::kLoaderSectionChecksum, true);
  r.u32("nonresident_names_checksum", X::kNonResidentNamesChecksum, true);
  r.u32("instance_preload_pages", X::kInstancePreloadPages);
  r.u32("instance_demand_pages", X::kInstanceDemandPages);
  // The tables' offsets, as stored: from the header's start.
  r.u32("object_table_offset", X::kObjectTable, true);
  r.u32("object_page_table_offset", X::kObjectPageTable, true);
  r.u32("iterated_pages_offset", X::kIteratedPages, true);
  r.u32("resource_table_offset", X::kResourceTable, true);
  r.u32("resident_names_offset", X::kResidentNames, true);
  r.u32("entry_table_offset", X::kEntryTable, true);
  r.u32("module_directives_offset", X::kModuleDirectives, true);
  r.u32("fixup_page_table_offset", X::kFixupPageTable, true);
  r.u32("fixup_records_offset", X::kFixupRecords, true);
  r.u32("imported_modules_offset", X::kImportedModules, true);
  r.u32("imported_procedures_offset", X::kImportedProcedures, true);
  r.u32("page_checksums_offset", X::kPageChecksums, true);
  return g;
}

}  // namespace kordump
