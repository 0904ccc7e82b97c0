// NE resource table: type blocks with their entries, then the name strings up to
// the resident names table.
#include <algorithm>
#include <cstring>

#include "korlib/file/ne_lx_core.h"
#include "korlib/file/layout/ne.h"

namespace kor::nx {
namespace ne = layout::ne;

Status ResourceNamesWalk::start(const Image& img) {
  if (!img.size_of(kNeResidentNames)) return kEndOfList;
  // No resource table, no name strings: otherwise the NE header would be read as one.
  if (!img.size_of(kNeResources)) return kEndOfList;
  const std::uint16_t res = img.h16(ne::kResourceTable), resident = img.h16(ne::kResidentNames);
  limit_ = resident > res ? static_cast<std::uint32_t>(resident - res) : 0;
  s_ = Stream(img.file);
  if (auto st = s_.seek(std::uint64_t{img.hdr_off} + res)) return st;
  if (auto st = s_.skip(2)) return st;  // alignment shift
  count_ = 2;
  // Type blocks up to and including the zero type id; each moves the count on.
  for (;;) {
    std::uint16_t type = 0, n = 0;
    if (auto st = s_.u16(type)) return st;
    count_ += 2;
    if (!type) break;
    if (auto st = s_.u16(n)) return st;
    if (auto st = s_.skip(4 + 12u * n)) return st;
    count_ += 6 + 12u * n;
    if (count_ > 0x10000u + 8) return kReadFault;  // ran past any table a 16-bit offset can reach
  }
  if (count_ >= limit_) return kEndOfList;
  return kOk;
}

Status ResourceNamesWalk::next(KorNeResourceName& r) {
  std::memset(&r, 0, sizeof r);
  if (count_ >= limit_) return kEndOfList;
  r.offset = static_cast<std::uint16_t>(count_);
  if (auto st = s_.u8(r.length)) return st;
  if (auto st = s_.read(r.name, r.length)) return st;
  count_ += 1u + r.length;
  return kOk;
}

void resource_name_at(const Image& img, std::uint16_t offset, char* name) {
  name[0] = 0;
  ResourceNamesWalk walk;
  if (walk.start(img) != kOk) return;
  KorNeResourceName r;
  while (walk.next(r) == kOk)
    if (r.offset == offset) {
      std::memcpy(name, r.name, 256);
      return;
    }
}

// The first name string at the offset, as a names walk would meet it; the strings
// are read once per walk so that a table of many named resources stays linear.
void ResourcesWalk::name_at(std::uint16_t offset, char* name) {
  if (!names_read_) {
    names_read_ = true;
    ResourceNamesWalk walk;
    KorNeResourceName r;
    if (walk.start(img_) == kOk)
      while (walk.next(r) == kOk) names_.emplace_back(r.offset, std::string(r.name, r.length));
  }
  name[0] = 0;
  // Offsets grow along the table, so the list is sorted by them.
  auto it = std::lower_bound(names_.begin(), names_.end(), offset,
                             [](const auto& e, std::uint16_t v) { return e.first < v; });
  if (it != names_.end() && it->first == offset) std::memcpy(name, it->second.c_str(), it->second.size() + 1);
}

Status ResourcesWalk::start(const Image& img) {
  names_read_ = false;
  names_.clear();
  if (!img.size_of(kNeResources)) return kEndOfList;
  img_ = img;
  s_ = Stream(img.file);
  done_ = type_count_ = 0;
  type_id_ = 0;
  if (auto st = s_.seek(std::uint64_t{img.hdr_off} + img.h16(ne::kResourceTable))) return st;
  return s_.u16(shift_);
}

Status ResourcesWalk::next(KorNeResource& r) {
  std::memset(&r, 0, sizeof r);
  while (done_ >= type_count_) {  // a type with no entries is passed over
    // The id first: the zero id that ends the blocks is only two bytes long.
    if (auto st = s_.u16(type_id_)) return st;
    if (!type_id_) return kEndOfList;
    if (auto st = s_.u16(type_count_)) return st;
    ByteView h;
    if (auto st = s_.view(4, h)) return st;
    type_reserved_ = h.get32(0);
    done_ = 0;
  }
  ByteView e;
  if (auto st = s_.view(12, e)) return st;
  r.align_shift = shift_;
  r.type_id = type_id_;
  r.type_count = type_count_;
  r.type_reserved = type_reserved_;
  r.offset = e.get16(0);
  r.length = e.get16(2);
  r.flags = e.get16(4);
  r.id = e.get16(6);
  r.handle = e.get16(8);
  r.usage = e.get16(10);
  if (!(type_id_ & 0x8000)) name_at(type_id_, r.type_name);
  if (!(r.id & 0x8000)) name_at(r.id, r.resource_name);
  ++done_;
  return kOk;
}

}  // namespace kor::nx
