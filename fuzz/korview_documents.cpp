// korview's document readers on any text: they must stay inside the input, and what
// they accept must write back to text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/korview/core/explorer_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  korview::ExplorerDocument d;
  if (korview::parse_explorer_document(text, d).ok) {
    korview::ExplorerDocument again;
    if (!korview::parse_explorer_document(korview::write_explorer_document(d), again).ok || again.files != d.files)
      std::abort();
  }
  return 0;
}
