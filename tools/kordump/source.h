// What kordump's table builders ask of one opened file. The Windows tool answers
// through korlib's exports, the native tool through the portable calls behind
// them (korlib/file/file_side.h); both hand out korlib's own records, so the tables, their rows and the
// errors they end with are built once, in tables.h.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/status.h"
#include "korlib/file/byte_view.h"
#include "korlib_records.h"
#include "tools/kordump/report.h"

namespace kordump {

using suite::Status;

// The walks of korlib's file side, one record per step.
enum class Walk {
  kSections,            // KorSectionEntry
  kDirectories,         // KorDataDirectory
  kModules,             // KorModuleFile (imported modules; NE module references)
  kImports,             // KorPeImport and its name: the module the modules walk stands on
  kExports,             // KorPeExport (PE) or KorNeExport (NE)
  kSegments,            // KorSegmentEntry
  kResidentNames,       // KorNeName (NE) or KorLxName (LE/LX)
  kNonResidentNames,    // as kResidentNames
  kImportedNames,       // KorImportedName
  kRelocations,         // KorNeRelocation
  kNamedExports,        // KorNamedExport
  kResources,           // KorNeResource (NE) or KorLxResource (LE/LX)
  kResourceNames,       // KorNeResourceName
  kObjects,             // KorObjectEntry
  kObjectPages,         // KorObjectPageEntry
  kImportedProcedures,  // the name only (KOR_PATH characters)
};

// An answer that may be missing: `ok` false leaves its field out; `unavailable`
// marks one that only the platform can give (the field says so).
template <class T>
struct Answer {
  bool ok = false;
  bool unavailable = false;
  T value{};
};
template <class T>
Answer<T> answer(T v) {
  return {true, false, std::move(v)};
}
template <class T>
Answer<T> unavailable() {
  return {false, true, T{}};
}

class Source {
public:
  virtual ~Source() = default;
  // Text output measures each table's columns as its rows are added (see Rows):
  // the tool says so before it builds any table of this source.
  void set_measuring(bool on) { measuring_ = on; }
  bool measuring() const { return measuring_; }
  // For the tool's own printing only: a table of many records may keep them
  // in a form of its own and make its rows as they are printed (Table::made).
  void set_compact(bool on) { compact_ = on; }
  bool compact() const { return compact_; }
  // An empty table of this source's.
  Table table(std::string key, std::vector<std::string> columns) const {
    return Table{std::move(key), std::move(columns), Rows(measuring_), false, 0, {}};
  }

  virtual std::uint32_t format() = 0;
  virtual std::int32_t type() = 0;
  virtual std::int32_t platform() = 0;
  // Copies the header of `kind` (KOR_HEADER_*; the sizes of KorGetHeader).
  virtual bool header(std::uint32_t kind, std::uint8_t* out) = 0;
  // The file's bytes, for what kordump decodes itself; empty when they cannot be read.
  virtual kor::ByteView bytes() = 0;

  // One step of a walk: kOk with the record, kEndOfList, or the failure that ended
  // the walk. `name` (KOR_PATH characters) receives the procedure name of kImports
  // and the name of kImportedProcedures.
  virtual Status next(Walk w, void* record, char* name = nullptr) = 0;
  // Ends a walk before its end (a table cut at its row limit).
  virtual void end(Walk w) = 0;
  // Imported modules: true when rec.found and rec.full_path say where each is.
  virtual bool locates() = 0;
  // Bytes of an NE or LE/LX table by the header copy (KorGetTableSize; 0 when absent).
  virtual std::uint32_t table_size(const std::uint8_t* header, std::uint32_t kind, std::uint32_t table) = 0;
  // NE: the name at an offset of the imported names table (256 characters).
  virtual bool imported_entry_name(std::uint16_t offset, char* name) = 0;

  virtual bool has_imports() = 0;
  virtual bool has_exports() = 0;
  // Texts come back as UTF-8.
  virtual Answer<std::string> module_name() = 0;
  virtual Answer<std::string> long_name() = 0;
  virtual Answer<std::string> short_name() = 0;
  virtual Answer<std::uint32_t> crc() = 0;
  // NE: the module description and the module name (the names tables' first entries).
  virtual bool internal_module_desc(std::string& description, std::string& name) = 0;
  virtual std::uint32_t basic_runtime() = 0;
  virtual Answer<std::uint32_t> version_info_bytes() = 0;
  virtual Answer<bool> has_type_library() = 0;
  virtual bool has_objects() = 0;
  virtual Answer<bool> can_register(bool reg) = 0;
  // The version information's group and tables, where the platform reads them.
  virtual void version_info(std::size_t max_rows, Report& r) = 0;
  // The type library's own tables, where the platform can load it.
  virtual void type_library(std::size_t max_rows, Report& r) = 0;
  // The text of a failure code.
  virtual std::string error_text(Status code) = 0;

private:
  bool measuring_ = false;
  bool compact_ = false;
};

}  // namespace kordump
