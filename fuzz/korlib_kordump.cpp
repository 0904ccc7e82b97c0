// kordump's whole file side over arbitrary bytes: korlib's walkers driven as its
// exports drive them, every table and query built and both printers run. Nothing
// may read outside the input, and the JSON must stay one object.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/kordump/source_native.h"
#include "tools/kordump/tables.h"

using namespace kordump;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  NativeSource src(kor::ByteView(data, static_cast<std::uint32_t>(size)), "/fuzz/input.dll");
  if (src.open() != kor::kOk) return 0;
  Report r;
  r.file = "input";
  inspect(src, 5000, false, r);
  std::string text, json;
  print_text(text, r);
  print_json(json, r);
  if (json.empty() || json.front() != '{' || json.back() != '}') __builtin_trap();
  return 0;
}
