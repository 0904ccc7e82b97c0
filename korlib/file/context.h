// The executable context: everything worked out about one opened file, and the
// cursors of the table walks in progress. Portable: the shell derives its cursors
// (which own file views) from kor::Cursor.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "korlib/file/byte_view.h"
#include "korlib/file/codes.h"
#include "korlib/file/layout/mz.h"
#include "korlib/system/version_block.h"

namespace kor {
// One slot per table walk; a slot is empty while no walk of its table runs.
enum Slot : unsigned {
  kSlotNeModuleRefs,
  kSlotPeImportedModules,
  kSlotLxImportedModules,  // shared with the LE/LX imported procedures walk
  kSlotNeSegments,
  kSlotResidentNames,
  kSlotNonResidentNames,
  kSlotNeImportedNames,
  kSlotNeImports,
  kSlotNeNamedExports,
  kSlotNeExports,
  kSlotNeResources,
  kSlotNeResourceNames,
  kSlotPeSections,
  kSlotPeDataDirectories,
  kSlotPeExports,
  kSlotLxObjects,
  kSlotLxObjectPages,
  kSlotLxResources,
  kSlotCount
};

// The opened file's bytes, viewed once by KorOpen: every walk and query of the
// context reads this view, and the file stays open until KorClose. The
// platform's owner of the view derives from this.
struct FileBytes {
  virtual ~FileBytes() = default;
  ByteView view;               // from the file's start (of a large file, what its headers place)
  std::uint64_t file_size = 0;  // the file's size; more than view.size() when the view holds less
};

// A walk's state between calls. Each table's cursor type derives from this; the
// destructor releases whatever the walk holds (stream, view, buffers, tables).
struct Cursor {
  virtual ~Cursor() = default;
};

class Host;  // what only the platform does for the file side (file_side.h)
}  // namespace kor

struct KorContext {
  std::string path;  // full long path, lower-cased; the context is valid while set
  std::uint32_t format = kor::kFormatNone;
  std::int32_t type = kor::kTypeNone;
  std::int32_t platform = kor::kPlatformNone;
  std::unique_ptr<std::array<std::uint8_t, kor::kDosHeaderSize>> dos;
  std::unique_ptr<std::array<std::uint8_t, kor::kNeHeaderSize>> ne;
  std::unique_ptr<std::array<std::uint8_t, kor::kPeHeadersSize>> pe;
  std::unique_ptr<std::array<std::uint8_t, kor::kLxHeaderSize>> lx;
  bool exports_known = false, has_exports = false;
  bool imports_known = false, has_imports = false;
  bool objects_known = false, has_objects = false;
  bool runtime_known = false;
  // The type-library test's answer: the file is held unchanged from open to close,
  // so the loader is asked at most once a context.
  bool typelib_known = false, has_typelib = false;
  std::uint32_t runtime = 0;
  // The entry points the queries look for in a PE export table, one bit each:
  // -1 until a walk of the whole table has found them (a query's, or a caller's
  // exports walk from its first record to its end, gathering in walk_entries).
  int entries = -1, walk_entries = -1;
  std::uint32_t crc = 0;
  std::string short_path;
  std::unique_ptr<std::array<std::uint8_t, KOR_ATTRIBUTES_SIZE>> attributes;
  std::unique_ptr<kor::FileBytes> file;  // declared before the cursors: they read it, and go first
  std::unique_ptr<kor::Cursor> cursors[kor::kSlotCount];
  // The running-system queries under way on this file (their walks, in one block).
  std::unique_ptr<kor::Cursor> relations;
  std::unique_ptr<kor::ver::Cache> version;  // filled by the first version call
  kor::Host* host = nullptr;  // the platform's; null: one without a platform

  bool valid() const { return !path.empty(); }
  kor::ByteView bytes() const { return file ? file->view : kor::ByteView(); }
  // The new header's file offset (from the DOS header); only meaningful for NE/PE/LE/LX.
  std::uint32_t new_header_offset() const {
    std::uint32_t off = 0;
    if (dos) (void)kor::ByteView(dos->data(), kor::kDosHeaderSize).u32(kor::layout::mz::kNewHeader, off);
    return off;
  }
  template <class T>
  T* cursor(kor::Slot s) const { return static_cast<T*>(cursors[s].get()); }
  // Ends the walk of one table: its cursor releases what it holds.
  bool end_walk(kor::Slot s) {
    const bool had = cursors[s] != nullptr;
    cursors[s].reset();
    return had;
  }
  void end_all_walks() {
    for (auto& c : cursors) c.reset();
    relations.reset();
  }
};

namespace kor {
// 87 for null, 0x20000006 for a context without a path.
inline Status check_context(const KorContext* ctx) {
  if (!ctx) return suite::kInvalidParameter;
  if (!ctx->valid()) return kNotOpen;
  return suite::kOk;
}
}  // namespace kor
