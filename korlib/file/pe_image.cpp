/*
 * Locates the NT headers of a file and turns relative virtual addresses into file positions. A
 * successful open comes first, since it sets the header offset, section count and table position
 * used by the rest. The section headers are decoded on first demand into a cache that the searches
 * and translations share.
 */
#include "korlib/file/pe_image.h"

#include "korlib/file/detect.h"

namespace kor {
namespace {
constexpr std::uint32_t kSectionHeaderSize = sizeof(KorSectionEntry);
}  // namespace

Status PeImage::open(ByteView file) {
  std::uint16_t mz = 0;
  if (file.u16(0, mz) != kOk || mz != kMzSignature) return kNotExecutable;
  std::uint32_t nt = 0, sig = 0;
  if (file.u32(kNewHeaderAt, nt) != kOk) return kReadFault;
  // This one check covers the fixed-offset header reads below, which is why their statuses are
  // dropped.
  if (!file.has(nt, kPeHeadersSize)) return kReadFault;
  (void)file.u32(nt, sig);
  if (sig != kPeSignature32) return kReadFault;
  file_ = file;
  nt_ = nt;
  std::uint16_t opt = 0;
  (void)file.u16(nt + 0x06, section_count_);
  (void)file.u16(nt + 0x14, opt);
  // The table follows the 24 bytes of signature and file header and the optional header: nt 0x80
  // with opt 0xE0 gives 0x178.
  section_table_ = add_pos(nt + 24, opt);
  return kOk;
}

const std::vector<PeSection>& PeImage::sections() const {
  if (!decoded_) {
    decoded_ = true;
    sections_.reserve(section_count_);
    for (std::uint32_t i = 0; i < section_count_; ++i) {
      const std::uint32_t at = add_pos(section_table_, kSectionHeaderSize * i);
      ByteView h;
      if (file_.sub(at, kSectionHeaderSize, h) != kOk) break;  // the table runs off the file here
      PeSection s{at, 0, 0, 0};
      (void)h.u32(12, s.va);
      (void)h.u32(16, s.raw_size);
      (void)h.u32(20, s.raw_offset);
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

}  // namespace kor
