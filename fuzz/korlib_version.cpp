// Version-block lookups over arbitrary bytes: every query must end without reading
// outside the input, in both block forms.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "korlib/system/version_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFF * 4) return 0;
  const kor::ByteView block(data, static_cast<std::uint32_t>(size));
  KorVerRootBlock root;
  (void)kor::ver::read_root(block, root);
  std::vector<kor::ver::Translation> t;
  kor::ver::read_translations(block, t);
  kor::ver::Value v;
  for (const auto& tr : t)
    if (kor::ver::find_value(block, tr, "FileDescription", v) == 0 && v.bytes.size()) {
      std::uint8_t last = 0;
      (void)v.bytes.u8(v.bytes.size() - 1, last);
    }
  (void)kor::ver::find_value(block, {0, 0}, "CompanyName", v);
  return 0;
}
