// NE and LE/LX detection, the table geometry of their headers and the imported
// module walks over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "korlib/file/detect.h"
#include "korlib/file/module_walks.h"
#include "korlib/file/table_size.h"

using namespace kor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  const ByteView file(data, static_cast<std::uint32_t>(size));
  KorContext ctx;
  if (detect(file, ctx, [] { return false; }) != kOk) return 0;
  std::uint32_t nh = 0;
  if (ctx.format == kFormatNe || ctx.format == kFormatLe || ctx.format == kFormatLx) {
    if (new_header(file, nh) != kOk || nh != ctx.new_header_offset()) __builtin_trap();
  }
  const std::uint32_t bound = file.size() + 20;
  char name[260];
  if (ctx.format == kFormatNe) {
    for (std::uint32_t id = 0; id <= 15; ++id) (void)table_size(ctx.ne->data(), kHeaderKindNe, id);
    NeModuleWalk w;
    std::uint16_t ref = 0;
    for (std::uint32_t n = 0; w.next(file, ctx.ne->data(), nh, name, ref) == kOk; ++n)
      if (n > bound) __builtin_trap();
  } else if (ctx.format == kFormatLe || ctx.format == kFormatLx) {
    for (std::uint32_t id = 0; id <= 13; ++id) (void)table_size(ctx.lx->data(), kHeaderKindLx, id);
    LxModuleWalk w;
    for (std::uint32_t n = 0; w.next(file, ctx.lx->data(), nh, name) == kOk; ++n)
      if (n > bound) __builtin_trap();
  }
  return 0;
}
