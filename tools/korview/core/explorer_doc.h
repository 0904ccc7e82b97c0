// Explorer documents (.odx): the executables an explorer holds, as text a person can
// read and edit:
//
//   Ondrik Explorer Document
//   Version: 1
//   File: C:\windows\system32\kernel32.dll
//   File: Z:\work\tools\korview.exe
//   End
//
// Blank lines are allowed; keys are case-sensitive; nothing may follow "End".
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tools/korview/core/doc_text.h"

namespace korview {

struct ExplorerDocument {
  std::vector<std::string> files;  // full paths, in the tree's order
  bool operator==(const ExplorerDocument&) const = default;
};

inline constexpr std::string_view kExplorerTitle = "Ondrik Explorer Document";
inline constexpr std::uint32_t kExplorerVersion = 1;
inline constexpr std::size_t kMaxDocumentFiles = 4096;
using doc::kMaxPathChars;

// Reads `text` into `out`; on any fault `out` is left as it was and the result says
// what and where.
doc::Result parse_explorer_document(std::string_view text, ExplorerDocument& out);
std::string write_explorer_document(const ExplorerDocument& d);

}  // namespace korview
