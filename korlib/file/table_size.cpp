#include "korlib/file/table_size.h"

#include <initializer_list>

namespace kor {
namespace {
std::uint32_t u16(const std::uint8_t* h, unsigned off) { return h[off] | h[off + 1] << 8; }
std::uint32_t u32(const std::uint8_t* h, unsigned off) {
  return static_cast<std::uint32_t>(h[off]) | static_cast<std::uint32_t>(h[off + 1]) << 8 |
         static_cast<std::uint32_t>(h[off + 2]) << 16 | static_cast<std::uint32_t>(h[off + 3]) << 24;
}

TableSize sized(std::uint32_t n) { return {0, true, n}; }
TableSize absent() { return {0, false, 0}; }

// Distance to the first present table among `following`, else to the area's end.
template <class Read>
std::uint32_t span(std::uint32_t offset, std::initializer_list<unsigned> following, Read read, std::uint32_t end) {
  for (unsigned f : following) {
    const std::uint32_t next = read(f);
    if (next) return next - offset;
  }
  return end;
}

TableSize ne(const std::uint8_t* h, std::uint32_t table) {
  auto rd = [h](unsigned f) { return u16(h, f); };
  auto to_end = [h](std::uint32_t offset) { return u32(h, 0x2C) ? u32(h, 0x2C) - offset : 0u; };
  auto table_at = [&](unsigned field, std::initializer_list<unsigned> following) {
    const std::uint32_t off = rd(field);
    if (!off) return absent();
    return sized(span(off, following, rd, to_end(off)));
  };
  switch (table) {
    case kNeResources: return table_at(0x24, {0x26, 0x28, 0x2A, 0x04});
    case kNeResidentNames: return table_at(0x26, {0x28, 0x2A, 0x04});
    case kNeEntryTable: return sized(u16(h, 0x06));
    case kNeImportedNames: return table_at(0x2A, {0x04});
    case kNeNonResidentNames: return sized(u16(h, 0x20));
    case kNeSegments:
      if (!u16(h, 0x1C)) return absent();
      return table_at(0x22, {0x24, 0x26, 0x28, 0x2A, 0x04});
    case kNeModuleRefs: return table_at(0x28, {0x2A, 0x04});
    default: return {suite::kInvalidParameter, false, 0};
  }
}

TableSize lx(const std::uint8_t* h, std::uint32_t table) {
  auto rd = [h](unsigned f) { return u32(h, f); };
  const std::uint32_t loader_end = u32(h, 0x40) + u32(h, 0x38);
  const std::uint32_t fixup_end = u32(h, 0x68) + u32(h, 0x30);
  auto table_at = [&](unsigned field, std::initializer_list<unsigned> following, std::uint32_t end) {
    const std::uint32_t off = rd(field);
    if (!off) return absent();
    return sized(span(off, following, rd, end - off));
  };
  switch (table) {
    case kLxObjects:
      if (!u32(h, 0x40) || !u32(h, 0x44)) return absent();
      return sized(u32(h, 0x44) * 24);
    case kLxObjectPages: return table_at(0x48, {0x50, 0x58, 0x5C, 0x60, 0x7C}, loader_end);
    case kLxResources: return table_at(0x50, {0x58, 0x5C, 0x60, 0x7C}, loader_end);
    case kLxResidentNames: return table_at(0x58, {0x5C, 0x60, 0x7C}, loader_end);
    case kLxEntryTable: return table_at(0x5C, {0x60, 0x7C}, loader_end);
    case kLxModuleDirectives: return table_at(0x60, {0x7C}, loader_end);
    case kLxPageChecksums: return table_at(0x7C, {}, loader_end);
    case kLxFixupPages: return table_at(0x68, {0x6C, 0x70, 0x78}, fixup_end);
    case kLxFixupRecords: return table_at(0x6C, {0x70, 0x78}, fixup_end);
    case kLxImportedModules: return table_at(0x70, {0x78}, fixup_end);
    case kLxImportedProcedures: return table_at(0x78, {}, fixup_end);
    case kLxNonResidentNames: return sized(u32(h, 0x8C));
    default: return {suite::kInvalidParameter, false, 0};
  }
}
}  // namespace

TableSize table_size(const std::uint8_t* header, std::uint32_t kind, std::uint32_t table) {
  if (!header) return {suite::kInvalidParameter, false, 0};
  if (kind == kHeaderKindNe) return ne(header, table);
  if (kind == kHeaderKindLe || kind == kHeaderKindLx) return lx(header, table);
  return {suite::kInvalidParameter, false, 0};
}
}  // namespace kor
