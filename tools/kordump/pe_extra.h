// What kordump reads from a PE file's bytes itself, beyond the library's walks:
// long section names from the COFF string table, the delay-import table and the
// resource tree. Addresses go through korlib's one PE image reader; every read
// through the bounds-checked reader, and every loop is bounded by the bytes that
// exist, so a hostile file gives an error status and the records found so far,
// never a read out of range.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korlib/file/byte_view.h"
#include "korlib/file/pe_image.h"
#include "tools/kordump/report.h"

namespace kordump {

using kor::ByteView;
using kor::kOk;
using kor::kReadFault;
using kor::Status;

namespace L = kor::layout::pe;

// Name of a section header: "/N" names the string table's text at offset N.
inline std::string section_name(const kor::PeImage& pe, const char (&raw)[8]) {
  std::size_t n = 0;
  while (n < 8 && raw[n]) ++n;
  const std::string_view stored(raw, n);
  const ByteView& f = pe.file();
  std::uint32_t symtab = 0, nsyms = 0;
  (void)f.u32(pe.nt() + L::kSymbolTable, symtab);  // inside the headers checked at open
  (void)f.u32(pe.nt() + L::kSymbolCount, nsyms);
  if (n < 2 || raw[0] != '/' || !symtab) return file_text(stored);
  std::uint32_t at = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (raw[i] < '0' || raw[i] > '9') return file_text(stored);
    at = at * 10 + static_cast<std::uint32_t>(raw[i] - '0');
  }
  // The string table follows the symbols (18 bytes each).
  if (nsyms > (0xFFFFFFFFu - symtab) / 18) return file_text(stored);
  const std::uint64_t strings = symtab + static_cast<std::uint64_t>(nsyms) * 18;
  std::uint32_t table_size;
  if (strings > 0xFFFFFFFFu || f.u32(static_cast<std::uint32_t>(strings), table_size)) return file_text(stored);
  if (at < 4 || at >= table_size) return file_text(stored);
  std::string_view s;
  if (f.cstr(static_cast<std::uint32_t>(strings) + at, 256, s)) return file_text(stored);
  return file_text(s);
}

// A directory that the optional header counts (the loader reads no others):
// kOk with its address and the file position where it begins, kEndOfList when
// absent, a read fault when the loader finds no file bytes there.
inline Status directory(const kor::PeImage& pe, unsigned i, std::uint32_t& rva, std::uint32_t& pos) {
  std::uint32_t count = 0;
  (void)pe.file().u32(pe.optional() + pe.form().directory_count, count);
  rva = i < count ? pe.dir_rva(i) : 0;
  if (!rva) return kor::kEndOfList;
  int sec = kor::kNoSection;
  if (pe.locate(rva, sec) != kOk) return kReadFault;
  pos = pe.file_pos(rva, sec);
  return kOk;
}

// A NUL-ended text at an address, at most `max` bytes long.
inline Status text_at(const kor::PeImage& pe, std::uint32_t rva, std::uint32_t max, std::string& out) {
  std::string_view s;
  if (auto st = pe.file().cstr(pe.file_pos(rva, kor::kNoSection), max, s)) return st;
  out = file_text(s);
  return kOk;
}

// Row limit of a table: true when `t` is full, and then, when one more record
// exists (`more`), marks the table cut.
inline bool full(Table& t, std::size_t max_rows, bool more = true) {
  if (!max_rows || t.rows.size() < max_rows) return false;
  if (more) t.cut = true;
  return true;
}

