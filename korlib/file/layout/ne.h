// The NE header, named once: offsets from its start (the new header). Table
// offsets are 16-bit and relative to the header unless said otherwise.
#pragma once
#include <cstdint>

namespace kor::layout::ne {
inline constexpr std::uint32_t kSignature = 0x00;  // "NE"
inline constexpr std::uint32_t kLinkerVersion = 0x02;  // two bytes: major, minor
inline constexpr std::uint32_t kEntryTable = 0x04;
inline constexpr std::uint32_t kEntryTableSize = 0x06;
inline constexpr std::uint32_t kCrc = 0x08;
inline constexpr std::uint32_t kFlags = 0x0C;
inline constexpr std::uint32_t kAutoDataSegment = 0x0E;
inline constexpr std::uint32_t kHeapSize = 0x10;
inline constexpr std::uint32_t kStackSize = 0x12;
inline constexpr std::uint32_t kInitialCsIp = 0x14;
inline constexpr std::uint32_t kInitialSsSp = 0x18;
inline constexpr std::uint32_t kSegmentCount = 0x1C;
inline constexpr std::uint32_t kModuleRefCount = 0x1E;
inline constexpr std::uint32_t kNonResidentNamesSize = 0x20;
inline constexpr std::uint32_t kSegmentTable = 0x22;
inline constexpr std::uint32_t kResourceTable = 0x24;
inline constexpr std::uint32_t kResidentNames = 0x26;
inline constexpr std::uint32_t kModuleRefTable = 0x28;
inline constexpr std::uint32_t kImportedNames = 0x2A;
inline constexpr std::uint32_t kNonResidentNames = 0x2C;  // 32-bit, a file offset
inline constexpr std::uint32_t kMovableEntries = 0x30;
inline constexpr std::uint32_t kAlignmentShift = 0x32;
inline constexpr std::uint32_t kResourceSegments = 0x34;
inline constexpr std::uint32_t kTargetOs = 0x36;  // byte
inline constexpr std::uint32_t kOtherFlags = 0x37;  // byte
inline constexpr std::uint32_t kGangloadOffset = 0x38;
inline constexpr std::uint32_t kGangloadSize = 0x3A;
inline constexpr std::uint32_t kMinCodeSwap = 0x3C;
inline constexpr std::uint32_t kExpectedWindowsVersion = 0x3E;  // two bytes: minor, major

inline constexpr std::uint16_t kFlagMultipleData = 0x0002;  // an application
inline constexpr std::uint8_t kOsOs2 = 1;
}  // namespace kor::layout::ne
