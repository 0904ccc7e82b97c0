#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "korlib/kor_util.h"

using fixtures::Bytes;
using fixtures::PeBuilder;
using kortest::Ctx;
using kortest::TempFile;

namespace {
// The .data section spans 0x2000 to 0x4000 in memory but has only 0x100 bytes of content, so an
// address such as 0x2800 belongs to its virtual range without having any bytes in the file.
PeBuilder three_sections() {
  PeBuilder b;
  b.section({".text", 0x1000, 0, Bytes(0x300, 'c')});
  b.section({".data", 0x2000, 0x2000, Bytes(0x100, 'd')});  // virtual range beyond raw data
  b.section({".rsrc", 0x5000, 0, Bytes(0x10, 'r')});
  return b;
}

// Reaching the end closes the walk, so a following End call has nothing to end and fails with
// KOR_ERROR_NOT_OPEN, while the next Get call begins again at the first section.
TEST(KorSections, WalkEndsAndStartsAgain) {
  TempFile file(three_sections().build());
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  KorSectionEntry s{};
  for (const char* name : {".text", ".data", ".rsrc"}) {
    SetLastError(0xDEADBEEF);
    ASSERT_TRUE(KorGetSectionEntries(ctx, &s)) << GetLastError();
    EXPECT_EQ(GetLastError(), 0u);
    // A section name fills up to 8 bytes and has no terminating NUL when it uses them all, so its
    // length is bounded here.
    EXPECT_EQ(std::string(s.name, strnlen(s.name, 8)), name);
  }
  // The record still holds .rsrc, the last section read. Its 0x10 bytes of content were padded to
  // a raw size of 0x200.
  EXPECT_EQ(s.virtual_address, 0x5000u);
  EXPECT_EQ(s.raw_size, 0x200u);
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorGetSectionEntries(ctx, &s));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_FALSE(KorEndSectionEntries(ctx));
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
  ASSERT_TRUE(KorGetSectionEntries(ctx, &s));
  EXPECT_EQ(std::string(s.name, 5), ".text");
  SetLastError(0xDEADBEEF);
  EXPECT_TRUE(KorEndSectionEntries(ctx));
  EXPECT_EQ(GetLastError(), 0u);
}