// Delay-loaded modules and their procedures (directory 13); the tables keep
// whether their rows are measured. Old linkers wrote
// virtual addresses instead of RVAs (attribute bit 0 clear): those are turned
// into RVAs with the image base. Addresses are shown as RVAs.
inline void delay_imports(const kor::PeImage& pe, std::size_t max_rows, Table& modules, Table& procs) {
  modules = {"delay_imported_modules", {"module", "attributes", "handle_slot", "address_table", "name_table",
                                        "bound_table", "unload_table", "time_stamp"}, Rows(modules.rows.measured()), false, 0, {}};
  procs = {"delay_imports", {"module", "slot", "ordinal", "hint", "name"}, Rows(procs.rows.measured()), false, 0, {}};
  std::uint32_t rva, off;
  if (const Status st = directory(pe, L::kDirDelayImport, rva, off)) {
    if (st != kor::kEndOfList) modules.error = st;
    return;
  }
  const ByteView& f = pe.file();
  const std::uint32_t width = pe.form().word;
  // Each descriptor and each thunk takes bytes of the file: the walks end by then.
  for (std::uint32_t d = off;; d += L::kDelayDescriptorSize) {
    ByteView desc;
    if (f.sub(d, L::kDelayDescriptorSize, desc)) {
      modules.error = kReadFault;
      return;
    }
    const std::uint32_t attributes = desc.get32(L::kDelayAttributes), name_at = desc.get32(L::kDelayName),
                        handle = desc.get32(L::kDelayModuleHandle), iat = desc.get32(L::kDelayAddressTable),
                        int_at = desc.get32(L::kDelayNameTable), bound = desc.get32(L::kDelayBoundTable),
                        unload = desc.get32(L::kDelayUnloadTable), stamp = desc.get32(L::kDelayTimeStamp);
    if (!name_at && !iat && !int_at) return;  // the zero descriptor ends the table
    if (full(modules, max_rows)) return;
    // Without the RVA attribute the fields should be virtual addresses, but
    // linkers have mixed both in one descriptor: below the image base a value
    // can only be an RVA.
    const bool rvas = attributes & L::kDelayRvas;
    const std::uint32_t base = static_cast<std::uint32_t>(pe.image_base());
    auto to_rva = [&](std::uint32_t a) -> std::uint32_t { return rvas || a < base ? a : a - base; };
    std::string name;
    if (text_at(pe, to_rva(name_at), 260, name)) {
      modules.error = kReadFault;
      return;
    }
    modules.rows.push_back({text(name), hex(attributes), hex(to_rva(handle)), hex(to_rva(iat)), hex(to_rva(int_at)),
                            hex(to_rva(bound)), hex(to_rva(unload)), stamp ? time_stamp(stamp) : hex(0)});
    const std::uint32_t names = pe.file_pos(to_rva(int_at), kor::kNoSection);
    for (std::uint32_t i = 0;; ++i) {
      std::uint32_t lo = 0, hi = 0;
      const std::uint32_t at = names + i * width;
      if (at < names || f.u32(at, lo) || (width == 8 && f.u32(at + 4, hi))) {
        procs.error = kReadFault;
        break;
      }
      if (!lo && !hi) break;
      if (full(procs, max_rows)) return;
      const std::uint32_t slot = to_rva(iat) + i * width;
      const bool by_ordinal = (width == 8 ? hi : lo) & L::kOrdinalFlag32;
      if (by_ordinal) {
        procs.rows.push_back({text(name), hex(slot), num(lo & 0xFFFF), none(), none()});  // no name: absent
        continue;
      }
      std::uint16_t hint;
      std::string proc;
      if (f.u16(pe.file_pos(to_rva(lo), kor::kNoSection), hint) || text_at(pe, to_rva(lo) + 2, 256, proc)) {
        procs.error = kReadFault;
        break;
      }
      procs.rows.push_back({text(name), hex(slot), none(), num(hint), text(proc)});
    }
  }
}

inline std::string resource_type_name(std::uint32_t id) {
  static const char* const kNames[] = {nullptr, "CURSOR", "BITMAP", "ICON", "MENU", "DIALOG", "STRING",
                                       "FONTDIR", "FONT", "ACCELERATOR", "RCDATA", "MESSAGETABLE",
                                       "GROUP_CURSOR", nullptr, "GROUP_ICON", nullptr, "VERSION", "DLGINCLUDE",
                                       nullptr, "PLUGPLAY", "VXD", "ANICURSOR", "ANIICON", "HTML", "MANIFEST"};
  return id < sizeof kNames / sizeof *kNames && kNames[id] ? kNames[id] : "";
}

