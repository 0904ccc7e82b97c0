// The 65,000-export DLL both korview benchmarks open: the names in the order linkers
// write them, their ordinals scattered, so that the sheet (in ordinal order) holds
// Function00000 to Function00009 far apart.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/pe_builder.h"

namespace bench {

constexpr std::uint32_t kBigExports = 65000;

// Writes `name` into `dir` (ending in a separator); the path, or empty on failure.
inline std::string write_big_dll(const std::string& dir, const char* name) {
  std::vector<fixtures::PeExportFunction> functions(kBigExports);
  for (std::uint32_t i = 0; i < kBigExports; ++i) functions[i].address = 0x1000 + 16 * i;
  std::vector<fixtures::PeExportName> names(kBigExports);
  for (std::uint32_t j = 0; j < kBigExports; ++j) {
    char n[32];
    std::snprintf(n, sizeof n, "Function%05u", j);
    names[j] = {n, static_cast<std::uint16_t>((static_cast<std::uint64_t>(j) * 40503u + 17u) % kBigExports)};
  }
  fixtures::PeBuilder b;
  b.dll = true;
  b.section({".text", 0x1000, 0, fixtures::Bytes(0x200, '\xC3'), 0x200, 0x60000020u});
  b.exports(name, 1, functions, names, 0x200000);
  const fixtures::Bytes bytes = b.build();
  const std::string path = dir + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace bench
