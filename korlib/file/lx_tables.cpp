// LE/LX tables: objects, object pages, imported module and procedure names,
// resources.
#include <cstring>

#include "korlib/file/ne_lx_core.h"
#include "korlib/file/layout/lx.h"

namespace kor::nx {
namespace lx = layout::lx;

Status ObjectsWalk::start(const Image& img) {
  if (!img.size_of(kLxObjects)) return kEndOfList;
  s_ = Stream(img.file);
  count_ = img.h32(lx::kObjectCount);
  index_ = 0;
  return s_.seek(std::uint64_t{img.hdr_off} + img.h32(lx::kObjectTable));
}

Status ObjectsWalk::next(KorObjectEntry& r) {
  // Clearing comes before the end test, so a finished walk or a failed read leaves a zeroed record
  // rather than the previous object. index_ advances only after a full 24-byte entry.
  std::memset(&r, 0, sizeof r);
  if (index_ >= count_) return kEndOfList;
  ByteView b;
  if (auto st = s_.view(24, b)) return st;
  r.virtual_size = b.get32(0);
  r.base_address = b.get32(4);
  r.flags = b.get32(8);
  r.page_index = b.get32(12);
  r.page_count = b.get32(16);
  r.reserved = b.get32(20);
  ++index_;
  return kOk;
}

Status ObjectPagesWalk::start(const Image& img) {
  const std::uint32_t size = img.size_of(kLxObjectPages);
  if (!size) return kEndOfList;
  s_ = Stream(img.file);
  count_ = size / 8;
  index_ = 0;
  return s_.seek(std::uint64_t{img.hdr_off} + img.h32(lx::kObjectPageTable));
}

Status ObjectPagesWalk::next(KorObjectPageEntry& r) {
  std::memset(&r, 0, sizeof r);
  if (index_ >= count_) return kEndOfList;
  ByteView b;
  if (auto st = s_.view(8, b)) return st;
  r.data_offset = b.get32(0);
  r.data_size = b.get16(4);
  r.flags = b.get16(6);
  ++index_;
  return kOk;
}

Status LxNamesWalk::start(const Image& img, LxNameList which) {
  const bool modules = which == LxNameList::kModules;
  if (!img.size_of(modules ? kLxImportedModules : kLxImportedProcedures)) return kEndOfList;
  s_ = Stream(img.file);
  count_ = img.h32(lx::kImportedModuleCount);
  index_ = 0;
  return s_.seek(std::uint64_t{img.hdr_off} + img.h32(modules ? lx::kImportedModules : lx::kImportedProcedures));
}

Status LxNamesWalk::next(char* name, std::uint8_t& len) {
  if (index_ >= count_) return kEndOfList;
  if (auto st = read_lx_name(s_, len, name)) return st;
  // A zero length byte ends the list even when the header's count is not reached.
  if (!len) return kEndOfList;
  ++index_;
  return kOk;
}

Status LxResourcesWalk::start(const Image& img) {
  if (!img.size_of(kLxResources)) return kEndOfList;
  s_ = Stream(img.file);
  count_ = img.h32(lx::kResourceCount);
  index_ = 0;
  return s_.seek(std::uint64_t{img.hdr_off} + img.h32(lx::kResourceTable));
}

Status LxResourcesWalk::next(KorLxResource& r) {
  std::memset(&r, 0, sizeof r);
  if (index_ >= count_) return kEndOfList;
  ByteView b;
  // Entries are packed to 14 bytes (2 + 2 + 4 + 2 + 4), so the fields are read one by one and the
  // last starts unaligned at byte 10.
  if (auto st = s_.view(14, b)) return st;
  r.type_id = b.get16(0);
  r.name_id = b.get16(2);
  r.size = b.get32(4);
  r.object = b.get16(8);
  r.offset = b.get32(10);
  ++index_;
  return kOk;
}

}  // namespace kor::nx
