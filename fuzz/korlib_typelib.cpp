// The type-library structure check over arbitrary bytes: it must end without
// reading outside the input.
#include <cstddef>
#include <cstdint>

#include "korlib/file/typelib_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  (void)kor::type_library_sound(kor::ByteView(data, static_cast<std::uint32_t>(size)));
  return 0;
}
