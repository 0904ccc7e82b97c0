// Version-block lookups over arbitrary bytes: every query must end without reading
// outside the input, in both block forms.
#include <cstddef>
#include <cstdint>

#include "fuzz/version_queries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFF * 4) return 0;
  query_version_block(kor::ByteView(data, static_cast<std::uint32_t>(size)));
  return 0;
}
