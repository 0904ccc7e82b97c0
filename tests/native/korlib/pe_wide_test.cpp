// PE files of the 64-bit form: the walks and the header record read each field
// where the optional header's magic puts it. Each image is built twice, in both
// forms, from one description, so that only the form differs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/native/korlib/bytes.h"
#include "fixtures/pe_builder.h"
#include "korlib/file/detect.h"
#include "korlib/file/pe_walks.h"

using fixtures::Bytes;
using fixtures::PeBuilder;
using namespace kor;

namespace {
using kortest::view;

PeBuilder library(bool wide) {
  PeBuilder b;
  b.dll = true;
  b.wide = wide;
  b.image_base = wide ? 0x180000000ull : 0x10000000u;
  b.section({".text", 0x1000, 0, Bytes(0x40, '\xC3')});
  b.imports({{"KERNEL32.dll", {{"GetTickCount", 0x21}, {"", 0, 17}, {"Sleep", 0x33}}},
             {"msvcrt.dll", {{"", 0, 0x1234}, {"printf", 7}}, 0, 0, false}});
  b.exports("lib.dll", 5, {{0x1010}, {0}, {0, "other.Fn"}, {0x1020}}, {{"alpha", 0}, {"gamma", 2}});
  return b;
}

struct Import {
  std::string module, name;
  std::uint32_t slot;
  std::uint16_t ordinal, hint;
};

std::vector<Import> imports_of(const PeImage& pe, Status& end) {
  std::vector<Import> out;
  PeModuleWalk w;
  char module[KOR_PATH], name[KOR_PATH];
  while ((end = w.next(pe, module)) == kOk) {
    KorPeImport r;
    while (w.next_import(pe, r, name) == kOk) out.push_back({module, name, r.slot_address, r.ordinal, r.hint});
  }
  return out;
}

// The same imports and exports in both forms; slots step by the thunk's width.
TEST(PeWide, WalksReadBothForms) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "64-bit" : "32-bit");
    const PeBuilder b = library(wide);
    const Bytes img = b.build();
    PeImage pe;
    ASSERT_EQ(pe.open(view(img)), kOk);
    EXPECT_EQ(pe.wide(), wide);
    EXPECT_EQ(pe.image_base(), b.image_base);
    for (unsigned i : {0u, 1u, 12u}) {
      EXPECT_EQ(pe.dir_rva(i), b.directories[i][0]) << i;
      EXPECT_EQ(pe.dir_size(i), b.directories[i][1]) << i;
    }
    const std::uint32_t w = wide ? 8 : 4;
    // Each module's address table, from its descriptor.
    const std::uint32_t desc = pe.file_pos(b.directories[1][0], kNoSection);
    const std::uint32_t iat1 = fixtures::get32(img, desc + 16), iat2 = fixtures::get32(img, desc + 20 + 16);
    const struct {
      const char *module, *name;
      std::uint32_t slot;
      std::uint16_t ordinal, hint;
    } want[] = {
        {"KERNEL32.dll", "GetTickCount", iat1, 0, 0x21}, {"KERNEL32.dll", "", iat1 + w, 17, 0},
        {"KERNEL32.dll", "Sleep", iat1 + 2 * w, 0, 0x33}, {"msvcrt.dll", "", iat2, 0x1234, 0},
        {"msvcrt.dll", "printf", iat2 + w, 0, 7},
    };
    Status end = kOk;
    const std::vector<Import> got = imports_of(pe, end);
    EXPECT_EQ(end, kEndOfList);
    ASSERT_EQ(got.size(), std::size(want));
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].module, want[i].module);
      EXPECT_EQ(got[i].name, want[i].name);
      EXPECT_EQ(got[i].slot, want[i].slot);
      EXPECT_EQ(got[i].ordinal, want[i].ordinal);
      EXPECT_EQ(got[i].hint, want[i].hint);
    }
    bool has = false;
    EXPECT_EQ(pe_has_imports(pe, has), kOk);
    EXPECT_TRUE(has);

    PeExportWalk ew;
    KorPeExport e;
    const struct {
      std::uint16_t ordinal;
      std::uint8_t kind;
      const char *name, *forwarder;
    } exports[] = {{5, kExportNamed, "alpha", ""}, {6, kExportUnused, "", ""}, {7, kExportNamed, "gamma", "other.Fn"},
                   {8, kExportByOrdinal, "", ""}};
    for (const auto& x : exports) {
      SCOPED_TRACE(x.ordinal);
      ASSERT_EQ(ew.next(pe, e), kOk);
      EXPECT_EQ(e.ordinal, x.ordinal);
      EXPECT_EQ(e.kind, x.kind);
      EXPECT_STREQ(e.name, x.name);
      EXPECT_STREQ(e.forwarder, x.forwarder);
    }
    EXPECT_EQ(ew.next(pe, e), kEndOfList);

    KorDataDirectory d{};
    ASSERT_EQ(data_directory(pe, 1, d), kOk);
    EXPECT_EQ(d.address, b.directories[1][0]);
    EXPECT_STREQ(d.section, ".idata");
  }
}

