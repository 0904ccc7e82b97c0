// The structure check that guards the platform's type-library loader, over the
// widl-made library in tests/korlib/data and corruptions of it on which the loader
// was seen to fault.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "korlib/file/typelib_check.h"

namespace {
// Finds the file relative to this source's own path, so __FILE__ must still resolve when the test
// runs. A file that cannot be opened comes back as an empty vector, not as an error.
std::vector<std::uint8_t> data_file(const char* name) {
  std::string here = __FILE__;
  here = here.substr(0, here.find_last_of('/'));  // tests/native/korlib
  std::ifstream in(here + "/../../korlib/data/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool sound(const std::vector<std::uint8_t>& b) {
  return kor::type_library_sound(kor::ByteView(b.data(), static_cast<std::uint32_t>(b.size())));
}

// Takes b by value, so the caller's good bytes stay intact. The write has no bounds check: off + 4
// must not exceed the size, so the highest offset used below, 0x65C, needs at least 0x660 bytes.
std::vector<std::uint8_t> with(std::vector<std::uint8_t> b, std::uint32_t off, std::uint32_t v) {
  std::memcpy(b.data() + off, &v, 4);
  return b;
}

TEST(TypeLibraryCheck, SoundLibraryPassesDamagedOneDoesNot) {
  const auto good = data_file("sound.tlb");
  // Stops here when the file is missing or empty, which would otherwise look like a sound library
  // being refused.
  ASSERT_GT(good.size(), 0x200u);
  EXPECT_TRUE(sound(good));
  const auto bad = data_file("damaged.tlb");
  // With equal sizes, the refusal below has to come from the contents, not from a missing tail.
  ASSERT_EQ(bad.size(), good.size());
  EXPECT_FALSE(sound(bad));
}

// Fields the loader dereferences without checking: each value made it fault.
TEST(TypeLibraryCheck, CorruptionsThatFaultTheLoaderAreRefused) {
  const auto good = data_file("sound.tlb");
  struct {
    std::uint32_t off, value;
    const char* what;
  } rows[] = {
      {0x20, 0x00100000, "number of type infos"},
      {0x40, 0x7FFFFFFF, "library custom data"},
      {0x5C, 0xFFFFFFFF, "type-info segment offset"},
      {0x70, 0x7FFFFFFF, "length of an unused segment"},
      {0xAC, 0x80000000, "GUID segment offset"},
      {0xCC, 0x0000FFFF, "name segment offset"},
      {0xEC, 0x00100000, "type-description segment offset"},
      {0x150, 0xFFFFFFFF, "member block offset"},
      {0x164, 0x0002FFFF, "function count"},
      {0x180, 0x00100000, "type-info name"},
      {0x194, 0x7FFFFFFF, "type-info custom data"},
      {0x198, 0x0000FFFF, "implemented interfaces"},
      {0x5D8, 0x7FFFFFFF, "a custom-data value"},
      {0x628, 0x00100000, "custom-data chain"},
      {0x650, 0x7FFFFFFF, "a variable's type"},
      {0x65C, 0x00100000, "a constant's value"},
  };
  // EXPECT lets the loop go on after a failure, so one run names every field that slips through.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_FALSE(sound(with(good, r.off, r.value)));
  }
}

// The loader follows a chain of base interfaces by recursion and reads the
// type-info records in order: a chain that loops, a base that is not there, or a
// record it reads that the offsets leave out, is refused.
TEST(TypeLibraryCheck, LoopingBasesAndUncheckedRecordsAreRefused) {
  std::ifstream in(std::string(__FILE__).substr(0, std::string(__FILE__).find_last_of('/')) +
                       "/../../fixtures/typelib/rich_types.tlb",
                   std::ios::binary);
  const std::vector<std::uint8_t> good{std::istreambuf_iterator<char>(in), {}};
  ASSERT_TRUE(sound(good));
  auto u32 = [&](std::uint32_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, good.data() + at, 4);
    return v;
  };
  const std::uint32_t dir = 0x54 + 4 * u32(0x20), infos = u32(dir), names = u32(dir + 16 * 7);
  // Type 2 (IDispatch) made to derive from type 10 (IRichDual), which derives from it.
  const std::uint32_t dual_ref = u32(names + u32(infos + 10 * 0x64 + 0x34));
  EXPECT_FALSE(sound(with(good, infos + 2 * 0x64 + 0x54, dual_ref)));
  // A base that is not there: one of its own, one of another library.
  EXPECT_FALSE(sound(with(good, infos + 10 * 0x64 + 0x54, 0x7FFFFF00)));
  EXPECT_FALSE(sound(with(good, infos + 10 * 0x64 + 0x54, 0x7FFFFF01)));
  // A type based on itself.
  EXPECT_FALSE(sound(with(good, infos + 8 * 0x64 + 0x54, u32(names + u32(infos + 8 * 0x64 + 0x34)))));
  // Every offset naming the first record: the others are still read, and checked.
  auto same = good;
  for (std::uint32_t i = 0; i < u32(0x20); ++i) std::memcpy(same.data() + 0x54 + 4 * i, "\0\0\0\0", 4);
  EXPECT_TRUE(sound(same));
  EXPECT_FALSE(sound(with(same, infos + 5 * 0x64 + 0x34, 0x00100000)));  // a record's name past its segment
}

// Fields the loader only copies: the answer stays yes.
TEST(TypeLibraryCheck, HarmlessFieldsStaySound) {
  const auto good = data_file("sound.tlb");
  for (std::uint32_t off : {0x0Cu, 0x18u, 0x1Cu}) {  // lcid, version, flags
    SCOPED_TRACE(off);
    EXPECT_TRUE(sound(with(good, off, 0xFFFFFFFF)));
  }
}

TEST(TypeLibraryCheck, CutShortOrOtherFormsAreRefused) {
  const auto good = data_file("sound.tlb");
  // The last length drops a single byte from the end, and even that must lead to refusal.
  for (std::size_t n : {std::size_t{0}, std::size_t{4}, std::size_t{0x53}, std::size_t{0x100}, good.size() - 1}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(sound(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))));
  }
  auto sltg = good;
  // Copies four characters without the NUL, so the signature is the one thing that differs from
  // the sound library.
  std::memcpy(sltg.data(), "SLTG", 4);
  EXPECT_FALSE(sound(sltg));
}
}  // namespace