TEST(KorSections, FormatAndArgumentChecks) {
  TempFile ne(fixtures::ne_file({"KERNEL"}));
  Ctx ctx(ne.path());
  ASSERT_TRUE(ctx) << ctx.error();
  KorSectionEntry s;
  KorDataDirectory d;
  EXPECT_FALSE(KorGetSectionEntries(ctx, &s));
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_APPLICABLE);
  // On a file that has no sections to walk, a null record still gives ERROR_INVALID_PARAMETER, so
  // the argument is checked before the format.
  EXPECT_FALSE(KorGetSectionEntries(ctx, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(KorEndSectionEntries(ctx));
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_APPLICABLE);
  EXPECT_FALSE(KorGetDataDirectories(ctx, &d));
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_APPLICABLE);
  EXPECT_FALSE(KorGetSectionEntries(nullptr, &s));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});

  TempFile pe(three_sections().build());
  Ctx pctx(pe.path());
  EXPECT_FALSE(KorGetSectionEntries(pctx, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(KorGetDataDirectories(pctx, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(KorSections, TableRunningOffTheFileIsAReadFault) {
  Bytes img = three_sections().build();
  // Keeps the PE headers, one whole 40-byte section header and half of the second. Opening
  // succeeds and the first section is returned, because the fault is raised only when the walk
  // reaches the cut header.
  img.resize(PeBuilder::kNtHeaders + 248 + 40 + 20);  // the second header is cut
  TempFile file(img);
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  KorSectionEntry s;
  EXPECT_TRUE(KorGetSectionEntries(ctx, &s));
  EXPECT_FALSE(KorGetSectionEntries(ctx, &s));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_READ_FAULT});
  EXPECT_FALSE(KorEndSectionEntries(ctx));  // the failure ended the walk
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
}

// Directories that no section holds, searched over a section table that runs off
// the file: the search would read past the end, so every walk that searches fails
// with a read fault instead of answering "no section" (end, empty name).
TEST(KorSections, SearchesOverACutTableAreReadFaults) {
  PeBuilder b;
  b.dll = true;
  b.directories[0][0] = 0x9000;  // exports
  b.directories[0][1] = 40;
  b.directories[1][0] = 0x8000;  // imports
  b.directories[1][1] = 40;
  // Both images end where the section table would begin, and only the declared count differs. With
  // 0 the search has no headers to read and finds nothing, which is no error; with 2 it must read
  // the first header and fails.
  for (WORD count : {WORD{0}, WORD{2}}) {
    SCOPED_TRACE(count);
    Bytes img = b.build();
    ASSERT_EQ(img.size(), PeBuilder::kNtHeaders + 248u);  // the table would start at the end
    fixtures::put16(img, PeBuilder::kNtHeaders + 6, count);
    TempFile file(img, "cut.dll");
    Ctx ctx(file.path());
    ASSERT_TRUE(ctx) << ctx.error();
    const DWORD expect = count ? ERROR_READ_FAULT : 0;
    KorModuleFile m{};
    KorPeExport e;
    KorDataDirectory d;
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(KorHasImports(ctx));
    EXPECT_EQ(GetLastError(), expect);
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(KorGetImportedModules(ctx, &m));
    EXPECT_EQ(GetLastError(), expect);
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(KorGetExports(ctx, &e));
    EXPECT_EQ(GetLastError(), expect);
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(KorHasExports(ctx));
    EXPECT_EQ(GetLastError(), expect);
    SetLastError(0xDEADBEEF);
    // With no sections declared, a directory that cannot be placed is still returned, with an
    // empty section name. It fails only when the search itself cannot be completed.
    EXPECT_EQ(KorGetDataDirectories(ctx, &d), count == 0);
    EXPECT_EQ(GetLastError(), expect);
    if (count == 0) {
      EXPECT_STREQ(d.section, "");
    }
  }
}

TEST(KorDataDirectories, SixteenRecordsWithNamesAndSections) {
  PeBuilder b = three_sections();
  b.directories[2][0] = 0x5008;  // in .rsrc
  b.directories[2][1] = 8;
  b.directories[5][0] = 0x2800;  // in .data's virtual range, beyond its raw data
  b.directories[5][1] = 0x10;
  b.directories[9][0] = 0x9000;  // in no section
  b.directories[9][1] = 4;
  b.directories[14][1] = 0x48;   // a size without an address
  Bytes img = b.build();
  // This is the count of directories in the optional header. The walk below must still deliver 16
  // records, with the addresses and sizes stored beyond the sixth.
  fixtures::put32(img, PeBuilder::kNtHeaders + 0x74, 6);  // declares fewer directories
  TempFile file(img);
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  const char* names[16] = {"Export Directory", "Import Directory", "Resource Directory", "Exception Directory",
                           "Security Directory", "Base Relocation Table", "Debug Directory",
                           "Architecture Specific Data", "Global Pointer Register Data",
                           "Thread Local Storage Directory", "Load Configuration Directory",
                           "Bound Import Directory", "Import Address Table", "Delay Load Import Descriptors",
                           "COM+ Runtime Descriptor", "Reserved Directory"};
  KorDataDirectory d;
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    // Filling the record with 0xCC first means that stale zeros or names from the previous record
    // cannot satisfy the checks.
    memset(&d, 0xCC, sizeof d);
    ASSERT_TRUE(KorGetDataDirectories(ctx, &d)) << GetLastError();
    EXPECT_STREQ(d.name, names[i]);
    EXPECT_EQ(d.address, b.directories[i][0]);
    EXPECT_EQ(d.size, b.directories[i][1]);
    // Index 5 points at 0x2800, inside .data's virtual range but past its raw data, and must get
    // no section name. Index 9 lies outside the sections, so .rsrc for index 2 is the only match.
    EXPECT_STREQ(d.section, i == 2 ? ".rsrc" : "");
    EXPECT_EQ(d.name[63], 0);
  }
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorGetDataDirectories(ctx, &d));
  EXPECT_EQ(GetLastError(), 0u);
  // End in the middle, then the walk starts over.
  ASSERT_TRUE(KorGetDataDirectories(ctx, &d));
  ASSERT_TRUE(KorGetDataDirectories(ctx, &d));
  EXPECT_STREQ(d.name, "Import Directory");
  EXPECT_TRUE(KorEndDataDirectories(ctx));
  ASSERT_TRUE(KorGetDataDirectories(ctx, &d));
  EXPECT_STREQ(d.name, "Export Directory");
}

