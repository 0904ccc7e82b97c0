// PE detection and every PE walk over arbitrary bytes: each must end without
// reading outside the input.
#include <cstddef>
#include <cstdint>

#include "korlib/file/detect.h"
#include "korlib/file/pe_walks.h"

using namespace kor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  const ByteView file(data, static_cast<std::uint32_t>(size));
  KorContext ctx;
  if (detect(file, ctx, [] { return false; }) != kOk || ctx.format != kFormatPe) return 0;
  PeImage pe;
  if (pe.open(file) != kOk) __builtin_trap();  // detection accepted these headers
  const std::uint32_t bound = file.size() + 20;

  PeSectionWalk sections;
  KorSectionEntry header;
  for (std::uint32_t n = 0; sections.next(pe, header) == kOk; ++n)
    if (n > bound) __builtin_trap();
  for (std::uint32_t i = 0; i < kDataDirectoryCount; ++i) {
    KorDataDirectory d{};
    (void)data_directory(pe, i, d);
  }
  PeModuleWalk modules;
  char name[260];
  for (std::uint32_t n = 0; modules.next(pe, name) == kOk; ++n) {
    if (n > bound) __builtin_trap();
    if (n > 64) continue;  // a chain of long lists is linear per module: keep runs short
    KorPeImport rec;
    for (std::uint32_t k = 0; modules.next_import(pe, rec, name) == kOk; ++k)
      if (k > bound) __builtin_trap();
  }
  PeExportWalk exports;
  KorPeExport e;
  for (std::uint32_t n = 0; exports.next(pe, e) == kOk; ++n) {
    if (n > bound) __builtin_trap();
    if (e.name[sizeof e.name - 1] || e.forwarder[sizeof e.forwarder - 1]) __builtin_trap();
  }
  return 0;
}
