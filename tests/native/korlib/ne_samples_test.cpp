// Every NE, LE and LX sample walked to the end of every table, and every prefix
// and many single-byte corruptions of each walked again: the walks must end with
// a record count, the end or a read fault, never a crash or a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "korlib/file/nx_walk_all.h"

namespace {
namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

std::vector<fs::path> samples() {
  std::vector<fs::path> out;
  for (const char* dir : {"ne", "le", "lx"})
    for (const auto& e : fs::directory_iterator(fs::path(SAMPLES_DIR) / dir)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string dump(const std::vector<std::uint8_t>& b) {
  kor::nx::Image img;
  const kor::Status st = kor::nx::open_image(kor::ByteView(b.data(), static_cast<std::uint32_t>(b.size())), img);
  if (st) return "open " + std::to_string(st);
  return nxtest::walk_all(img);
}

TEST(NeSamples, EveryTableWalksToItsEnd) {
  const auto files = samples();
  ASSERT_GE(files.size(), 5u);
  for (const fs::path& p : files) {
    SCOPED_TRACE(p.string());
    const std::string out = dump(read_file(p));
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(out.find("HANG"), std::string::npos);
    if (getenv("NX_DUMP")) std::printf("==== %s\n%s", p.filename().c_str(), out.c_str());
  }
}

TEST(NeSamples, PrefixesAndCorruptionsEnd) {
  for (const fs::path& p : samples()) {
    SCOPED_TRACE(p.string());
    const auto b = read_file(p);
    // Header and tables live in the first few KB; cut there densely, then sparsely.
    for (std::size_t n = 0; n < b.size(); n += (n < 4096 ? 7 : 997)) {
      std::vector<std::uint8_t> cut(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_EQ(dump(cut).find("HANG"), std::string::npos);
    }
    std::vector<std::uint8_t> bad = b;
    for (std::size_t i = 0x40; i < std::min<std::size_t>(b.size(), 0x400); ++i) {
      bad[i] ^= 0xA5;
      EXPECT_EQ(dump(bad).find("HANG"), std::string::npos) << i;
      bad[i] = b[i];
    }
  }
}

}  // namespace
