/*
 * Steps through imported module names one call at a time and keeps its place between calls, so the
 * caller must pass the same file, header and nh throughout. The first call checks that the table
 * exists and finds its start. Each call empties name first, and a failed read of a name leaves the
 * walk's position where it was.
 */
#include "korlib/file/module_walks.h"

#include <cstring>

#include "korlib/file/detect.h"
#include "korlib/file/table_size.h"

namespace kor {
namespace {
std::uint32_t h16(const std::uint8_t* h, unsigned off) { return h[off] | h[off + 1] << 8; }
std::uint32_t h32(const std::uint8_t* h, unsigned off) { return h16(h, off) | h16(h, off + 2) << 16; }

Status counted_name(ByteView file, std::uint32_t at, std::uint32_t len, char (&name)[260]) {
  if (auto st = file.bytes(add_pos(at, 1), name, len)) return st;
  // len is at most 255 here, so the terminator fits in the 260 bytes.
  name[len] = 0;
  return kOk;
}
}  // namespace

Status NeModuleWalk::next(ByteView file, const std::uint8_t* header, std::uint32_t nh, char (&name)[260],
                          std::uint16_t& reference) {
  name[0] = 0;
  reference = 0;
  if (!started_) {
    // Set before the checks: if the table is absent or unreadable, refs_ stays empty and later
    // calls end at once.
    started_ = true;
    // A table of size 0 counts as absent, as for every walk that sizes its table.
    if (!table_size(header, kHeaderKindNe, kNeImportedNames).size) return kEndOfList;
    const std::uint32_t count = h16(header, 0x1E);
    if (count == 0) return kEndOfList;
    ByteView table;
    if (auto st = file.sub(add_pos(nh, h16(header, 0x28)), 2 * count, table)) return st;
    refs_.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) (void)table.u16(2 * i, refs_[i]);
  }
  if (pos_ >= refs_.size()) return kEndOfList;
  const std::uint32_t at = add_pos(add_pos(nh, h16(header, 0x2A)), refs_[pos_]);
  std::uint8_t len = 0;
  if (auto st = file.u8(at, len)) return st;
  if (auto st = counted_name(file, at, len, name)) return st;
  reference = refs_[pos_++];
  return kOk;
}

Status LxModuleWalk::next(ByteView file, const std::uint8_t* header, std::uint32_t nh, char (&name)[260]) {
  name[0] = 0;
  if (!started_) {
    started_ = true;
    if (!table_size(header, kHeaderKindLe, kLxImportedModules).size) return kEndOfList;
    at_ = add_pos(nh, h32(header, 0x70));
  }
  if (records_ >= h32(header, 0x74)) return kEndOfList;
  std::uint8_t len = 0;
  if (auto st = file.u8(at_, len)) return st;
  if (len == 0) return kEndOfList;
  // A length byte with its top bit set is taken as 127: 0x85 reads 127 characters, and the next
  // name is looked for 128 bytes on.
  if (len & 0x80) len = 127;
  if (auto st = counted_name(file, at_, len, name)) return st;
  at_ = add_pos(at_, 1u + len);
  ++records_;
  return kOk;
}
}  // namespace kor
