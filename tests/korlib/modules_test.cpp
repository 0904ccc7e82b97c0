#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korlib/kor_util.h"

using fixtures::Bytes;
using fixtures::PeBuilder;
using kortest::Ctx;
using kortest::lower;
using kortest::TempFile;

namespace {
std::vector<std::string> module_names(KorContext* ctx, KorModuleFile& m) {
  std::vector<std::string> out;
  for (int guard = 0; guard < 1000 && KorGetImportedModules(ctx, &m); ++guard) out.push_back(m.module_name);
  return out;
}

TEST(KorModules, NeNamesAndReferences) {
  TempFile file(fixtures::ne_file({"KERNEL", "GDI", "USER"}));
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_TRUE(KorHasImports(ctx));
  KorModuleFile m{};
  const WORD refs[] = {1, 8, 12};
  const char* names[] = {"KERNEL", "GDI", "USER"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(KorGetImportedModules(ctx, &m)) << GetLastError();
    EXPECT_STREQ(m.module_name, names[i]);
    EXPECT_EQ(m.module_reference, refs[i]);
    EXPECT_EQ(m.found, 0u);  // not asked to locate
  }
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(GetLastError(), 0u);

  TempFile none(fixtures::ne_file({}));
  Ctx nctx(none.path());
  EXPECT_FALSE(KorHasImports(nctx));
  EXPECT_FALSE(KorGetImportedModules(nctx, &m));
  EXPECT_EQ(GetLastError(), 0u);
}

TEST(KorModules, NeModuleReferenceTableOffTheFile) {
  Bytes img = fixtures::ne_file({"KERNEL", "GDI"});
  fixtures::put16(img, 0x40 + 0x28, 0xFFF0);  // module references far past the end
  TempFile file(img);
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  KorModuleFile m{};
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_READ_FAULT});
}

// The names table is sized as KorGetTableSize sizes it: a size of 0 is an absent
// table, which ends the walk at once and before the file is opened again.
TEST(KorModules, NamesTableOfSizeZeroEndsAtOnce) {
  Bytes ne_empty = fixtures::ne_file({"KERNEL", "GDI"});
  fixtures::put16(ne_empty, 0x40 + 0x04, fixtures::get32(ne_empty, 0x40 + 0x2A) & 0xFFFF);  // entry table there too
  Bytes ne_no_end = fixtures::ne_file({"KERNEL"});
  fixtures::put16(ne_no_end, 0x40 + 0x04, 0);  // no entry table and no non-resident names
  fixtures::put32(ne_no_end, 0x40 + 0x2C, 0);
  Bytes ne_absent = fixtures::ne_file({"KERNEL"});
  fixtures::put16(ne_absent, 0x40 + 0x2A, 0);
  Bytes lx_empty = fixtures::lx_file("LX", {"DOSCALLS"});
  fixtures::put32(lx_empty, 0x40 + 0x78, 196);  // procedure names start where module names do
  Bytes lx_absent = fixtures::lx_file("LE", {"A"});
  fixtures::put32(lx_absent, 0x40 + 0x70, 0);
  struct Row {
    const char* name;
    const Bytes& bytes;
    bool remove_file;  // gone after opening: an absent table is not looked for
  } rows[] = {
      {"NE, entry table at the names table", ne_empty, false},
      {"NE, names table with no end", ne_no_end, false},
      {"NE, names table absent, file removed", ne_absent, true},
      {"LX, procedure names at the module names", lx_empty, false},
      {"LE, module names absent, file removed", lx_absent, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempFile file(r.bytes);
    Ctx ctx(file.path());
    ASSERT_TRUE(ctx) << ctx.error();
    EXPECT_TRUE(KorHasImports(ctx));
    if (r.remove_file) {
      ASSERT_TRUE(DeleteFileA(file.path().c_str()));
    }
    KorModuleFile m{};
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(KorGetImportedModules(ctx, &m));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_STREQ(m.module_name, "");
    EXPECT_FALSE(KorEndImportedModules(ctx));
    EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
  }
}

TEST(KorModules, LeAndLxNames) {
  struct Row {
    const char* name;
    Bytes bytes;
    std::vector<std::string> expect;
  } rows[] = {
      {"LX", fixtures::lx_file("LX", {"DOSCALLS", "EMX"}), {"DOSCALLS", "EMX"}},
      {"LE", fixtures::lx_file("LE", {"A"}), {"A"}},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    TempFile file(r.bytes);
    Ctx ctx(file.path());
    ASSERT_TRUE(ctx) << ctx.error();
    KorModuleFile m{};
    m.locate = 1;  // these formats do not locate
    EXPECT_EQ(module_names(ctx, m), r.expect);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(m.found, 0u);
  }
  // The count ends the walk before a zero length does; a length with bit 7 reads 127.
  Bytes img = fixtures::lx_file("LX", {"ONE", "TWO", "THREE"});
  fixtures::put32(img, 0x40 + 0x74, 2);
  TempFile counted(img);
  Ctx c1(counted.path());
  KorModuleFile m{};
  EXPECT_EQ(module_names(c1, m), (std::vector<std::string>{"ONE", "TWO"}));
  Bytes big = fixtures::lx_file("LX", {"X"});
  big.resize(0x40 + 196);
  big += '\x85' + Bytes(200, 'y');
  TempFile wide(big);
  Ctx c2(wide.path());
  const auto names = module_names(c2, m);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].size(), 127u);
}

