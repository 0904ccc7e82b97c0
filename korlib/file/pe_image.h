// A PE file's bytes with its NT headers located, and the one translation from a
// relative virtual address to a file position. Every read goes through ByteView.
#pragma once
#include <cstdint>
#include <vector>

#include "korlib/file/byte_view.h"
#include "korlib/file/context.h"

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
  std::uint16_t section_count() const { return section_count_; }
  // File offset of the section table; saturated when it lies beyond 4 GiB.
  std::uint32_t section_table() const { return section_table_; }
  std::uint32_t dir_rva(unsigned i) const { return u32_at(nt_ + 0x78 + 8 * i); }
  std::uint32_t dir_size(unsigned i) const { return u32_at(nt_ + 0x7C + 8 * i); }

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

private:
  std::uint32_t u32_at(std::uint32_t off) const {
    std::uint32_t v = 0;
    (void)file_.u32(off, v);  // inside the 248 bytes checked at open
    return v;
  }
  ByteView file_;
  std::uint32_t nt_ = 0;
  std::uint16_t section_count_ = 0;
  std::uint32_t section_table_ = 0;
  mutable bool decoded_ = false;
  mutable std::vector<PeSection> sections_;
};

}  // namespace kor
