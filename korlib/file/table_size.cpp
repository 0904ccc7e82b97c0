#include "korlib/file/table_size.h"

#include <initializer_list>

namespace kor {
namespace {
constexpr std::uint32_t kObjectEntrySize = sizeof(KorObjectEntry);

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

TableSize ne(ByteView h, std::uint32_t table) {
  auto rd = [h](unsigned f) -> std::uint32_t { return h.get16(f); };
  auto to_end = [h](std::uint32_t offset) { return h.get32(0x2C) ? h.get32(0x2C) - offset : 0u; };
  auto table_at = [&](unsigned field, std::initializer_list<unsigned> following) {
    const std::uint32_t off = rd(field);
    if (!off) return absent();
    return sized(span(off, following, rd, to_end(off)));
  };
  switch (table) {
    case kNeResources: return table_at(0x24, {0x26, 0x28, 0x2A, 0x04});
    case kNeResidentNames: return table_at(0x26, {0x28, 0x2A, 0x04});
    case kNeEntryTable: return sized(h.get16(0x06));
    case kNeImportedNames: return table_at(0x2A, {0x04});
    case kNeNonResidentNames: return sized(h.get16(0x20));
    case kNeSegments:
      if (!h.get16(0x1C)) return absent();
      return table_at(0x22, {0x24, 0x26, 0x28, 0x2A, 0x04});
    case kNeModuleRefs: return table_at(0x28, {0x2A, 0x04});
    default: return {suite::kInvalidParameter, false, 0};
  }
}

TableSize lx(ByteView h, std::uint32_t table) {
  auto rd = [h](unsigned f) { return h.get32(f); };
  const std::uint32_t loader_end = h.get32(0x40) + h.get32(0x38);
  const std::uint32_t fixup_end = h.get32(0x68) + h.get32(0x30);
  auto table_at = [&](unsigned field, std::initializer_list<unsigned> following, std::uint32_t end) {
    const std::uint32_t off = rd(field);
    if (!off) return absent();
    return sized(span(off, following, rd, end - off));
  };
  switch (table) {
    case kLxObjects:
      if (!h.get32(0x40) || !h.get32(0x44)) return absent();
      return sized(h.get32(0x44) * kObjectEntrySize);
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
    case kLxNonResidentNames: return sized(h.get32(0x8C));
    default: return {suite::kInvalidParameter, false, 0};
  }
}
}  // namespace

std::uint32_t table_header_size(std::uint32_t kind) {
  if (kind == kHeaderKindNe) return kNeHeaderSize;
  if (kind == kHeaderKindLe || kind == kHeaderKindLx) return kLxHeaderSize;
  return 0;
}

TableSize table_size(ByteView header, std::uint32_t kind, std::uint32_t table) {
  const std::uint32_t need = table_header_size(kind);
  if (!header.data() || !need || header.size() < need) return {suite::kInvalidParameter, false, 0};
  return kind == kHeaderKindNe ? ne(header, table) : lx(header, table);
}
}  // namespace kor
