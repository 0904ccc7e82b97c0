// The executable context: everything worked out about one opened file, and the
// cursors of the table walks in progress. Portable: the shell derives its cursors
// (which own file views) from kor::Cursor.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/status.h"
#include "korlib/system/version_block.h"

namespace kor {
using suite::Status;

inline constexpr Status kNotExecutable = 0x20000001u;
inline constexpr Status kNotOpen = 0x20000006u;
inline constexpr Status kNotApplicable = 0x20000008u;
using suite::kEndOfList;

enum Format : std::uint32_t { kFormatNone = 0, kFormatTypeLib = 1, kFormatDos, kFormatNe, kFormatPe, kFormatLe, kFormatLx };
enum Type : std::int32_t { kTypeNone = 0, kTypeUnknown, kTypeDll, kTypeApplication, kTypeDriver, kTypeTypeLib };
enum Platform : std::int32_t { kPlatformNone = 0, kPlatformUnknown, kPlatformDos, kPlatformWindows, kPlatformOs2 };

inline constexpr std::uint32_t kDosHeaderSize = 64;
inline constexpr std::uint32_t kNeHeaderSize = 64;
inline constexpr std::uint32_t kPeHeadersSize = 248;
inline constexpr std::uint32_t kLxHeaderSize = 196;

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

// A walk's state between calls. Each table's cursor type derives from this; the
// destructor releases whatever the walk holds (stream, view, buffers, tables).
struct Cursor {
  virtual ~Cursor() = default;
};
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
  std::uint32_t runtime = 0;
  std::uint32_t crc = 0;
  std::string short_path;
  std::unique_ptr<std::array<std::uint8_t, 60>> attributes;
  std::unique_ptr<kor::Cursor> cursors[kor::kSlotCount];
  std::unique_ptr<kor::ver::Cache> version;  // filled by the first version call

  bool valid() const { return !path.empty(); }
  // The new header's file offset (DOS header 0x3C); only meaningful for NE/PE/LE/LX.
  std::uint32_t new_header_offset() const {
    if (!dos) return 0;
    const auto& d = *dos;
    return static_cast<std::uint32_t>(d[0x3C]) | static_cast<std::uint32_t>(d[0x3D]) << 8 |
           static_cast<std::uint32_t>(d[0x3E]) << 16 | static_cast<std::uint32_t>(d[0x3F]) << 24;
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
