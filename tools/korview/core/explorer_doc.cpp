#include "tools/korview/core/explorer_doc.h"

namespace korview {

doc::Result parse_explorer_document(std::string_view text, ExplorerDocument& out) {
  // The title first: a foreign file is named as such, whatever bytes it holds.
  doc::LineReader in(text);
  std::uint32_t version = 0;
  if (doc::Result r = doc::read_header(in, kExplorerTitle, kExplorerVersion, version); !r.ok) return r;
  if (doc::Result r = doc::check_lines(text); !r.ok) return r;
  ExplorerDocument d;
  const doc::Result r = doc::read_fields(in, [&d](std::string_view key, std::string_view value, std::size_t line) {
    if (key != "File") return doc::Result::fail(line, "unknown key \"" + std::string(key.substr(0, 40)) + "\"");
    if (value.empty()) return doc::Result::fail(line, "the file has no path");
    if (!doc::plain_text(value, kMaxPathChars))
      return doc::Result::fail(line, "the path holds control characters or is longer than " +
                                         std::to_string(kMaxPathChars) + " characters");
    if (d.files.size() == kMaxDocumentFiles)
      return doc::Result::fail(line, "more than " + std::to_string(kMaxDocumentFiles) + " files");
    d.files.emplace_back(value);
    return doc::Result{};
  });
  if (!r.ok) return r;
  out = std::move(d);
  return doc::Result{};
}

std::string write_explorer_document(const ExplorerDocument& d) {
  std::string s(kExplorerTitle);
  s += "\r\nVersion: " + std::to_string(kExplorerVersion) + "\r\n";
  for (const std::string& f : d.files) s += "File: " + f + "\r\n";
  return s + "End\r\n";
}

}  // namespace korview
