#include "korlib/file/pe_walks.h"

#include <cstring>

#include "korlib/file/detect.h"

namespace kor {
namespace L = layout::pe;

Status PeSectionWalk::next(const PeImage& pe, KorSectionEntry& header) {
  if (pos_ >= pe.section_count()) return kEndOfList;
  // The record is the stored header, byte for byte.
  if (auto st = pe.file().bytes(add_pos(pe.section_table(), sizeof header * pos_), &header, sizeof header)) return st;
  ++pos_;
  return kOk;
}

Status data_directory(const PeImage& pe, std::uint32_t index, KorDataDirectory& out) {
  if (index >= kDataDirectoryCount) return suite::kInvalidParameter;
  out.size = pe.dir_size(index);
  out.address = pe.dir_rva(index);
  out.section[0] = 0;
  if (out.address) {
    const int s = pe.section_holding(out.address);
    if (s == kNoSection && pe.sections_cut()) return kReadFault;
    if (s != kNoSection) {
      if (auto st = pe.file().bytes(pe.sections()[s].header, out.section, 8)) return st;
      out.section[8] = 0;
    }
  }
  return kOk;
}

Status PeDataDirectoryWalk::next(std::uint32_t& index) {
  if (pos_ >= kDataDirectoryCount) return kEndOfList;
  index = pos_++;
  return kOk;
}

Status pe_has_imports(const PeImage& pe, bool& yes) {
  int sec = kNoSection;
  const Status st = pe.locate(pe.dir_rva(L::kDirImport), sec);
  if (st != kOk && st != kEndOfList) return st;
  yes = st == kOk;
  return kOk;
}

Status PeModuleWalk::next(const PeImage& pe, char (&name)[KOR_PATH]) {
  name[0] = 0;
  if (!started_) {
    started_ = true;
    const std::uint32_t rva = pe.dir_rva(L::kDirImport);
    if (auto st = pe.locate(rva, sec_)) return st;
    desc_ = pe.file_pos(rva, sec_);
  } else {
    desc_ = add_pos(desc_, L::kImportDescriptorSize);
  }
  on_module_ = false;
  imports_started_ = imports_done_ = false;
  ByteView d;
  if (auto st = pe.file().sub(desc_, L::kImportDescriptorSize, d)) return st;
  std::uint32_t name_rva = 0;
  (void)d.u32(L::kImportName, name_rva);
  if (name_rva == 0) return kEndOfList;
  if (auto st = pe.text(pe.file_pos(name_rva, sec_), name, sizeof name)) return st;
  on_module_ = true;
  return kOk;
}

Status PeModuleWalk::next_import(const PeImage& pe, KorPeImport& rec, char (&name)[KOR_PATH]) {
  std::memset(&rec, 0, sizeof rec);
  name[0] = 0;
  if (!on_module_) return kNotOpen;
  if (imports_done_) return kEndOfList;
  if (!imports_started_) {
    imports_started_ = true;
    ByteView d;
    if (auto st = pe.file().sub(desc_, L::kImportDescriptorSize, d)) return st;
    std::uint32_t ilt = 0, stamp = 0, chain = 0, iat = 0;
    (void)d.u32(L::kImportLookupTable, ilt);
    (void)d.u32(L::kImportTimeStamp, stamp);
    (void)d.u32(L::kImportForwarderChain, chain);
    (void)d.u32(L::kImportAddressTable, iat);
    bound_ = 0;
    if (stamp == 0xFFFFFFFFu) bound_ = chain != 0xFFFFFFFFu ? KOR_BOUND_STAMP | KOR_BOUND_FORWARDER : KOR_BOUND_STAMP;
    entry_ = pe.file_pos(ilt ? ilt : iat, sec_);
    slot_ = iat;
  }
  // A thunk is as wide as the machine's word; the ordinal flag is its top bit.
  const std::uint32_t width = pe.form().word;
  std::uint32_t entry = 0, high = 0;
  Status st = pe.file().u32(entry_, entry);
  if (st == kOk && width == 8) st = pe.file().u32(add_pos(entry_, 4), high);
  if (st != kOk) {
    imports_done_ = true;
    return st;
  }
  if (entry == 0 && high == 0) {
    imports_done_ = true;
    return kEndOfList;
  }
  rec.slot_address = slot_;
  rec.bound_flags = bound_;
  if ((width == 8 ? high : entry) & L::kOrdinalFlag32) {
    rec.ordinal = static_cast<std::uint16_t>(entry);
    rec.by_name = 0;
  } else {
    const std::uint32_t at = pe.file_pos(entry, sec_);
    std::uint16_t hint = 0;
    Status st = pe.file().u16(at, hint);
    if (st == kOk) st = pe.text(add_pos(at, 2), name, sizeof name);
    if (st != kOk) {
      imports_done_ = true;
      std::memset(&rec, 0, sizeof rec);
      return st;
    }
    rec.hint = hint;
    rec.by_name = 1;
  }
  slot_ += width;
  entry_ = add_pos(entry_, width);
  return kOk;
}

Status PeExportWalk::start(const PeImage& pe) {
  const std::uint32_t rva = pe.dir_rva(L::kDirExport);
  dir_rva_ = rva;
  dir_size_ = pe.dir_size(L::kDirExport);
  if (auto st = pe.locate(rva, sec_)) return st;
  dir_pos_ = pe.file_pos(rva, sec_);
  ByteView d;
  if (auto st = pe.file().sub(dir_pos_, L::kExportDirectorySize, d)) return st;
  std::uint32_t at = 0, nt = 0, ot = 0;
  (void)d.u32(L::kExportBase, base_);
  (void)d.u32(L::kExportFunctionCount, count_);
  (void)d.u32(L::kExportNameCount, name_count_);
  (void)d.u32(L::kExportAddressTable, at);
  (void)d.u32(L::kExportNameTable, nt);
  (void)d.u32(L::kExportOrdinalTable, ot);
  if (count_ == 0) return kEndOfList;
  addresses_ = pe.file_pos(at, sec_);
  names_ = pe.file_pos(nt, sec_);
  ordinals_ = pe.file_pos(ot, sec_);

  // Only address-table entries inside the file can give a record; the table is
  // sized by those, never by the count the file claims.
  const ByteView f = pe.file();
  const std::uint32_t addr_room = addresses_ < f.size() ? (f.size() - addresses_) / 4 : 0;
  first_name_.assign(count_ < addr_room ? count_ : addr_room, kNoName);
  const std::uint32_t ord_room = ordinals_ < f.size() ? (f.size() - ordinals_) / 2 : 0;
  const std::uint32_t readable = name_count_ < ord_room ? name_count_ : ord_room;
  ordinals_cut_ = readable < name_count_;
  for (std::uint32_t j = 0; j < readable; ++j) {
    std::uint16_t o = 0;
    (void)f.u16(ordinals_ + 2 * j, o);
    if (o < first_name_.size() && first_name_[o] == kNoName) first_name_[o] = j;
  }
  return kOk;
}

// Records come in address-table order, names in name order, so each record's
// name lies somewhere else in the file, and a caller that does much with each
// record waits for every one of them in turn. The name-table entry 32 records
// on and the name 16 records on are asked for early. A hint only: it reads
// nothing and changes no record.
void PeExportWalk::prefetch_names(const PeImage& pe, std::uint32_t i) const {
#if defined(__GNUC__) || defined(__clang__)
  constexpr std::uint32_t kEntryAhead = 32, kNameAhead = 16;
  const ByteView f = pe.file();
  if (i + kEntryAhead < first_name_.size() && first_name_[i + kEntryAhead] != kNoName) {
    const std::uint32_t at = add_pos(names_, 4 * first_name_[i + kEntryAhead]);
    if (f.has(at, 4)) __builtin_prefetch(f.data() + at);
  }
  std::uint32_t rva = 0;
  if (i + kNameAhead < first_name_.size() && first_name_[i + kNameAhead] != kNoName &&
      f.u32(add_pos(names_, 4 * first_name_[i + kNameAhead]), rva) == kOk) {
    const std::uint32_t at = pe.file_pos(rva, sec_);
    if (f.has(at, 1)) __builtin_prefetch(f.data() + at);
  }
#else
  (void)pe;
  (void)i;
#endif
}

Status PeExportWalk::next(const PeImage& pe, KorPeExport& rec) {
  std::memset(&rec, 0, sizeof rec);
  if (!started_) {
    started_ = true;
    if (auto st = start(pe)) return st;
  }
  if (pos_ >= count_) return kEndOfList;
  const ByteView f = pe.file();
  const std::uint32_t i = pos_;
  if (auto st = f.u32(add_pos(addresses_, 4 * i), rec.address)) return st;
  rec.ordinal = static_cast<std::uint16_t>(i + base_);
  // Forwarded when the address lies inside the export directory. Compared as
  // addresses: a data export in uninitialised data has no file position, and its
  // address taken as one could land on the directory's bytes by chance. Below the
  // start is outside whatever the size says (a size near 4 GiB must not wrap).
  if (rec.address >= dir_rva_ && rec.address - dir_rva_ < dir_size_) {
    rec.flags |= kExportForwarded;
    if (auto st = pe.text(pe.file_pos(rec.address, sec_), rec.forwarder, sizeof rec.forwarder)) return st;
  }
  prefetch_names(pe, i);
  std::uint32_t entry = i < first_name_.size() ? first_name_[i] : kNoName;
  if (entry == kNoName && ordinals_cut_) return kReadFault;  // the scan would run off the file
  if (entry != kNoName) {
    std::uint32_t name_rva = 0;
    if (auto st = f.u32(add_pos(names_, 4 * entry), name_rva)) return st;
    if (auto st = pe.text(pe.file_pos(name_rva, sec_), rec.name, sizeof rec.name)) return st;
    rec.kind = kExportNamed;
  } else {
    rec.kind = rec.address ? kExportByOrdinal : kExportUnused;
  }
  ++pos_;
  return kOk;
}

bool PeExportWalk::reported_names(const PeImage& pe, void (*seen)(const char*, void*), void* arg) {
  if (started_) return false;
  started_ = true;
  if (start(pe) != kOk) return true;  // next() would end at once: nothing reported
  // next() stops at an unnamed position when the ordinal table is cut, and at a
  // forwarder or name it cannot read; past the readable address table it stops too,
  // but no name reaches there.
  if (ordinals_cut_) return false;
  const ByteView f = pe.file();
  char text[sizeof(KorPeExport{}.forwarder) > sizeof(KorPeExport{}.name) ? sizeof(KorPeExport{}.forwarder)
                                                                            : sizeof(KorPeExport{}.name)];
  for (std::uint32_t i = 0; i < first_name_.size(); ++i) {
    std::uint32_t address = 0;
    if (f.u32(add_pos(addresses_, 4 * i), address) != kOk) return false;
    if (address >= dir_rva_ && address - dir_rva_ < dir_size_ &&
        pe.text(pe.file_pos(address, sec_), text, sizeof(KorPeExport{}.forwarder)) != kOk)
      return false;
  }
  // In name order, which is file order: the names are read one after another.
  for (std::uint32_t j = 0; j < name_count_; ++j) {
    std::uint16_t o = 0;
    (void)f.u16(ordinals_ + 2 * j, o);
    if (o >= first_name_.size() || first_name_[o] != j) continue;  // another name comes first
    std::uint32_t name_rva = 0;
    if (f.u32(add_pos(names_, 4 * j), name_rva) != kOk) return false;
    if (pe.text(pe.file_pos(name_rva, sec_), text, sizeof(KorPeExport{}.name)) != kOk) return false;
    seen(text, arg);
  }
  return true;
}

Status first_name_linear(ByteView file, std::uint32_t ordinals, std::uint32_t name_count, std::uint32_t index,
                         std::uint32_t& entry) {
  for (std::uint32_t j = 0; j < name_count; ++j) {
    std::uint16_t o = 0;
    if (auto st = file.u16(add_pos(ordinals, 2 * j), o)) return st;
    if (o == index) {
      entry = j;
      return kOk;
    }
  }
  entry = kNoName;
  return kOk;
}
}  // namespace kor
