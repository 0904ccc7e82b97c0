// Version information of DLLs whose version resources the tests build: several
// translations, a value only under code page 1200, no translation table, missing
// values, and the fixed block's fields with every description text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/ne_builder.h"
#include "fixtures/version_builder.h"
#include "korlib/kor_util.h"

using fixtures::VerInfo;
using kortest::Ctx;
using kortest::TempFile;

namespace {
// Builds DLLs with chosen version resources, opens them through korlib and checks what the
// KorGetVer calls return, down to the last error and the output buffers. The data starts as a
// VerInfo, becomes a resource block inside a PE or NE image, goes into a temporary file and is
// read back through a Ctx. A context remembers value texts by value index, so the order of reads
// within a test is part of what is tested, and a test that needs an unread value opens a new
// context. The closing tests check korlib's string table and compare its values with the
// platform's own version functions.
VerInfo three_translations() {
  VerInfo v;
  v.fixed.flags = 0x21;
  // A block's key is the language and the code page as eight hex digits: 040904b0 is language
  // 0x0409 with page 0x04b0 = 1200, and 040704e4 is 0x0407 with 0x04e4 = 1252.
  v.tables = {{"040904b0",
               {{"FileDescription", "Only in Unicode"},
                {"CompanyName", "Line\none\r\ttwo"},
                {"ProductName", "Caf\xe9"},
                {"Comments", "English comment"}}},
              {"040704e4", {{"FileDescription", "Beschreibung"}, {"Comments", "Deutscher Kommentar"}}}};
  // The third pair has no string block in the tables above, so it can be listed and described by
  // language while its values have nowhere of their own to come from.
  v.translations = {{0x0409, 1200}, {0x0407, 1252}, {0x040C, 437}};
  return v;
}

// Keeps the file and the context opened on it together. The member order matters: file is
// constructed first because ctx opens its path, and ctx is destroyed first, before the file object
// goes.
struct VerFile {
  explicit VerFile(const VerInfo& v) : file(fixtures::pe_with_version(fixtures::version_block(v)), "ver.dll"), ctx(file.path()) {}
  TempFile file;
  Ctx ctx;
};

// An NE DLL whose resource table holds `block` as version resource 1, placed after
// the image on a 16-byte unit.
fixtures::Bytes ne_with_version(const fixtures::Bytes& block) {
  // Writes a resource table with one type and one resource. Offset and length are counted in units
  // of 1 << 4 = 16 bytes, as the alignment shift of 4 says, so both must be passed already divided
  // by 16.
  auto table = [](std::uint16_t unit_offset, std::uint16_t units) {
    fx::Bytes t;
    fx::add16(t, 4);         // alignment shift
    fx::add16(t, 0x8010);    // numbered type 16
    fx::add16(t, 1);
    fx::add32(t, 0);
    fx::add16(t, unit_offset);
    fx::add16(t, units);
    fx::add16(t, 0x0030);
    fx::add16(t, 0x8001);    // numbered id 1
    fx::add32(t, 0);
    fx::add16(t, 0);         // end of the types
    return t;
  };
  fx::NeLayout layout;
  layout.flags = 0x8001;  // library
  // The table needs the block's position, which depends on the size of the image holding the
  // table. A first build with zeros gives that size, and a second build carries the real numbers.
  layout.resources = table(0, 0);
  const std::size_t size = fx::build_ne(layout).bytes.size();  // the table's size does not change
  // Rounds up to the next multiple of 16: a size of 1000 gives 1015 / 16 = 63 units, so the block
  // starts at 1008. A size that is already a multiple stays as it is.
  const std::size_t at = (size + 15) / 16 * 16;
  // The length is rounded up to whole units as well, so a block of 700 bytes counts as 44 units,
  // or 704 bytes. Both numbers must fit in 16 bits.
  layout.resources = table(static_cast<std::uint16_t>(at / 16), static_cast<std::uint16_t>((block.size() + 15) / 16));
  fx::Bytes image = fx::build_ne(layout).bytes;
  // Zeros fill the gap between the image's end and the unit boundary, so the block lands exactly
  // at the offset the table names.
  image.resize(at, 0);
  image.insert(image.end(), block.begin(), block.end());
  // Pads the last unit to its full size; otherwise the length in the table would reach past the
  // end of the file.
  image.resize(at + (block.size() + 15) / 16 * 16, 0);
  return fixtures::Bytes(image.begin(), image.end());
}

std::string value(KorContext* ctx, DWORD index, DWORD tr, DWORD* error = nullptr) {
  // Starts as a non-null pointer that must not be read, so the null expected after a failure can
  // only have been written by the call.
  const char* text = reinterpret_cast<const char*>(1);
  // A marker code shows that success really sets the last error to 0 and does not just leave it
  // alone.
  SetLastError(0xDEADBEEF);
  const BOOL ok = KorGetVerValue(ctx, index, tr, &text);
  // Taken directly after the call, before the checks below can make system calls that change it.
  if (error) *error = GetLastError();
  if (!ok) {
    EXPECT_EQ(text, nullptr);
    return "<none>";
  }
  EXPECT_EQ(GetLastError(), 0u);
  return text ? text : "<null>";
}

TEST(KorVersion, TranslationsCodesAndDescriptions) {
  VerFile f(three_translations());
  ASSERT_TRUE(f.ctx.get()) << f.ctx.error();
  DWORD count = 0;
  ASSERT_TRUE(KorGetVerLanguageCount(f.ctx, &count));
  EXPECT_EQ(count, 3u);
  // Expected results by translation index. A null page_text means that korlib has no description
  // for the code page and the call must fail, as for 437.
  const struct {
    DWORD language, code_page;
    const char* page_text;
  } rows[] = {{0x0409, 1200, "Unicode"}, {0x0407, 1252, "Windows, Multilingual"}, {0x040C, 437, nullptr}};
  for (DWORD i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    DWORD lang = 0, cp = 0;
    EXPECT_TRUE(KorGetVerLanguageCode(f.ctx, i, &lang));
    EXPECT_TRUE(KorGetVerCodePageCode(f.ctx, i, &cp));
    EXPECT_EQ(lang, rows[i].language);
    EXPECT_EQ(cp, rows[i].code_page);
    char buf[128], want[128];
    ASSERT_TRUE(KorGetVerLanguageDesc(f.ctx, i, buf));
    // The expected language name comes from the platform at run time, so the test does not depend
    // on the language Windows shows such names in.
    ASSERT_NE(VerLanguageNameA(rows[i].language, want, sizeof want), 0u);
    EXPECT_STREQ(buf, want);
    // Old text in the buffer shows that a failed description call empties it instead of leaving
    // the previous answer there.
    std::strcpy(buf, "stale");
    SetLastError(0xDEADBEEF);
    const BOOL ok = KorGetVerCodePageDesc(f.ctx, i, buf);
    if (rows[i].page_text) {
      EXPECT_TRUE(ok);
      EXPECT_STREQ(buf, rows[i].page_text);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(GetLastError(), KOR_ERROR_VERSION_ITEM);
      EXPECT_STREQ(buf, "");
    }
  }
  // Index at the count, and null outputs.
  DWORD code = 0;
  char buf[128];
  // The calls run while the array is being initialized; the loop below only looks at the stored
  // results. With three translations the valid indices are 0 to 2, so 3 is the first one refused.
  const struct {
    const char* what;
    BOOL ok;
  } bad[] = {{"code at count", KorGetVerLanguageCode(f.ctx, 3, &code)},
             {"page at count", KorGetVerCodePageCode(f.ctx, 3, &code)},
             {"page text at count", KorGetVerCodePageDesc(f.ctx, 3, buf)},
             {"language text at count", KorGetVerLanguageDesc(f.ctx, 3, buf)},
             {"null code", KorGetVerLanguageCode(f.ctx, 0, nullptr)},
             {"null count", KorGetVerLanguageCount(f.ctx, nullptr)},
             {"null root", KorGetVerRootBlock(f.ctx, nullptr)},
             {"null flags text", KorGetVerFileFlagsDesc(f.ctx, nullptr)}};
  for (const auto& b : bad) EXPECT_FALSE(b.ok) << b.what;
  // An index out of range is reported as a bad parameter, unlike the missing description above,
  // which is reported as a missing version item.
  SetLastError(0);
  EXPECT_FALSE(KorGetVerCodePageCode(f.ctx, 7, &code));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(KorVersion, ValuesFallBackAndAreCleaned) {
  VerFile f(three_translations());
  ASSERT_TRUE(f.ctx.get());
  DWORD err = 0;
  // Line breaks and tabs become one space per character: the \n between "Line" and "one" gives one
  // space, and the \r\t before "two" gives two.
  EXPECT_EQ(value(f.ctx, KOR_VER_COMPANY_NAME, 0), "Line one  two");
  EXPECT_EQ(value(f.ctx, KOR_VER_PRODUCT_NAME, 0), "Caf\xe9");  // UTF-16 through the ANSI code page
  // Neither string block holds a LegalCopyright, so there is nothing to fall back to.
  EXPECT_EQ(value(f.ctx, KOR_VER_LEGAL_COPYRIGHT, 0, &err), "<none>");
  EXPECT_EQ(err, KOR_ERROR_VERSION_ITEM);
  // 0x040C/437 has no block, and 437 is not one of the fallbacks.
  EXPECT_EQ(value(f.ctx, KOR_VER_INTERNAL_NAME, 2, &err), "<none>");
  EXPECT_EQ(err, KOR_ERROR_VERSION_ITEM);
  // Value indices run from 0 to 11. Index 12 is a bad parameter, while a valid index with no text
  // is a missing item.
  EXPECT_EQ(value(f.ctx, 12, 0, &err), "<none>");
  EXPECT_EQ(err, DWORD{ERROR_INVALID_PARAMETER});
  SetLastError(0);
  EXPECT_FALSE(KorGetVerValue(f.ctx, 0, 0, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});

  // A value only under (1033, 1200), asked for with the translation (0, 0).
  VerInfo v;
  // The only block is for page 0x04b0 = 1200, and neither of the translations listed next names
  // that pair, so whatever is found comes from a fallback.
  v.tables = {{"040904b0", {{"FileDescription", "Unicode only"}}}};
  v.translations = {{0, 0}, {0x0409, 1252}};
  VerFile g(v);
  ASSERT_TRUE(g.ctx.get());
  EXPECT_EQ(value(g.ctx, KOR_VER_FILE_DESCRIPTION, 0), "Unicode only");
  // (1033, 1252) has no block of its own; the cached text is the answer anyway.
  EXPECT_EQ(value(g.ctx, KOR_VER_FILE_DESCRIPTION, 1), "Unicode only");
  // A new context on the same data has nothing cached, so this first read under (1033, 1252) shows
  // the lookup itself, which the cached answer in g had hidden.
  VerFile h(v);
  EXPECT_EQ(value(h.ctx, KOR_VER_FILE_DESCRIPTION, 1, &err), "<none>");
  EXPECT_EQ(err, KOR_ERROR_VERSION_ITEM) << "1252 never falls back to 1200";
}

// Follows the cache through its life: filled by the first read, answering for other translations,
// then emptied by a translation index equal to the count. The reads depend on one another, so
// moving one changes the texts expected after it.
TEST(KorVersion, CacheKeepsValuesUntilAnIndexAtTheCount) {
  VerFile f(three_translations());
  ASSERT_TRUE(f.ctx.get());
  const char* first = nullptr;
  ASSERT_TRUE(KorGetVerValue(f.ctx, KOR_VER_COMMENTS, 0, &first));
  EXPECT_STREQ(first, "English comment");
  const char* again = nullptr;
  ASSERT_TRUE(KorGetVerValue(f.ctx, KOR_VER_COMMENTS, 1, &again));
  // Compares pointers, not texts. Translation 1 has its own Comments, "Deutscher Kommentar", so
  // getting the same pointer shows that the cache goes by value index and ignores the translation.
  EXPECT_EQ(again, first) << "a value once read stays for its index";
  // A value index read first under translation 1 keeps that translation's text.
  EXPECT_EQ(value(f.ctx, KOR_VER_FILE_DESCRIPTION, 1), "Beschreibung");
  EXPECT_EQ(value(f.ctx, KOR_VER_FILE_DESCRIPTION, 0), "Beschreibung");

  DWORD err = 0;
  // This call fails and also empties the cache. The pointers first and again are not used past
  // this point.
  EXPECT_EQ(value(f.ctx, KOR_VER_COMMENTS, 3, &err), "<none>");
  EXPECT_EQ(err, DWORD{ERROR_INVALID_PARAMETER});
  // The cache is empty now: the next read starts from the file again.
  EXPECT_EQ(value(f.ctx, KOR_VER_COMMENTS, 1), "Deutscher Kommentar");
  // The same call gave "Beschreibung" before the cache was emptied; now translation 0 is the first
  // to ask and gets its own text.
  EXPECT_EQ(value(f.ctx, KOR_VER_FILE_DESCRIPTION, 0), "Only in Unicode");
  DWORD count = 0;
  // Emptying the cached values leaves the list of translations usable.
  EXPECT_TRUE(KorGetVerLanguageCount(f.ctx, &count));
  EXPECT_EQ(count, 3u);
}

// The platform's read is kept by each context for its own file: two contexts
// asked in turn, and again after the value cache was emptied, each answer from
// their own file, with the sizes the platform gives.
TEST(KorVersion, EachContextKeepsItsOwnFilesInformation) {
  VerFile a(three_translations());
  VerInfo other;
  other.tables = {{"040904b0", {{"Comments", "The other file"}, {"FileDescription", "Second"}}}};
  other.translations = {{0x0409, 1200}};
  const TempFile b_file(fixtures::pe_with_version(fixtures::version_block(other)), "ver2.dll");
  Ctx b(b_file.path());
  ASSERT_TRUE(a.ctx.get() && b.get());
  DWORD ignored = 0;
  const DWORD size_a = GetFileVersionInfoSizeA(a.file.path().c_str(), &ignored);
  const DWORD size_b = GetFileVersionInfoSizeA(b_file.path().c_str(), &ignored);
  ASSERT_NE(size_a, size_b);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(KorHasVersionInfo(a.ctx), size_a);
    EXPECT_EQ(KorHasVersionInfo(b), size_b);
    EXPECT_EQ(value(a.ctx, KOR_VER_COMMENTS, 0), "English comment");
    EXPECT_EQ(value(b, KOR_VER_COMMENTS, 0), "The other file");
    EXPECT_EQ(value(a.ctx, KOR_VER_FILE_DESCRIPTION, 1), "Beschreibung");
    EXPECT_EQ(value(b, KOR_VER_FILE_DESCRIPTION, 0), "Second");
    DWORD count = 0;
    EXPECT_TRUE(KorGetVerLanguageCount(b, &count));
    EXPECT_EQ(count, 1u);
    // An index at the count empties both caches: the next round reads them anew.
    EXPECT_EQ(value(a.ctx, 0, 3), "<none>");
    EXPECT_EQ(value(b, 0, 1), "<none>");
  }
  // A file without version information keeps the platform's error for every ask.
  fixtures::PeBuilder plain;
  plain.dll = true;
  plain.section({".text", 0x1000, 0, fixtures::Bytes(0x200, '\xC3'), 0x200, 0x60000020u});
  const TempFile none_file(plain.build(), "nover.dll");
  Ctx none(none_file.path());
  ASSERT_TRUE(none.get());
  SetLastError(0);
  ASSERT_EQ(GetFileVersionInfoSizeA(none_file.path().c_str(), &ignored), 0u);
  const DWORD platform_error = GetLastError();
  for (int i = 0; i < 2; ++i) {
    SetLastError(0);
    EXPECT_EQ(KorHasVersionInfo(none), 0u);
    EXPECT_EQ(GetLastError(), platform_error);
    EXPECT_EQ(value(none, 0, 0), "<none>");
  }
}

// Runs the same strings through the 16-bit form of the block in an NE file, and expects the same
// count, cleaned text and descriptions as from a PE file.
TEST(KorVersion, NeFileWithTheSixteenBitBlock) {
  VerInfo v = three_translations();
  v.wide = false;
  v.fixed.type = 3;
  v.fixed.subtype = 4;
  v.fixed.os = 0x10001;
  kortest::TempFile file(ne_with_version(fixtures::version_block(v)), "ne16.dll");
  Ctx ctx(file.path());
  ASSERT_TRUE(ctx.get()) << ctx.error();
  // Makes sure the file was recognized as NE; the checks below would otherwise say nothing about
  // that format.
  ASSERT_EQ(KorGetFormat(ctx), DWORD{KOR_FORMAT_NE});
  DWORD count = 0;
  ASSERT_TRUE(KorGetVerLanguageCount(ctx, &count)) << GetLastError();
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(value(ctx, KOR_VER_COMPANY_NAME, 0), "Line one  two");
  EXPECT_EQ(value(ctx, KOR_VER_COMMENTS, 1), "Deutscher Kommentar");
  char buf[128];
  ASSERT_TRUE(KorGetVerFileSubtypeDesc(ctx, buf));
  EXPECT_STREQ(buf, "Display Driver");
  ASSERT_TRUE(KorGetVerFileOSDesc(ctx, buf));
  EXPECT_STREQ(buf, "Win16 with DOS");
}

// Without a translation table korlib reports one translation, 1033 with 1252. In hex that is 0409
// and 04e4, the key of the only block here, so its FileVersion is found under index 0.
TEST(KorVersion, NoTranslationTable) {
  VerInfo v;
  v.with_translations = false;
  v.tables = {{"040904e4", {{"FileVersion", "1.0"}}}};
  VerFile f(v);
  ASSERT_TRUE(f.ctx.get());
  DWORD count = 0, lang = 0, cp = 0;
  ASSERT_TRUE(KorGetVerLanguageCount(f.ctx, &count));
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(KorGetVerLanguageCode(f.ctx, 0, &lang));
  EXPECT_TRUE(KorGetVerCodePageCode(f.ctx, 0, &cp));
  EXPECT_EQ(lang, 1033u);
  EXPECT_EQ(cp, 1252u);
  EXPECT_EQ(value(f.ctx, KOR_VER_FILE_VERSION, 0), "1.0");
}

// Separates two failures: a file with no version resource gives KOR_ERROR_NO_VERSION, and a
// resource whose root lacks the fixed block gives KOR_ERROR_VERSION_ITEM. Count, value, type and
// version number calls must all report the same code for a given file.
TEST(KorVersion, FilesWithoutVersionInformation) {
  fixtures::PeBuilder plain;
  plain.dll = true;
  TempFile pe(plain.build(), "plain.dll");
  VerInfo no_root;
  no_root.with_fixed = false;
  TempFile rootless(fixtures::pe_with_version(fixtures::version_block(no_root)), "rootless.dll");
  const struct {
    const char* name;
    std::string path;
    DWORD error;
  } files[] = {{"PE without resources", pe.path(), KOR_ERROR_NO_VERSION},
               {"NE sample", kortest::sample("ne/WEP4UTIL.DLL"), KOR_ERROR_NO_VERSION},
               {"root without its block", rootless.path(), KOR_ERROR_VERSION_ITEM}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    Ctx ctx(f.path);
    // Opening must succeed even so; the missing information only shows when a version call asks
    // for it.
    ASSERT_TRUE(ctx.get()) << ctx.error();
    DWORD count = 0;
    char buf[128];
    const char* text = nullptr;
    // Reset before each call, so that a code left by the previous one cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(KorGetVerLanguageCount(ctx, &count));
    EXPECT_EQ(GetLastError(), f.error);
    SetLastError(0);
    EXPECT_FALSE(KorGetVerValue(ctx, 0, 0, &text));
    EXPECT_EQ(GetLastError(), f.error);
    SetLastError(0);
    EXPECT_FALSE(KorGetVerFileTypeDesc(ctx, buf));
    EXPECT_EQ(GetLastError(), f.error);
    SetLastError(0);
    EXPECT_FALSE(KorGetVerFileProdVersion(ctx, buf, nullptr));
    EXPECT_EQ(GetLastError(), f.error);
  }
  SetLastError(0);
  EXPECT_FALSE(KorGetVerFileOSDesc(nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(KorVersion, FixedBlockAndItsTexts) {
  // Flag names are joined in alphabetical order, not by bit value: in 0x3F, 0x10 INFOINFERRED
  // comes before 0x04 PATCHED. 0x21 is 0x01 | 0x20, DEBUG and SPECIALBUILD. Subtypes have texts
  // for types 3 and 4, type 5 succeeds with an empty text, and the call fails for the other types
  // listed.
  const struct {
    DWORD flags, os, type, subtype;
    const char *flags_text, *os_text, *type_text, *subtype_text;  // null: the call fails
  } rows[] = {
      {0x21, 0x40004, 2, 0, "VS_FF_DEBUG, VS_FF_SPECIALBUILD", "Win32 NT", "Dynamic Link Library", nullptr},
      {0x3F, 0, 0, 0,
       "VS_FF_DEBUG, VS_FF_INFOINFERRED, VS_FF_PATCHED, VS_FF_PRERELEASE, VS_FF_PRIVATEBUILD, VS_FF_SPECIALBUILD",
       "Unknown", "Unknown", nullptr},
      {0, 1, 1, 0, "", "Win16", "Application", nullptr},
      {0x10, 4, 3, 0, "VS_FF_INFOINFERRED", "Win32", "Device Driver", "Unknown"},
      {0x04, 0x10000, 3, 1, "VS_FF_PATCHED", "DOS", "Device Driver", "Printer Driver"},
      {0x02, 0x10001, 3, 2, "VS_FF_PRERELEASE", "Win16 with DOS", "Device Driver", "Keyboard Driver"},
      {0x08, 0x10004, 3, 3, "VS_FF_PRIVATEBUILD", "Win32 with DOS", "Device Driver", "Language Driver"},
      {0, 0x40000, 3, 4, "", "Win NT", "Device Driver", "Display Driver"},
      {0, 0x40001, 3, 5, "", "Reserved by Microsoft", "Device Driver", "Mouse Driver"},
      {0, 0, 3, 6, "", "Unknown", "Device Driver", "Network Driver"},
      {0, 0, 3, 7, "", "Unknown", "Device Driver", "System Driver"},
      {0, 0, 3, 8, "", "Unknown", "Device Driver", "Installable Driver"},
      {0, 0, 3, 9, "", "Unknown", "Device Driver", "Sound Driver"},
      {0, 0, 3, 10, "", "Unknown", "Device Driver", "Communications Driver"},
      {0, 0, 3, 11, "", "Unknown", "Device Driver", "Input Method Driver"},
      {0, 0, 3, 12, "", "Unknown", "Device Driver", "Reserved by Microsoft"},
      {0, 0, 4, 0, "", "Unknown", "Font", "Unknown"},
      {0, 0, 4, 1, "", "Unknown", "Font", "Raster Font"},
      {0, 0, 4, 2, "", "Unknown", "Font", "Vector Font"},
      {0, 0, 4, 3, "", "Unknown", "Font", "TrueType Font"},
      {0, 0, 4, 9, "", "Unknown", "Font", "Reserved by Microsoft"},
      {0, 0, 5, 0x1234, "", "Unknown", "Virtual Device", ""},
      {0, 0, 6, 0, "", "Unknown", "Reserved by Microsoft", nullptr},
      {0, 0, 7, 0, "", "Unknown", "Static Link Library", nullptr},
  };
  for (const auto& r : rows) {
    // The dash stands in for a null subtype text, which must not be added to a std::string.
    SCOPED_TRACE(std::string(r.type_text) + " / " + (r.subtype_text ? r.subtype_text : "-"));
    VerInfo v;
    v.fixed.flags = r.flags;
    v.fixed.os = r.os;
    v.fixed.type = r.type;
    v.fixed.subtype = r.subtype;
    VerFile f(v);
    ASSERT_TRUE(f.ctx.get());
    char buf[128];
    // Filled without any terminator, so an expected empty text, as for flags 0, appears only if
    // the call writes one.
    std::memset(buf, 'x', sizeof buf);
    ASSERT_TRUE(KorGetVerFileFlagsDesc(f.ctx, buf));
    EXPECT_STREQ(buf, r.flags_text);
    ASSERT_TRUE(KorGetVerFileOSDesc(f.ctx, buf));
    EXPECT_STREQ(buf, r.os_text);
    ASSERT_TRUE(KorGetVerFileTypeDesc(f.ctx, buf));
    EXPECT_STREQ(buf, r.type_text);
    // Filled again because the subtype call must leave an empty string even when it fails.
    std::memset(buf, 'x', sizeof buf);
    SetLastError(0xDEADBEEF);
    const BOOL ok = KorGetVerFileSubtypeDesc(f.ctx, buf);
    EXPECT_EQ(ok, r.subtype_text != nullptr);
    EXPECT_EQ(GetLastError(), ok ? 0u : KOR_ERROR_VERSION_ITEM);
    EXPECT_STREQ(buf, r.subtype_text ? r.subtype_text : "");
  }
}

TEST(KorVersion, RootBlockAndVersionNumbers) {
  VerInfo v;
  v.fixed.file_high = 0x000A0014;
  v.fixed.file_low = 0x001E0028;
  v.fixed.product_high = 0xFFFF0000;
  v.fixed.product_low = 0x00000001;
  v.fixed.date_high = 0x01D2;
  VerFile f(v);
  ASSERT_TRUE(f.ctx.get());
  KorVerRootBlock root;
  ASSERT_TRUE(KorGetVerRootBlock(f.ctx, &root));
  const std::string want = fixtures::fixed_block(v.fixed);
  // Compares the whole structure byte for byte, so the fields without a description call, such as
  // the date, are covered, and its size must equal the block's.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&root), sizeof root), want);
  char file[128] = "x", product[128] = "x";
  ASSERT_TRUE(KorGetVerFileProdVersion(f.ctx, file, product));
  EXPECT_STREQ(file, "10.20.30.40");
  EXPECT_STREQ(product, "65535.0.0.1");
  // Both outputs are optional, and the call succeeds even when neither is wanted.
  ASSERT_TRUE(KorGetVerFileProdVersion(f.ctx, nullptr, nullptr));
  char num[128];
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(KorGetVerNumberAsString(0x00010002, 0x00030004, num), 7u);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_STREQ(num, "1.2.3.4");
  EXPECT_EQ(KorGetVerNumberAsString(0, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(KorVersion, StringTableTexts) {
  // Finds the korlib already loaded in this process and takes no reference to it, so there is
  // nothing to free.
  HMODULE kor = GetModuleHandleA("korlib.dll");
  ASSERT_TRUE(kor);
  const struct {
    UINT id;
    const char* text;
  } texts[] = {
      {7100, "7-bit ASCII"}, {7101, "Windows, Japan (Shift - JIS X-0208)"},
      {7102, "Windows, Korea (Shift - KSC 5601)"}, {7103, "Windows, Taiwan (GB5)"}, {7104, "Unicode"},
      {7105, "Windows, Latin-2 (Eastern European)"}, {7106, "Windows, Cyrillic"},
      {7107, "Windows, Multilingual"}, {7108, "Windows, Greek"}, {7109, "Windows, Turkish"},
      {7110, "Windows, Hebrew"}, {7111, "Windows, Arabic"}, {7200, "FileDescription"},
      {7201, "ProductName"}, {7202, "CompanyName"}, {7203, "FileVersion"}, {7204, "ProductVersion"},
      {7205, "LegalCopyright"}, {7206, "LegalTrademarks"}, {7207, "Comments"}, {7208, "InternalName"},
      {7209, "OriginalFilename"}, {7210, "PrivateBuild"}, {7211, "SpecialBuild"}, {7220, "Unknown"},
      {7221, "Application"}, {7222, "Dynamic Link Library"}, {7223, "Device Driver"}, {7224, "Font"},
      {7225, "Virtual Device"}, {7226, "Static Link Library"}, {7227, "Reserved by Microsoft"},
      {7230, "Communications Driver"}, {7231, "Printer Driver"}, {7232, "Keyboard Driver"},
      {7233, "Language Driver"}, {7234, "Display Driver"}, {7235, "Mouse Driver"}, {7236, "Network Driver"},
      {7237, "System Driver"}, {7238, "Installable Driver"}, {7239, "Sound Driver"}, {7240, "Raster Font"},
      {7241, "Vector Font"}, {7242, "TrueType Font"}, {7243, "Input Method Driver"}, {7250, "DOS"},
      {7251, "Win NT"}, {7252, "Win16"}, {7253, "Win32"}, {7254, "Win16 with DOS"},
      {7255, "Win32 with DOS"}, {7256, "Win32 NT"},
      {7260, "Export Directory"},  // the file side's texts share a block with these
  };
  for (const auto& t : texts) {
    // Cleared for each id: a missing string makes LoadStringA return 0, and the comparison then
    // fails against an empty text, not against the previous one.
    char buf[128] = {};
    EXPECT_GT(LoadStringA(kor, t.id, buf, sizeof buf), 0) << t.id;
    EXPECT_STREQ(buf, t.text) << t.id;
  }
}

// Asks korlib and the platform for the same twelve values in both translations and expects them to
// agree on which exist and on their texts.
TEST(KorVersion, AgreesWithThePlatformLookupOnABuiltDll) {
  // kor_version_fixture.dll carries a version resource from the resource compiler.
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string path = exe;
  // The DLL is looked for beside the test program, not in the current directory; the + 1 keeps the
  // backslash.
  path = path.substr(0, path.find_last_of('\\') + 1) + "kor_version_fixture.dll";
  Ctx ctx(path);
  ASSERT_TRUE(ctx.get()) << ctx.error();
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
  DWORD count = 0;
  ASSERT_TRUE(KorGetVerLanguageCount(ctx, &count));
  EXPECT_EQ(count, 2u);
  // The order must follow korlib's value indices 0 to 11, since i picks the name here and the
  // value in KorGetVerValue.
  const char* names[] = {"FileDescription", "ProductName",     "CompanyName",      "FileVersion",
                         "ProductVersion",  "LegalCopyright",  "LegalTrademarks",  "Comments",
                         "InternalName",    "OriginalFilename", "PrivateBuild",    "SpecialBuild"};
  int matched = 0;
  for (DWORD tr = 0; tr < count; ++tr) {
    DWORD lang = 0, cp = 0;
    ASSERT_TRUE(KorGetVerLanguageCode(ctx, tr, &lang));
    ASSERT_TRUE(KorGetVerCodePageCode(ctx, tr, &cp));
    Ctx fresh(path);  // one translation per context: values are cached per index
    for (DWORD i = 0; i < 12; ++i) {
      SCOPED_TRACE(std::string(names[i]) + " in translation " + std::to_string(tr));
      char query[128];
      // Builds the platform's path to a string; 1033 and 1252 with FileDescription give
      // \StringFileInfo\040904e4\FileDescription.
      wsprintfA(query, "\\StringFileInfo\\%04x%04x\\%s", lang, cp, names[i]);
      char* want = nullptr;
      UINT len = 0;
      // The pointer returned leads into block, which must stay alive and unchanged while want is
      // read. A value of length 0 counts as not found.
      const bool found = VerQueryValueA(block.data(), query, reinterpret_cast<void**>(&want), &len) && len;
      const char* got = nullptr;
      const BOOL ok = KorGetVerValue(fresh, i, tr, &got);
      EXPECT_EQ(ok != 0, found);
      if (ok && found) {
        EXPECT_EQ(std::string(got), std::string(want));
        ++matched;
      }
    }
  }
  // The loop also passes where both sides find nothing, so this total is what shows that real
  // values were compared.
  EXPECT_EQ(matched, 14);  // twelve values in English, two in German
}
}  // namespace
