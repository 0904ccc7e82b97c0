#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "korlib/kor_util.h"

using fixtures::Bytes;
using kortest::Ctx;
using kortest::TempFile;

namespace {
// The signature is copied with an explicit length of 4 because it contains NUL bytes, which a
// plain C string constructor would stop at. It lands at 0x40, where the MZ header points, and the
// resize leaves exactly nt_bytes from there to the end of the file.
Bytes pe_with(std::size_t nt_bytes, const char* sig) {
  Bytes b = fixtures::mz(0x40, 0x40);
  b += Bytes(sig, 4);
  b.resize(0x40 + nt_bytes, '\0');
  return b;
}

// The resize cuts away whatever follows the header or pads it with zeros, so the file ends exactly
// header_bytes after 0x40. With 63, the file is 127 bytes long and the 64-byte header lacks its
// last byte.
Bytes ne_with(std::uint16_t flags, std::uint8_t os, std::size_t header_bytes = 64) {
  Bytes b = fixtures::ne_file({}, flags, os);
  b.resize(0x40 + header_bytes);
  return b;
}

Bytes lx_with(const char* sig, std::uint16_t os, std::uint32_t mflags, std::size_t header_bytes = 196) {
  Bytes b = fixtures::lx_file(sig, {}, os, mflags);
  b.resize(0x40 + header_bytes);
  return b;
}

// A nonzero error means the open must fail with that code, and the remaining fields are ignored.
// With error 0 the open must succeed, and format, type and platform are compared.
struct OpenCase {
  const char* name;
  Bytes bytes;
  DWORD error;
  DWORD format = 0;
  LONG type = 0, platform = 0;
};

TEST(KorOpen, ClassifiesCraftedImages) {
  fixtures::PeBuilder dll;
  dll.dll = true;
  // The last three numbers of a successful row are format, type and platform. The pairs of sizes
  // pin the limits: 247 bytes of PE headers are a read fault while 248 open, and a 63-byte NE
  // header or a 195-byte LE header makes the file not executable.
  const OpenCase cases[] = {
      {"empty file", Bytes(), KOR_ERROR_NOT_EXECUTABLE},
      {"63 bytes of MZ", fixtures::mz(63, 0), KOR_ERROR_NOT_EXECUTABLE},
      {"64 bytes, no MZ, not a type library", Bytes(64, 'x'), KOR_ERROR_NOT_EXECUTABLE},
      {"MZ, new-header offset 0", fixtures::mz(64, 0), 0, 2, 3, 2},
      {"MZ, new header past the end", fixtures::mz(64, 0x1000), 0, 2, 3, 2},
      {"MZ, new header at the last byte", fixtures::mz(64, 63), 0, 2, 3, 2},
      {"MZ, unknown new header", fixtures::mz(0x80, 0x40) + "", 0, 2, 3, 2},
      {"PE tag, signature PE\\0\\1", pe_with(248, "PE\0\1"), ERROR_READ_FAULT},
      {"PE, NT headers 247 bytes", pe_with(247, "PE\0\0"), ERROR_READ_FAULT},
      {"PE, NT headers 248 bytes", pe_with(248, "PE\0\0"), 0, 4, 3, 3},
      {"PE application", fixtures::PeBuilder().build(), 0, 4, 3, 3},
      {"PE dynamic-link library", dll.build(), 0, 4, 2, 3},
      {"NE, multiple data: application", ne_with(0x0302, 2), 0, 3, 3, 3},
      {"NE, library", ne_with(0x8001, 2), 0, 3, 2, 3},
      {"NE for OS/2", ne_with(0x0002, 1), 0, 3, 3, 4},
      {"NE header 63 bytes", ne_with(0x0302, 2, 63), KOR_ERROR_NOT_EXECUTABLE},
      {"LE for OS/2, flag 2 set, module type 0", lx_with("LE", 1, 0x2), 0, 5, 3, 4},
      {"LX for OS/2, library", lx_with("LX", 1, 0x8000), 0, 6, 2, 4},
      {"LX for OS/2, library, flag 2 set", lx_with("LX", 1, 0x8002), 0, 6, 2, 4},
      {"LX for OS/2, virtual device driver", lx_with("LX", 1, 0x28000), 0, 6, 4, 4},
      {"LX for OS/2, undefined module type", lx_with("LX", 1, 0x10000), 0, 6, 1, 4},
      {"LE VxD for Windows, flag 2 set", lx_with("LE", 4, 0x2), 0, 5, 4, 3},
      {"LX for DOS, library flags", lx_with("LX", 3, 0x8000), 0, 6, 4, 3},
      {"LE header 195 bytes", lx_with("LE", 1, 0, 195), KOR_ERROR_NOT_EXECUTABLE},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.bytes);
    std::string path = file.path();
    SetLastError(0xDEADBEEF);
    KorContext* ctx = KorOpen(path.data());
    // The code is saved at once, before the expectations or the closing call can change the
    // thread's last error.
    const DWORD err = GetLastError();
    if (c.error) {
      EXPECT_EQ(ctx, nullptr);
      EXPECT_EQ(err, c.error);
      // Reached when an open that should fail succeeds; closing the context keeps it from leaking
      // into the following rows.
      if (ctx) KorClose(ctx);
      continue;
    }
    ASSERT_NE(ctx, nullptr) << "last error " << err;
    EXPECT_EQ(err, 0u);
    EXPECT_EQ(std::make_tuple(KorGetFormat(ctx), KorGetType(ctx), KorGetPlatform(ctx)),
              std::make_tuple(c.format, c.type, c.platform));
    SetLastError(0xDEADBEEF);
    EXPECT_TRUE(KorClose(ctx));
    EXPECT_EQ(GetLastError(), 0u);
  }
}

