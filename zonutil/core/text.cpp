#include "zonutil/core/text.h"

#include <cstring>

namespace zon {
char* ltrim(char* text) {
  if (!text) return text;
  std::size_t skip = 0;
  while (text[skip] == ' ') ++skip;
  if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  return text;
}

// Reversing, left-trimming and reversing back leaves the text without its
// trailing spaces; cutting at the last non-space gives the same bytes in one pass.
char* rtrim(char* text) {
  if (!text) return text;
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = 0;
  return text;
}

char* trim(char* text) { return rtrim(ltrim(text)); }

void replace_char(char* text, unsigned char from, unsigned char to) {
  if (!text) return;
  for (auto* p = reinterpret_cast<unsigned char*>(text); *p; ++p)
    if (*p == from) *p = to;
}

void trim_path(char* path) {
  if (!path) return;
  const std::size_t n = std::strlen(path);
  if (n == 2) {
    path[2] = '\\';
    path[3] = 0;
  } else if (n != 3 && n > 0 && path[n - 1] == '\\') {
    path[n - 1] = 0;
  }
}
}  // namespace zon
