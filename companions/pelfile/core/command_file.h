// Reduces a registered server command line ("C:\Program Files\App\app.exe" /automation)
// to the path of the program it starts.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace pel {
using ExistsFn = std::function<bool(const std::string&)>;

// Quoted: the text between the first pair of quotes. Unquoted: the shortest prefix
// ending before a blank that names an existing file (itself or with ".exe"
// appended), as the process loader resolves an unquoted command line; then the
// whole line if it names a file; otherwise the first blank-delimited word.
std::string command_file(std::string_view cmd, const ExistsFn& exists);
}  // namespace pel
