// The DOS (MZ) header, named once: offsets from the file's start.
#pragma once
#include <cstdint>

namespace kor::layout::mz {
inline constexpr std::uint32_t kSignature = 0x00;  // "MZ"
inline constexpr std::uint32_t kLastPageBytes = 0x02;
inline constexpr std::uint32_t kPages = 0x04;
inline constexpr std::uint32_t kRelocations = 0x06;
inline constexpr std::uint32_t kHeaderParagraphs = 0x08;
inline constexpr std::uint32_t kMinExtraParagraphs = 0x0A;
inline constexpr std::uint32_t kMaxExtraParagraphs = 0x0C;
inline constexpr std::uint32_t kInitialSsSp = 0x0E;  // two words: SS, then SP
inline constexpr std::uint32_t kChecksum = 0x12;
inline constexpr std::uint32_t kInitialCsIp = 0x14;  // two words: IP, then CS
inline constexpr std::uint32_t kRelocationTable = 0x18;
inline constexpr std::uint32_t kOverlay = 0x1A;
inline constexpr std::uint32_t kOemId = 0x24;
inline constexpr std::uint32_t kOemInfo = 0x26;
inline constexpr std::uint32_t kNewHeader = 0x3C;  // file offset of the NE, PE or LE/LX header; 0: none
}  // namespace kor::layout::mz
