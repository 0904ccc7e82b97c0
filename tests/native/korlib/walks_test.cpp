// The portable decoders and walks over crafted images and the sample files, under
// the sanitizers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/native/korlib/bytes.h"
#include "fixtures/pe_builder.h"
#include "korlib/file/detect.h"
#include "korlib/file/ne_lx_core.h"
#include "korlib/file/pe_walks.h"
#include "korlib/file/table_size.h"

using fixtures::Bytes;
using fixtures::PeBuilder;
using namespace kor;

namespace {
using kortest::view;

Bytes read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

struct Counts {
  Status sections = 0, modules = 0, exports = 0;
  std::uint32_t n_sections = 0, n_modules = 0, n_imports = 0, n_exports = 0;
};

// Runs every PE walk to its end; each must end within the file's size in records.
Counts walk_pe(const PeImage& pe) {
  Counts c;
  const std::uint32_t bound = pe.file().size() + 20;
  PeSectionWalk sw;
  KorSectionEntry h;
  while ((c.sections = sw.next(pe, h)) == kOk && c.n_sections <= bound) ++c.n_sections;
  for (std::uint32_t i = 0; i < kDataDirectoryCount; ++i) {
    KorDataDirectory d{};
    EXPECT_EQ(data_directory(pe, i, d), kOk);
  }
  PeModuleWalk mw;
  char name[260];
  while ((c.modules = mw.next(pe, name)) == kOk && c.n_modules <= bound) {
    // One sample chains 52431 descriptors whose lookup tables each run to the end
    // of the file; the procedures of the first 20 modules are walked.
    if (++c.n_modules > 20) continue;
    KorPeImport r;
    std::uint32_t n = 0;
    while (mw.next_import(pe, r, name) == kOk && n <= bound) ++n;
    EXPECT_LE(n, bound);
    c.n_imports += n;
  }
  PeExportWalk ew;
  KorPeExport e;
  while ((c.exports = ew.next(pe, e)) == kOk && c.n_exports <= bound) ++c.n_exports;
  EXPECT_LE(c.n_sections, bound);
  EXPECT_LE(c.n_modules, bound);
  EXPECT_LE(c.n_exports, bound);
  return c;
}

TEST(KorCore, SamplesWalkToTheirEnd) {
  const std::filesystem::path root = SAMPLES_DIR;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().string());
    const Bytes b = read_file(entry.path());
    KorContext ctx;
    ++files;
    const auto t0 = std::chrono::steady_clock::now();
    const Status st = detect(view(b), ctx, [] { return false; });
    if (st != kOk) {
      EXPECT_TRUE(st == kNotExecutable || st == kReadFault) << st;
      continue;
    }
    if (ctx.format == kFormatPe) {
      PeImage pe;
      ASSERT_EQ(pe.open(view(b)), kOk);
      const Counts c = walk_pe(pe);
      for (Status s : {c.sections, c.modules, c.exports}) EXPECT_TRUE(s == kEndOfList || s == kReadFault) << s;
    }
    if (ctx.format == kFormatNe) {
      nx::Image img;
      ASSERT_EQ(nx::open_image(view(b), img), kOk);
      nx::ModuleRefsWalk w;
      char name[KOR_PATH];
      std::uint16_t ref;
      int n = 0;
      Status s = w.start(img);
      while (s == kOk && (s = w.next(name, ref)) == kOk) ++n;
      EXPECT_EQ(s, kEndOfList);
      EXPECT_GT(n, 0);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(ms, 5000.0);
  }
  EXPECT_GE(files, 30);
}
}  // namespace

