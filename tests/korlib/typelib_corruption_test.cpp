// Every single-field corruption of a sound type library (and of a damaged one)
// opened one after the other in this one process: the platform's loader must never
// fault, hang or lose its state, so a sound library still opens at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "common/handle_win.h"
#include "korlib/kor_util.h"

using kortest::Ctx;

namespace {
std::string data_path(const char* name) {
  std::string here = __FILE__;
  return kortest::backslashes("Z:" + here.substr(0, here.find_last_of("/\\")) + "/data/" + name);
}

std::string read_all(const std::string& path) {
  const suite::UniqueFile h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return {};
  std::string b(GetFileSize(h.get(), nullptr), '\0');
  DWORD got = 0;
  ReadFile(h.get(), b.data(), static_cast<DWORD>(b.size()), &got, nullptr);
  b.resize(got);
  return b;
}

// Each 32-bit field set to values that make offsets and counts point anywhere;
// also only its low or only its high half set.
std::vector<bool> open_every_corruption(const std::string& original, const kortest::TempFile& dir) {
  std::vector<bool> opened;
  for (std::size_t off = 0; off + 4 <= original.size(); off += 4) {
    DWORD orig = 0;
    std::memcpy(&orig, original.data() + off, 4);
    const DWORD values[] = {0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x00100000, (orig & 0xFFFF0000) | 0xFFFF,
                            (orig & 0xFFFF) | 0xFFFF0000};
    for (DWORD v : values) {
      std::string b = original;
      std::memcpy(b.data() + off, &v, 4);
      Ctx c(dir.add("corrupt.tlb", b));
      opened.push_back(static_cast<bool>(c));
      if (c) {
        EXPECT_EQ(KorGetFormat(c), DWORD{KOR_FORMAT_TYPELIB}) << std::hex << off << " " << v;
      } else {
        EXPECT_EQ(c.error(), KOR_ERROR_NOT_EXECUTABLE) << std::hex << off << " " << v;
      }
    }
  }
  return opened;
}

TEST(KorOpen, EverySingleFieldCorruptionOfATypeLibraryIsSafe) {
  const std::string sound = read_all(data_path("sound.tlb"));
  const std::string damaged = read_all(data_path("damaged.tlb"));
  ASSERT_GT(sound.size(), 0x200u);
  ASSERT_EQ(damaged.size(), sound.size());
  kortest::TempFile dir(sound, "sound.tlb");
  const std::vector<bool> first = open_every_corruption(sound, dir);
  // Most fields are names, GUIDs and flags the loader only copies.
  EXPECT_NE(std::count(first.begin(), first.end(), true), 0);
  open_every_corruption(damaged, dir);
  // A loader that lost its state on the way would now answer differently.
  EXPECT_EQ(open_every_corruption(sound, dir), first);
  Ctx good(dir.path());
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(std::make_tuple(KorGetFormat(good), KorGetType(good), KorGetPlatform(good)),
            std::make_tuple(DWORD{1}, LONG{5}, LONG{3}));
}
}  // namespace
