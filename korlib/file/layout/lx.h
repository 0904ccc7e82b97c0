// The LE and LX header, named once: offsets from its start (the new header).
// Table offsets are 32-bit and relative to the header unless said otherwise.
#pragma once
#include <cstdint>

namespace kor::layout::lx {
inline constexpr std::uint32_t kSignature = 0x00;  // "LE" or "LX"
inline constexpr std::uint32_t kByteOrder = 0x02;  // byte
inline constexpr std::uint32_t kWordOrder = 0x03;  // byte
inline constexpr std::uint32_t kFormatLevel = 0x04;
inline constexpr std::uint32_t kCpu = 0x08;
inline constexpr std::uint32_t kTargetOs = 0x0A;
inline constexpr std::uint32_t kModuleVersion = 0x0C;
inline constexpr std::uint32_t kModuleFlags = 0x10;
inline constexpr std::uint32_t kPages = 0x14;
inline constexpr std::uint32_t kEipObject = 0x18;
inline constexpr std::uint32_t kEip = 0x1C;
inline constexpr std::uint32_t kEspObject = 0x20;
inline constexpr std::uint32_t kEsp = 0x24;
inline constexpr std::uint32_t kPageSize = 0x28;
inline constexpr std::uint32_t kPageShift = 0x2C;  // LE: bytes on the last page
inline constexpr std::uint32_t kFixupSectionSize = 0x30;
inline constexpr std::uint32_t kFixupSectionChecksum = 0x34;
inline constexpr std::uint32_t kLoaderSectionSize = 0x38;
inline constexpr std::uint32_t kLoaderSectionChecksum = 0x3C;
inline constexpr std::uint32_t kObjectTable = 0x40;
inline constexpr std::uint32_t kObjectCount = 0x44;
inline constexpr std::uint32_t kObjectPageTable = 0x48;
inline constexpr std::uint32_t kIteratedPages = 0x4C;
inline constexpr std::uint32_t kResourceTable = 0x50;
inline constexpr std::uint32_t kResourceCount = 0x54;
inline constexpr std::uint32_t kResidentNames = 0x58;
inline constexpr std::uint32_t kEntryTable = 0x5C;
inline constexpr std::uint32_t kModuleDirectives = 0x60;
inline constexpr std::uint32_t kModuleDirectiveCount = 0x64;
inline constexpr std::uint32_t kFixupPageTable = 0x68;
inline constexpr std::uint32_t kFixupRecords = 0x6C;
inline constexpr std::uint32_t kImportedModules = 0x70;
inline constexpr std::uint32_t kImportedModuleCount = 0x74;
inline constexpr std::uint32_t kImportedProcedures = 0x78;
inline constexpr std::uint32_t kPageChecksums = 0x7C;
inline constexpr std::uint32_t kDataPages = 0x80;  // a file offset
inline constexpr std::uint32_t kPreloadPages = 0x84;
inline constexpr std::uint32_t kNonResidentNames = 0x88;  // a file offset
inline constexpr std::uint32_t kNonResidentNamesSize = 0x8C;
inline constexpr std::uint32_t kNonResidentNamesChecksum = 0x90;
inline constexpr std::uint32_t kAutoDataObject = 0x94;
inline constexpr std::uint32_t kDebugInfo = 0x98;  // a file offset
inline constexpr std::uint32_t kDebugInfoSize = 0x9C;
inline constexpr std::uint32_t kInstancePreloadPages = 0xA0;
inline constexpr std::uint32_t kInstanceDemandPages = 0xA4;
inline constexpr std::uint32_t kHeapSize = 0xA8;
inline constexpr std::uint32_t kStackSize = 0xAC;

inline constexpr std::uint16_t kOsOs2 = 1;

// LE object page table entry (4 bytes): the page's number in the file, high
// byte first, in three bytes, then its type. LX's entries are read by korlib.
inline constexpr std::uint32_t kLePageEntrySize = 4;

// Fixup record: source type, target flags, then the source offset (or, with a
// source list, its count) and the target's fields, sized by the flags.
inline constexpr std::uint8_t kSourceTypeMask = 0x0F, kSourceAlias = 0x10, kSourceList = 0x20;
inline constexpr std::uint8_t kTargetTypeMask = 0x03, kTargetAdditive = 0x04, kTargetChain = 0x08,
                              kTarget32Offset = 0x10, kTarget32Additive = 0x20, kTarget16Ordinal = 0x40,
                              kTarget8ImportOrdinal = 0x80;
inline constexpr std::uint8_t kSourceSelector = 2;  // a selector fixup has no target offset

// Entry table bundle: count, type, object (absent for an unused bundle).
inline constexpr std::uint8_t kBundleUnused = 0, kBundle16 = 1, kBundleGate = 2, kBundle32 = 3, kBundleForwarder = 4;
inline constexpr std::uint8_t kBundleTypeInfo = 0x80;
}  // namespace kor::layout::lx
