// Every NE walk over arbitrary bytes: must end without reading out of bounds.
#include <cstddef>
#include <cstdint>

#include "korlib/file/nx_walk_all.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kor::nx::Image img;
  if (kor::nx::open_image(kor::ByteView(data, static_cast<std::uint32_t>(size)), img)) return 0;
  if (img.kind != kor::kHeaderKindNe) return 0;
  (void)nxtest::walk_all(img);
  char name[256];
  (void)kor::nx::imported_entry_name(img, size > 70 ? static_cast<std::uint16_t>(data[68] | data[69] << 8) : 0, name);
  return 0;
}
