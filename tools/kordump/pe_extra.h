// What kordump reads from a PE file's bytes itself, beyond the library's walks:
// long section names from the COFF string table, the delay-import table and the
// resource tree. Every read goes through the bounds-checked reader and every
// loop is bounded by the bytes that exist, so a hostile file gives an error
// status and the records found so far, never a read out of range.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korlib/file/byte_view.h"
#include "tools/kordump/report.h"

namespace kordump {

using kor::ByteView;
using kor::kOk;
using kor::kReadFault;
using kor::Status;

struct PeSection {
  char name[8];
  std::uint32_t vsize, vaddr, raw_size, raw_offset;
};

// The file's PE geometry: headers, data directories and section table.
class PeFile {
public:
  Status open(ByteView file) {
    file_ = file;
    std::uint32_t nh;
    std::uint16_t nsec, opt_size;
    if (auto st = file.u32(0x3C, nh)) return st;
    if (auto st = file.u32(nh, signature_)) return st;
    if (signature_ != 0x00004550) return kReadFault;
    if (auto st = file.u16(nh + 6, nsec)) return st;
    if (auto st = file.u32(nh + 0x0C, symtab_)) return st;
    if (auto st = file.u32(nh + 0x10, nsyms_)) return st;
    if (auto st = file.u16(nh + 0x14, opt_size)) return st;
    const std::uint32_t opt = nh + 0x18;
    if (auto st = file.u16(opt, magic_)) return st;
    plus_ = magic_ == 0x20B;
    if (plus_) {
      std::uint32_t lo, hi;
      if (file.u32(opt + 0x18, lo) || file.u32(opt + 0x1C, hi)) return kReadFault;
      base_ = static_cast<std::uint64_t>(hi) << 32 | lo;
    } else {
      std::uint32_t b;
      if (auto st = file.u32(opt + 0x1C, b)) return st;
      base_ = b;
    }
    const std::uint32_t dir_count_at = opt + (plus_ ? 0x6C : 0x5C);
    if (auto st = file.u32(dir_count_at, ndirs_)) return st;
    dirs_ = dir_count_at + 4;
    // Directories past the optional header's stated size are not the file's.
    const std::uint32_t room = opt_size > dirs_ - opt ? (opt_size - (dirs_ - opt)) / 8 : 0;
    if (ndirs_ > room) ndirs_ = room;
    if (ndirs_ > 16) ndirs_ = 16;
    const std::uint32_t table = opt + opt_size;
    // Sections whose headers run off the file are not there.
    sections_.clear();
    for (std::uint32_t i = 0; i < nsec; ++i) {
      ByteView s;
      if (file.sub(table + i * 40, 40, s)) break;
      PeSection p{};
      (void)s.bytes(0, p.name, 8);
      (void)s.u32(8, p.vsize);
      (void)s.u32(12, p.vaddr);
      (void)s.u32(16, p.raw_size);
      (void)s.u32(20, p.raw_offset);
      sections_.push_back(p);
    }
    return kOk;
  }
  bool plus() const { return plus_; }
  std::uint64_t image_base() const { return base_; }
  const std::vector<PeSection>& sections() const { return sections_; }
  const ByteView& file() const { return file_; }

