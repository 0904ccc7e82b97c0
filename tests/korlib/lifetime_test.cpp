#include <gtest/gtest.h>

#include <string>

#include "korlib/kor_util.h"

using fixtures::Bytes;
using fixtures::PeBuilder;
using kortest::kordump;
using kortest::TempFile;
using kortest::ToolRun;

namespace {
// A file with an open handle or view cannot be deleted: deleting shows that every
// walk released what it held.
bool deletable(const std::string& path) {
  if (!DeleteFileA(path.c_str())) return false;
  return true;
}

// Gives each of the five walks in the first test an entry, so that its first Get can succeed. Both
// exports, 0x1000 and 0x1010, lie inside the 0x20-byte section at 0x1000.
Bytes rich_pe() {
  PeBuilder b;
  b.dll = true;
  b.section({".text", 0x1000, 0, Bytes(0x20, '\xC3')});
  b.imports({{"a.dll", {{"A", 1}, {"B", 2}}}, {"b.dll", {{"C", 3}}}});
  b.exports("r.dll", 1, {{0x1000}, {0x1010}}, {{"One", 0}, {"Two", 1}});
  return b.build();
}

TEST(KorLifetime, CloseEndsEveryWalkInProgress) {
  TempFile file(rich_pe(), "r.dll");
  std::string path = file.path();
  KorContext* ctx = KorOpen(path.data());
  ASSERT_NE(ctx, nullptr) << GetLastError();
  KorSectionEntry s;
  KorDataDirectory d;
  KorModuleFile m{};
  KorPeImport r;
  char name[260];
  KorPeExport e;
  ASSERT_TRUE(KorGetSectionEntries(ctx, &s));
  ASSERT_TRUE(KorGetDataDirectories(ctx, &d));
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  ASSERT_TRUE(KorGetImports(ctx, &r, name));
  ASSERT_TRUE(KorGetExports(ctx, &e));
  EXPECT_FALSE(deletable(file.path()));  // the walks hold the file
  SetLastError(0xDEADBEEF);
  EXPECT_TRUE(KorClose(ctx));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(deletable(file.path())) << GetLastError();
}

// One view of the file from KorOpen to KorClose: with no walk in progress the
// context still holds it, walks started later read it, and KorClose lets it go.
TEST(KorLifetime, TheContextHoldsOneViewUntilClose) {
  TempFile file(rich_pe(), "r.dll");
  std::string path = file.path();
  KorContext* ctx = KorOpen(path.data());
  ASSERT_NE(ctx, nullptr);
  EXPECT_FALSE(deletable(file.path()));  // held from the open on
  KorPeExport e;
  while (KorGetExports(ctx, &e)) {
  }
  KorSectionEntry s;
  ASSERT_TRUE(KorGetSectionEntries(ctx, &s));
  EXPECT_TRUE(KorEndSectionEntries(ctx));
  KorModuleFile m{};
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_TRUE(KorEndImportedModules(ctx));
  EXPECT_TRUE(KorHasExports(ctx));
  DWORD crc = 0;
  EXPECT_TRUE(KorGetCRC(ctx, &crc));
  EXPECT_FALSE(deletable(file.path()));
  SetLastError(0xDEADBEEF);
  KorDataDirectory d;
  EXPECT_TRUE(KorGetDataDirectories(ctx, &d)) << GetLastError();
  EXPECT_TRUE(KorEndDataDirectories(ctx));
  EXPECT_TRUE(KorClose(ctx));
  EXPECT_TRUE(deletable(file.path())) << GetLastError();
}

TEST(KorLifetime, FailedOpenLeavesNothingOpen) {
  Bytes bad = fixtures::mz(0x80, 0x40);
  // The explicit count of 4 carries the embedded zero byte, which would otherwise end the literal
  // after "PE". The last byte is 1 where a PE signature has 0.
  bad.replace(0x40, 4, "PE\0\1", 4);
  TempFile file(bad);
  std::string path = file.path();
  EXPECT_EQ(KorOpen(path.data()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_READ_FAULT});
  EXPECT_TRUE(deletable(file.path())) << GetLastError();
}

TEST(Kordump, TablesErrorsAndExitStatus) {
  const ToolRun ok = kordump("\"" + kortest::sample("pe/hello-mingw32") + "\"");
  EXPECT_EQ(ok.exit_code, 0u) << ok.out;
  for (const char* text : {"  format       PE\n", "sections (5)", "Import Directory", "KERNEL32.dll", "AddAtomA"})
    EXPECT_NE(ok.out.find(text), std::string::npos) << text << "\n" << ok.out;
  const ToolRun bad = kordump("--json \"" + kortest::sample("pe/dllfw.dll") + "\" C:\\no\\such.dll");
  EXPECT_EQ(bad.exit_code, 1u);
  EXPECT_NE(bad.out.find("\"forwarder\": \"msvcrt.printf\""), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("kordump: C:\\no\\such.dll: no such file (error 0x3 ERROR_PATH_NOT_FOUND)"), std::string::npos) << bad.out;
  const ToolRun self = kordump("");
  EXPECT_EQ(self.exit_code, 0u);
  EXPECT_NE(self.out.find("korlib.dll"), std::string::npos);
  EXPECT_NE(self.out.find("KorOpen"), std::string::npos);
  EXPECT_EQ(kordump("--bogus").exit_code, 2u);
}
}  // namespace
