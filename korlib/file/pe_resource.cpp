#include "korlib/file/pe_resource.h"

namespace kor {
namespace L = layout::pe;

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
  sec = kNoSection;
  if (pe.locate(out.rva, sec) == kOk && f.sub(pe.file_pos(out.rva, sec), out.size, out.data) == kOk) out.whole = true;
  return ResourceFound::kOne;
}

}  // namespace kor
