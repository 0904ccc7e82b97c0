// The LE and LX tables kordump decodes from the file's bytes beyond the
// library's walks: LE's object page table, the fixup page table and the fixup
// records with their targets, and the entry table's bundles. Every read goes
// through the bounds-checked reader; every loop is bounded by the bytes that
// exist, so a hostile file ends a table with a read fault and the rows so far.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "korlib/file/byte_view.h"
#include "korlib/file/layout/lx.h"
#include "korlib/file/layout/mz.h"
#include "korlib/file/ne_lx_core.h"
#include "korlib_records.h"
#include "tools/kordump/pe_extra.h"
#include "tools/kordump/report.h"

namespace kordump {

namespace X = kor::layout::lx;

// The file as korlib's LE/LX walkers open it: the new header's place, its fields.
struct LinearFile {
  kor::nx::Image img;
  ByteView f;
  std::uint32_t hdr = 0;
  bool le = false;
  bool open(ByteView file) {
    if (kor::nx::open_image(file, img) != kor::kOk || !img.linear()) return false;
    f = file;
    hdr = img.hdr_off;
    le = img.kind == kor::kHeaderKindLe;
    return true;
  }
  std::uint32_t h32(std::uint32_t field) const { return img.h32(field); }
  // File offset of a table the header places relative to itself; 0 past 4 GiB.
  std::uint32_t table(std::uint32_t field) const {
    const std::uint64_t at = std::uint64_t{hdr} + h32(field);
    return at > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(at);
  }
};

// LE's object page table: one 4-byte entry per page of the module.
inline Table le_object_pages(const LinearFile& x, std::size_t max_rows) {
  Table t{"object_pages", {"number", "page_number", "type", "file_offset"}, {}, false, 0, {}};
  const std::uint32_t pages = x.h32(X::kPages), at = x.table(X::kObjectPageTable);
  const std::uint32_t data = x.h32(X::kDataPages), page_size = x.h32(X::kPageSize);
  if (!x.h32(X::kObjectPageTable)) return t;
  for (std::uint32_t i = 0; i < pages; ++i) {
    std::uint8_t e[4];
    const std::uint64_t pos = std::uint64_t{at} + std::uint64_t{i} * X::kLePageEntrySize;
    if (pos > 0xFFFFFFFFu || x.f.bytes(static_cast<std::uint32_t>(pos), e, 4)) {
      t.error = kReadFault;
      return t;
    }
    if (full(t, max_rows)) return t;
    const std::uint32_t number = static_cast<std::uint32_t>(e[0]) << 16 | e[1] << 8 | e[2];
    static const char* const kTypes[] = {"legal", "iterated", "invalid", "zero-filled", "range"};
    const std::uint64_t off = number ? data + std::uint64_t{number - 1} * page_size : 0;
    t.rows.add(num(i + 1), num(number), named(hex(e[3], 2), e[3] < 5 ? kTypes[e[3]] : ""), number ? hex(off) : none());
  }
  return t;
}

inline const char* fixup_source_name(unsigned t) {
  switch (t) {
    case 0: return "byte";
    case 2: return "16-bit selector";
    case 3: return "16:16 pointer";
    case 5: return "16-bit offset";
    case 6: return "16:32 pointer";
    case 7: return "32-bit offset";
    case 8: return "32-bit self-relative offset";
    default: return "";
  }
}

// A length-prefixed name at a file offset (imported modules and procedures).
inline bool lx_name_at(const ByteView& f, std::uint32_t at, std::string& out) {
  std::uint8_t n;
  ByteView b;
  if (f.u8(at, n) || at == 0xFFFFFFFFu || f.sub(at + 1, n, b)) return false;
  out = file_text(std::string_view(reinterpret_cast<const char*>(b.data()), n));
  return true;
}

// The fixup page table (an offset into the records for each page, and one for
// the end) and the records of each page, decoded: source type and offsets,
// target type, its object or module and offset, ordinal or name, the additive.
// `modules` lists the imported modules in order, to name imports by.
inline void lx_fixups(const LinearFile& x, std::size_t max_rows, const std::vector<std::string>& modules,
                      Table& pages, Table& records) {
  pages = {"fixup_pages", {"page", "offset", "size"}, {}, false, 0, {}};
  records = {"fixups", {"page", "source_type", "source_flags", "source_offset", "source_count", "target_type",
                        "target_flags", "object", "module", "target_offset", "ordinal", "name_offset", "additive",
                        "target"}, {}, false, 0, {}};
  if (!x.h32(X::kFixupPageTable) || !x.h32(X::kFixupRecords)) return;
  const ByteView& f = x.f;
  const std::uint32_t count = x.h32(X::kPages), table = x.table(X::kFixupPageTable),
                      base = x.table(X::kFixupRecords), procs = x.table(X::kImportedProcedures);
  bool records_done = false;
  std::uint32_t start;
  if (f.u32(table, start)) {
    pages.error = kReadFault;
    return;
  }
  for (std::uint32_t p = 0; p < count; ++p) {
    std::uint32_t end;
    const std::uint64_t at = std::uint64_t{table} + (std::uint64_t{p} + 1) * 4;
    if (at > 0xFFFFFFFFu || f.u32(static_cast<std::uint32_t>(at), end)) {
      pages.error = kReadFault;
      return;
    }
    if (full(pages, max_rows)) return;
    pages.rows.add(num(p + 1), hex(start), num(end >= start ? end - start : 0));
    if (end < start) {
      // Offsets that go backwards: the page's records cannot be told apart.
      if (!records.error) records.error = kReadFault;
      start = end;
      continue;
    }
    std::uint64_t pos = std::uint64_t{base} + start;
    const std::uint64_t stop = std::uint64_t{base} + end;
    start = end;
    auto u8 = [&](std::uint8_t& v) {
      if (pos >= stop || f.u8(static_cast<std::uint32_t>(pos), v)) return false;
      ++pos;
      return true;
    };
    auto u16 = [&](std::uint16_t& v) {
      if (stop - pos < 2 || f.u16(static_cast<std::uint32_t>(pos), v)) return false;
      pos += 2;
      return true;
    };
    auto u32 = [&](std::uint32_t& v) {
      if (stop - pos < 4 || f.u32(static_cast<std::uint32_t>(pos), v)) return false;
      pos += 4;
      return true;
    };
    auto sized = [&](bool wide, std::uint32_t& v) {
      std::uint16_t w;
      if (wide) return u32(v);
      if (!u16(w)) return false;
      v = w;
      return true;
    };
    while (!records_done && pos < stop) {
      std::uint8_t src = 0, flg = 0, list = 0;
      std::uint16_t srcoff = 0;
      std::uint32_t object = 0, offset = 0, ordinal = 0, name = 0, additive = 0;
      bool ok = u8(src) && u8(flg);
      const bool has_list = src & X::kSourceList;
      if (ok) ok = has_list ? u8(list) : u16(srcoff);
      const unsigned target = flg & X::kTargetTypeMask;
      if (ok) {
        std::uint8_t b8;
        if (flg & X::kTarget16Ordinal) {
          std::uint16_t w;
          ok = u16(w);
          object = w;
        } else {
          ok = u8(b8);
          object = b8;
        }
      }
      if (ok && target == 0 && (src & X::kSourceTypeMask) != X::kSourceSelector)
        ok = sized(flg & X::kTarget32Offset, offset);
      if (ok && target == 1) {
        std::uint8_t b8;
        if (flg & X::kTarget8ImportOrdinal) {
          ok = u8(b8);
          ordinal = b8;
        } else {
          ok = sized(flg & X::kTarget32Offset, ordinal);
        }
      }
      if (ok && target == 2) ok = sized(flg & X::kTarget32Offset, name);
      if (ok && (flg & X::kTargetAdditive)) ok = sized(flg & X::kTarget32Additive, additive);
      std::string offsets;
      char b[16];
      if (ok && has_list)
        for (unsigned i = 0; ok && i < list; ++i) {
          std::uint16_t o = 0;
          ok = u16(o);
          std::snprintf(b, sizeof b, i ? " %04X" : "%04X", o);
          offsets += b;
        }
      if (!ok) {
        // A record that runs past its page's records or the file.
        records.error = kReadFault;
        records_done = true;
        break;
      }
      if (full(records, max_rows)) {
        records_done = true;
        break;
      }
      static const FlagName kSourceFlags[] = {{X::kSourceAlias, "ALIAS"}, {X::kSourceList, "SOURCE_LIST"}};
      static const FlagName kTargetFlags[] = {{X::kTargetAdditive, "ADDITIVE"}, {X::kTargetChain, "CHAIN"},
                                              {X::kTarget32Offset, "32BIT_OFFSET"},
                                              {X::kTarget32Additive, "32BIT_ADDITIVE"},
                                              {X::kTarget16Ordinal, "16BIT_ORDINAL"},
                                              {X::kTarget8ImportOrdinal, "8BIT_ORDINAL"}};
      static const char* const kTargets[] = {"internal", "import by ordinal", "import by name", "entry"};
      auto module = [&](std::uint32_t i) {
        return i >= 1 && i <= modules.size() ? modules[i - 1] : "module " + std::to_string(i);
      };
      std::string what;
      char t[48];
      switch (target) {
        case 0:
          std::snprintf(t, sizeof t, "object %u:0x%X", static_cast<unsigned>(object), static_cast<unsigned>(offset));
          what = t;
          break;
        case 1: what = module(object) + "." + std::to_string(ordinal); break;
        case 2: {
          std::string n;
          const std::uint64_t at_name = std::uint64_t{procs} + name;
          if (x.h32(X::kImportedProcedures) && at_name <= 0xFFFFFFFFu &&
              lx_name_at(f, static_cast<std::uint32_t>(at_name), n))
            what = module(object) + "." + n;
          else
            what = module(object) + ".(name at " + std::to_string(name) + ")";
          break;
        }
        default: what = "entry " + std::to_string(object); break;
      }
      Cell tflags = flags(flg & ~0x03u, 2, kTargetFlags);  // the low two bits: the target type
      tflags.n = flg;
      Cell sflags = flags(src & 0xF0u, 2, kSourceFlags);
      sflags.n = src & 0xF0u;
      records.rows.add(num(p + 1), named(num(src & X::kSourceTypeMask), fixup_source_name(src & X::kSourceTypeMask)),
                       sflags, has_list ? text(offsets) : hex(srcoff, 4), num(has_list ? list : 1),
                       named(num(target), kTargets[target]), tflags,
                       target == 0 ? num(object) : none(), target == 1 || target == 2 ? num(object) : none(),
                       target == 0 && (src & X::kSourceTypeMask) != X::kSourceSelector ? hex(offset) : none(),
                       target == 1 || target == 3 ? num(target == 1 ? ordinal : object) : none(),
                       target == 2 ? num(name) : none(), (flg & X::kTargetAdditive) ? hex(additive) : none(),
                       text(what));
    }
    if (!records_done && pos != stop && !records.error) records.error = kReadFault;
  }
}

// The entry table: bundles of entries of one type in one object, ordinals from
// 1 on; an unused bundle only skips ordinals. Key "entries", so runs of unused
// ordinals fold as NE's do.
inline Table lx_entries(const LinearFile& x, std::size_t max_rows) {
  Table t{"entries", {"ordinal", "kind", "object", "flags", "offset", "gate", "module", "bundle"}, {}, false, 0, {}};
  if (!x.h32(X::kEntryTable)) return t;
  const ByteView& f = x.f;
  std::uint64_t pos = x.table(X::kEntryTable);
  std::uint32_t ordinal = 1;
  auto u8 = [&](std::uint8_t& v) {
    if (pos > 0xFFFFFFFFu || f.u8(static_cast<std::uint32_t>(pos), v)) return false;
    ++pos;
    return true;
  };
  auto u16 = [&](std::uint16_t& v) {
    if (pos > 0xFFFFFFFEu || f.u16(static_cast<std::uint32_t>(pos), v)) return false;
    pos += 2;
    return true;
  };
  auto u32 = [&](std::uint32_t& v) {
    if (pos > 0xFFFFFFFCu || f.u32(static_cast<std::uint32_t>(pos), v)) return false;
    pos += 4;
    return true;
  };
  static const CellView kKinds[] = {text_view("unused"), text_view("16-bit"), text_view("286 call gate"),
                                    text_view("32-bit"), text_view("forwarder")};
  static const FlagName kFlags[] = {{0x01, "EXPORTED"}, {0x02, "SHARED_DATA"}};
  for (std::uint32_t bundle = 0;; ++bundle) {
    std::uint8_t count, type;
    if (!u8(count)) {
      t.error = kReadFault;
      return t;
    }
    if (!count) return t;
    if (!u8(type)) {
      t.error = kReadFault;
      return t;
    }
    const std::uint8_t kind = type & ~X::kBundleTypeInfo;
    if (kind > X::kBundleForwarder) {
      t.error = kReadFault;  // an entry size no reader knows: the rest cannot be found
      return t;
    }
    std::uint16_t object = 0;
    if (kind != X::kBundleUnused && !u16(object)) {
      t.error = kReadFault;
      return t;
    }
    for (unsigned i = 0; i < count; ++i, ++ordinal) {
      if (full(t, max_rows)) return t;
      if (kind == X::kBundleUnused) {
        t.rows.add(num(ordinal), kKinds[0], none(), none(), none(), none(), none(), num(bundle));
        continue;
      }
      std::uint8_t fl;
      std::uint16_t off16 = 0, gate = 0, mod = 0;
      std::uint32_t off32 = 0;
      bool ok = u8(fl);
      if (ok && kind == X::kBundle16) ok = u16(off16);
      if (ok && kind == X::kBundleGate) ok = u16(off16) && u16(gate);
      if (ok && kind == X::kBundle32) ok = u32(off32);
      if (ok && kind == X::kBundleForwarder) ok = u16(mod) && u32(off32);
      if (!ok) {
        t.error = kReadFault;
        return t;
      }
      // 16-bit entries keep their parameter word count in the top five bits.
      Cell fc = flags(fl & 0x03u, 2, kFlags);
      fc.n = fl;
      if (kind != X::kBundle32 && kind != X::kBundleForwarder && fl >> 3)
        fc.flags.push_back("PARAMETERS_" + std::to_string(fl >> 3));
      if (kind == X::kBundleForwarder) {
        static const FlagName kForwarder[] = {{0x01, "BY_ORDINAL"}};
        fc = flags(fl & 0x01u, 2, kForwarder);
        fc.n = fl;
      }
      t.rows.add(num(ordinal), kKinds[kind], kind == X::kBundleForwarder ? none() : num(object), fc,
                 kind == X::kBundle16 || kind == X::kBundleGate ? hex(off16, 4) : hex(off32),
                 kind == X::kBundleGate ? hex(gate, 4) : none(), kind == X::kBundleForwarder ? num(mod) : none(),
                 num(bundle));
    }
  }
}

// The tables above for an LE or LX file, after the library's.
inline void lx_more_tables(ByteView file, std::uint32_t format, std::size_t max_rows,
                           const std::vector<std::string>& modules, std::vector<Table>& out) {
  if (format != KOR_FORMAT_LE && format != KOR_FORMAT_LX) return;
  LinearFile x;
  if (!file.size() || !x.open(file)) return;
  if (x.le) out.push_back(le_object_pages(x, max_rows));
  Table pages, records;
  lx_fixups(x, max_rows, modules, pages, records);
  out.push_back(std::move(pages));
  out.push_back(std::move(records));
  out.push_back(lx_entries(x, max_rows));
}

}  // namespace kordump
