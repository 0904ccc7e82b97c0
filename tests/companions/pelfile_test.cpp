/*
 * Checks the Pel file functions against real files: path forms, temporary files, folder walks,
 * file references, text search, attributes, checksums and command lines. Most tests build their
 * input in a TempDir, call the function, then compare the result and GetLastError with what the
 * contract asks for. Output variables are often filled with a marker first, so a test can tell a
 * value that was written from one that was left alone. Walks and file references hold state
 * between calls, so their tests follow the whole life: start, use, release, and use after release.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/win_temp.h"
#include "pelfile.h"
#include "pelsys.h"

using testing_support::TempDir;

namespace {
// Windows paths ignore case, so both sides of a path comparison pass through here. The cast to
// unsigned char matters because tolower is undefined for negative values, which a plain char above
// 127 would give.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(PelPaths, FullAndShortPathsOfExistingFilesOnly) {
  TempDir dir;
  const std::string file = dir.file("some file.txt", "x");
  char buf[PEL_PATH];
  strcpy(buf, file.c_str());
  // A stale error code, so the zero expected below proves that a successful call clears it.
  SetLastError(0xDEADBEEF);
  const DWORD n = PelGetFullPath(buf, buf);  // the same buffer in and out
  ASSERT_NE(n, 0u);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(n, strlen(buf));
  EXPECT_EQ(lower(buf), lower(file));

  char shrt[PEL_PATH];
  ASSERT_NE(PelGetShortPath(file.c_str(), shrt), 0u);
  // A volume may have short names turned off, so the text of the short path can't be predicted.
  // Equal attributes show that the path still leads to an existing file of the same kind.
  EXPECT_EQ(GetFileAttributesA(shrt), GetFileAttributesA(file.c_str()));

  const std::string missing = dir.path() + "\\missing.dll";
  // Both failing calls below must leave this text as it is.
  char out[PEL_PATH] = "unchanged";
  EXPECT_EQ(PelGetFullPath(missing.c_str(), out), 0u);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
  EXPECT_EQ(PelGetShortPath(missing.c_str(), out), 0u);
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_STREQ(out, "unchanged");
}

TEST(PelPaths, BadArgumentsNeverWritePastTheBuffer) {
  const std::string too_long(300, 'a');
  // The guard lies directly behind the buffer, so a write past PEL_PATH would change one of its
  // 'G' bytes.
  struct Guarded {
    char buf[PEL_PATH];
    char guard[16];
  } g;
  memset(&g, 'G', sizeof g);
  EXPECT_EQ(PelGetFullPath(too_long.c_str(), g.buf), 0u);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILENAME_EXCED_RANGE});
  EXPECT_EQ(PelGetShortPath(too_long.c_str(), g.buf), 0u);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILENAME_EXCED_RANGE});
  for (char c : g.guard) EXPECT_EQ(c, 'G');
  EXPECT_EQ(PelGetFullPath(nullptr, g.buf), 0u);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(PelGetFullPath("C:\\", nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(PelGetTempFileName(nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(PelTemp, MakesANewFileEachCall) {
  char a[PEL_PATH], b[PEL_PATH];
  ASSERT_NE(PelGetTempFileName(a), 0u);
  ASSERT_NE(PelGetTempFileName(b), 0u);
  // The first file still exists when the second name is requested, so the names must differ.
  EXPECT_STRNE(a, b);
  EXPECT_NE(GetFileAttributesA(a), INVALID_FILE_ATTRIBUTES);
  DeleteFileA(a);
  DeleteFileA(b);
}

TEST(PelFolderWalk, ListsFilesNotFoldersThenEnds) {
  TempDir dir;
  dir.file("a.dll", "1");
  dir.file("b.exe", "2");
  CreateDirectoryA((dir.path() + "\\sub").c_str(), nullptr);
  // A walk starts from a zeroed record with its folder filled in; the first PelFindNextFile sets
  // the handle.
  PelFolderWalk w = {};
  strcpy(w.folder, dir.path().c_str());
  std::set<std::string> seen;
  while (PelFindNextFile(&w)) {
    EXPECT_NE(w.handle, 0u);
    seen.insert(lower(w.path));
  }
  EXPECT_EQ(GetLastError(), 0u);  // the end, not a failure
  // A set, because the order in which a folder lists its files is not fixed. The subfolder must be
  // missing from it.
  EXPECT_EQ(seen, (std::set<std::string>{lower(dir.path() + "\\a.dll"), lower(dir.path() + "\\b.exe")}));
  EXPECT_FALSE(PelFindNextFile(&w));  // stays at the end
  EXPECT_EQ(GetLastError(), 0u);
  // Reaching the end does not close the walk: the handle stays set until PelEndFind clears it, and
  // a second PelEndFind then fails.
  ASSERT_NE(w.handle, 0u);
  EXPECT_TRUE(PelEndFind(&w));
  EXPECT_EQ(w.handle, 0u);
  EXPECT_FALSE(PelEndFind(&w));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});

  PelFolderWalk dlls = {};
  strcpy(dlls.folder, dir.path().c_str());
  strcpy(dlls.pattern, "*.dll");
  ASSERT_TRUE(PelFindNextFile(&dlls));
  EXPECT_EQ(lower(dlls.path), lower(dir.path() + "\\a.dll"));
  EXPECT_FALSE(PelFindNextFile(&dlls));
  EXPECT_TRUE(PelEndFind(&dlls));

  PelFolderWalk bogus = {};
  strcpy(bogus.folder, dir.path().c_str());
  // A handle that no walk has given out must be refused, not used.
  bogus.handle = 0x1234;
  EXPECT_FALSE(PelFindNextFile(&bogus));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
}

TEST(PelFileRef, RegisterResolveRelease) {
  const DWORD ref = PelRegisterFileRef("C:\\windows\\system32\\ole32.dll");
  ASSERT_NE(ref, 0u);
  char out[PEL_PATH];
  EXPECT_NE(PelResolveFileRef(ref, out), 0u);
  EXPECT_STREQ(out, "C:\\windows\\system32\\ole32.dll");
  EXPECT_TRUE(PelReleaseFileRef(ref));
  // Once released, the number no longer resolves.
  EXPECT_EQ(PelResolveFileRef(ref, out), 0u);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
  EXPECT_EQ(PelRegisterFileRef(std::string(300, 'x').c_str()), 0u);
}

TEST(PelFindText, NarrowWideAndCase) {
  TempDir dir;
  std::string big(200000, 'z');
  // The word covers bytes 65535 to 65543: with blocks of 65536 bytes, one letter falls in the
  // first block and eight in the second. A search that treats blocks separately would miss it.
  big.replace(65535, 9, "regserver");  // across the first block edge
  const std::string narrow = dir.file("n.exe", big);
  // Twelve UTF-16 characters, 24 bytes. The length is passed because the literal contains zero
  // bytes, and the string would otherwise end after the slash.
  const std::string wide = dir.file("w.exe", std::string("/\0U\0n\0r\0e\0g\0s\0e\0r\0v\0e\0r\0", 24));
  // The last two rows differ only in the wide flag: the same UTF-16 text is found with it and
  // missed without it.
  const struct {
    const std::string* path;
    const char* text;
    DWORD match_case, wide;
    DWORD found;
  } rows[] = {
      {&narrow, "regserver", 1, 1, 1}, {&narrow, "unregserver", 1, 1, 0}, {&narrow, "REGSERVER", 1, 1, 0},
      {&narrow, "REGSERVER", 0, 1, 1}, {&wide, "Unregserver", 1, 1, 1},   {&wide, "Unregserver", 1, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // Neither 0 nor 1, so a result that was never written can't pass for an answer.
    DWORD found = 7;
    ASSERT_TRUE(PelFindTextInFile(r.path->c_str(), r.text, r.match_case, r.wide, &found));
    EXPECT_EQ(found, r.found);
  }
  DWORD found = 7;
  EXPECT_FALSE(PelFindTextInFile((dir.path() + "\\none").c_str(), "x", 1, 1, &found));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
  EXPECT_FALSE(PelFindTextInFile(narrow.c_str(), "", 1, 1, &found));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(found, 7u);
}

TEST(PelAttributes, RecordOfAFile) {
  TempDir dir;
  const std::string file = dir.file("data.bin", std::string(1000, 'q'));
  PelFileAttributes a;
  // The filler makes sure that the zeros expected in size_high and reserved were written by the
  // call.
  memset(&a, 0xCC, sizeof a);
  ASSERT_TRUE(PelGetFileAttributes(file.c_str(), &a));
  EXPECT_EQ(a.size_low, 1000u);
  EXPECT_EQ(a.size_high, 0u);
  EXPECT_FALSE(a.attributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(a.binary_type, PEL_NOT_EXECUTABLE);
  EXPECT_EQ(a.reserved, 0u);
  EXPECT_NE(a.last_write.dwLowDateTime | a.last_write.dwHighDateTime, 0u);
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  ASSERT_TRUE(PelGetFileAttributes(self, &a));
  // Here the test program is its own sample, so this holds for a 32-bit build of it.
  EXPECT_EQ(a.binary_type, DWORD{SCS_32BIT_BINARY});
  EXPECT_FALSE(PelGetFileAttributes((dir.path() + "\\none").c_str(), &a));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
}

TEST(PelCrc, OfTheContentsInBlocks) {
  TempDir dir;
  DWORD crc = 0;
  ASSERT_TRUE(PelGetFileCrc(dir.file("digits", "123456789").c_str(), &crc));
  // The standard check value of CRC-32 for these nine digits.
  EXPECT_EQ(crc, 0xCBF43926u);
  ASSERT_TRUE(PelGetFileCrc(dir.file("empty", "").c_str(), &crc));
  // The variable still holds the previous checksum, so this zero must have been written for the
  // empty file.
  EXPECT_EQ(crc, 0u);
  // 200000 bytes of a span several blocks; zlib.crc32 gives 0xE069539B for them.
  ASSERT_TRUE(PelGetFileCrc(dir.file("big", std::string(200000, 'a')).c_str(), &crc));
  EXPECT_EQ(crc, 0xE069539Bu);
  EXPECT_FALSE(PelGetFileCrc((dir.path() + "\\none").c_str(), &crc));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
}

TEST(PelCommandFile, ReducesInPlace) {
  TempDir dir;
  const std::string exe = dir.file("my server.exe", "MZ");
  char buf[PEL_PATH];
  snprintf(buf, sizeof buf, "\"%s\" /automation", exe.c_str());
  EXPECT_NE(PelGetCommandFile(buf, buf), 0u);
  EXPECT_EQ(buf, exe);
  // Drops the last four characters, ".exe", and the quotes: the call has to find where the name
  // ends despite its space, cut off the argument and add the extension.
  snprintf(buf, sizeof buf, "%s -Embedding", exe.substr(0, exe.size() - 4).c_str());
  PelGetCommandFile(buf, buf);
  EXPECT_EQ(buf, exe);
  strcpy(buf, "%SystemRoot%\\system32\\notepad.exe /x");
  PelGetCommandFile(buf, buf);
  char want[MAX_PATH];
  ExpandEnvironmentStringsA("%SystemRoot%\\system32\\notepad.exe", want, MAX_PATH);
  EXPECT_STREQ(buf, want);
}

TEST(PelsysFolder, KnownDllFolderWithoutTrailingBackslash) {
  char dir[PEL_PATH] = {};
  ASSERT_NE(PelsysGetFolder(dir, PELSYS_KNOWNDLLS), 0u);
  const size_t n = strlen(dir);
  ASSERT_GT(n, 3u);
  EXPECT_NE(dir[n - 1], '\\');
  EXPECT_NE(GetFileAttributesA((std::string(dir) + "\\kernel32.dll").c_str()), INVALID_FILE_ATTRIBUTES);
  char sys[PEL_PATH];
  GetSystemDirectoryA(sys, PEL_PATH);
  EXPECT_EQ(lower(dir), lower(sys));
  EXPECT_EQ(PelsysGetFolder(dir, 99), 0u);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}
}  // namespace
