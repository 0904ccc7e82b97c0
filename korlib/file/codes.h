// korlib's codes as the portable core names them: each is the public value of
// korlib_records.h, never a second spelling of the number.
#pragma once
#include <cstdint>

#include "common/status.h"
#include "korlib_records.h"

namespace kor {
using suite::Status;
using suite::kEndOfList;

inline constexpr Status kNotExecutable = KOR_ERROR_NOT_EXECUTABLE;
// check_context returns this for a context whose path is empty; a null context pointer gives
// kInvalidParameter instead.
inline constexpr Status kNotOpen = KOR_ERROR_NOT_OPEN;
inline constexpr Status kNotApplicable = KOR_ERROR_NOT_APPLICABLE;

// Unscoped with an unsigned 32-bit base, so a value goes into KorContext::format without a cast,
// while the way back needs one. kFormatNone is what a new context starts with; it has no header
// kind, since 0 minus one would wrap to 0xFFFFFFFF.
enum Format : std::uint32_t {
  kFormatNone = 0,
  kFormatTypeLib = KOR_FORMAT_TYPELIB,
  kFormatDos = KOR_FORMAT_DOS,
  kFormatNe = KOR_FORMAT_NE,
  kFormatPe = KOR_FORMAT_PE,
  kFormatLe = KOR_FORMAT_LE,
  kFormatLx = KOR_FORMAT_LX,
};
// Signed, unlike Format, to match KorContext::type, which starts as kTypeNone.
enum Type : std::int32_t {
  kTypeNone = 0,
  kTypeUnknown = KOR_TYPE_UNKNOWN,
  kTypeDll = KOR_TYPE_DLL,
  kTypeApplication = KOR_TYPE_APPLICATION,
  kTypeDriver = KOR_TYPE_DRIVER,
  kTypeTypeLib = KOR_TYPE_TYPELIB,
};
// Signed as well, to match KorContext::platform; a new context holds kPlatformNone.
enum Platform : std::int32_t {
  kPlatformNone = 0,
  kPlatformDos = KOR_PLATFORM_DOS,
  kPlatformWindows = KOR_PLATFORM_WINDOWS,
  kPlatformOs2 = KOR_PLATFORM_OS2,
};

// Header kinds (the format code minus one) and the sizes of their copies.
inline constexpr std::uint32_t kHeaderKindDos = KOR_HEADER_DOS, kHeaderKindNe = KOR_HEADER_NE,
                               kHeaderKindPe = KOR_HEADER_PE, kHeaderKindLe = KOR_HEADER_LE,
                               kHeaderKindLx = KOR_HEADER_LX;
// Length of the KorContext::dos array. new_header_offset reads four bytes at 0x3C from it, so it
// must be at least 0x40 (0x3C + 4); with a smaller size the checked read would fail and the offset
// would stay 0.
inline constexpr std::uint32_t kDosHeaderSize = KOR_HEADER_DOS_SIZE;
inline constexpr std::uint32_t kNeHeaderSize = KOR_HEADER_NE_SIZE;
inline constexpr std::uint32_t kPeHeadersSize = KOR_HEADER_PE_SIZE;
// Serves LE and LX alike: the two have separate header kinds, but KorContext keeps one lx array of
// this length.
inline constexpr std::uint32_t kLxHeaderSize = KOR_HEADER_LX_SIZE;

// NE table ids
inline constexpr std::uint32_t kNeResources = KOR_NE_RESOURCES, kNeResidentNames = KOR_NE_RESIDENT_NAMES,
                               kNeEntryTable = KOR_NE_ENTRY_TABLE, kNeImportedNames = KOR_NE_IMPORTED_NAMES,
                               kNeNonResidentNames = KOR_NE_NONRESIDENT_NAMES, kNeSegments = KOR_NE_SEGMENTS,
                               kNeModuleRefs = KOR_NE_MODULE_REFERENCES;
// LE/LX table ids
inline constexpr std::uint32_t kLxObjects = KOR_LX_OBJECTS, kLxObjectPages = KOR_LX_OBJECT_PAGES,
                               kLxResources = KOR_LX_RESOURCES, kLxResidentNames = KOR_LX_RESIDENT_NAMES,
                               kLxEntryTable = KOR_LX_ENTRY_TABLE, kLxModuleDirectives = KOR_LX_MODULE_DIRECTIVES,
                               kLxPageChecksums = KOR_LX_PAGE_CHECKSUMS, kLxFixupPages = KOR_LX_FIXUP_PAGES,
                               kLxFixupRecords = KOR_LX_FIXUP_RECORDS, kLxImportedModules = KOR_LX_IMPORTED_MODULES,
                               kLxImportedProcedures = KOR_LX_IMPORTED_PROCEDURES,
                               kLxNonResidentNames = KOR_LX_NONRESIDENT_NAMES;
}  // namespace kor
