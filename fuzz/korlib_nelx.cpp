// NE and LE/LX detection, the table geometry of their headers and the imported
// module walks over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "korlib/file/detect.h"
#include "korlib/file/ne_lx_core.h"
#include "korlib/file/table_size.h"

using namespace kor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Keeps the size within 32 bits and the bound below from wrapping: at most 0x7FFFFFFF + 20 =
  // 0x80000013.
  if (size > 0x7FFFFFFF) return 0;
  const ByteView file(data, static_cast<std::uint32_t>(size));
  KorContext ctx;
  if (detect(file, ctx, [] { return false; }) != kOk) return 0;
  if (ctx.format != kFormatNe && ctx.format != kFormatLe && ctx.format != kFormatLx) return 0;
  std::uint32_t nh = 0;
  // Detection has accepted the file, so a failure or another header offset here is a disagreement
  // between the two and traps.
  if (new_header(file, nh) != kOk || nh != ctx.new_header_offset()) __builtin_trap();
  // The walkers' view of the file agrees with detection.
  nx::Image img;
  if (nx::open_image(file, img) != kOk || img.hdr_off != nh) __builtin_trap();
  // A walk with more successful steps than the input has bytes, plus 20, is treated as endless and
  // traps.
  const std::uint32_t bound = file.size() + 20;
  char name[KOR_PATH];
  if (ctx.format == kFormatNe) {
    for (std::uint32_t id = 0; id <= 15; ++id)
      (void)table_size(ByteView(ctx.ne->data(), kNeHeaderSize), kHeaderKindNe, id);
    nx::ModuleRefsWalk w;
    std::uint16_t ref = 0;
    Status st = w.start(img);
    // Any status but kOk ends the walk, so a damaged table is a normal outcome; a failed start
    // skips the loop.
    for (std::uint32_t n = 0; st == kOk && (st = w.next(name, ref)) == kOk; ++n)
      if (n > bound) __builtin_trap();
  } else {
    // The sizes are ignored; the calls only exercise the header reads for each id.
    for (std::uint32_t id = 0; id <= 13; ++id)
      (void)table_size(ByteView(ctx.lx->data(), kLxHeaderSize), kHeaderKindLx, id);
    nx::LxNamesWalk w;
    std::uint8_t len = 0;
    Status st = w.start(img, nx::LxNameList::kModules);
    for (std::uint32_t n = 0; st == kOk && (st = w.next(name, len)) == kOk; ++n)
      if (n > bound) __builtin_trap();
  }
  return 0;
}
