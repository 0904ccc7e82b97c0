// Where each imported module was found, by the importing file's folder: the
// search gives the same answer for every file of a folder, and it is the
// slowest part of a dump (milliseconds per module). A module not found also
// depends on the importing file's name (its App Paths entry). One is kept for a
// whole run (or a file's life in the explorer) and handed to each source.
#pragma once
#include <map>
#include <string>

namespace kordump {
struct Located {
  bool found;
  std::string path;  // as korlib gives it (ANSI)
};
struct ModuleSearches {
  std::map<std::string, Located> found;  // by folder, module and, when not found, file
};
}  // namespace kordump
