#include "korlib/file/file_window.h"

#include <algorithm>

#include "korlib/file/pe_image.h"

namespace kor {
namespace L = layout::pe;

std::uint64_t view_extent(ByteView probe, std::uint64_t size) {
  if (size <= kViewWhole) return size;
  std::uint64_t end = std::min<std::uint64_t>(size, kViewWhole);  // NE, LE/LX and others: their tables lie early
  PeImage pe;
  if (pe.open(probe) == kOk) {
    const ByteView f = pe.file();
    end = std::max<std::uint64_t>(probe.size(), f.get32(pe.optional() + L::kHeadersSize));
    end = std::max<std::uint64_t>(end, std::uint64_t{pe.section_table()} + L::kSectionHeaderSize * pe.section_count());
    if (pe.sections_cut()) {
      end = kViewMost;  // the table runs past the probe: its sections can lie anywhere
    } else {
      for (const PeSection& s : pe.sections())
        if (s.raw_size) end = std::max<std::uint64_t>(end, std::uint64_t{s.raw_offset} + s.raw_size);
    }
    // The symbols (18 bytes each) and the string table after them, of a size
    // stored there: room for long section names.
    const std::uint64_t symbols = f.get32(pe.nt() + L::kSymbolTable);
    if (symbols)
      end = std::max<std::uint64_t>(end, symbols + std::uint64_t{18} * f.get32(pe.nt() + L::kSymbolCount) + 0x10000);
  }
  return std::min({end, size, kViewMost});
}
}  // namespace kor
