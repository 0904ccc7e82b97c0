// The version-block lookups over the VERSION resources of whole PE files: the
// resource tree is walked as kordump walks it, every version block found is read
// where the file places it, and every query must stay inside the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "korlib/file/pe_image.h"
#include "korlib/system/version_block.h"
#include "tools/kordump/pe_extra.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  const kor::ByteView file(data, static_cast<std::uint32_t>(size));
  kor::PeImage pe;
  if (pe.open(file) != kor::kOk) return 0;
  kordump::Table res;
  kordump::resources(pe, 1000, res);
  constexpr std::uint32_t kVersion = 16;
  for (const kordump::RowView row : res.rows) {
    if (row[1].kind != kordump::Cell::kNum || row[1].n != kVersion) continue;
    kor::ByteView block;
    const auto rva = static_cast<std::uint32_t>(row[6].n), len = static_cast<std::uint32_t>(row[5].n);
    if (file.sub(pe.file_pos(rva, kor::kNoSection), len, block) != kor::kOk) continue;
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
  }
  return 0;
}
