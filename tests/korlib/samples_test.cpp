// Every sample file through every walk that applies to it: each walk must end
// (with its end or a failure code), and what an independent reader
// (python3-pefile, objdump -p, a hand parse of the NE and LX tables) saw must match.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "korlib/kor_util.h"

using kortest::Ctx;

namespace {
std::vector<std::string> sample_files() {
  std::vector<std::string> out;
  for (const char* dir : {"pe", "ne", "le", "lx", "mz"}) {
    const std::string folder = kortest::sample(dir);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(folder + "\\" + fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  return out;
}

// Runs a Get until it answers 0; the walk must end within `bound` calls and end
// with last error 0 or a failure code, never anything else.
template <class Get>
int walk(const char* what, Get get, int bound) {
  int n = 0;
  while (get()) {
    if (++n > bound) {
      ADD_FAILURE() << what << " did not end within " << bound << " records";
      return n;
    }
  }
  const DWORD err = GetLastError();
  EXPECT_TRUE(err == 0 || err == ERROR_READ_FAULT || err == KOR_ERROR_NOT_EXECUTABLE) << what << " error " << err;
  return n;
}

struct Summary {
  int sections = 0, directories = 0, modules = 0, imports = 0, exports = 0;
  std::vector<std::string> module_names;
};

Summary walk_all(KorContext* ctx, DWORD size) {
  Summary s;
  const int bound = static_cast<int>(size) + 20;
  const DWORD format = KorGetFormat(ctx);
  if (format == KOR_FORMAT_PE) {
    KorSectionEntry sec;
    s.sections = walk("sections", [&] { return KorGetSectionEntries(ctx, &sec); }, bound);
    KorDataDirectory d;
    s.directories = walk("directories", [&] { return KorGetDataDirectories(ctx, &d); }, bound);
    KorPeExport e;
    s.exports = walk("exports", [&] { return KorGetExports(ctx, &e); }, bound);
    KorHasExports(ctx);
  }
  KorModuleFile m{};
  s.modules = walk("modules", [&] {
    if (!KorGetImportedModules(ctx, &m)) return FALSE;
    s.module_names.push_back(m.module_name);
    // manyimportsW7.exe chains 52431 descriptors whose lookup tables each run on to
    // the end of the file: every list ends, but all of them together are billions
    // of records. The procedures of the first 20 modules are walked.
    if (format == KOR_FORMAT_PE && s.module_names.size() <= 20) {
      KorPeImport r;
      char name[260];
      s.imports += walk("imports", [&] { return KorGetImports(ctx, &r, name); }, bound);
    }
    return TRUE;
  }, bound);
  KorHasImports(ctx);
  return s;
}

TEST(KorSamples, EveryWalkOfEverySampleEnds) {
  const auto files = sample_files();
  ASSERT_GE(files.size(), 30u);
  int opened = 0;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    Ctx ctx(f);
    if (!ctx) {
      EXPECT_TRUE(ctx.error() == KOR_ERROR_NOT_EXECUTABLE || ctx.error() == ERROR_READ_FAULT) << ctx.error();
      continue;
    }
    ++opened;
    WIN32_FILE_ATTRIBUTE_DATA a;
    GetFileAttributesExA(f.c_str(), GetFileExInfoStandard, &a);
    walk_all(ctx, a.nFileSizeLow);
  }
  EXPECT_GE(opened, 25);
}

struct Expect {
  const char* file;
  DWORD format;
  LONG type, platform;
  int sections;  // -1: not checked
  std::vector<std::string> modules;
  int exports;
};

TEST(KorSamples, AgreeWithAnIndependentReader) {
  const Expect rows[] = {
      {"pe/hello-mingw32", 4, 3, 3, 5, {"KERNEL32.dll", "msvcrt.dll"}, 0},
      {"pe/dllfw.dll", 4, 2, 3, 1, {}, 1},
      {"pe/impbyord.exe", 4, 3, 3, 1, {"msvcrt.dll", "impbyord.exe"}, 1},
      {"pe/imports_mixed.exe", 4, 3, 3, 1, {"KernEl32", "mSVCrT"}, 0},
      {"pe/dllbound.dll", 4, 2, 3, 1, {"msvcrt.dll"}, 2},
      // No sections: the imports lie in the headers as the loader maps them.
      {"pe/tiny.exe", 4, 3, 3, 0, {"msvcrt.dll"}, 0},
      {"pe/nosectionXP.exe", 4, 3, 3, 0, {"kernel32.dll", "msvcrt.dll"}, 0},
      {"ne/WEP4UTIL.DLL", 3, 2, 3, -1, {"KERNEL", "GDI", "USER"}, 0},
      {"ne/anim8.exe", 3, 3, 3, -1, {"KERNEL", "USER", "GDI", "WIN87EM"}, 0},
      // Module flags 0x8002 and 0x8210: module type 0x8000, libraries both.
      {"lx/GNUGREP.DLL", 6, 2, 4, -1, {"GNUREGEX", "EMXLIBC", "emx"}, 0},
      {"lx/hellolx.dll", 6, 2, 4, -1, {"DOSCALLS"}, 0},
      // Module flags 0x200: module type 0, a program.
      {"le/cdogs.exe", 5, 3, 4, -1, {}, 0},
      {"mz/cblp0.exe", 2, 3, 2, -1, {}, 0},
      {"mz/blocks.exe", 2, 3, 2, -1, {}, 0},
  };
  for (const Expect& r : rows) {
    SCOPED_TRACE(r.file);
    Ctx ctx(kortest::sample(r.file));
    ASSERT_TRUE(ctx) << ctx.error();
    EXPECT_EQ(KorGetFormat(ctx), r.format);
    EXPECT_EQ(KorGetType(ctx), r.type);
    EXPECT_EQ(KorGetPlatform(ctx), r.platform);
    const Summary s = walk_all(ctx, 1u << 24);
    if (r.sections >= 0) {
      EXPECT_EQ(s.sections, r.sections);
    }
    EXPECT_EQ(s.module_names, r.modules);
    if (r.format == 4) {
      EXPECT_EQ(s.exports, r.exports);
    }
  }
}

TEST(KorSamples, PeDetailsAgreeWithPefile) {
  {
    Ctx ctx(kortest::sample("pe/hello-mingw32"));
    ASSERT_TRUE(ctx);
    KorModuleFile m{};
    ASSERT_TRUE(KorGetImportedModules(ctx, &m));
    KorPeImport r;
    char name[260];
    const struct {
      const char* name;
      WORD hint;
      DWORD slot;
    } first[] = {{"AddAtomA", 1, 0x50a0}, {"ExitProcess", 156, 0x50a4}, {"FindAtomA", 176, 0x50a8}};
    for (auto& f : first) {
      ASSERT_TRUE(KorGetImports(ctx, &r, name));
      EXPECT_STREQ(name, f.name);
      EXPECT_EQ(r.hint, f.hint);
      EXPECT_EQ(r.slot_address, f.slot);
      EXPECT_EQ(r.by_name, 1);
    }
  }
  {
    Ctx ctx(kortest::sample("pe/dllfw.dll"));
    ASSERT_TRUE(ctx);
    KorPeExport e;
    ASSERT_TRUE(KorGetExports(ctx, &e));
    EXPECT_STREQ(e.name, "ExitProcess");
    EXPECT_EQ(e.flags, KOR_EXPORT_FORWARDED);
    EXPECT_STREQ(e.forwarder, "msvcrt.printf");
    EXPECT_EQ(e.ordinal, 0);
  }
  {
    Ctx ctx(kortest::sample("pe/impbyord.exe"));
    ASSERT_TRUE(ctx);
    KorModuleFile m{};
    KorPeImport r;
    char name[260];
    ASSERT_TRUE(KorGetImportedModules(ctx, &m));
    ASSERT_TRUE(KorGetImportedModules(ctx, &m));
    ASSERT_TRUE(KorGetImports(ctx, &r, name));
    EXPECT_EQ(r.by_name, 0);
    EXPECT_EQ(r.ordinal, 35);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(r.slot_address, 0x1058u);
    KorPeExport e;
    ASSERT_TRUE(KorGetExports(ctx, &e));
    EXPECT_EQ(e.ordinal, 35);
    EXPECT_EQ(e.kind, KOR_EXPORT_BY_ORDINAL);
    EXPECT_EQ(e.address, 0x1008u);
  }
  // Files without sections: slots as pefile gives them (its address less the image base).
  for (const auto& [file, module, slot] : {std::tuple{"pe/tiny.exe", "msvcrt.dll", 0x44u},
                                           std::tuple{"pe/nosectionXP.exe", "msvcrt.dll", 0x208u}}) {
    SCOPED_TRACE(file);
    Ctx ctx(kortest::sample(file));
    ASSERT_TRUE(ctx);
    EXPECT_TRUE(KorHasImports(ctx));
    KorModuleFile m{};
    do {
      ASSERT_TRUE(KorGetImportedModules(ctx, &m)) << GetLastError();
    } while (std::string(m.module_name) != module);
    KorPeImport r;
    char name[260];
    ASSERT_TRUE(KorGetImports(ctx, &r, name));
    EXPECT_STREQ(name, "printf");
    EXPECT_EQ(r.slot_address, slot);
  }
}
}  // namespace
