// korview's document readers on any text: they must stay inside the input, and what
// they accept must write back to text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/korview/core/explorer_doc.h"
#include "tools/korview/core/monitor_doc.h"

namespace {

template <class Document, class Parse, class Write>
void round_trip(std::string_view text, Parse parse, Write write) {
  Document d;
  if (!parse(text, d).ok) return;
  Document again;
  if (!parse(write(d), again).ok || !(again == d)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip<korview::ExplorerDocument>(text, korview::parse_explorer_document, korview::write_explorer_document);
  round_trip<korview::MonitorDocument>(text, korview::parse_monitor_document, korview::write_monitor_document);
  return 0;
}
