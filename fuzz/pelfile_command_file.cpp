// Server command lines come from the registry, which anyone may write to.
#include <cstddef>
#include <cstdint>
#include <string>

#include "companions/pelfile/core/command_file.h"
#include "companions/pelfile/core/text_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string cmd(reinterpret_cast<const char*>(data), size);
  // Pretend every third prefix exists, so both branches of the search run.
  const std::string out = pel::command_file(cmd, [](const std::string& p) { return p.size() % 3 == 0; });
  if (out.size() > cmd.size() + 4) __builtin_trap();
  if (size > 1) {
    pel::TextSearch s(std::string_view(cmd).substr(0, size / 4), (data[0] & 1) != 0, (data[0] & 2) != 0);
    s.feed(data, size / 2);
    s.feed(data + size / 2, size - size / 2);
  }
  return 0;
}
