#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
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
// table, which ends the walk at once.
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
  } rows[] = {
      {"NE, entry table at the names table", ne_empty},
      {"NE, names table with no end", ne_no_end},
      {"NE, names table absent", ne_absent},
      {"LX, procedure names at the module names", lx_empty},
      {"LE, module names absent", lx_absent},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempFile file(r.bytes);
    Ctx ctx(file.path());
    ASSERT_TRUE(ctx) << ctx.error();
    EXPECT_TRUE(KorHasImports(ctx));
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
  // As for every LE/LX name, the walk then moves past the whole stored length.
  Bytes two = fixtures::lx_file("LX", {"A", "B"});
  two.resize(0x40 + 196);
  two += '\x85' + Bytes(0x85, 'y') + "\x04NEXT" + Bytes(1, '\0');
  TempFile after(two);
  Ctx c3(after.path());
  EXPECT_EQ(module_names(c3, m), (std::vector<std::string>{std::string(127, 'y'), "NEXT"}));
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

// Another thread of the host reads the current directory while modules are
// located, in the file's folder, the system folders, App Paths and the NE
// extension lists: it must never see the directory change.
TEST_F(Search, OtherThreadsNeverSeeTheCurrentDirectoryChange) {
  TempFile pe(importer({"helper.dll", "kernel32.dll", "no_such_module_a.dll", "no_such_module_b.dll"}).build(),
              "watch.exe");
  pe.add("helper.dll", "x");
  TempFile ne(fixtures::ne_file({"KERNEL", "MYLIB", "NOSUCHMOD"}), "watch16.exe");
  ne.add("KRNL386.EXE", "x");
  ne.add("MYLIB.DLL", "x");
  Ctx pctx(pe.path()), nctx(ne.path());
  ASSERT_TRUE(pctx) << pctx.error();
  ASSERT_TRUE(nctx) << nctx.error();
  char start[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, start), 0u);
  std::atomic<bool> stop{false};
  std::atomic<unsigned> samples{0}, changed{0};
  std::string seen;
  std::thread watcher([&] {
    char now[MAX_PATH];
    while (!stop.load()) {
      GetCurrentDirectoryA(MAX_PATH, now);
      if (std::strcmp(now, start) != 0 && changed++ == 0) seen = now;
      ++samples;
    }
  });
  unsigned located = 0;
  for (int round = 0; round < 40; ++round)
    for (KorContext* ctx : {pctx.get(), nctx.get()}) {
      KorModuleFile m{};
      m.locate = 1;
      while (KorGetImportedModules(ctx, &m)) located += m.found;
    }
  stop = true;
  watcher.join();
  EXPECT_EQ(located, 40u * 4);  // helper, kernel32, KERNEL, MYLIB in every round
  EXPECT_GT(samples.load(), 0u);
  EXPECT_EQ(changed.load(), 0u) << "seen: " << seen;
}

// The search finds what the loader's search with the opened file's folder as the
// current directory finds: the same folders, in the same order, relative folder
// lists and PATH entries taken from the file's folder.
TEST_F(Search, SameResultAsASearchFromTheFilesFolder) {
  TempFile file(importer({"kernel32.dll", "korlib.dll", "in_path.dll", "in_given.dll", "in_folder.dll",
                          "notepad.exe", "missing_mod.dll", ".\\sub\\dotted.dll"})
                    .build(),
                "ref.exe");
  // A kernel32.dll of the file's own beside the system's, and a korlib.dll beside
  // the one in the program's folder: the order decides which is found.
  file.add("kernel32.dll", "x");
  file.add("korlib.dll", "x");
  file.add("in_folder.dll", "x");
  const std::string base = file.folder();
  for (const char* sub : {"\\sub", "\\pathsub", "\\given"}) CreateDirectoryA((base + sub).c_str(), nullptr);
  file.add("sub\\dotted.dll", "x");
  file.add("pathsub\\in_path.dll", "x");
  file.add("given\\in_given.dll", "x");
  char old_path[32768];
  const DWORD had_path = GetEnvironmentVariableA("PATH", old_path, sizeof old_path);
  ASSERT_GT(had_path, 0u);
  SetEnvironmentVariableA("PATH", (std::string("pathsub;") + old_path).c_str());  // a relative PATH entry
  for (const char* folders : {static_cast<const char*>(nullptr), "given;;"}) {
    SCOPED_TRACE(folders ? folders : "default order");
    // What the search found when it ran with the file's folder current.
    std::vector<std::string> want;
    {
      char here[MAX_PATH];
      GetCurrentDirectoryA(MAX_PATH, here);
      ASSERT_TRUE(SetCurrentDirectoryA(base.c_str()));
      for (const char* name : {"kernel32.dll", "korlib.dll", "in_path.dll", "in_given.dll", "in_folder.dll",
                               "notepad.exe", "missing_mod.dll", ".\\sub\\dotted.dll"}) {
        char out[MAX_PATH] = {};
        char* part = nullptr;
        const DWORD n = SearchPathA(folders, name, nullptr, MAX_PATH, out, &part);
        want.push_back(n > 0 && n < MAX_PATH ? lower(out) : std::string());
      }
      SetCurrentDirectoryA(here);
    }
    Ctx ctx(file.path());
    ASSERT_TRUE(ctx) << ctx.error();
    KorModuleFile m{};
    m.locate = 1;
    m.search_folder = folders;
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_TRUE(KorGetImportedModules(ctx, &m)) << GetLastError();
      SCOPED_TRACE(m.module_name);
      // Not found by the first search: the file's own folder comes next.
      const std::string own = lower(base + "\\" + m.module_name);
      const std::string expect = !want[i].empty() ? want[i]
                                 : GetFileAttributesA(own.c_str()) != INVALID_FILE_ATTRIBUTES ? own
                                                                                               : std::string();
      EXPECT_EQ(m.found, expect.empty() ? 0u : 1u);
      EXPECT_EQ(lower(m.full_path), expect);
    }
    if (!folders) {
      EXPECT_EQ(want[2], lower(base + "\\pathsub\\in_path.dll"));  // the relative PATH entry was used
      EXPECT_EQ(want[7], lower(base + "\\sub\\dotted.dll"));
    } else {
      EXPECT_EQ(want[3], lower(base + "\\given\\in_given.dll"));
      EXPECT_EQ(want[4], lower(base + "\\in_folder.dll"));  // the empty list item is the current folder
    }
  }
  SetEnvironmentVariableA("PATH", old_path);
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
