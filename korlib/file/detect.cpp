#include "korlib/file/detect.h"

#include <cstring>

#include "korlib/file/layout/lx.h"
#include "korlib/file/layout/ne.h"
#include "korlib/file/pe_image.h"

namespace kor {
namespace {
void set_codes(KorContext& ctx, std::uint32_t format, std::int32_t type, std::int32_t platform) {
  ctx.format = format;
  ctx.type = type;
  ctx.platform = platform;
}

template <std::size_t N>
Status copy_header(ByteView file, std::uint32_t at, std::unique_ptr<std::array<std::uint8_t, N>>& out) {
  // A short read drops the array again, so a non-null pointer filled here stands for a complete
  // copy.
  out = std::make_unique<std::array<std::uint8_t, N>>();
  if (file.bytes(at, out->data(), N) != kOk) {
    out.reset();
    return kNotExecutable;
  }
  return kOk;
}

template <std::size_t N>
ByteView view_of(const std::array<std::uint8_t, N>& a) {
  return ByteView(a.data(), N);
}

}  // namespace

std::int32_t linear_module_type(std::uint32_t module_flags) {
  switch (module_flags & 0x38000u) {
    case 0x00000: return kTypeApplication;
    case 0x08000:   // library
    case 0x18000: return kTypeDll;  // protected-memory library
    case 0x20000:   // physical device driver
    case 0x28000: return kTypeDriver;  // virtual device driver
    default: return kTypeUnknown;      // a value the field does not define
  }
}

Status detect(ByteView file, KorContext& ctx, const std::function<bool()>& is_typelib) {
  ctx.dos = std::make_unique<std::array<std::uint8_t, kDosHeaderSize>>();
  if (file.bytes(0, ctx.dos->data(), kDosHeaderSize) != kOk) return kNotExecutable;
  if (view_of(*ctx.dos).get16(0) != kMzSignature) {
    if (!is_typelib()) return kNotExecutable;
    set_codes(ctx, kFormatTypeLib, kTypeTypeLib, kPlatformWindows);
    return kOk;
  }
  const std::uint32_t nh = ctx.new_header_offset();
  std::uint16_t sig = 0;
  // No new header, or one that cannot be read: a plain DOS program.
  if (nh == 0 || file.u16(nh, sig) != kOk) {
    set_codes(ctx, kFormatDos, kTypeApplication, kPlatformDos);
    return kOk;
  }
  switch (sig) {
    case kPeSignature: {
      PeImage pe;
      if (auto st = pe.open(file)) return st;
      ctx.pe = std::make_unique<std::array<std::uint8_t, kPeHeadersSize>>();
      std::uint8_t record[kPeHeadersSize];
      pe.header_record(record);
      std::memcpy(ctx.pe->data(), record, sizeof record);
      const std::uint16_t chars = view_of(*ctx.pe).get16(layout::pe::kCharacteristics);
      set_codes(ctx, kFormatPe, (chars & layout::pe::kCharDll) ? kTypeDll : kTypeApplication, kPlatformWindows);
      return kOk;
    }
    case kNeSignature: {
      if (auto st = copy_header(file, nh, ctx.ne)) return st;
      const ByteView h = view_of(*ctx.ne);
      namespace ne = layout::ne;
      set_codes(ctx, kFormatNe, (h.get16(ne::kFlags) & ne::kFlagMultipleData) ? kTypeApplication : kTypeDll,
                h.get8(ne::kTargetOs) == ne::kOsOs2 ? kPlatformOs2 : kPlatformWindows);
      return kOk;
    }
    case kLeSignature:
    case kLxSignature: {
      if (auto st = copy_header(file, nh, ctx.lx)) return st;
      const ByteView h = view_of(*ctx.lx);
      const std::uint32_t format = sig == kLeSignature ? kFormatLe : kFormatLx;
      if (h.get16(layout::lx::kTargetOs) == layout::lx::kOsOs2)
        set_codes(ctx, format, linear_module_type(h.get32(layout::lx::kModuleFlags)), kPlatformOs2);
      else
        set_codes(ctx, format, kTypeDriver, kPlatformWindows);
      return kOk;
    }
    default:
      set_codes(ctx, kFormatDos, kTypeApplication, kPlatformDos);
      return kOk;
  }
}

Status new_header(ByteView file, std::uint32_t& offset) {
  if (file.size() < kDosHeaderSize) return kReadFault;
  // The size test must come first: the offset field spans bytes 0x3C to 0x3F, the last four of the
  // 64.
  const std::uint32_t nh = file.get32(kNewHeaderAt);
  if (file.get16(0) != kMzSignature || nh == 0) return kNotExecutable;
  offset = nh;
  return kOk;
}
}  // namespace kor