// A comparable copy of one import record together with its name, so that a module's whole list can
// be checked with one vector comparison.
struct Proc {
  std::string name;
  DWORD slot;
  WORD ordinal, hint;
  BYTE by_name, bound;
  bool operator==(const Proc&) const = default;
};
// Lets the test framework print a mismatch. The BYTE fields are cast to int because a stream would
// otherwise write them as characters.
std::ostream& operator<<(std::ostream& o, const Proc& p) {
  return o << "{" << p.name << " slot " << p.slot << " ord " << p.ordinal << " hint " << p.hint << " by_name "
           << int(p.by_name) << " bound " << int(p.bound) << "}";
}

// Reads the current module's procedures from the walk's position to its end, so a module must have
// been fetched first. The check for 0 keeps a list cut short by a failure from passing as a
// complete one.
std::vector<Proc> procedures(KorContext* ctx) {
  std::vector<Proc> out;
  KorPeImport r;
  char name[260];
  while (KorGetImports(ctx, &r, name)) out.push_back({name, r.slot_address, r.ordinal, r.hint, r.by_name, r.bound_flags});
  EXPECT_EQ(GetLastError(), 0u);
  return out;
}

TEST(KorImports, ModulesAndTheirProcedures) {
  PeBuilder b;
  b.imports({{"KERNEL32.dll", {{"ExitProcess", 0x9C}, {"", 0, 7}}},
             {"bound.dll", {{"Bound", 3}}, 0xFFFFFFFFu, 0xFFFFFFFFu},
             {"fwd.dll", {{"", 0, 0x1234}}, 0xFFFFFFFFu, 0, false}});
  const Bytes img = b.build();
  TempFile file(img);
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_TRUE(KorHasImports(ctx));
  KorPeImport r;
  char name[260];
  // Procedures belong to the module that the modules walk stands on, so asking for them before
  // that walk has started is refused.
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorGetImports(ctx, &r, name));  // no modules walk yet
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);

  // Slot addresses as the file stores them: each descriptor's IAT address.
  auto iat = [&](int m) {
    const std::uint32_t raw = fixtures::get32(img, PeBuilder::kNtHeaders + 248 + 20);
    return fixtures::get32(img, raw + 20 * m + 16);
  };
  // Slots are 4 bytes apart, which puts KERNEL32's second procedure at iat(0) + 4. Imports by
  // ordinal carry an empty name and a zero hint. The last value in each row is the bound flags: 0,
  // 1 and 3 for the three modules.
  const std::vector<std::vector<Proc>> expect = {
      {{"ExitProcess", iat(0), 0, 0x9C, 1, 0}, {"", iat(0) + 4, 7, 0, 0, 0}},
      {{"Bound", iat(1), 0, 3, 1, 1}},
      {{"", iat(2), 0x1234, 0, 0, 3}},
  };
  const char* modules[] = {"KERNEL32.dll", "bound.dll", "fwd.dll"};
  KorModuleFile m{};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(modules[i]);
    ASSERT_TRUE(KorGetImportedModules(ctx, &m)) << GetLastError();
    EXPECT_STREQ(m.module_name, modules[i]);
    EXPECT_EQ(procedures(ctx), expect[i]);
    // After its end the module keeps answering the end.
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(KorGetImports(ctx, &r, name));
    EXPECT_EQ(GetLastError(), 0u);
    // Unlike the sections walk, a procedures walk that has reached its end still counts as open,
    // so ending it succeeds.
    EXPECT_TRUE(KorEndImports(ctx));
  }
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_FALSE(KorGetImports(ctx, &r, name));  // past the last module
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
  EXPECT_FALSE(KorEndImportedModules(ctx));
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);

  // A new walk; moving on to the next module restarts the procedures.
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  // Only the first of KERNEL32's two procedures is read, so the walk is left partway when the
  // module changes. The full list for bound.dll shows that nothing of the old position carries
  // over.
  ASSERT_TRUE(KorGetImports(ctx, &r, name));
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(procedures(ctx), expect[1]);
  EXPECT_TRUE(KorEndImportedModules(ctx));
  EXPECT_FALSE(KorGetImports(ctx, &r, name));
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
  EXPECT_FALSE(KorGetImports(ctx, nullptr, name));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

