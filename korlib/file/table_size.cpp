#include "korlib/file/table_size.h"
#include "korlib/file/layout/lx.h"
#include "korlib/file/layout/ne.h"

#include <algorithm>

namespace kor {
namespace {
namespace ne = layout::ne;
namespace lx = layout::lx;
constexpr std::uint32_t kObjectEntrySize = sizeof(KorObjectEntry);

TableSize sized(std::uint32_t n) { return {0, true, n}; }
TableSize absent() { return {0, false, 0}; }

// The tables of each area in the order they follow one another: a table ends
// where the next present one of its area begins.
constexpr unsigned kNeArea[] = {ne::kSegmentTable, ne::kResourceTable, ne::kResidentNames, ne::kModuleRefTable,
                                ne::kImportedNames, ne::kEntryTable};
constexpr unsigned kLxLoaderArea[] = {lx::kObjectPageTable, lx::kResourceTable,
                                      lx::kResidentNames, lx::kEntryTable, lx::kModuleDirectives, lx::kPageChecksums};
constexpr unsigned kLxFixupArea[] = {lx::kFixupPageTable, lx::kFixupRecords, lx::kImportedModules,
                                     lx::kImportedProcedures};

// Distance from the table at `field` (its offset `offset`) to the first present
// table after it in `area`, else `end`.
template <std::size_t N, class Read>
std::uint32_t span(unsigned field, std::uint32_t offset, const unsigned (&area)[N], Read read, std::uint32_t end) {
  const unsigned* f = std::find(area, area + N, field);
  for (++f; f < area + N; ++f) {
    const std::uint32_t next = read(*f);
    if (next) return next - offset;
  }
  return end;
}

TableSize ne_size(ByteView h, std::uint32_t table) {
  auto rd = [h](unsigned f) -> std::uint32_t { return h.get16(f); };
  const std::uint32_t nonresident = h.get32(ne::kNonResidentNames);
  auto table_at = [&](unsigned field) {
    const std::uint32_t off = rd(field);
    if (!off) return absent();
    return sized(span(field, off, kNeArea, rd, nonresident ? nonresident - off : 0u));
  };
  switch (table) {
    case kNeResources: return table_at(ne::kResourceTable);
    case kNeResidentNames: return table_at(ne::kResidentNames);
    case kNeEntryTable: return sized(h.get16(ne::kEntryTableSize));
    case kNeImportedNames: return table_at(ne::kImportedNames);
    case kNeNonResidentNames: return sized(h.get16(ne::kNonResidentNamesSize));
    case kNeSegments:
      if (!h.get16(ne::kSegmentCount)) return absent();
      return table_at(ne::kSegmentTable);
    case kNeModuleRefs: return table_at(ne::kModuleRefTable);
    default: return {suite::kInvalidParameter, false, 0};
  }
}

TableSize lx_size(ByteView h, std::uint32_t table) {
  auto rd = [h](unsigned f) { return h.get32(f); };
  const std::uint32_t loader_end = h.get32(lx::kObjectTable) + h.get32(lx::kLoaderSectionSize);
  const std::uint32_t fixup_end = h.get32(lx::kFixupPageTable) + h.get32(lx::kFixupSectionSize);
  auto loader_table = [&](unsigned field) {
    const std::uint32_t off = rd(field);
    if (!off) return absent();
    return sized(span(field, off, kLxLoaderArea, rd, loader_end - off));
  };
  auto fixup_table = [&](unsigned field) {
    const std::uint32_t off = rd(field);
    if (!off) return absent();
    return sized(span(field, off, kLxFixupArea, rd, fixup_end - off));
  };
  switch (table) {
    case kLxObjects:
      if (!h.get32(lx::kObjectTable) || !h.get32(lx::kObjectCount)) return absent();
      return sized(h.get32(lx::kObjectCount) * kObjectEntrySize);
    case kLxObjectPages: return loader_table(lx::kObjectPageTable);
    case kLxResources: return loader_table(lx::kResourceTable);
    case kLxResidentNames: return loader_table(lx::kResidentNames);
    case kLxEntryTable: return loader_table(lx::kEntryTable);
    case kLxModuleDirectives: return loader_table(lx::kModuleDirectives);
    case kLxPageChecksums: return loader_table(lx::kPageChecksums);
    case kLxFixupPages: return fixup_table(lx::kFixupPageTable);
    case kLxFixupRecords: return fixup_table(lx::kFixupRecords);
    case kLxImportedModules: return fixup_table(lx::kImportedModules);
    case kLxImportedProcedures: return fixup_table(lx::kImportedProcedures);
    case kLxNonResidentNames: return sized(h.get32(lx::kNonResidentNamesSize));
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
  return kind == kHeaderKindNe ? ne_size(header, table) : lx_size(header, table);
}
}  // namespace kor