namespace {
// The per-walk ordinal-to-name table gives what the scan of the name-ordinal table
// gives, also with repeated, out-of-range and cut-off ordinals.
TEST(KorCore, ExportNameTableMatchesTheLinearScan) {
  std::vector<fixtures::PeExportFunction> functions(40);
  for (std::uint32_t i = 0; i < functions.size(); ++i) functions[i].address = i % 5 ? 0x1000 + i : 0;
  std::vector<fixtures::PeExportName> names;
  for (std::uint16_t j = 0; j < 60; ++j) names.push_back({"N" + std::to_string(j), static_cast<std::uint16_t>((j * 7) % 53)});
  PeBuilder b;
  b.dll = true;
  b.exports("t.dll", 1, functions, names);
  const Bytes full = b.build();
  // Whole, and cut inside the name-ordinal table after 30 of its 60 entries.
  std::uint32_t ot = 0, nt = 0;
  {
    PeImage pe;
    ASSERT_EQ(pe.open(view(full)), kOk);
    const std::uint32_t d = pe.file_pos(pe.dir_rva(0), pe.section_holding(pe.dir_rva(0)));
    std::uint32_t rva = 0;
    ASSERT_EQ(view(full).u32(d + 36, rva), kOk);
    ot = pe.file_pos(rva, kNoSection);
    ASSERT_EQ(view(full).u32(d + 32, rva), kOk);
    nt = pe.file_pos(rva, kNoSection);
  }
  for (std::size_t keep : {full.size(), static_cast<std::size_t>(ot + 2 * 30 + 1)}) {
    SCOPED_TRACE(keep);
    const Bytes img = full.substr(0, keep);
    PeImage pe;
    ASSERT_EQ(pe.open(view(img)), kOk);
    PeExportWalk w;
    KorPeExport rec;
    bool faulted = false;
    for (std::uint32_t i = 0; i < functions.size() && !faulted; ++i) {
      SCOPED_TRACE(i);
      const Status st = w.next(pe, rec);
      std::uint32_t entry = 0;
      Status expect = first_name_linear(view(img), ot, static_cast<std::uint32_t>(names.size()), i, entry);
      char text[256];
      std::uint32_t name_rva = 0;
      if (expect == kOk && entry != kNoName) expect = view(img).u32(nt + 4 * entry, name_rva);
      if (expect == kOk && entry != kNoName) expect = view(img).text(pe.file_pos(name_rva, kNoSection), text, 256);
      ASSERT_EQ(st, expect);
      faulted = st != kOk;
      if (faulted) break;
      if (entry == kNoName) {
        EXPECT_EQ(rec.kind, functions[i].address ? kExportByOrdinal : kExportUnused);
      } else {
        EXPECT_EQ(rec.kind, kExportNamed);
        EXPECT_EQ(std::string(rec.name), names[entry].name);
      }
    }
    EXPECT_EQ(faulted, keep != full.size());
  }
}
}  // namespace

namespace {
// An export directory whose size field is 0xFFFFFFFF: an address is inside it only
// from its start on, so one below it is no forwarder however the sum would wrap.
TEST(KorCore, ExportDirectoryOfSizeAllOnes) {
  PeBuilder b;
  b.dll = true;
  b.section({".text", 0x1000, 0, Bytes(0x40, '\xC3')});
  b.exports("wrap.dll", 1, {{0x1000}, {0, "other.Function"}, {0x2FFE}}, {});
  Bytes img = b.build();
  fixtures::put32(img, PeBuilder::kNtHeaders + 0x7C, 0xFFFFFFFFu);
  PeImage pe;
  ASSERT_EQ(pe.open(view(img)), kOk);
  ASSERT_EQ(pe.dir_rva(0), 0x3000u);
  const struct {
    const char* what;
    bool forwarded;
    const char* forwarder;
  } rows[] = {
      {"in the code section, below the directory", false, ""},
      {"inside the directory", true, "other.Function"},
      {"two bytes below the directory", false, ""},
  };
  PeExportWalk w;
  KorPeExport rec;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(w.next(pe, rec), kOk);
    EXPECT_EQ((rec.flags & KOR_EXPORT_FORWARDED) != 0, r.forwarded);
    EXPECT_STREQ(rec.forwarder, r.forwarder);
  }
  EXPECT_EQ(w.next(pe, rec), kEndOfList);
}

// The type of an LE/LX file for OS/2 comes from its module-type field (module
// flags & 0x38000); files for other systems stay device drivers.
TEST(KorCore, LinearTypeFromTheModuleTypeField) {
  const struct {
    std::uint16_t os;
    std::uint32_t flags;
    std::int32_t type;
  } rows[] = {
      {1, 0x00000, kTypeApplication},
      {1, 0x00002, kTypeApplication},  // bit 1 is no part of the module type
      {1, 0x08000, kTypeDll},
      {1, 0x08002, kTypeDll},
      {1, 0x18000, kTypeDll},          // protected-memory library
      {1, 0x20000, kTypeDriver},       // physical device driver
      {1, 0x28000, kTypeDriver},       // virtual device driver
      {1, 0x10000, kTypeUnknown},      // values the field does not define
      {1, 0x30000, kTypeUnknown},
      {1, 0x38000, kTypeUnknown},
      {4, 0x08000, kTypeDriver},       // not for OS/2: a driver, whatever the field says
      {4, 0x00000, kTypeDriver},
  };
  for (const char* sig : {"LE", "LX"})
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(sig) + " os " + std::to_string(r.os) + " flags " + std::to_string(r.flags));
      const Bytes b = fixtures::lx_file(sig, {}, r.os, r.flags);
      KorContext ctx;
      ASSERT_EQ(detect(view(b), ctx, [] { return false; }), kOk);
      EXPECT_EQ(ctx.type, r.type);
      EXPECT_EQ(ctx.platform, r.os == 1 ? kPlatformOs2 : kPlatformWindows);
    }
  // The samples: a library with module flags 0x8002 and a program of module type 0.
  const std::filesystem::path root = SAMPLES_DIR;
  for (const auto& [file, type] : {std::pair{"lx/GNUGREP.DLL", kTypeDll}, std::pair{"lx/hellolx.dll", kTypeDll},
                                   std::pair{"le/cdogs.exe", kTypeApplication}}) {
    SCOPED_TRACE(file);
    const Bytes b = read_file(root / file);
    KorContext ctx;
    ASSERT_EQ(detect(view(b), ctx, [] { return false; }), kOk);
    EXPECT_EQ(ctx.type, type);
  }
}
}  // namespace