// A DOS file, a PE file with no import directory and one whose directory lies in no section are
// treated alike: no imports, and 0 as the last error.
TEST(KorImports, FilesWithoutImportsEndAtOnce) {
  const char* rows[] = {"dos", "typeless pe", "directory in no section"};
  PeBuilder nosec;
  nosec.directories[1][0] = 0x8000;
  nosec.directories[1][1] = 40;
  const Bytes files[] = {fixtures::mz(64, 0), PeBuilder().build(), nosec.build()};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i]);
    TempFile file(files[i]);
    Ctx ctx(file.path());
    ASSERT_TRUE(ctx) << ctx.error();
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(KorHasImports(ctx));
    EXPECT_EQ(GetLastError(), 0u);
    KorModuleFile m{};
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(KorGetImportedModules(ctx, &m));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_FALSE(KorGetImportedModules(ctx, nullptr));  // the end comes before the argument check
    EXPECT_EQ(GetLastError(), 0u);
  }
}

// One descriptor and its module name at the very end of the file: no terminating
// descriptor follows.
Bytes import_tail(bool name_nul) {
  Bytes sec(20, '\0');
  fixtures::put32(sec, 12, 0x2000 + 20);
  sec += name_nul ? Bytes("a.dll", 6) : Bytes("a.dll", 5);
  PeBuilder b;
  // The exact raw size is passed so that no padding follows the name; zero padding would supply
  // the missing NUL and a terminating descriptor.
  b.section({".idata", 0x2000, 0, sec, static_cast<std::uint32_t>(sec.size())});
  b.directories[1][0] = 0x2000;
  b.directories[1][1] = 40;
  return b.build();
}

TEST(KorImports, ChainsAndNamesThatRunOffTheFile) {
  {
    TempFile file(import_tail(true));
    Ctx ctx(file.path());
    ASSERT_TRUE(ctx) << ctx.error();
    KorModuleFile m{};
    // The first descriptor and its name are complete, so the first module is returned. The next
    // descriptor would start on the 6 bytes of the name and need 20, so the second call is a read
    // fault and closes the walk.
    ASSERT_TRUE(KorGetImportedModules(ctx, &m)) << GetLastError();
    EXPECT_STREQ(m.module_name, "a.dll");
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(KorGetImportedModules(ctx, &m));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_READ_FAULT});
    EXPECT_FALSE(KorEndImportedModules(ctx));
    EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
  }
  {
    TempFile file(import_tail(false));
    Ctx ctx(file.path());
    ASSERT_TRUE(ctx) << ctx.error();
    KorModuleFile m{};
    SetLastError(0xDEADBEEF);
    // The name reaches the end of the file without a NUL, so even the first module cannot be
    // delivered.
    EXPECT_FALSE(KorGetImportedModules(ctx, &m));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_READ_FAULT});
  }
}

// Stops on a normal end and on a failure alike, leaving the last error for the caller to examine.
// The guard keeps a walk that never ends from hanging the test.
std::vector<KorPeExport> exports(KorContext* ctx) {
  std::vector<KorPeExport> out;
  KorPeExport e;
  for (int guard = 0; guard < 100000 && KorGetExports(ctx, &e); ++guard) out.push_back(e);
  return out;
}

