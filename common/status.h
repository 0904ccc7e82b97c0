// Status values shared by the portable cores: 0, a Win32 error code, or a
// library code with bit 29 set. The shells hand them to SetLastError unchanged.
#pragma once
#include <cstdint>

namespace suite {
using Status = std::uint32_t;
inline constexpr Status kOk = 0;
inline constexpr Status kFileNotFound = 2;         // ERROR_FILE_NOT_FOUND
inline constexpr Status kAccessDenied = 5;         // ERROR_ACCESS_DENIED
inline constexpr Status kInvalidHandle = 6;        // ERROR_INVALID_HANDLE
inline constexpr Status kOutOfMemory = 14;         // ERROR_OUTOFMEMORY
inline constexpr Status kReadFault = 30;           // ERROR_READ_FAULT
inline constexpr Status kInvalidParameter = 87;    // ERROR_INVALID_PARAMETER
inline constexpr Status kOpenFailed = 110;         // ERROR_OPEN_FAILED
inline constexpr Status kInsufficientBuffer = 122; // ERROR_INSUFFICIENT_BUFFER
inline constexpr Status kInvalidName = 123;        // ERROR_INVALID_NAME
inline constexpr Status kFilenameTooLong = 206;    // ERROR_FILENAME_EXCED_RANGE
inline constexpr Status kInvalidIndex = 1413;      // ERROR_INVALID_INDEX
// Internal answers that the exports turn into result 0 with last error 0: the end
// of a walk's list, and the answer "no" of a yes-or-no question.
inline constexpr Status kEndOfList = 0xFFFFFFFFu;
inline constexpr Status kNo = 0xE0000000u;
inline constexpr std::uint32_t kMaxPath = 260;     // fixed text buffers: 259 characters and a NUL
}  // namespace suite
