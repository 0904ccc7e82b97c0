// The queries the fuzz targets put to a version block: the root, the translations,
// values of each translation and of none; the last byte of a value found is read,
// so a value that ends outside the block shows.
#pragma once
#include <cstdint>
#include <vector>

#include "korlib/system/version_block.h"

inline void query_version_block(const kor::ByteView& block) {
  KorVerRootBlock root;
  (void)kor::ver::read_root(block, root);
  std::vector<kor::ver::Translation> t;
  kor::ver::read_translations(block, t);
  kor::ver::Value v;
  for (const auto& tr : t)
    for (const char* name : {"FileDescription", "FileVersion", "CompanyName"})
      if (kor::ver::find_value(block, tr, name, v) == 0 && v.bytes.size()) {
        std::uint8_t last = 0;
        (void)v.bytes.u8(v.bytes.size() - 1, last);
      }
  (void)kor::ver::find_value(block, {0, 0}, "CompanyName", v);
}
