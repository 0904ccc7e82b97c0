// The PE directories kordump decodes from the file's bytes beyond the library's
// walks: the export directory's header, base relocations, the TLS directory and
// its callbacks, the debug directory with its CodeView records, the load
// configuration, the DOS header, and (with --all) where each header field lies.
// Every read goes through the bounds-checked reader and every loop is bounded
// by the bytes that exist: a hostile file ends a table with a read fault and the
// rows found so far.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korlib/file/layout/mz.h"
#include "korlib/file/pe_image.h"
#include "tools/kordump/headers.h"
#include "tools/kordump/pe_extra.h"
#include "tools/kordump/report.h"

namespace kordump {

namespace pe_dirs {
// A pointer-sized value (the machine's word) at a file offset.
inline Status word_at(const ByteView& f, std::uint32_t at, std::uint32_t width, std::uint64_t& v) {
  std::uint32_t lo = 0, hi = 0;
  if (f.u32(at, lo) || (width == 8 && (at > 0xFFFFFFFBu || f.u32(at + 4, hi)))) return kReadFault;
  v = static_cast<std::uint64_t>(hi) << 32 | lo;
  return kOk;
}
// The address relative to the image of a virtual address; false below the base
// or beyond 4 GiB above it.
inline bool va_to_rva(const kor::PeImage& pe, std::uint64_t va, std::uint32_t& rva) {
  if (va < pe.image_base() || va - pe.image_base() > 0xFFFFFFFFu) return false;
  rva = static_cast<std::uint32_t>(va - pe.image_base());
  return true;
}
// The file position of an address that some section (or the headers) holds.
inline Status pos_of(const kor::PeImage& pe, std::uint32_t rva, std::uint32_t& pos) {
  int sec = kor::kNoSection;
  if (pe.locate(rva, sec) != kOk) return kReadFault;
  pos = pe.file_pos(rva, sec);
  return kOk;
}
inline Cell stamp_cell(std::uint32_t v) { return v ? time_stamp(v) : hex(0); }
inline std::string guid_text(const std::uint8_t* g) {
  char b[40];
  std::snprintf(b, sizeof b, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(g[0] | g[1] << 8 | g[2] << 16 | static_cast<unsigned>(g[3]) << 24),
                g[4] | g[5] << 8, g[6] | g[7] << 8, g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return b;
}
}  // namespace pe_dirs

// The export directory's own fields, and how many address-table slots are used
// (non-zero): what the exports table's rows stand for once unused runs fold.
inline Group export_directory(const kor::PeImage& pe) {
  Group g{"export_directory", {}};
  std::uint32_t rva, pos;
  if (directory(pe, L::kDirExport, rva, pos)) return g;
  const ByteView& f = pe.file();
  ByteView d;
  if (f.sub(pos, L::kExportDirectorySize, d)) return g;
  detail::Reader r{d, g};
  r.u32("characteristics", L::kExportCharacteristics, true);
  g.add("time_stamp", pe_dirs::stamp_cell(d.get32(L::kExportTimeStamp)));
  r.version("version", L::kExportVersion, false);
  const std::uint32_t name = d.get32(L::kExportName);
  g.add("name_address", hex(name));
  // The text where the address points, even 0 (the headers): the loader never reads it.
  std::string text;
  if (!text_at(pe, name, 260, text)) g.add("name", kordump::text(text));
  r.u32("ordinal_base", L::kExportBase);
  const std::uint32_t functions = d.get32(L::kExportFunctionCount);
  r.u32("functions", L::kExportFunctionCount);
  r.u32("names", L::kExportNameCount);
  r.u32("address_table", L::kExportAddressTable, true);
  r.u32("name_table", L::kExportNameTable, true);
  r.u32("ordinal_table", L::kExportOrdinalTable, true);
  // Counted over the slots the file holds: a count past its end stops there.
  std::uint32_t table;
  if (pe_dirs::pos_of(pe, d.get32(L::kExportAddressTable), table)) return g;
  std::uint64_t used = 0, i = 0;
  for (; i < functions; ++i) {
    std::uint32_t v;
    if (table + i * 4 < table || f.u32(static_cast<std::uint32_t>(table + i * 4), v)) break;
    used += v != 0;
  }
  g.add("used_functions", num(used));
  if (i < functions) g.add("functions_in_file", num(i));
  return g;
}

inline const char* base_relocation_type(unsigned t, std::uint16_t machine) {
  switch (t) {
    case 0: return "ABSOLUTE";
    case 1: return "HIGH";
    case 2: return "LOW";
    case 3: return "HIGHLOW";
    case 4: return "HIGHADJ";
    case 5: return machine == 0x1C0 || machine == 0x1C4 ? "ARM_MOV32" : "MIPS_JMPADDR";
    case 7: return "THUMB_MOV32";
    case 9: return "MIPS_JMPADDR16";
    case 10: return "DIR64";
    default: return "";
  }
}

// Base relocations (directory 5): one row per block and one per entry. A block
// of size 0 ends the table (its row the last) as it ends the loader's walk; one smaller than its
// header or running past the directory is a fault, its fitting entries shown.
inline void base_relocations(const kor::PeImage& pe, std::size_t max_rows, Table& blocks, Table& entries) {
  blocks = {"base_relocation_blocks", {"page", "size", "entries", "file_offset"}, {}, false, 0, {}};
  entries = {"base_relocations", {"page", "offset", "address", "type", "parameter"}, {}, false, 0, {}};
  std::uint32_t rva, pos;
  if (const Status st = directory(pe, L::kDirBaseRelocation, rva, pos)) {
    if (st != kor::kEndOfList) blocks.error = st;
    return;
  }
  const ByteView& f = pe.file();
  const std::uint32_t size = pe.dir_size(L::kDirBaseRelocation);
  std::uint16_t machine = 0;
  (void)f.u16(pe.nt() + L::kMachine, machine);
  bool entries_full = false;
  for (std::uint32_t at = 0; at < size && size - at >= L::kRelocBlockHeader;) {
    std::uint32_t page, block;
    if (std::uint64_t{pos} + at > 0xFFFFFFFFu - L::kRelocBlockHeader || f.u32(pos + at + L::kRelocPage, page) ||
        f.u32(pos + at + L::kRelocBlockSize, block)) {
      blocks.error = kReadFault;
      return;
    }
    if (!block) {  // shown, as it stands in the directory, and the end
      if (!full(blocks, max_rows)) blocks.rows.add(hex(page), hex(0), num(0), hex(pos + at, 8));
      return;
    }
    const bool overruns = block < L::kRelocBlockHeader || block > size - at;
    const std::uint32_t span = overruns ? (block < L::kRelocBlockHeader ? 0 : size - at - L::kRelocBlockHeader)
                                        : block - L::kRelocBlockHeader;
    if (full(blocks, max_rows)) return;
    blocks.rows.add(hex(page), hex(block), num(span / 2), hex(pos + at, 8));
    const std::uint32_t first = pos + at + L::kRelocBlockHeader;
    for (std::uint32_t i = 0; i + 2 <= span && !entries_full; i += 2) {
      std::uint16_t e;
      if (first + i < first || f.u16(first + i, e)) {
        entries.error = kReadFault;
        entries_full = true;
        break;
      }
      if (full(entries, max_rows)) {
        entries_full = true;
        break;
      }
      const unsigned type = e >> 12;
      Cell param = none();
      if (type == L::kRelocHighAdj && i + 4 <= span) {
        std::uint16_t p;
        if (!f.u16(first + i + 2, p)) param = hex(p, 4);
        i += 2;
      }
      entries.rows.add(hex(page), hex(e & 0xFFFu, 3), hex(page + (e & 0xFFFu)),
                       named(num(type), base_relocation_type(type, machine)), param);
    }
    if (overruns) {
      blocks.error = kReadFault;
      return;
    }
    at += block;
  }
}

// The TLS directory (9) and its callbacks: virtual addresses, each beside its
// address relative to the image.
inline void tls(const kor::PeImage& pe, std::size_t max_rows, Report& r) {
  Table callbacks{"tls_callbacks", {"number", "address", "rva"}, {}, false, 0, {}};
  std::uint32_t rva, pos;
  if (const Status st = directory(pe, L::kDirTls, rva, pos)) {
    if (st != kor::kEndOfList) callbacks.error = st;
    r.tables.push_back(std::move(callbacks));
    return;
  }
  const ByteView& f = pe.file();
  const std::uint32_t w = pe.form().word;
  if (pos > 0xFFFFFFFFu - 64) {  // no directory ends there without passing 4 GiB
    callbacks.error = kReadFault;
    r.tables.push_back(std::move(callbacks));
    return;
  }
  Group g{"tls_directory", {}};
  static const char* const kPointers[L::kTlsPointers] = {"raw_data_start", "raw_data_end", "index_address",
                                                         "callbacks_address"};
  std::uint64_t v[L::kTlsPointers] = {};
  bool whole = true;
  for (std::uint32_t i = 0; i < L::kTlsPointers && whole; ++i) {
    whole = !pe_dirs::word_at(f, pos + i * w, w, v[i]);
    if (whole) g.add(kPointers[i], hex(v[i], w * 2));
  }
  std::uint32_t zero = 0, chars = 0;
  if (whole && !f.u32(pos + L::kTlsPointers * w, zero)) g.add("zero_fill_size", hex(zero));
  if (whole && !f.u32(pos + L::kTlsPointers * w + 4, chars)) {
    Cell c = hex(chars);
    // bits 20-23: the alignment of the data, as a section's
    if (const std::uint32_t a = chars >> 20 & 0xF) c = named(c, "ALIGN_" + std::to_string(1u << (a - 1)));
    g.add("characteristics", c);
  }
  r.groups.push_back(std::move(g));
  std::uint32_t list_rva, list;
  if (!whole) {
    callbacks.error = kReadFault;
  } else if (v[3]) {
    if (!pe_dirs::va_to_rva(pe, v[3], list_rva) || pe_dirs::pos_of(pe, list_rva, list)) {
      callbacks.error = kReadFault;
    } else {
      for (std::uint32_t i = 0;; ++i) {
        std::uint64_t cb;
        const std::uint64_t at = std::uint64_t{list} + std::uint64_t{i} * w;
        if (at > 0xFFFFFFFFu || pe_dirs::word_at(f, static_cast<std::uint32_t>(at), w, cb)) {
          callbacks.error = kReadFault;
          break;
        }
        if (!cb) break;
        if (full(callbacks, max_rows)) break;
        std::uint32_t cb_rva = 0;
        callbacks.rows.add(num(i), hex(cb, w * 2), pe_dirs::va_to_rva(pe, cb, cb_rva) ? hex(cb_rva) : none());
      }
    }
  }
  r.tables.push_back(std::move(callbacks));
}

inline const char* debug_type_name(std::uint32_t t) {
  static const char* const kNames[] = {"UNKNOWN", "COFF", "CODEVIEW", "FPO", "MISC", "EXCEPTION", "FIXUP",
                                       "OMAP_TO_SRC", "OMAP_FROM_SRC", "BORLAND", "RESERVED10", "CLSID",
                                       "VC_FEATURE", "POGO", "ILTCG", "MPX", "REPRO", "EMBEDDED_PORTABLE_PDB",
                                       "", "PDBCHECKSUM", "EX_DLLCHARACTERISTICS"};
  return t < sizeof kNames / sizeof *kNames ? kNames[t] : "";
}

// The debug directory (6): its entries, and for each CodeView entry the record
// naming the program database: "RSDS" (a GUID and age) or "NB10" (a time
// stamp and age), then the path.
inline void debug_directory(const kor::PeImage& pe, std::size_t max_rows, Table& entries, Table& codeview) {
  entries = {"debug_directory", {"number", "characteristics", "time_stamp", "version", "type", "size", "address",
                                 "file_offset"}, {}, false, 0, {}};
  codeview = {"codeview", {"number", "signature", "guid", "time_stamp", "age", "pdb"}, {}, false, 0, {}};
  std::uint32_t rva, pos;
  if (const Status st = directory(pe, L::kDirDebug, rva, pos)) {
    if (st != kor::kEndOfList) entries.error = st;
    return;
  }
  const ByteView& f = pe.file();
  const std::uint32_t count = pe.dir_size(L::kDirDebug) / L::kDebugEntrySize;
  for (std::uint32_t i = 0; i < count; ++i) {
    ByteView e;
    const std::uint64_t at = std::uint64_t{pos} + std::uint64_t{i} * L::kDebugEntrySize;
    if (at > 0xFFFFFFFFu || f.sub(static_cast<std::uint32_t>(at), L::kDebugEntrySize, e)) {
      entries.error = kReadFault;
      return;
    }
    if (full(entries, max_rows)) return;
    const std::uint32_t type = e.get32(L::kDebugType), size = e.get32(L::kDebugDataSize),
                        data_rva = e.get32(L::kDebugDataAddress), data_pos = e.get32(L::kDebugDataPointer);
    entries.rows.add(num(i), hex(e.get32(L::kDebugCharacteristics)), pe_dirs::stamp_cell(e.get32(L::kDebugTimeStamp)),
                     text(std::to_string(e.get16(L::kDebugVersion)) + "." + std::to_string(e.get16(L::kDebugVersion + 2))),
                     named(num(type), debug_type_name(type)), hex(size), hex(data_rva), hex(data_pos));
    if (type != L::kDebugTypeCodeView || size < 4) continue;
    // The record as the file holds it: at its file offset, else at its address.
    std::uint32_t cv = data_pos;
    if (!cv && (!data_rva || pe_dirs::pos_of(pe, data_rva, cv))) continue;
    ByteView rec;
    if (f.sub(cv, size, rec)) {
      // A record cut by the file's end still shows what it holds.
      if (cv >= f.size() || f.sub(cv, f.size() - cv, rec)) {
        codeview.error = kReadFault;
        continue;
      }
    }
    char sig[5] = {};
    if (rec.bytes(0, sig, 4)) continue;
    const std::string s = sig;
    std::uint32_t path_at;
    Cell guid = none(), stamp = none(), age = none();
    if (s == "RSDS" && rec.size() >= 24) {
      std::uint8_t g[16];
      (void)rec.bytes(4, g, 16);
      guid = text(pe_dirs::guid_text(g));
      age = num(rec.get32(20));
      path_at = 24;
    } else if (s == "NB10" && rec.size() >= 16) {
      stamp = pe_dirs::stamp_cell(rec.get32(8));
      age = num(rec.get32(12));
      path_at = 16;
    } else {
      if (full(codeview, max_rows)) continue;
      codeview.rows.add(num(i), text(file_text(std::string_view(sig, std::strlen(sig)))), none(), none(), none(), none());
      continue;
    }
    std::string_view path;
    Cell pdb = none();
    if (!rec.cstr(path_at, rec.size() - path_at, path)) pdb = text(file_text(path));
    else if (path_at < rec.size())  // no NUL within the record: its bytes as they are
      pdb = text(file_text(std::string_view(reinterpret_cast<const char*>(rec.data()) + path_at, rec.size() - path_at)));
    if (full(codeview, max_rows)) continue;
    codeview.rows.add(num(i), text(s), guid, stamp, age, pdb);
  }
}

// The load configuration (10): the fields its own size says it has, in the
// order of the file's form (the 64-bit form moves the process heap flags after
// the affinity mask).
inline Group load_config(const kor::PeImage& pe) {
  Group g{"load_config", {}};
  std::uint32_t rva, pos;
  if (directory(pe, L::kDirLoadConfig, rva, pos)) return g;
  const ByteView& f = pe.file();
  std::uint32_t size;
  if (f.u32(pos, size)) return g;
  ByteView b;
  if (f.sub(pos, size, b) && (pos >= f.size() || f.sub(pos, f.size() - pos, b))) return g;
  struct F {
    const char* name;
    char kind;  // 'w' 16 bits, 'd' 32 bits, 'p' the machine's word, 't' a time stamp
  };
  static const F kHead[] = {{"size", 'd'}, {"time_stamp", 't'}, {"major_version", 'w'}, {"minor_version", 'w'},
                            {"global_flags_clear", 'd'}, {"global_flags_set", 'd'},
                            {"critical_section_default_timeout", 'd'}, {"decommit_free_block_threshold", 'p'},
                            {"decommit_total_free_threshold", 'p'}, {"lock_prefix_table", 'p'},
                            {"maximum_allocation_size", 'p'}, {"virtual_memory_threshold", 'p'}};
  static const F kHeap32[] = {{"process_heap_flags", 'd'}, {"process_affinity_mask", 'p'}};
  static const F kHeap64[] = {{"process_affinity_mask", 'p'}, {"process_heap_flags", 'd'}};
  static const F kTail[] = {
      {"csd_version", 'w'}, {"dependent_load_flags", 'w'}, {"edit_list", 'p'}, {"security_cookie", 'p'},
      {"se_handler_table", 'p'}, {"se_handler_count", 'p'}, {"guard_cf_check_function", 'p'},
      {"guard_cf_dispatch_function", 'p'}, {"guard_cf_function_table", 'p'}, {"guard_cf_function_count", 'p'},
      {"guard_flags", 'd'}, {"code_integrity_flags", 'w'}, {"code_integrity_catalog", 'w'},
      {"code_integrity_catalog_offset", 'd'}, {"code_integrity_reserved", 'd'},
      {"guard_address_taken_iat_table", 'p'}, {"guard_address_taken_iat_count", 'p'},
      {"guard_long_jump_target_table", 'p'}, {"guard_long_jump_target_count", 'p'},
      {"dynamic_value_reloc_table", 'p'}, {"chpe_metadata", 'p'}, {"guard_rf_failure_routine", 'p'},
      {"guard_rf_failure_routine_function", 'p'}, {"dynamic_value_reloc_table_offset", 'd'},
      {"dynamic_value_reloc_table_section", 'w'}, {"reserved2", 'w'},
      {"guard_rf_verify_stack_pointer_function", 'p'}, {"hot_patch_table_offset", 'd'}, {"reserved3", 'd'},
      {"enclave_configuration", 'p'}, {"volatile_metadata", 'p'}, {"guard_eh_continuation_table", 'p'},
      {"guard_eh_continuation_count", 'p'}, {"guard_xfg_check_function", 'p'},
      {"guard_xfg_dispatch_function", 'p'}, {"guard_xfg_table_dispatch_function", 'p'},
      {"cast_guard_os_determined_failure_mode", 'p'}, {"guard_memcpy_function", 'p'}};
  const std::uint32_t w = pe.form().word;
  std::uint32_t at = 0;
  detail::Reader r{b, g};
  // A field the size leaves a part of is not shown: the walk ends there.
  auto put = [&](const F& x) {
    const std::uint32_t n = x.kind == 'w' ? 2 : x.kind == 'p' ? w : 4;
    if (at > b.size() || n > b.size() - at) return false;
    if (x.kind == 'w') r.u16(x.name, at, true);
    else if (x.kind == 't') g.add(x.name, pe_dirs::stamp_cell(b.get32(at)));
    else if (x.kind == 'd') r.u32(x.name, at, true);
    else if (w == 8) r.u64(x.name, at, true);
    else r.u32(x.name, at, true);
    at += n;
    return true;
  };
  for (const F& x : kHead)
    if (!put(x)) return g;
  for (const F& x : (w == 8 ? kHeap64 : kHeap32))
    if (!put(x)) return g;
  for (const F& x : kTail)
    if (!put(x)) return g;
  return g;
}

// Where each header field lies in the file (--all): the DOS header, the file
// and optional headers, the data directories and the section headers.
inline Table header_offsets(const kor::PeImage& pe, std::size_t max_rows) {
  namespace M = kor::layout::mz;
  Table t{"header_offsets", {"header", "field", "file_offset", "size"}, {}, false, 0, {}};
  auto add = [&](const char* header, std::string field, std::uint64_t off, std::uint32_t size) {
    if (full(t, max_rows)) return;
    t.rows.add(text_view(header), text(std::move(field)), hex(off, 8), num(size));
  };
  static const std::pair<const char*, std::uint32_t> kDos[] = {
      {"signature", M::kSignature}, {"last_page_bytes", M::kLastPageBytes}, {"pages", M::kPages},
      {"relocations", M::kRelocations}, {"header_paragraphs", M::kHeaderParagraphs},
      {"min_extra_paragraphs", M::kMinExtraParagraphs}, {"max_extra_paragraphs", M::kMaxExtraParagraphs},
      {"initial_ss_sp", M::kInitialSsSp}, {"checksum", M::kChecksum}, {"initial_cs_ip", M::kInitialCsIp},
      {"relocation_table_offset", M::kRelocationTable}, {"overlay", M::kOverlay}, {"oem_id", M::kOemId},
      {"oem_info", M::kOemInfo}, {"new_header_offset", M::kNewHeader}};
  for (const auto& [name, off] : kDos) {
    const bool two = off == M::kInitialSsSp || off == M::kInitialCsIp || off == M::kNewHeader;
    add("dos_header", name, off, two ? 4 : 2);
  }
  const std::uint64_t nt = pe.nt();
  static const std::pair<const char*, std::uint32_t> kFile[] = {
      {"signature", L::kSignature}, {"machine", L::kMachine}, {"sections", L::kSectionCount},
      {"time_stamp", L::kTimeStamp}, {"symbol_table_offset", L::kSymbolTable}, {"symbols", L::kSymbolCount},
      {"optional_header_size", L::kOptionalSize}, {"characteristics", L::kCharacteristics}};
  for (std::size_t i = 0; i < sizeof kFile / sizeof *kFile; ++i) {
    const std::uint32_t end = i + 1 < sizeof kFile / sizeof *kFile ? kFile[i + 1].second : L::kOptional;
    add("file_header", kFile[i].first, nt + kFile[i].second, end - kFile[i].second);
  }
  const std::uint64_t o = pe.optional();
  const bool wide = pe.wide();
  const L::OptionalForm& form = pe.form();
  struct OF {
    const char* name;
    std::uint32_t off, size;
  };
  const OF fields[] = {
      {"magic", L::kMagic, 2}, {"linker_version", L::kLinkerVersion, 2}, {"code_size", L::kCodeSize, 4},
      {"initialized_data_size", L::kInitializedDataSize, 4}, {"uninitialized_data_size", L::kUninitializedDataSize, 4},
      {"entry_point", L::kEntryPoint, 4}, {"code_base", L::kCodeBase, 4},
      {wide ? "" : "data_base", L::kDataBase32, 4},
      {"image_base", wide ? L::kImageBase64 : L::kImageBase32, wide ? 8u : 4u},
      {"section_alignment", L::kSectionAlignment, 4}, {"file_alignment", L::kFileAlignment, 4},
      {"os_version", L::kOsVersion, 4}, {"image_version", L::kImageVersion, 4},
      {"subsystem_version", L::kSubsystemVersion, 4}, {"win32_version", L::kWin32Version, 4},
      {"image_size", L::kImageSize, 4}, {"headers_size", L::kHeadersSize, 4}, {"checksum", L::kChecksum, 4},
      {"subsystem", L::kSubsystem, 2}, {"dll_characteristics", L::kDllCharacteristics, 2},
      {"stack_reserve", form.size_field(0), form.word}, {"stack_commit", form.size_field(1), form.word},
      {"heap_reserve", form.size_field(2), form.word}, {"heap_commit", form.size_field(3), form.word},
      {"loader_flags", form.loader_flags, 4}, {"data_directories", form.directory_count, 4}};
  for (const OF& x : fields)
    if (*x.name) add("optional_header", x.name, o + x.off, x.size);
  std::uint32_t dirs = 0;
  (void)pe.file().u32(static_cast<std::uint32_t>(o + form.directory_count), dirs);
  for (std::uint32_t i = 0; i < L::kDirectoryCount && i < dirs; ++i) {
    const std::uint64_t at = o + form.directories + i * L::kDirectoryEntrySize;
    add("data_directories", std::to_string(i) + " address", at, 4);
    add("data_directories", std::to_string(i) + " size", at + 4, 4);
  }
  const auto& secs = pe.sections();
  for (std::size_t i = 0; i < secs.size(); ++i) {
    if (full(t, max_rows)) break;
    add("section_headers", std::to_string(i + 1), secs[i].header, L::kSectionHeaderSize);
  }
  return t;
}

// Everything above for one PE file, in the order printed: the groups after the
// optional header, the tables after the resources.
inline void pe_directory_tables(const kor::PeImage& pe, std::size_t max_rows, bool all, Report& r) {
  Group e = export_directory(pe);
  if (!e.fields.empty()) r.groups.push_back(std::move(e));
  Group lc = load_config(pe);
  if (!lc.fields.empty()) r.groups.push_back(std::move(lc));
  Table blocks, relocs, debug, cv;
  base_relocations(pe, max_rows, blocks, relocs);
  r.tables.push_back(std::move(blocks));
  r.tables.push_back(std::move(relocs));
  debug_directory(pe, max_rows, debug, cv);
  r.tables.push_back(std::move(debug));
  r.tables.push_back(std::move(cv));
  tls(pe, max_rows, r);
  if (all) r.tables.push_back(header_offsets(pe, max_rows));
}

}  // namespace kordump