// The header record is the 32-bit form for both: a 64-bit file's fields at
// their 32-bit places, values past 32 bits given as 0xFFFFFFFF.
TEST(PeWide, HeaderRecordInTheNarrowForm) {
  namespace L = layout::pe;
  const struct {
    bool wide;
    std::uint64_t base, heap_reserve;
    std::uint32_t record_base, record_heap;
  } rows[] = {
      {false, 0x10000000u, 0x100000u, 0x10000000u, 0x100000u},
      {true, 0x10000000u, 0x100000u, 0x10000000u, 0x100000u},  // fits: kept
      {true, 0x180000000ull, 0x200000000ull, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.wide) + " " + std::to_string(r.base));
    PeBuilder b = library(r.wide);
    b.image_base = r.base;
    Bytes img = b.build();
    const std::uint32_t opt = PeBuilder::kNtHeaders + L::kOptional;
    const L::OptionalForm& f = L::form(r.wide);
    fixtures::put32(img, opt + f.size_field(0), 0x300000);  // stack reserve
    fixtures::put32(img, opt + f.size_field(2), static_cast<std::uint32_t>(r.heap_reserve));
    if (r.wide) fixtures::put32(img, opt + f.size_field(2) + 4, static_cast<std::uint32_t>(r.heap_reserve >> 32));
    fixtures::put32(img, opt + f.loader_flags, 0x5A5A);
    KorContext ctx;
    ASSERT_EQ(detect(view(img), ctx, [] { return false; }), kOk);
    ASSERT_TRUE(ctx.pe);
    EXPECT_EQ(ctx.type, kTypeDll);
    const ByteView rec(ctx.pe->data(), kPeHeadersSize);
    const std::uint32_t o = L::kOptional;
    EXPECT_EQ(rec.get16(o + L::kMagic), r.wide ? L::kMagic64 : L::kMagic32);
    EXPECT_EQ(rec.get16(L::kMachine), r.wide ? 0x8664 : 0x014C);
    EXPECT_EQ(rec.get32(o + L::kImageBase32), r.record_base);
    EXPECT_EQ(rec.get32(o + L::kDataBase32), 0u);
    EXPECT_EQ(rec.get32(o + L::kSectionAlignment), 0x1000u);
    EXPECT_EQ(rec.get32(o + L::kForm32.size_field(0)), 0x300000u);
    EXPECT_EQ(rec.get32(o + L::kForm32.size_field(2)), r.record_heap);
    EXPECT_EQ(rec.get32(o + L::kForm32.loader_flags), 0x5A5Au);
    EXPECT_EQ(rec.get32(o + L::kForm32.directory_count), 16u);
    for (unsigned i = 0; i < L::kDirectoryCount; ++i) {
      EXPECT_EQ(rec.get32(o + L::kForm32.directories + 8 * i), b.directories[i][0]) << i;
      EXPECT_EQ(rec.get32(o + L::kForm32.directories + 8 * i + 4), b.directories[i][1]) << i;
    }
  }
}
}  // namespace
