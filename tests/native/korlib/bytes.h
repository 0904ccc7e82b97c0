// A test's file bytes as korlib reads them, and a file read whole.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "korlib/file/byte_view.h"

namespace kortest {
inline kor::ByteView view(const std::string& b) {
  return kor::ByteView(reinterpret_cast<const std::uint8_t*>(b.data()), static_cast<std::uint32_t>(b.size()));
}
inline std::string read(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
}  // namespace kortest