TEST(KorExports, KindsNamesAndForwarders) {
  PeBuilder b;
  b.dll = true;
  b.section({".text", 0x1000, 0, Bytes(0x40, '\xC3')});
  // Names deliberately unsorted; index 0 has two names, the first listed wins.
  b.exports("test.dll", 5, {{0x1000}, {0}, {0x1010}, {0, "other.Function"}},
            {{"Zeta", 0}, {"Alpha", 0}, {"Forward", 3}, {"Stray", 9}});
  TempFile file(b.build(), "test.dll");
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  const auto e = exports(ctx);
  EXPECT_EQ(GetLastError(), 0u);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].address, 0x1000u);
  EXPECT_EQ(e[0].ordinal, 5);
  EXPECT_EQ(e[0].kind, KOR_EXPORT_NAMED);
  EXPECT_STREQ(e[0].name, "Zeta");
  EXPECT_EQ(e[1].kind, KOR_EXPORT_UNUSED);
  EXPECT_EQ(e[1].ordinal, 6);
  EXPECT_STREQ(e[1].name, "");
  EXPECT_EQ(e[2].kind, KOR_EXPORT_BY_ORDINAL);
  EXPECT_EQ(e[2].address, 0x1010u);
  EXPECT_EQ(e[2].flags, 0);
  EXPECT_EQ(e[3].kind, KOR_EXPORT_NAMED);
  EXPECT_STREQ(e[3].name, "Forward");
  EXPECT_EQ(e[3].flags, KOR_EXPORT_FORWARDED);
  EXPECT_STREQ(e[3].forwarder, "other.Function");
  EXPECT_FALSE(KorEndExports(ctx));
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
}

TEST(KorExports, AnAddressWithoutFilePositionIsNotForwarded) {
  // A data export in uninitialised data: no section holds its address, and the
  // address read as a file position would fall on the export directory's bytes.
  auto image = [](std::uint32_t address) {
    PeBuilder b;
    b.dll = true;
    b.exports("data.dll", 1, {{address}}, {{"Counter", 0}});
    return b.build();
  };
  // A first build with address 0 reveals where the export directory lies in the file. Changing
  // only the address keeps the layout, so dir_pos + 12 falls within the 40-byte directory if it is
  // mistaken for a file position, and the export would then look forwarded.
  const Bytes probe = image(0);
  const std::uint32_t dir_pos = fixtures::get32(probe, PeBuilder::kNtHeaders + 248 + 20);
  TempFile file(image(dir_pos + 12), "data.dll");
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  const auto e = exports(ctx);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].address, dir_pos + 12);
  EXPECT_EQ(e[0].flags, 0);
  EXPECT_STREQ(e[0].forwarder, "");
}

// The first KorHasExports call ends the walk in progress, so a caller must not rely on its
// position across that call. Later calls answer from a result kept in the context and leave the
// walk alone.
TEST(KorExports, HasExportsEndsTheCallersWalkAndCaches) {
  PeBuilder b;
  b.dll = true;
  b.exports("x.dll", 1, {{0x1000}, {0x1004}}, {{"One", 0}, {"Two", 1}});
  TempFile file(b.build(), "x.dll");
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  KorPeExport e;
  ASSERT_TRUE(KorGetExports(ctx, &e));
  ASSERT_TRUE(KorGetExports(ctx, &e));  // standing on the last record
  SetLastError(0xDEADBEEF);
  EXPECT_TRUE(KorHasExports(ctx));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_FALSE(KorEndExports(ctx));  // the caller's walk was ended
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
  ASSERT_TRUE(KorGetExports(ctx, &e));
  EXPECT_STREQ(e.name, "One");
  EXPECT_TRUE(KorHasExports(ctx));  // from the cache: the walk goes on
  ASSERT_TRUE(KorGetExports(ctx, &e));
  EXPECT_STREQ(e.name, "Two");

  // An export directory that is present but lists no functions counts as having no exports, and
  // its walk ends at once without an error.
  PeBuilder none;
  none.exports("e.dll", 1, {}, {});
  TempFile empty(none.build(), "e.dll");
  Ctx ectx(empty.path());
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorHasExports(ectx));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_FALSE(KorGetExports(ectx, &e));
  EXPECT_EQ(GetLastError(), 0u);
}