namespace {
// Addresses the loader maps from the headers: an import directory placed after
// the section table, below the headers' size, is read there; past that size, in
// no section, there is none, unless the section alignment is under a page (the
// file is then mapped as it is, up to the image's size).
TEST(KorCore, ImportsInTheHeaders) {
  PeBuilder b;
  b.section({".text", 0x1000, 0, Bytes(0x40, '\xC3')});
  b.directories[1][0] = 0x180;
  b.directories[1][1] = 40;
  const Bytes base = b.build();
  ASSERT_EQ(fixtures::get32(base, PeBuilder::kNtHeaders + 0x54), 0x200u);  // headers' size
  const std::uint32_t opt = PeBuilder::kNtHeaders + 0x18;
  const struct {
    const char* what;
    std::uint32_t headers_size, section_alignment;
    bool found;
  } rows[] = {
      {"below the headers' size", 0x200, 0x1000, true},
      {"past the headers' size", 0x180, 0x1000, false},
      {"past it, the file mapped as it is", 0x180, 0x200, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Bytes img = base;
    fixtures::put32(img, 0x180 + 0, 0x1C0);   // lookup table
    fixtures::put32(img, 0x180 + 12, 0x1B0);  // name
    fixtures::put32(img, 0x180 + 16, 0x1C0);  // address table
    img.replace(0x1B0, 8, std::string("hdr.dll\0", 8));
    fixtures::put32(img, 0x1C0, 0x1D0);
    fixtures::put16(img, 0x1D0, 9);
    img.replace(0x1D2, 3, std::string("Fn\0", 3));
    fixtures::put32(img, opt + 0x3C, r.headers_size);
    fixtures::put32(img, opt + 0x20, r.section_alignment);
    PeImage pe;
    ASSERT_EQ(pe.open(view(img)), kOk);
    bool has = !r.found;
    ASSERT_EQ(pe_has_imports(pe, has), kOk);
    EXPECT_EQ(has, r.found);
    PeModuleWalk w;
    char name[KOR_PATH];
    if (!r.found) {
      EXPECT_EQ(w.next(pe, name), kEndOfList);
      continue;
    }
    ASSERT_EQ(w.next(pe, name), kOk);
    EXPECT_STREQ(name, "hdr.dll");
    KorPeImport rec;
    ASSERT_EQ(w.next_import(pe, rec, name), kOk);
    EXPECT_STREQ(name, "Fn");
    EXPECT_EQ(rec.hint, 9);
    EXPECT_EQ(rec.slot_address, 0x1C0u);
    EXPECT_EQ(w.next_import(pe, rec, name), kEndOfList);
    EXPECT_EQ(w.next(pe, name), kEndOfList);
  }
}

// The samples without sections: their imports run (python3-pefile lists them);
// nosectionXP.exe's last name ends with the file, in the zeros the image goes on in.
TEST(KorCore, SamplesWithoutSectionsImport) {
  const struct {
    const char* file;
    std::vector<std::pair<std::string, std::string>> imports;  // module, procedure
    std::vector<std::uint32_t> slots;
  } rows[] = {
      {"pe/tiny.exe", {{"msvcrt.dll", "printf"}}, {0x44}},
      {"pe/nosectionXP.exe", {{"kernel32.dll", "ExitProcess"}, {"msvcrt.dll", "printf"}}, {0x200, 0x208}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    const Bytes b = read_file(std::filesystem::path(SAMPLES_DIR) / r.file);
    PeImage pe;
    ASSERT_EQ(pe.open(view(b)), kOk);
    ASSERT_EQ(pe.section_count(), 0);
    bool has = false;
    ASSERT_EQ(pe_has_imports(pe, has), kOk);
    EXPECT_TRUE(has);
    std::vector<std::pair<std::string, std::string>> got;
    std::vector<std::uint32_t> slots;
    PeModuleWalk w;
    char module[KOR_PATH], name[KOR_PATH];
    Status st;
    while ((st = w.next(pe, module)) == kOk) {
      KorPeImport rec;
      while (w.next_import(pe, rec, name) == kOk) {
        got.emplace_back(module, name);
        slots.push_back(rec.slot_address);
      }
    }
    EXPECT_EQ(st, kEndOfList);
    EXPECT_EQ(got, r.imports);
    EXPECT_EQ(slots, r.slots);
  }
}
}  // namespace