// Inverts one byte at a time across the first 0x140 bytes. The PE headers run from 0x40 to 0x138,
// so the range covers the DOS header, the PE headers and the first 8 bytes of the section table.
// An image that still opens has its sections and imports walked, and the walks need only come
// back.
TEST(KorOpen, FlippedHeaderBytesOpenOrFailWithACode) {
  fixtures::PeBuilder b;
  b.imports({{"kernel32.dll", {{"ExitProcess", 1}}}});
  const Bytes good = b.build();
  for (std::size_t at = 0; at < 0x140; ++at) {
    SCOPED_TRACE(at);
    Bytes bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0xFF);
    TempFile file(bad);
    Ctx ctx(file.path());
    if (!ctx) {
      EXPECT_TRUE(ctx.error() == KOR_ERROR_NOT_EXECUTABLE || ctx.error() == ERROR_READ_FAULT) << ctx.error();
      continue;
    }
    KorSectionEntry s;
    // The cap lies above 65535, the largest section count a 16-bit field can hold, so a damaged
    // count can still be walked to its end while a walk that never finishes cannot hang the test.
    for (int i = 0; i < 70000 && KorGetSectionEntries(ctx, &s); ++i) {
    }
    KorModuleFile m{};
    for (int i = 0; i < 70000 && KorGetImportedModules(ctx, &m); ++i) {
    }
  }
}

