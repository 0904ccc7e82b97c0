// What the file side asks of the 16-bit probe: the running 16-bit modules.
#pragma once
#include <cstdint>

namespace kor {
// Looks among the running 16-bit modules for one whose module name equals `name`
// (case-insensitive); on a match copies its file path (at most 259 characters and a
// NUL) into path_out[260] and returns true. Returns false when none matches or the
// probe could not be run.
bool find_running_module16(const char* name, char* path_out);
}  // namespace kor
