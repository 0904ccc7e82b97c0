// The one reader of file bytes: every read checks offset and length against the
// bytes that exist and fails with the read-fault status instead of running past
// the end. Also built natively for the sanitizer tests and the fuzz targets.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/status.h"

namespace kor {
using suite::Status;
inline constexpr Status kOk = suite::kOk;
inline constexpr Status kReadFault = suite::kReadFault;

class ByteView {
public:
  constexpr ByteView(const std::uint8_t* p = nullptr, std::uint32_t n = 0) : p_(p), n_(n) {}
  constexpr std::uint32_t size() const { return n_; }
  constexpr const std::uint8_t* data() const { return p_; }
  // Subtraction, so off + len never wraps.
  constexpr bool has(std::uint32_t off, std::uint32_t len) const { return off <= n_ && len <= n_ - off; }
  [[nodiscard]] Status sub(std::uint32_t off, std::uint32_t len, ByteView& out) const {
    if (!has(off, len)) return kReadFault;
    out = ByteView(p_ + off, len);
    return kOk;
  }
  [[nodiscard]] Status u8(std::uint32_t off, std::uint8_t& out) const {
    if (!has(off, 1)) return kReadFault;
    out = p_[off];
    return kOk;
  }
  [[nodiscard]] Status u16(std::uint32_t off, std::uint16_t& out) const {
    if (!has(off, 2)) return kReadFault;
    out = static_cast<std::uint16_t>(p_[off] | p_[off + 1] << 8);
    return kOk;
  }
  [[nodiscard]] Status u32(std::uint32_t off, std::uint32_t& out) const {
    if (!has(off, 4)) return kReadFault;
    out = static_cast<std::uint32_t>(p_[off]) | static_cast<std::uint32_t>(p_[off + 1]) << 8 |
          static_cast<std::uint32_t>(p_[off + 2]) << 16 | static_cast<std::uint32_t>(p_[off + 3]) << 24;
    return kOk;
  }
  [[nodiscard]] Status bytes(std::uint32_t off, void* dst, std::uint32_t len) const {
    if (!has(off, len)) return kReadFault;
    if (len) std::memcpy(dst, p_ + off, len);
    return kOk;
  }
  // Fields of a view already checked to hold them (a record read whole, a header
  // copy of known size): the value, or 0 outside the view.
  std::uint8_t get8(std::uint32_t off) const { return off < n_ ? p_[off] : 0; }
  std::uint16_t get16(std::uint32_t off) const {
    std::uint16_t v = 0;
    (void)u16(off, v);
    return v;
  }
  std::uint32_t get32(std::uint32_t off) const {
    std::uint32_t v = 0;
    (void)u32(off, v);
    return v;
  }
  // Copies the NUL-terminated text at `off` into out[cap] (cap > 0), reading at most
  // cap bytes. A text longer than the field is cut to cap - 1 characters; one that
  // meets the end of the bytes before its NUL is a read fault (out left empty).
  [[nodiscard]] Status text(std::uint32_t off, char* out, std::uint32_t cap) const {
    out[0] = 0;
    if (off >= n_) return kReadFault;
    const std::uint32_t left = n_ - off;
    const char* s = reinterpret_cast<const char*>(p_ + off);
    const void* z = std::memchr(s, 0, std::min(left, cap));
    std::uint32_t len;
    if (z) {
      len = std::min(static_cast<std::uint32_t>(static_cast<const char*>(z) - s), cap - 1);
    } else if (left <= cap) {
      return kReadFault;  // the bytes end inside the text
    } else {
      len = cap - 1;  // longer than the field: cut
    }
    std::memcpy(out, s, len);
    out[len] = 0;
    return kOk;
  }
  // Text up to the first NUL within min(max, bytes left). No NUL: an error, never strlen.
  [[nodiscard]] Status cstr(std::uint32_t off, std::uint32_t max, std::string_view& out) const {
    if (off >= n_) return kReadFault;
    const char* s = reinterpret_cast<const char*>(p_ + off);
    const void* z = std::memchr(s, 0, std::min(n_ - off, max));
    if (!z) return kReadFault;
    out = std::string_view(s, static_cast<std::size_t>(static_cast<const char*>(z) - s));
    return kOk;
  }

private:
  const std::uint8_t* p_;
  std::uint32_t n_;
};
}  // namespace kor
