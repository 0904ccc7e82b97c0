// The registry's sources of executables (known DLLs, App Paths, shared DLLs, database
// drivers): one table, read by the start dialog and the explorers, and the registry
// entry behind each listed file.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace korview {

struct SourceFile {
  std::string name, path, short_path;
  bool found = false;  // korlib located both paths
};

// How many sources there are; each has a fenres label.
std::size_t source_count();
UINT source_label(std::size_t source);
// The files korlib's walk of `source` lists, in its order.
std::vector<SourceFile> source_files(std::size_t source);
// The registry key that lists `f` and its values as text, one value a line under the
// key's full name; a line that says so when the key is gone.
std::string registry_entry(std::size_t source, const SourceFile& f);

}  // namespace korview
