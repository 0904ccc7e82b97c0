/*
 * Rewrites folder lists and module names as strings, so that a search behaves as if base were the
 * current directory. path_against settles one path, list_against applies it to each item and drops
 * repeats, and name_against applies it only to names that carry their own starting point.
 * default_list puts the system's folders in order and sends the result through list_against.
 */
#include "korlib/file/module_search.h"

namespace kor {
namespace {
bool is_slash(char c) { return c == '\\' || c == '/'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool has_drive(std::string_view p) { return p.size() >= 2 && is_letter(p[0]) && p[1] == ':'; }

std::string join(std::string_view folder, std::string_view rest) {
  std::string out(folder);
  if (!out.empty() && !is_slash(out.back()) && !rest.empty()) out += '\\';
  out += rest;
  return out;
}

void append_item(std::string& list, std::string_view item) {
  if (item.empty()) return;
  if (!list.empty()) list += ';';
  list += item;
}
}  // namespace

std::string path_against(std::string_view path, std::string_view base) {
  if (path.empty()) return std::string(base);
  if (path.size() >= 2 && is_slash(path[0]) && is_slash(path[1])) return std::string(path);  // UNC
  if (has_drive(path)) {
    if (path.size() >= 3 && is_slash(path[2])) return std::string(path);  // absolute
    // Relative to a drive's current folder: only the base's drive has it changed.
    if (has_drive(base) && fold(path[0]) == fold(base[0])) return join(base, path.substr(2));
    return std::string(path);
  }
  // A rooted path takes only the drive from the base: \x against C:\app gives C:\x. A base without
  // a drive letter, such as a UNC folder, leaves the path unchanged.
  if (is_slash(path[0])) return has_drive(base) ? std::string(base.substr(0, 2)) + std::string(path) : std::string(path);
  return join(base, path);
}

std::string list_against(std::string_view list, std::string_view base) {
  std::string out;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find(';', at);
    if (end == std::string_view::npos) end = list.size();
    const std::string item = path_against(list.substr(at, end - at), base);
    // A folder met again adds nothing to the search; the platform refuses lists
    // past 32767 characters, which the empty items of a long list could reach.
    bool seen = false;
    for (std::size_t i = 0; i < out.size() && !seen;) {
      std::size_t j = out.find(';', i);
      if (j == std::string::npos) j = out.size();
      seen = std::string_view(out).substr(i, j - i) == item;
      i = j + 1;
    }
    if (!seen) append_item(out, item);
    at = end + 1;
  }
  return out;
}

std::string name_against(std::string_view name, std::string_view base) {
  const bool dotted = (name.size() >= 2 && name[0] == '.' && is_slash(name[1])) ||
                      (name.size() >= 3 && name[0] == '.' && name[1] == '.' && is_slash(name[2]));
  if (dotted || has_drive(name) || (!name.empty() && is_slash(name[0]))) return path_against(name, base);
  return std::string(name);
}

std::string default_list(const DefaultFolders& f, std::string_view base) {
  std::string out;
  append_item(out, f.program);
  if (!f.safe_mode) append_item(out, base);
  append_item(out, f.system);
  append_item(out, f.system16);
  append_item(out, f.windows);
  if (f.safe_mode) append_item(out, base);
  if (!f.path.empty()) {
    if (!out.empty()) out += ';';
    out += f.path;
  }
  // The first occurrence wins, so a PATH entry that repeats the system folder is dropped from its
  // later place and the order holds.
  return list_against(out, base);
}
}  // namespace kor