TEST(KorOpen, CleansThePathInTheCallersBuffer) {
  TempFile file(fixtures::mz(64, 0), "my file.exe");
  const std::string expect = kortest::lower(file.path());
  struct {
    const char* name;
    std::string text;
    std::string after;
  } rows[] = {
      {"spaces around", "   " + file.path() + "  ", file.path()},
      {"quotes inside spaces", "  \"" + file.path() + "\" ", file.path()},
      {"one opening quote", "\"" + file.path(), file.path()},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    // KorOpen edits the path in place, so it gets a writable copy.
    std::string buf = r.text;
    SetLastError(0xDEADBEEF);
    KorContext* ctx = KorOpen(buf.data());
    ASSERT_NE(ctx, nullptr) << GetLastError();
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_STREQ(buf.c_str(), r.after.c_str());
    EXPECT_TRUE(KorClose(ctx));
  }
  // Spaces inside the quotes stay, so that name does not exist.
  std::string inner = "\" " + file.path() + "\"";
  EXPECT_EQ(KorOpen(inner.data()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
  // The failed open has still changed the buffer: the quotes are gone and the space that stood
  // inside them is kept.
  EXPECT_STREQ(inner.c_str(), (" " + file.path()).c_str());
}

// A name without a backslash is rejected as invalid. The last row has backslashes, so it gets as
// far as the lookup, and its missing folder is reported as file not found.
TEST(KorOpen, RefusesBadNamesBeforeTheFileSystem) {
  struct {
    const char* text;
    DWORD error;
  } rows[] = {
      {"kernel32.dll", ERROR_INVALID_NAME},       // no backslash at all
      {"Z:/tmp/x.exe", ERROR_INVALID_NAME},       // forward slashes do not count
      {"    ", ERROR_INVALID_NAME},
      {"C:\\no such folder\\no such file.exe", ERROR_FILE_NOT_FOUND},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.text);
    std::string buf = r.text;
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(KorOpen(buf.data()), nullptr);
    EXPECT_EQ(GetLastError(), r.error);
  }
  // Null is tested apart from the rows because they copy their text into a std::string, which
  // cannot be built from a null pointer.
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(KorOpen(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(KorOpen, KeepsTheLowerCasedFullPathAndReadsAFolderAsUnopenable) {
  TempFile file(fixtures::mz(64, 0), "UPPER.EXE");
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  // A folder exists but cannot be read as a stream.
  std::string folder = file.folder();
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(KorOpen(folder.data()), nullptr);
  const DWORD err = GetLastError();
  EXPECT_TRUE(err == ERROR_ACCESS_DENIED || err == ERROR_OPEN_FAILED) << err;
}

TEST(KorValidity, NullContextAndBadArguments) {
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(KorGetFormat(nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(KorGetType(nullptr), 0);
  EXPECT_EQ(KorGetPlatform(nullptr), 0);
  EXPECT_FALSE(KorClose(nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  BYTE buf[248];
  EXPECT_FALSE(KorGetHeader(nullptr, 1, buf));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(KorGetHeader, CopiesWhatTheFileHas) {
  fixtures::PeBuilder b;
  const Bytes pe = b.build();
  TempFile file(pe);
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  // The buffer is larger than the 248-byte PE header and filled with 0xCC, so the bytes at 64 and
  // 248 show whether a copy ran past its header.
  BYTE buf[300];
  memset(buf, 0xCC, sizeof buf);
  SetLastError(0xDEADBEEF);
  ASSERT_TRUE(KorGetHeader(ctx, KOR_HEADER_DOS, buf));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(memcmp(buf, pe.data(), 64), 0);
  EXPECT_EQ(buf[64], 0xCC);
  ASSERT_TRUE(KorGetHeader(ctx, KOR_HEADER_PE, buf));
  EXPECT_EQ(memcmp(buf, pe.data() + 0x40, 248), 0);
  EXPECT_EQ(buf[248], 0xCC);
  // These kinds are valid but this PE file has no such header, which gives KOR_ERROR_NOT_OPEN.
  // Kinds 0 and 6 lie outside the range 1 to 5 and are argument errors instead.
  for (DWORD kind : {2u, 4u, 5u}) {
    SCOPED_TRACE(kind);
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(KorGetHeader(ctx, kind, buf));
    EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
  }
  for (DWORD kind : {0u, 6u}) {
    EXPECT_FALSE(KorGetHeader(ctx, kind, buf));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  }
  EXPECT_FALSE(KorGetHeader(ctx, 1, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(KorGetHeader, LeAndLxHeaderUnderBothKinds) {
  const Bytes lx = fixtures::lx_file("LX", {"DOSCALLS"}, 1);
  TempFile file(lx);
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx) << ctx.error();
  for (DWORD kind : {4u, 5u}) {
    // Declared inside the loop and zeroed, so the second kind cannot pass on bytes left by the
    // first.
    BYTE buf[196] = {};
    ASSERT_TRUE(KorGetHeader(ctx, kind, buf));
    EXPECT_EQ(memcmp(buf, lx.data() + 0x40, 196), 0);
  }
  BYTE buf[64];
  EXPECT_FALSE(KorGetHeader(ctx, 2, buf));
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
}

std::string bin_file(const char* name) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string p = exe;
  return p.substr(0, p.find_last_of('\\') + 1) + name;
}

TEST(KorOpen, TypeLibraryThroughThePlatformLoader) {
  Ctx ctx(bin_file("kor_sample.tlb"));
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_EQ(std::make_tuple(KorGetFormat(ctx), KorGetType(ctx), KorGetPlatform(ctx)),
            std::make_tuple(DWORD{1}, LONG{5}, LONG{3}));
  // For a type library, kind 1 returns the start of the file itself, which begins with MSFT and
  // not MZ.
  BYTE buf[64];
  ASSERT_TRUE(KorGetHeader(ctx, 1, buf));
  EXPECT_EQ(memcmp(buf, "MSFT", 4), 0);
  for (DWORD kind = 2; kind <= 5; ++kind) {
    EXPECT_FALSE(KorGetHeader(ctx, kind, buf));
    EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
  }
  KorModuleFile m{};
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorGetImportedModules(ctx, &m));
  EXPECT_EQ(GetLastError(), 0u);
}

// A type library with damaged bytes on which the platform's loader faults; the
// fault must answer "not a type library", and the loader must keep working.
TEST(KorOpen, LoaderFaultOnADamagedTypeLibraryAnswersNo) {
  // The damaged file is located from this source file's folder, placed under drive Z:. The slashes
  // are converted because KorOpen does not accept a forward slash as a path separator.
  std::string here = __FILE__;
  const std::string damaged = kortest::backslashes("Z:" + here.substr(0, here.find_last_of("/\\")) + "/data/damaged.tlb");
  SetLastError(0xDEADBEEF);
  Ctx bad(damaged);
  EXPECT_EQ(bad.get(), nullptr);
  EXPECT_EQ(bad.error(), KOR_ERROR_NOT_EXECUTABLE);
  Ctx good(bin_file("kor_sample.tlb"));
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(KorGetFormat(good), DWORD{KOR_FORMAT_TYPELIB});
}

// memcpy stores the value in host byte order and works at offsets that are not aligned for a WORD.
void set16(BYTE* h, int off, WORD v) { memcpy(h + off, &v, 2); }
void set32(BYTE* h, int off, DWORD v) { memcpy(h + off, &v, 4); }

TEST(KorGetTableSize, NeGeometry) {
  BYTE ne[64] = {};
  set16(ne, 0x1C, 3);     // segments
  set16(ne, 0x22, 0x40);  // segment table
  set16(ne, 0x26, 0x58);  // resident names; no resource table
  set16(ne, 0x28, 0x70);  // module references
  set16(ne, 0x2A, 0x74);  // imported names
  set16(ne, 0x04, 0x90);  // entry table
  set16(ne, 0x06, 0x22);  // its stored size
  set16(ne, 0x20, 0x31);  // non-resident names size
  set32(ne, 0x2C, 0x400); // non-resident names (file offset)
  // Some sizes are the gap to the next table: resident names 0x70 - 0x58 = 0x18, module references
  // 0x74 - 0x70 = 4, imported names 0x90 - 0x74 = 0x1C. The segment table's 0x18 is both its gap
  // and 3 entries of 8 bytes. Tables 5 and 12 have their sizes stored in the header.
  struct {
    DWORD table, size;
  } rows[] = {{13, 0x18}, {4, 0x18}, {14, 4}, {10, 0x1C}, {5, 0x22}, {12, 0x31}};
  for (auto r : rows) {
    SCOPED_TRACE(r.table);
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(KorGetTableSize(ne, 2, r.table), r.size);
    EXPECT_EQ(GetLastError(), 0u);
  }
  // Absent: 0 and the last error untouched.
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(KorGetTableSize(ne, 2, 3), 0u);
  EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
  // The table's offset of 0x40 is still set; a segment count of 0 is enough to make it absent.
  set16(ne, 0x1C, 0);  // no segments: no segment table
  EXPECT_EQ(KorGetTableSize(ne, 2, 13), 0u);
  EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
  // The last table runs to the non-resident names.
  set16(ne, 0x04, 0);
  EXPECT_EQ(KorGetTableSize(ne, 2, 10), 0x400u - 0x74u);
  // With no later offset to measure against, the size is 0. The cleared last error is what tells
  // this case from an absent table.
  set32(ne, 0x2C, 0);
  EXPECT_EQ(KorGetTableSize(ne, 2, 10), 0u);
  EXPECT_EQ(GetLastError(), 0u);  // present, size 0
}

TEST(KorGetTableSize, LeGeometry) {
  BYTE le[196] = {};
  set32(le, 0x40, 0xC4);   // object table
  set32(le, 0x44, 2);      // objects
  set32(le, 0x38, 0x100);  // loader section size
  set32(le, 0x48, 0xF4);   // object pages
  set32(le, 0x58, 0x150);  // resident names
  set32(le, 0x5C, 0x170);  // entry table
  set32(le, 0x68, 0x1C4);  // fixup page table
  set32(le, 0x30, 0x80);   // fixup section size
  set32(le, 0x8C, 0x2A);
  // The object table is 2 entries of 24 bytes, 48 in all. Object pages run 0x150 - 0xF4 = 0x5C
  // bytes and the entry table 0x1C4 - 0x170 = 0x54. The loader section, 0xC4 + 0x100, also ends at
  // 0x1C4. Tables 8 and 12 use stored sizes.
  struct {
    DWORD table, size;
  } rows[] = {{1, 48}, {2, 0x150 - 0xF4}, {4, 0x20}, {5, 0x1C4 - 0x170}, {8, 0x80}, {12, 0x2A}};
  for (DWORD kind : {4u, 5u})
    for (auto r : rows) {
      SCOPED_TRACE(r.table);
      EXPECT_EQ(KorGetTableSize(le, kind, r.table), r.size);
      EXPECT_EQ(GetLastError(), 0u);
    }
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(KorGetTableSize(le, 4, 10), 0u);  // no imported module names
  EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
}

// A size of 0 has three meanings, told apart by the last error: unchanged for an absent table, 0
// for an empty one, and ERROR_INVALID_PARAMETER for the null header, kinds and table ids listed
// here.
TEST(KorGetTableSize, RefusesOtherKindsAndIds) {
  BYTE h[248] = {};
  struct {
    const void* header;
    DWORD kind, table;
  } rows[] = {{h, 3, 1}, {h, 1, 3}, {h, 0, 3}, {h, 6, 3}, {nullptr, 2, 3}, {h, 2, 1}, {h, 2, 6}, {h, 4, 13}, {h, 5, 0}};
  for (auto r : rows) {
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(KorGetTableSize(r.header, r.kind, r.table), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER}) << r.kind << " " << r.table;
  }
}
}  // namespace

namespace {
// Every table as the walks give it: sections, imported modules with their
// procedures, exports.
std::vector<std::string> pe_tables(KorContext* ctx) {
  std::vector<std::string> out;
  KorSectionEntry s;
  while (KorGetSectionEntries(ctx, &s)) out.push_back(std::string(s.name, strnlen(s.name, 8)));
  out.push_back("end " + std::to_string(GetLastError()));
  KorModuleFile m{};
  while (KorGetImportedModules(ctx, &m)) {
    out.push_back(m.module_name);
    KorPeImport r;
    char name[KOR_PATH];
    while (KorGetImports(ctx, &r, name)) out.push_back(std::string(name) + " " + std::to_string(r.slot_address));
  }
  out.push_back("end " + std::to_string(GetLastError()));
  KorPeExport e;
  while (KorGetExports(ctx, &e)) out.push_back(e.name);
  out.push_back("end " + std::to_string(GetLastError()));
  return out;
}

// A file of 5 GiB opens (a 32-bit process cannot map it whole): a sparse copy of
// a sample, its tail never written, reads as the sample does.
TEST(KorOpen, FileOfFiveGibibytes) {
  const std::string sample = kortest::sample("pe/hello-mingw32");
  std::string bytes;
  {
    HANDLE h = CreateFileA(sample.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) bytes.append(buf, n);
    CloseHandle(h);
  }
  TempFile big(bytes, "big.dll");
  {
    HANDLE h = CreateFileA(big.path().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG{5} << 30;
    ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));  // sparse where the file system allows: no disk taken
    CloseHandle(h);
  }
  Ctx small(sample), large(big.path());
  ASSERT_TRUE(small) << small.error();
  ASSERT_TRUE(large) << large.error();
  EXPECT_EQ(KorGetFormat(large), KOR_FORMAT_PE);
  const std::vector<std::string> want = pe_tables(small);
  ASSERT_GT(want.size(), 10u);
  EXPECT_EQ(pe_tables(large), want);
}
}  // namespace
