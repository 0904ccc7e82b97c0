#include "korlib/file/pe_image.h"

#include <cstring>

namespace kor {
namespace L = layout::pe;

namespace {
// Below this section alignment the loader maps the file as it is: headers and
// sections at their file offsets.
constexpr std::uint32_t kPage = 0x1000;
}  // namespace

Status PeImage::open(ByteView file) {
  std::uint16_t mz = 0;
  if (file.u16(0, mz) != kOk || mz != kMzSignature) return kNotExecutable;
  std::uint32_t nt = 0, sig = 0;
  if (file.u32(kNewHeaderAt, nt) != kOk) return kReadFault;
  if (!file.has(nt, kPeHeadersSize)) return kReadFault;
  (void)file.u32(nt + L::kSignature, sig);
  if (sig != kPeSignature32) return kReadFault;
  file_ = file;
  nt_ = nt;
  std::uint16_t opt_size = 0, magic = 0;
  (void)file.u16(nt + L::kSectionCount, section_count_);
  (void)file.u16(nt + L::kOptionalSize, opt_size);
  section_table_ = add_pos(optional(), opt_size);
  // The fields below lie inside the 248 bytes checked above.
  const ByteView opt(file.data() + optional(), kPeHeadersSize - L::kOptional);
  (void)opt.u16(L::kMagic, magic);
  wide_ = magic == L::kMagic64;
  if (wide_) {
    image_base_ = static_cast<std::uint64_t>(opt.get32(L::kImageBase64 + 4)) << 32 | opt.get32(L::kImageBase64);
  } else {
    image_base_ = opt.get32(L::kImageBase32);
  }
  dirs_ = optional() + form().directories;
  // The loader maps the headers' bytes at their own addresses; a file without
  // sections (or with sections under a page apart) keeps its code and tables there.
  headers_span_ = opt.get32(L::kHeadersSize);
  if (opt.get32(L::kSectionAlignment) < kPage && opt.get32(L::kImageSize) > headers_span_)
    headers_span_ = opt.get32(L::kImageSize);
  return kOk;
}

void PeImage::header_record(std::uint8_t (&out)[L::kRecordSize]) const {
  std::memset(out, 0, sizeof out);
  if (!wide_) {
    (void)file_.bytes(nt_, out, sizeof out);  // checked at open
    return;
  }
  auto put32 = [&](std::uint32_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  auto clamp = [](std::uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v); };
  auto get64 = [&](std::uint32_t off) {
    return static_cast<std::uint64_t>(u32_at(add_pos(off, 4))) << 32 | u32_at(off);
  };
  // Signature, file header and the fields both forms keep in one place.
  (void)file_.bytes(nt_, out, L::kOptional + L::kDataBase32);
  (void)file_.bytes(optional() + L::kSectionAlignment, out + L::kOptional + L::kSectionAlignment,
                    L::kStackReserve - L::kSectionAlignment);
  const std::uint32_t o = L::kOptional;
  put32(o + L::kImageBase32, clamp(image_base_));
  for (unsigned i = 0; i < 4; ++i)
    put32(o + L::kForm32.size_field(i), clamp(get64(optional() + L::kForm64.size_field(i))));
  put32(o + L::kForm32.loader_flags, u32_at(optional() + L::kForm64.loader_flags));
  put32(o + L::kForm32.directory_count, u32_at(optional() + L::kForm64.directory_count));
  for (unsigned i = 0; i < L::kDirectoryCount; ++i) {
    put32(o + L::kForm32.directories + L::kDirectoryEntrySize * i, dir_rva(i));
    put32(o + L::kForm32.directories + L::kDirectoryEntrySize * i + 4, dir_size(i));
  }
}

const std::vector<PeSection>& PeImage::sections() const {
  if (!decoded_) {
    decoded_ = true;
    sections_.reserve(section_count_);
    for (std::uint32_t i = 0; i < section_count_; ++i) {
      const std::uint32_t at = add_pos(section_table_, L::kSectionHeaderSize * i);
      ByteView h;
      if (file_.sub(at, L::kSectionHeaderSize, h) != kOk) break;  // the table runs off the file here
      PeSection s{at, 0, 0, 0};
      (void)h.u32(L::kSectionVirtualAddress, s.va);
      (void)h.u32(L::kSectionRawSize, s.raw_size);
      (void)h.u32(L::kSectionRawOffset, s.raw_offset);
      sections_.push_back(s);
    }
  }
  return sections_;
}

int PeImage::section_holding(std::uint32_t rva) const {
  const auto& secs = sections();
  for (std::size_t i = 0; i < secs.size(); ++i)
    if (secs[i].holds(rva)) return static_cast<int>(i);
  return kNoSection;
}

std::uint32_t PeImage::file_pos(std::uint32_t rva, int first) const {
  const auto& secs = sections();
  // With va 0x1000 and raw_offset 0x400, rva 0x1234 becomes 0x634.
  if (first >= 0 && static_cast<std::size_t>(first) < secs.size() && secs[first].holds(rva))
    return rva - secs[first].va + secs[first].raw_offset;  // wraps like the loader's sum
  const int i = section_holding(rva);
  if (i == kNoSection) return sections_cut() ? 0xFFFFFFFFu : rva;
  return rva - secs[i].va + secs[i].raw_offset;
}

Status PeImage::text(std::uint32_t pos, char* out, std::uint32_t cap) const {
  const Status st = file_.text(pos, out, cap);
  if (st != kReadFault || pos >= file_.size() || headers_span_ <= file_.size()) return st;
  // Fewer than cap bytes are left (else the text would have been cut), none a NUL.
  const std::uint32_t n = file_.size() - pos;
  if (file_.bytes(pos, out, n) != kOk) return kReadFault;
  out[n < cap ? n : cap - 1] = 0;
  return kOk;
}

Status PeImage::locate(std::uint32_t rva, int& section) const {
  section = kNoSection;
  if (rva == 0) return kEndOfList;
  section = section_holding(rva);
  if (section != kNoSection) return kOk;
  if (sections_cut()) return kReadFault;
  return rva < headers_span_ ? kOk : kEndOfList;
}

}  // namespace kor