// The resource tree (directory 2): one row per data entry, with type, name and
// language. Names stored as texts are shown as texts; ids of the predefined
// types by their names.
inline void resources(const kor::PeImage& pe, std::size_t max_rows, Table& t) {
  t = {"resources", {"type", "type_id", "name", "name_id", "language", "size", "address", "codepage"},
       Rows(t.rows.measured()), false, 0, {}};
  std::uint32_t rva, root;
  if (const Status st = directory(pe, L::kDirResource, rva, root)) {
    if (st != kor::kEndOfList) t.error = st;
    return;
  }
  const ByteView& f = pe.file();
  // Entries may point anywhere in the section, even back up the tree: the depth
  // is three by definition, and all visits together are bounded by the entries
  // the file can hold, so a tree made of loops still ends.
  std::uint64_t budget = f.size() / 8 + 16;
  struct Key {
    bool named = false;
    std::uint32_t id = 0;
    std::string name;
  };
  Key path[3];
  auto key_of = [&](std::uint32_t word, Key& k) -> Status {
    k = {};
    if (!(word & L::kResourceHigh)) {
      k.id = word;
      return kOk;
    }
    k.named = true;
    const std::uint32_t at = root + (word & ~L::kResourceHigh);
    std::uint16_t n;
    if (at < root || f.u16(at, n)) return kReadFault;
    ByteView chars;
    if (f.sub(at + 2, static_cast<std::uint32_t>(n) * 2, chars)) return kReadFault;
    std::vector<std::uint16_t> w(n);
    for (std::uint32_t i = 0; i < n; ++i) (void)chars.u16(i * 2, w[i]);
    k.name = utf16_to_utf8(w.data(), w.size());
    return kOk;
  };
  bool stop = false;
  auto walk = [&](auto& self, std::uint32_t dir, int depth) -> void {
    std::uint16_t named, ids;
    if (dir < root || f.u16(dir + L::kResourceNamedCount, named) || f.u16(dir + L::kResourceIdCount, ids)) {
      t.error = kReadFault;
      stop = true;
      return;
    }
    const std::uint32_t count = static_cast<std::uint32_t>(named) + ids;
    for (std::uint32_t i = 0; i < count && !stop; ++i) {
      if (!budget--) {
        t.error = kReadFault;
        stop = true;
        return;
      }
      std::uint32_t word, target;
      const std::uint32_t e = dir + L::kResourceEntries + i * L::kResourceEntrySize;
      if (e < dir || f.u32(e, word) || f.u32(e + 4, target) || key_of(word, path[depth])) {
        t.error = kReadFault;
        stop = true;
        return;
      }
      const bool sub = target & L::kResourceHigh;
      const std::uint32_t at = root + (target & ~L::kResourceHigh);
      if (at < root) {
        t.error = kReadFault;
        stop = true;
        return;
      }
      if (sub) {
        if (depth < 2) self(self, at, depth + 1);
        continue;  // a directory where a data entry belongs: nothing to show
      }
      if (depth != 2) continue;  // a data entry above the language level
      std::uint32_t data_rva, data_size, codepage;
      if (f.u32(at + L::kResourceDataAddress, data_rva) || f.u32(at + L::kResourceDataSize, data_size) ||
          f.u32(at + L::kResourceDataCodepage, codepage)) {
        t.error = kReadFault;
        stop = true;
        return;
      }
      if (full(t, max_rows)) {
        stop = true;
        return;
      }
      const Key& ty = path[0];
      const Key& nm = path[1];
      t.rows.push_back({text(ty.named ? ty.name : resource_type_name(ty.id)), ty.named ? none() : num(ty.id),
                        text(nm.named ? nm.name : ""), nm.named ? none() : num(nm.id), num(path[2].id),
                        num(data_size), hex(data_rva), num(codepage)});
    }
  };
  walk(walk, root, 0);
}

// Section table rows with long names resolved and the characteristics decoded.
inline Cell section_flags(std::uint32_t v) {
  static const FlagName kNames[] = {{0x00000020, "CODE"}, {0x00000040, "INITIALIZED_DATA"},
                                    {0x00000080, "UNINITIALIZED_DATA"}, {0x00000200, "LNK_INFO"},
                                    {0x00000800, "LNK_REMOVE"}, {0x00001000, "COMDAT"},
                                    {0x00008000, "GPREL"}, {0x01000000, "NRELOC_OVFL"},
                                    {0x02000000, "DISCARDABLE"}, {0x04000000, "NOT_CACHED"},
                                    {0x08000000, "NOT_PAGED"}, {0x10000000, "SHARED"}, {0x20000000, "EXECUTE"},
                                    {0x40000000, "READ"}, {0x80000000, "WRITE"}};
  Cell c = flags(v & ~0x00F00000u, 8, kNames);
  c.n = v;
  if (const std::uint32_t a = (v >> 20) & 0xF) c.flags.push_back("ALIGN_" + std::to_string(1u << (a - 1)));
  return c;
}

}  // namespace kordump
