// Every LE/LX walk over arbitrary bytes: must end without reading out of bounds.
#include <cstddef>
#include <cstdint>

#include "korlib/file/nx_walk_all.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kor::nx::Image img;
  if (kor::nx::open_image(kor::ByteView(data, static_cast<std::uint32_t>(size)), img)) return 0;
  if (!img.linear()) return 0;
  (void)nxtest::walk_all(img);
  return 0;
}
