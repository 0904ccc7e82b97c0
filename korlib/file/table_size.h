// Table geometry of NE and LE/LX headers: a table runs from its offset to the next
// present table of its area, or to the end of the area.
#pragma once
#include <cstdint>

#include "common/status.h"

namespace kor {
using suite::Status;

inline constexpr std::uint32_t kHeaderKindDos = 1, kHeaderKindNe = 2, kHeaderKindPe = 3, kHeaderKindLe = 4,
                               kHeaderKindLx = 5;

// NE table ids
inline constexpr std::uint32_t kNeResources = 3, kNeResidentNames = 4, kNeEntryTable = 5, kNeImportedNames = 10,
                               kNeNonResidentNames = 12, kNeSegments = 13, kNeModuleRefs = 14;
// LE/LX table ids
inline constexpr std::uint32_t kLxObjects = 1, kLxObjectPages = 2, kLxResources = 3, kLxResidentNames = 4,
                               kLxEntryTable = 5, kLxModuleDirectives = 6, kLxPageChecksums = 7,
                               kLxFixupPages = 8, kLxFixupRecords = 9, kLxImportedModules = 10,
                               kLxImportedProcedures = 11, kLxNonResidentNames = 12;

struct TableSize {
  Status status = 0;     // 87 for a bad header, kind or id
  bool present = false;  // false: the header marks the table absent, size 0
  std::uint32_t size = 0;
};

// header holds 64 bytes for kind 2 and 196 bytes for kinds 4 and 5.
TableSize table_size(const std::uint8_t* header, std::uint32_t kind, std::uint32_t table);
}  // namespace kor
