// Files of any size: a large file is viewed from its start to the end of what its
// headers place, so that a 5 GiB file opens and reads as its first bytes do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/native/korlib/bytes.h"
#include "fixtures/pe_builder.h"
#include "korlib/file/file_window.h"
#include "tools/kordump/mapped_file_native.h"
#include "tools/kordump/source_native.h"
#include "tools/kordump/tables.h"

using fixtures::Bytes;
using fixtures::PeBuilder;
using namespace kordump;

namespace {
using kortest::view;

// What a large file of `size` bytes is viewed up to, by its first bytes.
TEST(BigFile, ViewExtent) {
  PeBuilder b;
  b.section({".text", 0x1000, 0, Bytes(0x300, '\xC3')});
  b.section({".data", 0x2000, 0, Bytes(0x100, 'd')});
  const Bytes pe = b.build();
  const std::uint64_t raw_end = pe.size();  // the last section's raw data ends the built image
  Bytes with_symbols = pe;
  fixtures::put32(with_symbols, PeBuilder::kNtHeaders + 0x0C, 0x100000);  // symbols at 1 MiB
  fixtures::put32(with_symbols, PeBuilder::kNtHeaders + 0x10, 10);
  Bytes cut_table = pe;
  fixtures::put16(cut_table, PeBuilder::kNtHeaders + 6, 0xFFFF);  // the table runs past the bytes given
  const std::uint64_t big = std::uint64_t{5} << 30;
  const struct {
    const char* what;
    const Bytes& head;
    std::uint64_t size, extent;
  } rows[] = {
      {"a small file: all of it", pe, 1000, 1000},
      {"up to the whole-file size: all of it", pe, kor::kViewWhole, kor::kViewWhole},
      {"a large PE: to its last section's raw data", pe, big, raw_end},
      {"and to its symbols and string table", with_symbols, big, 0x100000 + 180 + 0x10000},
      {"a section table beyond the first bytes: as much as a view holds", cut_table, big, kor::kViewMost},
      {"a large file of another kind: the whole-file size", fixtures::mz(0x40, 0), big, kor::kViewWhole},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(kor::view_extent(view(r.head), r.size), r.extent);
  }
}

// A sparse 5 GiB copy of a sample DLL opens, and every table reads as in the
// sample itself.
TEST(BigFile, SparseCopyOfFiveGibibytes) {
  const std::filesystem::path src = std::filesystem::path(SAMPLES_DIR) / "pe/hello-mingw32";
  std::ifstream in(src, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(bytes.empty());
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kor_big_" + std::to_string(::getpid()) + ".dll");
  struct Remove {
    std::filesystem::path p;
    ~Remove() { std::filesystem::remove(p); }
  } remove{path};
  { std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size())); }
  std::filesystem::resize_file(path, std::uint64_t{5} << 30);  // sparse: the rest takes no disk

  MappedFile f;
  std::uint32_t code = 0;
  std::string why;
  ASSERT_TRUE(f.open(path.string(), code, why)) << code << " " << why;
  EXPECT_GE(f.bytes().size(), bytes.size());
  auto tables = [](kor::ByteView b) {
    Report r;
    NativeSource s(b, "/x/hello.dll");
    EXPECT_EQ(s.open(), kor::kOk);
    inspect(s, 1000, false, r);
    std::string out;
    for (const Table& t : r.tables)
      if (t.key != "properties") print_json_tables(out, t.key.c_str(), {t});
    return out;
  };
  const std::string whole = tables(view(bytes));
  EXPECT_NE(whole.find("msvcrt.dll"), std::string::npos);
  EXPECT_EQ(tables(f.bytes()), whole);
}
}  // namespace
