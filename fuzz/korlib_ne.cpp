// Every NE walk over arbitrary bytes, and the lookups by offset and ordinal that
// callers make with numbers of their own: each must end without reading out of bounds.
#include <cstddef>
#include <cstdint>

#include "korlib/file/nx_walk_all.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kor::nx::Image img;
  if (kor::nx::open_image(kor::ByteView(data, static_cast<std::uint32_t>(size)), img)) return 0;
  if (img.kind != kor::kHeaderKindNe) return 0;
  (void)nxtest::walk_all(img);
  // The last bytes choose the offsets and ordinals looked up.
  const auto word = [&](std::size_t back) {
    return static_cast<std::uint16_t>(size >= back ? data[size - back] | data[size - back + 1] << 8 : 0);
  };
  char name[256];
  (void)kor::nx::imported_entry_name(img, size > 70 ? static_cast<std::uint16_t>(data[68] | data[69] << 8) : 0, name);
  for (std::size_t back : {2, 4, 6}) {
    kor::nx::resource_name_at(img, word(back), name);
    if (__builtin_strlen(name) >= sizeof name) __builtin_trap();
  }
  kor::nx::ListExportNames names;
  kor::nx::ExportsWalk ew;
  if (ew.start(img, names) == kor::kOk) {
    std::uint8_t source = 0;
    for (std::uint16_t ordinal : {word(2), word(4), std::uint16_t{1}, std::uint16_t{0xFFFF}})
      if (names.find(ordinal, source, name) && __builtin_strlen(name) >= sizeof name) __builtin_trap();
  }
  return 0;
}
