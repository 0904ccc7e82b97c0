#include "korlib/file/pe_resource.h"

#include <algorithm>
#include <cstring>

namespace kor {
namespace L = layout::pe;

bool mapped_bytes(const PeImage& pe, std::uint32_t rva, std::uint32_t size, std::vector<std::uint8_t>& out) {
  out.clear();
  const ByteView& f = pe.file();
  if (size > f.size() * 2ull + 0x100000) return false;  // more than any section of this file can map
  for (const PeSection& s : pe.sections()) {
    const std::uint32_t virtual_size = f.get32(s.header + L::kSectionVirtualSize);
    const std::uint32_t extent = virtual_size ? virtual_size : s.raw_size;
    if (rva < s.va || rva - s.va >= extent) continue;
    const std::uint32_t off = rva - s.va;
    // Raw data past the virtual size, or a range past the section: other rules.
    if (size > extent - off || (virtual_size && s.raw_size > virtual_size && off + size > virtual_size)) return false;
    // Where the range runs from raw data into zeros, the loader's rounding of the
    // raw data (offset to 512 bytes, size to the file alignment) would decide.
    const std::uint32_t from_file = off < s.raw_size ? std::min(size, s.raw_size - off) : 0;
    const std::uint32_t alignment = f.get32(pe.optional() + L::kFileAlignment);
    if (from_file < size && (s.raw_offset % 512 || !alignment || s.raw_size % alignment)) return false;
    ByteView raw;
    if (from_file && f.sub(s.raw_offset + off, from_file, raw)) return false;  // the file ends inside its raw data
    out.assign(size, 0);
    if (from_file) std::memcpy(out.data(), raw.data(), from_file);
    return true;
  }
  // The headers map as the file holds them.
  int sec = kNoSection;
  ByteView raw;
  if (pe.locate(rva, sec) != kOk || sec != kNoSection || f.sub(pe.file_pos(rva, sec), size, raw)) return false;
  out.assign(raw.data(), raw.data() + raw.size());
  return true;
}

ResourceFound find_resource(const PeImage& pe, std::uint32_t type_id, std::string_view type_name,
                            std::uint32_t name_id, ResourceData& out) {
  out = {};
  const ByteView& f = pe.file();
  std::uint32_t count = 0;
  if (f.u32(pe.optional() + pe.form().directory_count, count)) return ResourceFound::kDamaged;
  const std::uint32_t rva = L::kDirResource < count ? pe.dir_rva(L::kDirResource) : 0;
  if (!rva) return ResourceFound::kNone;
  int sec = kNoSection;
  const Status located = pe.locate(rva, sec);
  if (located == kEndOfList) return ResourceFound::kNone;
  if (located != kOk) return ResourceFound::kDamaged;
  const std::uint32_t root = pe.file_pos(rva, sec);

  // The target word of the entry of `dir` that `match` accepts: kEndOfList when none.
  auto find = [&](std::uint32_t dir, bool named, auto&& match, std::uint32_t& target) -> Status {
    std::uint16_t n_named = 0, n_ids = 0;
    if (dir < root || f.u16(dir + L::kResourceNamedCount, n_named) || f.u16(dir + L::kResourceIdCount, n_ids))
      return kReadFault;
    const std::uint32_t first = named ? 0 : n_named, end = named ? n_named : n_named + n_ids;
    for (std::uint32_t i = first; i < end; ++i) {
      const std::uint32_t e = dir + L::kResourceEntries + i * L::kResourceEntrySize;
      std::uint32_t word = 0;
      if (e < dir || f.u32(e, word) || f.u32(e + 4, target)) return kReadFault;
      bool yes = false;
      if (auto st = match(word, yes)) return st;
      if (yes) return kOk;
    }
    return kEndOfList;
  };
  auto by_name = [&](std::uint32_t word, bool& yes) -> Status {
    const std::uint32_t at = root + (word & ~L::kResourceHigh);
    std::uint16_t n = 0;
    if (at < root || f.u16(at, n)) return kReadFault;
    yes = n == type_name.size();
    for (std::uint32_t i = 0; yes && i < n; ++i) {
      std::uint16_t ch = 0;
      if (f.u16(at + 2 + 2 * i, ch)) return kReadFault;
      auto up = [](std::uint32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
      yes = up(ch) == up(static_cast<unsigned char>(type_name[i]));
    }
    return kOk;
  };
  auto by_id = [](std::uint32_t want) {
    return [want](std::uint32_t word, bool& yes) -> Status {
      yes = word == want;
      return kOk;
    };
  };
  auto subdir = [&](std::uint32_t target, std::uint32_t& dir) {
    dir = root + (target & ~L::kResourceHigh);
    return (target & L::kResourceHigh) && dir >= root;
  };
  std::uint32_t target = 0, names = 0, languages = 0;
  Status st = type_name.empty() ? find(root, false, by_id(type_id), target) : find(root, true, by_name, target);
  if (st == kEndOfList) return ResourceFound::kNone;
  if (st || !subdir(target, names)) return ResourceFound::kDamaged;
  st = find(names, false, by_id(name_id), target);
  if (st == kEndOfList) return ResourceFound::kNone;
  if (st || !subdir(target, languages)) return ResourceFound::kDamaged;
  std::uint16_t n_named = 0, n_ids = 0;
  if (f.u16(languages + L::kResourceNamedCount, n_named) || f.u16(languages + L::kResourceIdCount, n_ids))
    return ResourceFound::kDamaged;
  if (n_named + n_ids == 0) return ResourceFound::kNone;
  if (n_named + n_ids > 1) return ResourceFound::kChoice;
  std::uint32_t entry = 0;
  if (f.u32(languages + L::kResourceEntries + 4, entry) || (entry & L::kResourceHigh)) return ResourceFound::kDamaged;
  const std::uint32_t data = root + entry;
  if (data < root || f.u32(data + L::kResourceDataAddress, out.rva) || f.u32(data + L::kResourceDataSize, out.size))
    return ResourceFound::kDamaged;
  out.mapped = mapped_bytes(pe, out.rva, out.size, out.bytes);
  sec = kNoSection;
  out.whole = pe.locate(out.rva, sec) == kOk && f.sub(pe.file_pos(out.rva, sec), out.size, out.in_file) == kOk;
  return ResourceFound::kOne;
}

}  // namespace kor
