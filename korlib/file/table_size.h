// Table geometry of NE and LE/LX headers: a table runs from its offset to the next
// present table of its area, or to the end of the area.
#pragma once
#include <cstdint>

#include "korlib/file/byte_view.h"
#include "korlib/file/codes.h"

namespace kor {
struct TableSize {
  Status status = 0;     // 87 for a bad header, kind or id
  bool present = false;  // false: the header marks the table absent, size 0
  std::uint32_t size = 0;
};

// The header copy of a kind: 64 bytes for kind 2, 196 bytes for kinds 4 and 5; a
// shorter view is refused like a kind that does not exist.
TableSize table_size(ByteView header, std::uint32_t kind, std::uint32_t table);

// The bytes a header of `kind` holds (0 for a kind without tables).
std::uint32_t table_header_size(std::uint32_t kind);
}  // namespace kor
