/*
 * Turns a stored value into display text and works out how that text is placed. value_text picks
 * the path by store type: text is copied straight to the caller's buffer, while numbers and times
 * are built in a work buffer first and then copied, cut to fit. A format word steers number base,
 * digit grouping, time style, ellipsis and alignment. Nothing is kept here between calls.
 */
#include "lumgrid/core/text.h"

#include <cstdio>
#include <cstring>

namespace lum {
namespace {
// Store type codes, as the store defines them.
enum : std::uint32_t {
  kText = 0, kShort = 1, kLong = 2, kFloat = 3, kDouble = 4, kByte = 5, kWord = 6, kDword = 7,
  kBinary = 8, kFixed = 9, kTime = 10
};

template <class T>
T load(const void* p) {
  // Copying by bytes lets the pointer have any alignment; it must cover sizeof(T) bytes.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool ieq_dash(const char* s) { return s[0] == '-' && s[1] == 0; }

// An integer type: its value widened as the type's conversion takes it, and its widths.
struct IntForm {
  std::uint32_t bits;       // the value as a 32-bit pattern (sign-extended for signed types)
  unsigned hex_width;       // 2, 4 or 8
  unsigned bin_width;       // 8, 16 or 32
  const char* dec_format;   // plain decimal
  bool is_signed;
};

bool int_form(std::uint32_t type, const void* v, IntForm& out) {
  switch (type) {
    case kByte: out = {load<std::uint8_t>(v), 2, 8, "%hu", false}; return true;
    case kShort:
      out = {static_cast<std::uint32_t>(static_cast<std::int32_t>(load<std::int16_t>(v))), 4, 16, "%hd", true};
      return true;
    case kWord: out = {load<std::uint16_t>(v), 4, 16, "%hu", false}; return true;
    case kLong: out = {load<std::uint32_t>(v), 8, 32, "%ld", true}; return true;
    case kDword: out = {load<std::uint32_t>(v), 8, 32, "%lu", false}; return true;
    default: return false;
  }
}

void int_text(const IntForm& n, std::uint32_t f, Platform& platform, Pass& pass, char* work) {
  const std::uint32_t base = f & kBaseMask;
  if (base == kHex) {
    // "0x" + "%0" + width digit + X or x: at most "0x%08X" and its NUL.
    char format[8];
    // The width only pads: a byte of 10 gives 0A, or 0x0a with the prefix and lowercase bits.
    std::snprintf(format, sizeof format, "%s%%0%u%s", (f & kPrefix) ? "0x" : "", n.hex_width,
                  (f & kLowercase) ? "x" : "X");
    std::snprintf(work, kWorkBuffer, format, static_cast<unsigned>(n.bits));
  } else if (base != 0) {
    platform.binary_text(n.bits, n.bin_width, work);
  } else if (f & kThousands) {
    group_digits(work, n.bits, pass.thousands_separator());
  } else if (n.is_signed) {
    std::snprintf(work, kWorkBuffer, "%ld", static_cast<long>(static_cast<std::int32_t>(n.bits)));
  } else {
    std::snprintf(work, kWorkBuffer, "%lu", static_cast<unsigned long>(n.bits));
  }
}
}  // namespace

void copy_cut(char* out, std::size_t cap, const char* src) {
  if (cap == 0) return;
  std::size_t n = 0;
  // One byte is held back for the NUL, so abcdef into 4 bytes becomes abc.
  while (n + 1 < cap && src[n]) {
    out[n] = src[n];
    ++n;
  }
  out[n] = 0;
}

void group_digits(char* buf, std::uint32_t value, char sep) {
  // 4294967295 has ten digits, which with the NUL just fill this; three separators on top make the
  // 14 bytes asked of buf.
  char digits[11];
  const int n = std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(value));
  std::size_t o = 0;
  for (int i = 0; i < n; ++i) {
    buf[o++] = digits[i];
    const int left = n - 1 - i;  // digits still to come
    // A separator goes in while a multiple of three digits is left: 1234567 gets one after the 1
    // and one after the 4.
    if (sep && left > 0 && left % 3 == 0) buf[o++] = sep;
  }
  buf[o] = 0;
}

bool value_text(std::uint32_t type, const void* value, std::uint32_t f, Platform& platform, Pass& pass,
                char* out, std::size_t cap) {
  if (type == kBinary || type == kFixed || type > kTime) return false;
  if (cap == 0) return true;
  // Set before the null test, so a null value leaves a terminated empty text and still returns
  // true.
  out[0] = 0;
  if (!value) return true;
  char work[kWorkBuffer];
  work[0] = 0;
  IntForm n{};
  if (type == kText) {
    copy_cut(out, cap, static_cast<const char*>(value));
    return true;
  }
  if (int_form(type, value, n)) {
    int_text(n, f, platform, pass, work);
  } else if (type == kFloat) {
    std::snprintf(work, sizeof work, "%.2f", static_cast<double>(load<float>(value)));
  } else if (type == kDouble) {
    std::snprintf(work, sizeof work, "%.2f", load<double>(value));
  } else {  // kTime
    const std::uint32_t t = load<std::uint32_t>(value);
    const std::uint32_t field = (f >> kTimeShift) & kTimeMask;
    // Fixed-width digits from year down to minute, so these texts sort by time. A failed
    // conversion or a year of 0 leaves the text empty.
    if (field >= 2) {
      TimeParts p;
      if (platform.time_parts(t, p) && p.year != 0)
        std::snprintf(work, sizeof work, "%04u%02u%02u%02u%02u", unsigned{p.year}, unsigned{p.month},
                      unsigned{p.day}, unsigned{p.hour}, unsigned{p.minute});
    } else {
      char date[80] = {};
      if (platform.date_text(t, field == 0 ? 1 : 2, date)) copy_cut(work, sizeof work, date);
    }
    // A date text of just a dash is shown as empty.
    if (ieq_dash(work)) work[0] = 0;
  }
  copy_cut(out, cap, work);
  return true;
}

std::uint32_t alignment(std::uint32_t f) {
  // A field of 3 counts as centred, like 1. The results equal the drawing flags for left, centred
  // and right, so placement_flags can OR them in unshifted.
  const std::uint32_t a = (f >> kAlignShift) & 3;
  return a == 2 ? 2 : (a == 0 ? 0 : 1);
}

std::uint32_t placement_flags(std::uint32_t f) {
  constexpr std::uint32_t kBase = 0x824;  // no prefix, single line, centred vertically
  std::uint32_t flags = kBase | alignment(f);
  switch ((f >> kEllipsisShift) & 3) {
    case 1: flags |= 0x8000; break;   // end ellipsis
    case 2: flags |= 0x4000; break;   // path ellipsis
    case 3: flags |= 0x40000; break;  // word ellipsis
  }
  return flags;
}
}  // namespace lum
