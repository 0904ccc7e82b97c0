// The PE file layout, named once: the NT headers (signature, file header, the
// 32-bit and the 64-bit optional header), section headers and the records the
// walks read. Offsets are from the start of the structure named; every reader of
// PE bytes (korlib's walks, kordump) takes its positions from here.
#pragma once
#include <cstdint>

namespace kor::layout::pe {
// NT headers, from the "PE\0\0" signature.
inline constexpr std::uint32_t kSignature = 0x00;
inline constexpr std::uint32_t kMachine = 0x04;
inline constexpr std::uint32_t kSectionCount = 0x06;
inline constexpr std::uint32_t kTimeStamp = 0x08;
inline constexpr std::uint32_t kSymbolTable = 0x0C;
inline constexpr std::uint32_t kSymbolCount = 0x10;
inline constexpr std::uint32_t kOptionalSize = 0x14;
inline constexpr std::uint32_t kCharacteristics = 0x16;
inline constexpr std::uint32_t kOptional = 0x18;  // the optional header follows the file header

inline constexpr std::uint16_t kCharDll = 0x2000;

// Optional header, from its magic. The fields up to the subsystem's stand at one
// place in both forms, except the base of data, which the 64-bit form gives up
// for a wider image base.
inline constexpr std::uint16_t kMagic32 = 0x10B, kMagic64 = 0x20B;
inline constexpr std::uint32_t kMagic = 0x00;
inline constexpr std::uint32_t kLinkerVersion = 0x02;  // two bytes: major, minor
inline constexpr std::uint32_t kCodeSize = 0x04;
inline constexpr std::uint32_t kInitializedDataSize = 0x08;
inline constexpr std::uint32_t kUninitializedDataSize = 0x0C;
inline constexpr std::uint32_t kEntryPoint = 0x10;
inline constexpr std::uint32_t kCodeBase = 0x14;
inline constexpr std::uint32_t kDataBase32 = 0x18;   // 32-bit form only
inline constexpr std::uint32_t kImageBase32 = 0x1C;  // 32 bits wide
inline constexpr std::uint32_t kImageBase64 = 0x18;  // 64 bits wide
inline constexpr std::uint32_t kSectionAlignment = 0x20;
inline constexpr std::uint32_t kFileAlignment = 0x24;
inline constexpr std::uint32_t kOsVersion = 0x28;  // two words: major, minor
inline constexpr std::uint32_t kImageVersion = 0x2C;
inline constexpr std::uint32_t kSubsystemVersion = 0x30;
inline constexpr std::uint32_t kWin32Version = 0x34;
inline constexpr std::uint32_t kImageSize = 0x38;
inline constexpr std::uint32_t kHeadersSize = 0x3C;
inline constexpr std::uint32_t kChecksum = 0x40;
inline constexpr std::uint32_t kSubsystem = 0x44;
inline constexpr std::uint32_t kDllCharacteristics = 0x46;
inline constexpr std::uint32_t kStackReserve = 0x48;  // then stack commit, heap reserve, heap commit

// The part of the optional header whose place depends on its form: four sizes of
// the machine's word, the loader flags, the directory count and the directories.
struct OptionalForm {
  std::uint32_t word;         // 4 or 8: the sizes, the image base, import thunks
  std::uint32_t loader_flags;
  std::uint32_t directory_count;
  std::uint32_t directories;  // the first of the (address, size) pairs
  constexpr std::uint32_t size_field(unsigned i) const { return kStackReserve + word * i; }  // 0..3
};
inline constexpr OptionalForm kForm32{4, 0x58, 0x5C, 0x60};
inline constexpr OptionalForm kForm64{8, 0x68, 0x6C, 0x70};
constexpr const OptionalForm& form(bool wide) { return wide ? kForm64 : kForm32; }

inline constexpr std::uint32_t kDirectoryCount = 16;
inline constexpr std::uint32_t kDirectoryEntrySize = 8;  // address, then size
inline constexpr unsigned kDirExport = 0, kDirImport = 1, kDirResource = 2, kDirImportAddresses = 12,
                          kDirDelayImport = 13;

// Section header.
inline constexpr std::uint32_t kSectionHeaderSize = 40;
inline constexpr std::uint32_t kSectionName = 0;  // 8 bytes
inline constexpr std::uint32_t kSectionVirtualSize = 8;
inline constexpr std::uint32_t kSectionVirtualAddress = 12;
inline constexpr std::uint32_t kSectionRawSize = 16;
inline constexpr std::uint32_t kSectionRawOffset = 20;
inline constexpr std::uint32_t kSectionCharacteristics = 36;

// Import descriptor.
inline constexpr std::uint32_t kImportDescriptorSize = 20;
inline constexpr std::uint32_t kImportLookupTable = 0;
inline constexpr std::uint32_t kImportTimeStamp = 4;
inline constexpr std::uint32_t kImportForwarderChain = 8;
inline constexpr std::uint32_t kImportName = 12;
inline constexpr std::uint32_t kImportAddressTable = 16;
// A thunk imports by ordinal when its top bit (31 or 63) is set.
inline constexpr std::uint32_t kOrdinalFlag32 = 0x80000000u;

// Export directory.
inline constexpr std::uint32_t kExportDirectorySize = 40;
inline constexpr std::uint32_t kExportBase = 16;
inline constexpr std::uint32_t kExportFunctionCount = 20;
inline constexpr std::uint32_t kExportNameCount = 24;
inline constexpr std::uint32_t kExportAddressTable = 28;
inline constexpr std::uint32_t kExportNameTable = 32;
inline constexpr std::uint32_t kExportOrdinalTable = 36;

// Delay-import descriptor: eight 32-bit fields.
inline constexpr std::uint32_t kDelayDescriptorSize = 32;
inline constexpr std::uint32_t kDelayAttributes = 0;
inline constexpr std::uint32_t kDelayName = 4;
inline constexpr std::uint32_t kDelayModuleHandle = 8;
inline constexpr std::uint32_t kDelayAddressTable = 12;
inline constexpr std::uint32_t kDelayNameTable = 16;
inline constexpr std::uint32_t kDelayBoundTable = 20;
inline constexpr std::uint32_t kDelayUnloadTable = 24;
inline constexpr std::uint32_t kDelayTimeStamp = 28;
inline constexpr std::uint32_t kDelayRvas = 1;  // attribute: the fields are addresses relative to the image

// Resource directory and its entries.
inline constexpr std::uint32_t kResourceNamedCount = 12;
inline constexpr std::uint32_t kResourceIdCount = 14;
inline constexpr std::uint32_t kResourceEntries = 16;
inline constexpr std::uint32_t kResourceEntrySize = 8;  // name or id, then target
inline constexpr std::uint32_t kResourceDataAddress = 0, kResourceDataSize = 4, kResourceDataCodepage = 8;
inline constexpr std::uint32_t kResourceHigh = 0x80000000u;  // a named entry; a subdirectory target

// Directories read only by kordump's own tables.
inline constexpr unsigned kDirBaseRelocation = 5, kDirDebug = 6, kDirTls = 9, kDirLoadConfig = 10;

// Export directory, the fields before the counts.
inline constexpr std::uint32_t kExportCharacteristics = 0;
inline constexpr std::uint32_t kExportTimeStamp = 4;
inline constexpr std::uint32_t kExportVersion = 8;  // two words: major, minor
inline constexpr std::uint32_t kExportName = 12;

// Base relocation block: the page's address and the block's size (header
// included), then 16-bit entries: type in the top 4 bits, offset in the page.
inline constexpr std::uint32_t kRelocPage = 0, kRelocBlockSize = 4, kRelocBlockHeader = 8;
inline constexpr unsigned kRelocHighAdj = 4;  // takes the next entry as its parameter

// Debug directory entry.
inline constexpr std::uint32_t kDebugEntrySize = 28;
inline constexpr std::uint32_t kDebugCharacteristics = 0;
inline constexpr std::uint32_t kDebugTimeStamp = 4;
inline constexpr std::uint32_t kDebugVersion = 8;  // two words: major, minor
inline constexpr std::uint32_t kDebugType = 12;
inline constexpr std::uint32_t kDebugDataSize = 16;
inline constexpr std::uint32_t kDebugDataAddress = 20;
inline constexpr std::uint32_t kDebugDataPointer = 24;  // a file offset
inline constexpr std::uint32_t kDebugTypeCodeView = 2;

// TLS directory: four pointers of the machine's word (raw data start and end,
// the index's address, the callbacks' array), then the zero fill and the
// characteristics.
inline constexpr std::uint32_t kTlsPointers = 4;

// The header record handed out (KOR_HEADER_PE): the NT headers in the 32-bit
// form, whatever form the file has.
inline constexpr std::uint32_t kRecordSize = kOptional + kForm32.directories + kDirectoryCount * kDirectoryEntrySize;
static_assert(kRecordSize == 248);
}  // namespace kor::layout::pe