// Both images still open, since their headers are whole; the fault appears with the first export
// read, and no walk is left open afterwards.
TEST(KorExports, CutTablesAreReadFaults) {
  struct Row {
    const char* name;
    std::size_t cut;  // bytes kept after the export section's raw start
  } rows[] = {
      {"directory cut", 20},
      {"name text without its NUL at the end of the file", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PeBuilder b;
    b.dll = true;
    b.exports("cut.dll", 1, {{0x1000}}, {{"LastName", 0}});
    Bytes img = b.build();
    const std::uint32_t raw = fixtures::get32(img, PeBuilder::kNtHeaders + 248 + 20);
    // A cut of 20 keeps half of the 40-byte export directory. A cut of 0 marks the row whose
    // cutting point is found by searching for the name text.
    if (r.cut) {
      img.resize(raw + r.cut);
    } else {
      const std::size_t at = img.find("LastName");
      ASSERT_NE(at, std::string::npos);
      img.resize(at + 4);  // "Last", then the end of the file
    }
    TempFile file(img, "cut.dll");
    Ctx ctx(file.path());
    ASSERT_TRUE(ctx) << ctx.error();
    KorPeExport e;
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(KorGetExports(ctx, &e));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_READ_FAULT});
    EXPECT_FALSE(KorEndExports(ctx));
  }
}

// Overlong text is shortened without failing the record. The name keeps 255 of its 300 characters
// and the forwarder 259 of its 400, each followed by a NUL.
TEST(KorExports, NamesLongerThanTheFieldAreCut) {
  PeBuilder b;
  b.dll = true;
  const std::string longname(300, 'n');
  b.exports("long.dll", 1, {{0x1000}, {0, std::string(400, 'f')}}, {{longname, 0}});
  TempFile file(b.build(), "long.dll");
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  const auto e = exports(ctx);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(std::string(e[0].name), longname.substr(0, 255));
  EXPECT_EQ(std::string(e[1].forwarder), std::string(259, 'f'));
}
}  // namespace

namespace {
// A 64-bit library through the exports: its header record in the 32-bit form,
// its directories, imports (8-byte thunks, the ordinal flag in bit 63) and exports.
TEST(KorPeWide, ExportsReadTheWideForm) {
  PeBuilder b;
  b.dll = true;
  b.wide = true;
  b.image_base = 0x180000000ull;
  b.imports({{"KERNEL32.dll", {{"Sleep", 3}, {"", 0, 17}}}});
  b.exports("w.dll", 1, {{0x2010}}, {{"only", 0}});
  TempFile file(b.build());
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_EQ(KorGetType(ctx), KOR_TYPE_DLL);
  std::uint8_t h[KOR_HEADER_PE_SIZE];
  ASSERT_TRUE(KorGetHeader(ctx, KOR_HEADER_PE, h));
  auto u32 = [&](std::size_t at) { return fixtures::get32(Bytes(reinterpret_cast<char*>(h), sizeof h), at); };
  EXPECT_EQ(u32(0x34), 0xFFFFFFFFu);  // the image base does not fit the field
  EXPECT_EQ(u32(0x78 + 8), b.directories[1][0]);
  KorDataDirectory d{};
  ASSERT_TRUE(KorGetDataDirectories(ctx, &d));
  ASSERT_TRUE(KorGetDataDirectories(ctx, &d));
  EXPECT_EQ(d.address, b.directories[1][0]);
  EXPECT_STREQ(d.section, ".idata");
  EXPECT_TRUE(KorEndDataDirectories(ctx));
  EXPECT_TRUE(KorHasImports(ctx));
  KorModuleFile m{};
  ASSERT_TRUE(KorGetImportedModules(ctx, &m)) << GetLastError();
  EXPECT_STREQ(m.module_name, "KERNEL32.dll");
  KorPeImport imp;
  char name[KOR_PATH];
  ASSERT_TRUE(KorGetImports(ctx, &imp, name));
  EXPECT_STREQ(name, "Sleep");
  const std::uint32_t first = imp.slot_address;
  ASSERT_TRUE(KorGetImports(ctx, &imp, name));
  EXPECT_EQ(imp.by_name, 0);
  EXPECT_EQ(imp.ordinal, 17);
  EXPECT_EQ(imp.slot_address, first + 8);
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorGetImports(ctx, &imp, name));
  EXPECT_EQ(GetLastError(), 0u);
  KorEndImportedModules(ctx);
  KorPeExport e;
  ASSERT_TRUE(KorGetExports(ctx, &e));
  EXPECT_STREQ(e.name, "only");
  EXPECT_EQ(e.address, 0x2010u);
  EXPECT_TRUE(KorEndExports(ctx));
}
}  // namespace
