// The catalogue: every table kordump prints about one file, in the order it is
// printed, each with the formats it applies to and how it is built. Both kordump
// builds print all of them (inspect); korview shows each as a sheet of its own,
// built alone when its node is chosen (build_tables). Portable.
//
// A new table is one entry in the list in catalogue.cpp: its keys, its formats,
// and a builder over the Inspection (the source, the row limit, the PE image and
// the imported modules' names several tables share). Its place in the list is
// its place in the text and JSON output and in korview's tree.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "korlib/file/pe_image.h"
#include "tools/kordump/report.h"
#include "tools/kordump/source.h"

namespace kordump {

// One file's tables being built: what the builders share.
class Inspection {
public:
  // `all`: every unused NE entry keeps a row of its own.
  Inspection(Source& src, std::size_t max_rows, bool all);
  Inspection(const Inspection&) = delete;
  Inspection& operator=(const Inspection&) = delete;

  Source& src;
  const std::size_t max_rows;
  const bool all;
  const std::uint32_t format;

  // The PE image over the file's bytes; null when the file is no PE or its
  // bytes cannot be read (then only korlib's walks are there).
  const kor::PeImage* pe();
  // The imported modules' names in order (NE: the module references), from the
  // modules table when it was built, else walked for them.
  const std::vector<std::string>& module_names();
  void set_module_names(std::vector<std::string> names);
  // Gives a table the text of the failure its walk ended with.
  void texts(Table& t) const;

private:
  int pe_state_ = -1;  // -1: not opened yet; 0: none; 1: `pe_`
  kor::PeImage pe_;
  bool have_names_ = false;
  std::vector<std::string> names_;
};

// A bit per KOR_FORMAT_* value.
inline constexpr std::uint32_t format_bit(std::uint32_t format) { return format < 32 ? 1u << format : 0; }

struct CatalogueEntry {
  // The keys of the tables it makes, in their order (a walk may make two: the
  // imported modules and their imports).
  std::vector<const char*> keys;
  std::uint32_t formats;  // format_bit()s
  bool needs_pe;          // only where the file's PE image can be read
  void (*build)(Inspection& in, std::vector<Table>& out);
  bool all_only = false;  // only asked for with --all
};
// Every entry, in the order of the output.
const std::vector<CatalogueEntry>& catalogue();
// The keys of the tables that apply to the file, in order.
std::vector<std::string> table_keys(Inspection& in);
// The tables of the entry that makes `key` (empty when none applies to the file).
std::vector<Table> build_tables(Inspection& in, const std::string& key);
// The imports of the module at `index` of the modules walk, as rows of the
// "imports" table.
Table module_imports(Inspection& in, std::size_t index);

// The tables only the platform gives, printed after the catalogue's: the type
// library's contents, where the platform's loader reads it (none on Linux).
std::vector<std::string> platform_table_keys(Inspection& in);
std::vector<Table> build_platform_tables(Inspection& in);

// The file's headers, as groups of decoded fields (the DOS header, the PE file
// and optional headers, the NE or LE/LX header).
std::vector<Group> header_groups(Inspection& in);

// The tables only NE and LE/LX files have, every NE entry a row of its own;
// `modules`: the module references, for the relocations' targets.
std::vector<Table> ne_lx_tables(Source& src, std::size_t max_rows = 0, const std::vector<std::string>& modules = {});

// Everything about one opened file, in the order it is printed.
void inspect(Source& src, std::size_t max_rows, bool all, Report& r);

}  // namespace kordump
