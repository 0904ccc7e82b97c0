// A PE file's bytes with its NT headers located, and the one translation from a
// relative virtual address to a file position. Every read goes through ByteView;
// every position comes from the named layout (layout/pe.h). Both forms of the
// optional header are read where their magic places the fields.
#pragma once
#include <cstdint>
#include <vector>

#include "korlib/file/byte_view.h"
#include "korlib/file/context.h"
#include "korlib/file/detect.h"
#include "korlib/file/layout/pe.h"

namespace kor {
struct PeSection {
  std::uint32_t header;  // file offset of the 40-byte section header
  std::uint32_t va;
  std::uint32_t raw_size;
  std::uint32_t raw_offset;
  bool holds(std::uint32_t rva) const { return rva >= va && rva - va < raw_size; }  // no wrap
};

inline constexpr int kNoSection = -1;

class PeImage {
public:
  // 0x20000001 without "MZ"; 30 when fewer than 248 bytes follow the new-header
  // offset or the signature is not "PE\0\0".
  [[nodiscard]] Status open(ByteView file);

  ByteView file() const { return file_; }
  std::uint32_t nt() const { return nt_; }
  // File offset of the optional header.
  std::uint32_t optional() const { return nt_ + layout::pe::kOptional; }
  // The 64-bit form (magic 0x20B): wider image base, sizes and import thunks, the
  // directories 16 bytes later.
  bool wide() const { return wide_; }
  const layout::pe::OptionalForm& form() const { return layout::pe::form(wide_); }
  std::uint64_t image_base() const { return image_base_; }
  std::uint16_t section_count() const { return section_count_; }
  // File offset of the section table; saturated when it lies beyond 4 GiB.
  std::uint32_t section_table() const { return section_table_; }
  // A directory entry that lies past the end of the file reads as 0 (absent).
  std::uint32_t dir_rva(unsigned i) const { return u32_at(dir_at(i)); }
  std::uint32_t dir_size(unsigned i) const { return u32_at(dir_at(i) + 4); }

  // The header record handed out for KOR_HEADER_PE: the NT headers in the 32-bit
  // form. A 64-bit file's fields move to their 32-bit places; the magic stays
  // 0x20B; it has no base of data (0); a 64-bit value above 0xFFFFFFFF (image
  // base, stack and heap sizes) is given as 0xFFFFFFFF.
  void header_record(std::uint8_t (&out)[layout::pe::kRecordSize]) const;

  // The section headers that lie inside the file, in file order (decoded once).
  const std::vector<PeSection>& sections() const;
  // First section in file order whose [va, va + raw size) holds rva.
  int section_holding(std::uint32_t rva) const;
  // The section table runs off the file: a search that finds no section would have
  // read past the end, which is a read fault, not "no section".
  bool sections_cut() const { return sections().size() < section_count_; }
  // File position of rva: `first` is tried before the others; an address that no
  // section holds is taken as a file position, unless the section table is cut
  // (then a position no file holds). The result may lie past the end.
  std::uint32_t file_pos(std::uint32_t rva, int first) const;
  // The NUL-terminated text at a file position, as ByteView::text reads it; but
  // where the loader maps the headers' addresses on past the file's end, it
  // reads zeros there, so a text that the file ends in ends with the file.
  [[nodiscard]] Status text(std::uint32_t pos, char* out, std::uint32_t cap) const;
  // Where a table that the loader reads at `rva` begins: kOk with the section
  // that holds it, or kNoSection for one in the headers as the loader maps them
  // (below their stated size; below the image's size when the section alignment
  // is under a page, as the loader then maps the file as it is). kEndOfList when
  // rva is 0 or the loader maps no file bytes there; a read fault when no section
  // read holds it and the section table runs off the file.
  [[nodiscard]] Status locate(std::uint32_t rva, int& section) const;

private:
  std::uint32_t dir_at(unsigned i) const { return add_pos(dirs_, layout::pe::kDirectoryEntrySize * i); }
  std::uint32_t u32_at(std::uint32_t off) const {
    std::uint32_t v = 0;
    (void)file_.u32(off, v);  // outside the file: 0
    return v;
  }
  ByteView file_;
  std::uint32_t nt_ = 0;
  bool wide_ = false;
  std::uint64_t image_base_ = 0;
  std::uint32_t dirs_ = 0;          // file offset of directory 0
  std::uint32_t headers_span_ = 0;  // addresses below it map to the same file offsets
  std::uint16_t section_count_ = 0;
  std::uint32_t section_table_ = 0;
  mutable bool decoded_ = false;
  mutable std::vector<PeSection> sections_;
};

}  // namespace kor