  bool directory(std::uint32_t i, std::uint32_t& rva, std::uint32_t& size) const {
    if (i >= ndirs_) return false;
    if (file_.u32(dirs_ + i * 8, rva) || file_.u32(dirs_ + i * 8 + 4, size)) return false;
    return rva != 0;
  }
  // File offset of an address; headers (below the first section) map to themselves.
  bool offset(std::uint32_t rva, std::uint32_t& off) const {
    for (const PeSection& s : sections_) {
      const std::uint32_t span = s.vsize > s.raw_size ? s.vsize : s.raw_size;
      if (rva >= s.vaddr && rva - s.vaddr < span) {
        const std::uint32_t d = rva - s.vaddr;
        if (d >= s.raw_size) return false;  // in the section's zero fill, not in the file
        off = s.raw_offset + d;
        return off >= s.raw_offset && file_.has(off, 1);
      }
    }
    if (rva < first_section()) {
      off = rva;
      return file_.has(off, 1);
    }
    return false;
  }
  // Name of a section header: "/N" names the string table's text at offset N.
  std::string section_name(const char (&raw)[8]) const {
    std::size_t n = 0;
    while (n < 8 && raw[n]) ++n;
    const std::string_view stored(raw, n);
    if (n < 2 || raw[0] != '/' || !symtab_) return file_text(stored);
    std::uint32_t at = 0;
    for (std::size_t i = 1; i < n; ++i) {
      if (raw[i] < '0' || raw[i] > '9') return file_text(stored);
      at = at * 10 + static_cast<std::uint32_t>(raw[i] - '0');
    }
    // The string table follows the symbols (18 bytes each).
    if (nsyms_ > (0xFFFFFFFFu - symtab_) / 18) return file_text(stored);
    const std::uint64_t strings = symtab_ + static_cast<std::uint64_t>(nsyms_) * 18;
    std::uint32_t table_size;
    if (strings > 0xFFFFFFFFu || file_.u32(static_cast<std::uint32_t>(strings), table_size)) return file_text(stored);
    if (at < 4 || at >= table_size) return file_text(stored);
    std::string_view s;
    if (file_.cstr(static_cast<std::uint32_t>(strings) + at, 256, s)) return file_text(stored);
    return file_text(s);
  }
  // A NUL-ended text at an address, at most `max` bytes long.
  Status text_at(std::uint32_t rva, std::uint32_t max, std::string& out) const {
    std::uint32_t off;
    if (!offset(rva, off)) return kReadFault;
    std::string_view s;
    if (auto st = file_.cstr(off, max, s)) return st;
    out = file_text(s);
    return kOk;
  }

private:
  std::uint32_t first_section() const {
    std::uint32_t low = 0xFFFFFFFFu;
    for (const PeSection& s : sections_)
      if (s.vaddr && s.vaddr < low) low = s.vaddr;
    return low == 0xFFFFFFFFu ? file_.size() : low;
  }
  ByteView file_;
  std::uint32_t signature_ = 0, symtab_ = 0, nsyms_ = 0, ndirs_ = 0, dirs_ = 0;
  std::uint16_t magic_ = 0;
  bool plus_ = false;
  std::uint64_t base_ = 0;
  std::vector<PeSection> sections_;
};

// Row limit of a table: true when `t` is full, and then, when one more record
// exists (`more`), marks the table cut.
inline bool full(Table& t, std::size_t max_rows, bool more = true) {
  if (!max_rows || t.rows.size() < max_rows) return false;
  if (more) t.cut = true;
  return true;
}

// Delay-loaded modules and their procedures (directory 13). Old linkers wrote
// virtual addresses instead of RVAs (attribute bit 0 clear): those are turned
// into RVAs with the image base. Addresses are shown as RVAs.
inline void delay_imports(const PeFile& pe, std::size_t max_rows, Table& modules, Table& procs) {
  modules = {"delay_imported_modules", {"module", "attributes", "handle_slot", "address_table", "name_table",
                                        "bound_table", "unload_table", "time_stamp"}, {}, false, 0, {}};
  procs = {"delay_imports", {"module", "slot", "ordinal", "hint", "name"}, {}, false, 0, {}};
  std::uint32_t rva, size;
  if (!pe.directory(13, rva, size)) return;
  std::uint32_t off;
  if (!pe.offset(rva, off)) {
    modules.error = kReadFault;
    return;
  }
  const ByteView& f = pe.file();
  const std::uint32_t width = pe.plus() ? 8 : 4;
  // Each descriptor and each thunk takes bytes of the file: the walks end by then.
  for (std::uint32_t d = off;; d += 32) {
    ByteView desc;
    if (f.sub(d, 32, desc)) {
      modules.error = kReadFault;
      return;
    }
    std::uint32_t v[8];
    for (int i = 0; i < 8; ++i) (void)desc.u32(static_cast<std::uint32_t>(i) * 4, v[i]);
    if (!v[1] && !v[3] && !v[4]) return;  // the zero descriptor ends the table
    if (full(modules, max_rows)) return;
    // Without the RVA attribute the fields should be virtual addresses, but
    // linkers have mixed both in one descriptor: below the image base a value
    // can only be an RVA.
    const bool rvas = v[0] & 1;
    const std::uint32_t base = static_cast<std::uint32_t>(pe.image_base());
    auto to_rva = [&](std::uint32_t a) -> std::uint32_t { return rvas || a < base ? a : a - base; };
    std::string name;
    if (pe.text_at(to_rva(v[1]), 260, name)) {
      modules.error = kReadFault;
      return;
    }
    modules.rows.push_back({text(name), hex(v[0]), hex(to_rva(v[2])), hex(to_rva(v[3])), hex(to_rva(v[4])),
                            hex(to_rva(v[5])), hex(to_rva(v[6])), v[7] ? time_stamp(v[7]) : hex(0)});
    std::uint32_t names;
    if (!pe.offset(to_rva(v[4]), names)) {
      procs.error = kReadFault;
      continue;
    }
    for (std::uint32_t i = 0;; ++i) {
      std::uint32_t lo = 0, hi = 0;
      const std::uint32_t at = names + i * width;
      if (at < names || f.u32(at, lo) || (width == 8 && f.u32(at + 4, hi))) {
        procs.error = kReadFault;
        break;
      }
      if (!lo && !hi) break;
      if (full(procs, max_rows)) return;
      const std::uint32_t slot = to_rva(v[3]) + i * width;
      const bool by_ordinal = width == 8 ? (hi & 0x80000000u) : (lo & 0x80000000u);
      if (by_ordinal) {
        procs.rows.push_back({text(name), hex(slot), num(lo & 0xFFFF), none(), text("")});
        continue;
      }
      std::uint32_t hint_off;
      std::uint16_t hint;
      std::string proc;
      if (!pe.offset(to_rva(lo), hint_off) || f.u16(hint_off, hint) || pe.text_at(to_rva(lo) + 2, 256, proc)) {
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
inline void resources(const PeFile& pe, std::size_t max_rows, Table& t) {
  t = {"resources", {"type", "type_id", "name", "name_id", "language", "size", "address", "codepage"}, {}, false, 0, {}};
  std::uint32_t rva, size;
  if (!pe.directory(2, rva, size)) return;
  std::uint32_t root;
  if (!pe.offset(rva, root)) {
    t.error = kReadFault;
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
    if (!(word & 0x80000000u)) {
      k.id = word;
      return kOk;
    }
    k.named = true;
    const std::uint32_t at = root + (word & 0x7FFFFFFFu);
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
    if (dir < root || f.u16(dir + 12, named) || f.u16(dir + 14, ids)) {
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
      const std::uint32_t e = dir + 16 + i * 8;
      if (e < dir || f.u32(e, word) || f.u32(e + 4, target) || key_of(word, path[depth])) {
        t.error = kReadFault;
        stop = true;
        return;
      }
      const bool sub = target & 0x80000000u;
      const std::uint32_t at = root + (target & 0x7FFFFFFFu);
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
      if (f.u32(at, data_rva) || f.u32(at + 4, data_size) || f.u32(at + 8, codepage)) {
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
