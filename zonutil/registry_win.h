// Registry reads shared by the registry exports and the number texts.
#pragma once
#include <windows.h>

namespace zon {
// Largest key path the registry exports build: 1023 characters and a NUL.
inline constexpr DWORD kKeyPathChars = 1024;
// Opens prefix + key (joined with nothing between), queries the value into data of
// `size` bytes, closes the key. Returns the registry call's code (or 87 when the path
// does not fit); on success *got receives the byte count when given.
LONG load_reg_entry(HKEY root, const char* prefix, const char* key, const char* value, void* data,
                    DWORD size, DWORD* got = nullptr);
}  // namespace zon
