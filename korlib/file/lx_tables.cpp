// LE/LX tables: objects, object pages, imported module and procedure names,
// resources.
#include <cstring>

#include "korlib/file/ne_lx_core.h"

namespace kor::nx {

Status ObjectsWalk::start(const Image& img) {
  if (!img.size_of(1)) return kEndOfList;
  s_ = Stream(img.file);
  count_ = img.h32(0x44);
  index_ = 0;
  return s_.seek(std::uint64_t{img.hdr_off} + img.h32(0x40));
}

Status ObjectsWalk::next(ObjectRecord& r) {
  std::memset(&r, 0, sizeof r);
  if (index_ >= count_) return kEndOfList;
  std::uint8_t b[24];
  if (auto st = s_.read(b, 24)) return st;
  r.virtual_size = le32(b);
  r.base_address = le32(b + 4);
  r.flags = le32(b + 8);
  r.page_index = le32(b + 12);
  r.page_count = le32(b + 16);
  r.reserved = le32(b + 20);
  ++index_;
  return kOk;
}

Status ObjectPagesWalk::start(const Image& img) {
  const std::uint32_t size = img.size_of(2);
  if (!size) return kEndOfList;
  s_ = Stream(img.file);
  count_ = size / 8;
  index_ = 0;
  return s_.seek(std::uint64_t{img.hdr_off} + img.h32(0x48));
}

Status ObjectPagesWalk::next(ObjectPageRecord& r) {
  std::memset(&r, 0, sizeof r);
  if (index_ >= count_) return kEndOfList;
  std::uint8_t b[8];
  if (auto st = s_.read(b, 8)) return st;
  r.data_offset = le32(b);
  r.data_size = le16(b + 4);
  r.flags = le16(b + 6);
  ++index_;
  return kOk;
}

Status LxNamesWalk::start(const Image& img, LxNameList which) {
  const bool modules = which == LxNameList::kModules;
  if (!img.size_of(modules ? 10 : 11)) return kEndOfList;
  s_ = Stream(img.file);
  count_ = img.h32(0x74);
  index_ = 0;
  return s_.seek(std::uint64_t{img.hdr_off} + img.h32(modules ? 0x70 : 0x78));
}

Status LxNamesWalk::next(char* name, std::uint8_t& len) {
  if (index_ >= count_) return kEndOfList;
  if (auto st = read_lx_name(s_, len, name)) return st;
  if (!len) return kEndOfList;
  ++index_;
  return kOk;
}

Status LxResourcesWalk::start(const Image& img) {
  if (!img.size_of(3)) return kEndOfList;
  s_ = Stream(img.file);
  count_ = img.h32(0x54);
  index_ = 0;
  return s_.seek(std::uint64_t{img.hdr_off} + img.h32(0x50));
}

Status LxResourcesWalk::next(LxResourceRecord& r) {
  std::memset(&r, 0, sizeof r);
  if (index_ >= count_) return kEndOfList;
  std::uint8_t b[14];
  if (auto st = s_.read(b, 14)) return st;
  r.type_id = le16(b);
  r.name_id = le16(b + 2);
  r.size = le32(b + 4);
  r.object = le16(b + 8);
  r.offset = le32(b + 10);
  ++index_;
  return kOk;
}

}  // namespace kor::nx