class Search : public ::testing::Test {
protected:
  void SetUp() override { GetCurrentDirectoryA(MAX_PATH, cwd_); }
  void TearDown() override {
    char now[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, now);
    EXPECT_STREQ(now, cwd_);  // the search gives the current directory back
  }
  char cwd_[MAX_PATH];
};

PeBuilder importer(const std::vector<std::string>& modules) {
  std::vector<fixtures::PeImportModule> m;
  for (const auto& s : modules) m.push_back({s, {{"F", 0}}});
  PeBuilder b;
  b.imports(m);
  return b;
}

TEST_F(Search, PeModulesInTheFilesFolderAndInAGivenFolder) {
  TempFile file(importer({"helper.dll", "missing_module_xyz.dll", "elsewhere.dll"}).build(), "app.exe");
  const std::string helper = file.add("helper.dll", "x");
  TempFile other(Bytes("x"), "elsewhere.dll");
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  KorModuleFile m{};
  m.locate = 1;
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(m.found, 1u);
  EXPECT_EQ(lower(m.full_path), lower(helper));
  EXPECT_NE(m.short_path[0], 0);
  EXPECT_EQ(GetFileAttributesA(m.short_path), GetFileAttributesA(helper.c_str()));
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(m.found, 0u);
  EXPECT_STREQ(m.full_path, "");
  EXPECT_STREQ(m.short_path, "");
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(m.found, 0u);  // not on any search path
  EXPECT_TRUE(KorEndImportedModules(ctx));
  // With a search folder the third module is found there.
  m.search_folder = other.folder().c_str();
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(m.found, 1u);  // still found: the file's own folder comes next
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_STREQ(m.module_name, "elsewhere.dll");
  EXPECT_EQ(m.found, 1u);
  EXPECT_EQ(lower(m.full_path), lower(other.path()));
}

TEST_F(Search, PeModulesUnderTheSystemSearch) {
  TempFile file(importer({"kernel32.dll"}).build(), "sys.exe");
  Ctx ctx(file.path());
  KorModuleFile m{};
  m.locate = 1;
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(m.found, 1u);
  char sys[MAX_PATH];
  GetSystemDirectoryA(sys, MAX_PATH);
  EXPECT_EQ(lower(m.full_path), lower(std::string(sys) + "\\kernel32.dll"));
}

TEST_F(Search, AppPathsOfTheOpenedFile) {
  TempFile lib(Bytes("x"), "apppath_only.dll");
  TempFile file(importer({"apppath_only.dll"}).build(), "kor_apppaths_test.exe");
  const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\kor_apppaths_test.exe";
  // The folder alone, and padded with empty list items to fill the whole 1024-byte
  // value buffer with its NUL.
  const std::string folder = lib.folder();
  for (const std::string& value : {folder, folder + std::string(1023 - folder.size(), ';')}) {
    SCOPED_TRACE(value.size());
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegSetValueExA(k, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
    Ctx ctx(file.path());
    KorModuleFile m{};
    m.locate = 1;
    ASSERT_TRUE(KorGetImportedModules(ctx, &m));
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
    EXPECT_EQ(m.found, 1u);
    EXPECT_EQ(lower(m.full_path), lower(lib.path()));
  }
}

TEST_F(Search, NeKernelIsKrnl386AndExtensionLists) {
  TempFile file(fixtures::ne_file({"KERNEL", "MYLIB", "OTHER"}), "app16.exe");
  const std::string krnl = file.add("KRNL386.EXE", "x");
  const std::string mylib = file.add("MYLIB.DRV", "x");
  file.add("OTHER.ABC", "x");
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  KorModuleFile m{};
  m.locate = 1;
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_STREQ(m.module_name, "KERNEL");
  EXPECT_EQ(m.found, 1u);
  EXPECT_EQ(lower(m.full_path), lower(krnl));
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(m.found, 1u);  // ".drv" of the default list
  EXPECT_EQ(lower(m.full_path), lower(mylib));
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(m.found, 0u);  // ".abc" is not in the default list
  EXPECT_TRUE(KorEndImportedModules(ctx));

  m.extensions = "  .abc  ";  // trimmed, then ";" appended
  module_names(ctx, m);
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(m.found, 0u);  // KRNL386 has no ".abc"
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(m.found, 0u);
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_STREQ(m.module_name, "OTHER");
  EXPECT_EQ(m.found, 1u);
}
TEST_F(Search, NeRunningModulesThroughTheProbe) {
  // The probe stand-in replays recorded 16-bit module records from this folder.
  TempFile file(fixtures::ne_file({"MYMOD", "KRNL386"}), "app16.exe");
  TempFile running(Bytes("x"), "mymod.dll");
  file.add("KRNL386.EXE", "x");
  Bytes rec(280, '\0');
  rec.replace(6, 5, "MYMOD");
  rec.replace(16, running.path().size(), running.path());
  file.add("modules.bin", rec);
  SetEnvironmentVariableA("KORPROBE16_REPLAY", file.folder().c_str());
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  KorModuleFile m{};
  m.locate = 1;
  m.running_modules = 1;
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(m.found, 1u);
  EXPECT_EQ(lower(m.full_path), lower(running.path()));
  // Not running: the extension list is not tried, the file's own folder has no
  // "KRNL386" without extension.
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(m.found, 0u);
  SetEnvironmentVariableA("KORPROBE16_REPLAY", nullptr);
}
}  // namespace
