#include "korlib/file/detect.h"

#include "korlib/file/pe_image.h"

namespace kor {
namespace {
constexpr std::uint16_t kMz = 0x5A4D, kPe = 0x4550, kNe = 0x454E, kLe = 0x454C, kLx = 0x584C;

void set_codes(KorContext& ctx, std::uint32_t format, std::int32_t type, std::int32_t platform) {
  ctx.format = format;
  ctx.type = type;
  ctx.platform = platform;
}

template <std::size_t N>
Status copy_header(ByteView file, std::uint32_t at, std::unique_ptr<std::array<std::uint8_t, N>>& out) {
  out = std::make_unique<std::array<std::uint8_t, N>>();
  if (file.bytes(at, out->data(), N) != kOk) {
    out.reset();
    return kNotExecutable;
  }
  return kOk;
}
}  // namespace

Status detect(ByteView file, KorContext& ctx, const std::function<bool()>& is_typelib) {
  ctx.dos = std::make_unique<std::array<std::uint8_t, kDosHeaderSize>>();
  if (file.bytes(0, ctx.dos->data(), kDosHeaderSize) != kOk) return kNotExecutable;
  std::uint16_t mz = 0;
  (void)file.u16(0, mz);
  if (mz != kMz) {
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
    case kPe: {
      PeImage pe;
      if (auto st = pe.open(file)) return st;
      if (auto st = copy_header(file, pe.nt(), ctx.pe)) return st;
      std::uint16_t chars = 0;
      (void)file.u16(pe.nt() + 0x16, chars);
      set_codes(ctx, kFormatPe, (chars & 0x2000) ? kTypeDll : kTypeApplication, kPlatformWindows);
      return kOk;
    }
    case kNe: {
      if (auto st = copy_header(file, nh, ctx.ne)) return st;
      const auto& h = *ctx.ne;
      const std::uint16_t flags = static_cast<std::uint16_t>(h[0x0C] | h[0x0D] << 8);
      set_codes(ctx, kFormatNe, (flags & 0x0002) ? kTypeApplication : kTypeDll,
                h[0x36] == 1 ? kPlatformOs2 : kPlatformWindows);
      return kOk;
    }
    case kLe:
    case kLx: {
      if (auto st = copy_header(file, nh, ctx.lx)) return st;
      const auto& h = *ctx.lx;
      const std::uint16_t os = static_cast<std::uint16_t>(h[0x0A] | h[0x0B] << 8);
      const std::uint32_t mflags = static_cast<std::uint32_t>(h[0x10]) | static_cast<std::uint32_t>(h[0x11]) << 8 |
                                   static_cast<std::uint32_t>(h[0x12]) << 16 |
                                   static_cast<std::uint32_t>(h[0x13]) << 24;
      const std::uint32_t format = sig == kLe ? kFormatLe : kFormatLx;
      if (os == 1)
        set_codes(ctx, format, (mflags & 0x2) ? kTypeApplication : kTypeDll, kPlatformOs2);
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
  std::uint16_t mz = 0;
  std::uint32_t nh = 0;
  (void)file.u16(0, mz);
  (void)file.u32(0x3C, nh);
  if (mz != kMz || nh == 0) return kNotExecutable;
  offset = nh;
  return kOk;
}
}  // namespace kor
