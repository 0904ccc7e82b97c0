// The version-block lookups over the VERSION resources of whole PE files: the
// resource tree is walked as kordump walks it, every version block found is read
// where the file places it, and every query must stay inside the file.
#include <cstddef>
#include <cstdint>

#include "fuzz/version_queries.h"
#include "korlib/file/pe_image.h"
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
    query_version_block(block);
  }
  return 0;
}
