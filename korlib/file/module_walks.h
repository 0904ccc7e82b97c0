// Imported-module walks of NE and LE/LX files over the file's bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "korlib/file/byte_view.h"
#include "korlib/file/context.h"

namespace kor {
// NE: the module reference table is read whole at the first call; each record
// reads one counted name from the imported names table.
class NeModuleWalk {
public:
  // header: the 64-byte NE header copy; nh: its file offset.
  [[nodiscard]] Status next(ByteView file, const std::uint8_t* header, std::uint32_t nh, char (&name)[260],
                            std::uint16_t& reference);
private:
  bool started_ = false;
  std::uint32_t pos_ = 0;
  std::vector<std::uint16_t> refs_;
};

// LE/LX: counted names from the imported module names table, up to the imported
// module count or a zero length byte.
class LxModuleWalk {
public:
  [[nodiscard]] Status next(ByteView file, const std::uint8_t* header, std::uint32_t nh, char (&name)[260]);
  std::uint32_t records() const { return records_; }
private:
  bool started_ = false;
  std::uint32_t at_ = 0;  // file position of the next length byte
  std::uint32_t records_ = 0;
};
}  // namespace kor
