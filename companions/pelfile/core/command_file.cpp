/*
 * Cuts the program path out of a command line: a quoted name is taken without a file check, an
 * unquoted one is probed through the caller's callback, and the first word is the fallback.
 */
#include "companions/pelfile/core/command_file.h"

namespace pel {
namespace {
bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view strip(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The prefix itself, or with ".exe" added, when either names a file.
bool try_file(std::string_view prefix, const ExistsFn& exists, std::string& out) {
  std::string p(prefix);
  if (exists(p)) {
    out = std::move(p);
    return true;
  }
  p += ".exe";
  if (exists(p)) {
    out = std::move(p);
    return true;
  }
  return false;
}
}  // namespace

std::string command_file(std::string_view cmd, const ExistsFn& exists) {
  const std::string_view s = strip(cmd);
  if (s.empty()) return {};
  if (s.front() == '"') {
    const std::string_view rest = s.substr(1);
    return std::string(rest.substr(0, rest.find('"')));
  }
  std::string found;
  // Only the first blank of a run ends a prefix. C:\My App\a.exe /x probes C:\My, C:\My.exe, then
  // C:\My App\a.exe.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (blank(s[i]) && i > 0 && !blank(s[i - 1]) && try_file(s.substr(0, i), exists, found))
      return found;
  }
  if (try_file(s, exists, found)) return found;
  // Reached when no probe named a file, so this word may not exist.
  std::size_t end = 0;
  while (end < s.size() && !blank(s[end])) ++end;
  return std::string(s.substr(0, end));
}
}  // namespace pel
