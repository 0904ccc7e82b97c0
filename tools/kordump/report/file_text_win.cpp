// Under Windows a file's 8-bit texts are in the system's ANSI code page.
#include <windows.h>

#include "tools/kordump/report/text.h"

namespace kordump {
std::string file_text(std::string_view s) {
  bool ascii = true;
  for (unsigned char c : s)
    if (c >= 0x80) ascii = false;
  if (ascii || s.size() > 0x7FFFFFFF) return std::string(s);
  const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return utf16_to_utf8(reinterpret_cast<const std::uint16_t*>(w.data()), w.size());
}
}  // namespace kordump
