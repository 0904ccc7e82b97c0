// The PE table walks over a PeImage: sections, data directories, imported modules
// with their procedures, and exports. Each `next` returns kOk with a record,
// kEndOfList at the end of the list, or a failure status.
#pragma once
#include <cstdint>
#include <vector>

#include "korlib/file/pe_image.h"

namespace kor {
// Records are the public ones of korlib_records.h.
inline constexpr std::uint8_t kExportNamed = KOR_EXPORT_NAMED, kExportUnused = KOR_EXPORT_UNUSED,
                              kExportByOrdinal = KOR_EXPORT_BY_ORDINAL;
inline constexpr std::uint8_t kExportForwarded = KOR_EXPORT_FORWARDED;
inline constexpr std::uint32_t kDataDirectoryCount = 16;

class PeSectionWalk {
public:
  [[nodiscard]] Status next(const PeImage& pe, KorSectionEntry& header);
private:
  std::uint32_t pos_ = 0;
};

// Fills size, address and the name of the section holding the address; the
// directory's name is the caller's (it comes from the string table).
[[nodiscard]] Status data_directory(const PeImage& pe, std::uint32_t index, KorDataDirectory& out);

class PeDataDirectoryWalk {
public:
  // kOk with the index of the next directory, kEndOfList after the 16th.
  [[nodiscard]] Status next(std::uint32_t& index);
private:
  std::uint32_t pos_ = 0;
};

// KorHasImports of a PE file: whether the loader finds an import directory. A
// read fault (a section table cut before a section holds it) is no answer.
[[nodiscard]] Status pe_has_imports(const PeImage& pe, bool& yes);

// Imported modules; the procedures of the module the walk stands on come from
// next_import, which starts over at every module.
class PeModuleWalk {
public:
  [[nodiscard]] Status next(const PeImage& pe, char (&name)[KOR_PATH]);
  [[nodiscard]] Status next_import(const PeImage& pe, KorPeImport& rec, char (&name)[KOR_PATH]);
  bool on_module() const { return on_module_; }
private:
  bool started_ = false;
  bool on_module_ = false;
  int sec_ = kNoSection;
  std::uint32_t desc_ = 0;  // file position of the current 20-byte descriptor
  // Procedures of the current module.
  bool imports_started_ = false;
  bool imports_done_ = false;
  std::uint8_t bound_ = 0;
  std::uint32_t entry_ = 0;  // file position of the next lookup entry
  std::uint32_t slot_ = 0;   // its import address table slot (an address)
};

// Exports. The name of position i is the first name-table entry whose ordinal is i;
// a table from ordinal to that entry, built at the first call, keeps each record O(1).
class PeExportWalk {
public:
  [[nodiscard]] Status next(const PeImage& pe, KorPeExport& rec);
  // On a fresh walk: every name next() would report, each into `seen` (cut as a
  // record's name is), without making the records, which are most of the time a
  // whole walk takes. False when the walk would stop at a record it cannot read:
  // then what was seen is not the answer, and the caller walks instead.
  bool reported_names(const PeImage& pe, void (*seen)(const char* name, void* arg), void* arg);
private:
  [[nodiscard]] Status start(const PeImage& pe);
  void prefetch_names(const PeImage& pe, std::uint32_t i) const;
  bool started_ = false;
  int sec_ = kNoSection;
  std::uint32_t dir_rva_ = 0, dir_pos_ = 0, dir_size_ = 0, count_ = 0, base_ = 0, name_count_ = 0;
  std::uint32_t addresses_ = 0, names_ = 0, ordinals_ = 0;
  std::uint32_t pos_ = 0;
  bool ordinals_cut_ = false;            // the name-ordinal table runs off the file
  std::vector<std::uint32_t> first_name_;  // per address-table index that can be read
};
inline constexpr std::uint32_t kNoName = 0xFFFFFFFFu;

// The quadratic form of the name lookup: scan the name-ordinal table for each
// position. Kept for the benchmark and as the reference the tests hold the fast
// table to. kNoName when none matches; a read fault when the scan runs off the file.
[[nodiscard]] Status first_name_linear(ByteView file, std::uint32_t ordinals, std::uint32_t name_count,
                                       std::uint32_t index, std::uint32_t& entry);
}  // namespace kor
