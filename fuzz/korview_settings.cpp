// korview's settings and help readers on any text: they must stay inside the input,
// and what they accept must write back (settings) or index and search (help) without
// leaving the topics they were given.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "tools/korview/core/help.h"
#include "tools/korview/core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  korview::Settings s;
  if (korview::parse_settings(text, s).ok) {
    korview::Settings again;
    if (!korview::parse_settings(korview::write_settings(s), again).ok || !(again == s)) std::abort();
  }
  korview::HelpFile h;
  if (korview::parse_help(text, h).ok) {
    for (const korview::IndexEntry& e : korview::help_index(h))
      if (e.topic >= h.topics.size()) std::abort();
    const std::string_view query = text.substr(0, std::min<std::size_t>(text.size(), 40));
    for (std::size_t t : korview::search_help(h, query))
      if (t >= h.topics.size()) std::abort();
  }
  return 0;
}
