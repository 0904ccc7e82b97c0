// Version-block lookups over blocks built in code, in both forms, and the rules
// that turn the fixed block's fields into texts.
#include <gtest/gtest.h>

#include <string>

#include "tests/native/korlib/bytes.h"
#include "fixtures/version_builder.h"
#include "korlib/system/version_block.h"

namespace {
using namespace kor::ver;
using fixtures::VerInfo;

using kortest::view;

// A value's text as the shell would see it: 8-bit bytes, or UTF-16 units narrowed.
std::string text_of(const Value& v) {
  // Trailing NULs are dropped at the end, so a value holding only its terminator comes out as the
  // empty string in both forms.
  std::string s;
  if (v.wide) {
    // The bound i + 1 < size leaves out an odd last byte, so u16 is asked for whole units only,
    // and an empty value skips the loop.
    for (std::uint32_t i = 0; i + 1 < v.bytes.size(); i += 2) {
      std::uint16_t c = 0;
      EXPECT_EQ(v.bytes.u16(i, c), 0u);
      s += static_cast<char>(c);
    }
  } else {
    s.assign(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size());
  }
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

// The table keys are language then code page in hex: 04b0 is 1200 and 04e4 is 1252. The third
// translation, 0x040C, has no string table behind it.
VerInfo sample(bool wide) {
  VerInfo v;
  v.wide = wide;
  v.fixed.flags = 0x21;
  v.tables = {{"040904b0", {{"FileDescription", "Unicode only"}, {"Comments", ""}}},
              {"040704e4", {{"FileDescription", "Deutsch"}, {"CompanyName", "Firma"}}}};
  v.translations = {{0x0409, 1200}, {0x0407, 1252}, {0x040C, 1252}};
  return v;
}

TEST(VersionBlock, RootAndTranslationsInBothForms) {
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "32-bit form" : "16-bit form");
    const std::string b = fixtures::version_block(sample(wide));
    KorVerRootBlock root{};
    ASSERT_EQ(read_root(view(b), root), 0u);
    EXPECT_EQ(root.signature, 0xFEEF04BDu);
    // The sample sets only the flags, so the versions and the system are the builder's defaults.
    // Each field packs two 16-bit numbers, high one first: 0x00010002 is 1.2.
    EXPECT_EQ(root.file_version_high, 0x00010002u);
    EXPECT_EQ(root.product_version_low, 0x00070008u);
    EXPECT_EQ(root.flags, 0x21u);
    EXPECT_EQ(root.os, 0x00040004u);
    std::vector<Translation> t;
    read_translations(view(b), t);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].language, 0x0407);
    EXPECT_EQ(t[1].code_page, 1252);
  }
}

TEST(VersionBlock, TranslationTableAbsentShortOrRootEmpty) {
  VerInfo v = sample(true);
  v.with_translations = false;
  std::vector<Translation> t;
  read_translations(view(fixtures::version_block(v)), t);
  // Without a stored table the reader supplies one default pair, 1033 (0x0409) with 1252, rather
  // than an empty list.
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].language, 1033);
  EXPECT_EQ(t[0].code_page, 1252);

  v = sample(true);
  v.translations = {};
  read_translations(view(fixtures::version_block(v)), t);
  EXPECT_EQ(t.size(), 1u) << "an empty stored table counts as none";

  // A stored table shorter than one pair is a table of no pairs.
  v = sample(true);
  std::string b = fixtures::version_block(v);
  std::string key;
  // The 32-bit form stores keys as little-endian UTF-16, so a zero byte follows each ASCII letter
  // in the search text.
  for (char c : std::string("Translation")) key += std::string{c, '\0'};
  const std::size_t at = b.find(key);
  ASSERT_NE(at, std::string::npos);
  // Three pairs take 12 bytes, so the high byte of the length is already zero and writing the low
  // byte is enough. A length of 2 is below the 4 bytes of one pair.
  b[at - 4] = 2;  // wValueLength: lengths and type word come before the key
  read_translations(view(b), t);
  // The list still held a pair from the step before, so 0 also shows that the reader clears its
  // output. A table that is present but too short does not bring in the default pair.
  EXPECT_EQ(t.size(), 0u);

  v = sample(false);
  v.with_fixed = false;
  KorVerRootBlock root{};
  EXPECT_EQ(read_root(view(fixtures::version_block(v)), root), kItemMissing);
}

TEST(VersionBlock, ValueLookupFollowsTheFallbacks) {
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "32-bit form" : "16-bit form");
    const std::string b = fixtures::version_block(sample(wide));
    const struct {
      Translation t;
      const char* name;
      Status st;
      const char* text;
    } rows[] = {
        {{0x0409, 1200}, "FileDescription", 0, "Unicode only"},
        {{0, 0}, "FileDescription", 0, "Unicode only"},        // (0,0) (1033,0) (1033,1200)
        {{0x0409, 0}, "filedescription", 0, "Unicode only"},   // keys fold letter case
        {{0x0409, 1252}, "FileDescription", kItemMissing, ""}, // 1252 never tries 1200
        {{0x0407, 1252}, "CompanyName", 0, "Firma"},
        {{0x0407, 1252}, "Company", kItemMissing, ""},         // a prefix is not the key
        {{0x0409, 1200}, "Comments", 0, ""},                   // just the NUL: found
        {{0x0409, 1200}, "LegalTrademarks", kItemMissing, ""},
    };
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.t.language) + "/" + std::to_string(r.t.code_page));
      Value v;
      ASSERT_EQ(find_value(view(b), r.t, r.name, v), r.st);
      // The text is compared only for found values; the empty text in the missing rows is a
      // filler.
      if (r.st == 0) {
        EXPECT_EQ(v.wide, wide);
        EXPECT_EQ(text_of(v), r.text);
      }
    }
  }
}

TEST(VersionBlock, EmptyValueIsMissing) {
  VerInfo v = sample(false);
  std::string b = fixtures::version_block(v);
  // Stored length 0 on the 16-bit "Comments" value (its text is just the NUL).
  const std::string key = std::string("Comments") + '\0';
  // Only the first table has this key, so the first match is the value that the 0x0409/1200 lookup
  // reaches.
  const std::size_t at = b.find(key);
  ASSERT_NE(at, std::string::npos);
  b[at - 2] = 0;  // wValueLength sits just before the key in the 16-bit form
  b[at - 1] = 0;
  Value out;
  // The stored length decides: with length 1, just the NUL, the same value is found with empty
  // text, while with length 0 it is missing.
  EXPECT_EQ(find_value(view(b), {0x0409, 1200}, "Comments", out), kItemMissing);
}

TEST(VersionBlock, DamagedBlocksNeverReadOutside) {
  // Every cut and every single-byte change of a good block: lookups end, inside the
  // bytes that exist (the sanitizers watch), and a cut block finds no root.
  for (bool wide : {true, false}) {
    const std::string good = fixtures::version_block(sample(wide));
    // The loop stops one short of the full size, so each block here lacks at least its last byte,
    // and the first one is empty.
    for (std::size_t n = 0; n < good.size(); ++n) {
      const std::string cut = good.substr(0, n);
      KorVerRootBlock root{};
      // This holds even for a cut that leaves the fixed block whole and loses only later string
      // data.
      EXPECT_EQ(read_root(view(cut), root), kItemMissing) << n;
      Value v;
      (void)find_value(view(cut), {0, 0}, "FileDescription", v);
    }
    for (std::size_t i = 0; i < good.size(); ++i)
      for (std::uint8_t x : {0x00, 0xFF, 0x80, 0x01}) {
        // A fresh copy for each change keeps the damage to one byte at a time.
        std::string bad = good;
        bad[i] = static_cast<char>(x);
        std::vector<Translation> t;
        read_translations(view(bad), t);
        Value v;
        // The pairs come from the damaged block itself, so lookups also run with languages and
        // code pages that the sample never had.
        for (const auto& tr : t) (void)find_value(view(bad), tr, "CompanyName", v);
      }
  }
}

TEST(VersionTexts, IdsOfTheFixedFields) {
  std::uint32_t id = 0;
  bool empty = false;
  const struct {
    std::uint32_t type, subtype, id;
  } subtypes[] = {{3, 0, 7220}, {3, 1, 7231}, {3, 9, 7239}, {3, 10, 7230}, {3, 11, 7243}, {3, 12, 7227},
                  {4, 0, 7220}, {4, 1, 7240}, {4, 3, 7242}, {4, 4, 7227}};
  for (const auto& s : subtypes) {
    ASSERT_TRUE(subtype_text(s.type, s.subtype, id, empty)) << s.type << "/" << s.subtype;
    EXPECT_EQ(id, s.id) << s.type << "/" << s.subtype;
    EXPECT_FALSE(empty);
  }
  // True with empty set means that the type has a subtype line with blank text; false, as for
  // types 2 and 7 below, means that there is no text to give.
  EXPECT_TRUE(subtype_text(5, 77, id, empty));
  EXPECT_TRUE(empty);
  EXPECT_FALSE(subtype_text(2, 0, id, empty));
  EXPECT_FALSE(subtype_text(7, 1, id, empty));

  const std::uint32_t os[][2] = {{0, 7220},          {1, 7252},          {4, 7253},          {0x10000, 7250},
                                 {0x10001, 7254},    {0x10004, 7255},    {0x40000, 7251},    {0x40004, 7256},
                                 {0x40001, 7227},    {2, 7227}};
  // The value is matched as a whole: 0x40000 and 1 each have a text of their own, yet 0x40001
  // falls back to 7227.
  for (const auto& o : os) EXPECT_EQ(os_text(o[0]), o[1]) << o[0];
  const std::uint32_t types[][2] = {{0, 7220}, {1, 7221}, {2, 7222}, {3, 7223}, {4, 7224},
                                    {5, 7225}, {6, 7227}, {7, 7226}, {8, 7227}};
  for (const auto& t : types) EXPECT_EQ(type_text(t[0]), t[1]) << t[0];
  const std::uint32_t pages[][2] = {{0, 7100},    {932, 7101},  {949, 7102},  {950, 7103},
                                    {1200, 7104}, {1250, 7105}, {1256, 7111}, {1252, 7107}};
  // The 125x rows run in step, 7105 + (page - 1250), so 1252 gives 7107. An unlisted page such as
  // 437 returns false instead of a fallback id.
  for (const auto& p : pages) {
    ASSERT_TRUE(code_page_text(p[0], id)) << p[0];
    EXPECT_EQ(id, p[1]);
  }
  EXPECT_FALSE(code_page_text(437, id));
}

TEST(VersionTexts, FlagsAndNumbers) {
  EXPECT_EQ(flags_text(0), "");
  // 0x21 is 0x01 + 0x20, one name for each set bit, joined by a comma and a space.
  EXPECT_EQ(flags_text(0x21), "VS_FF_DEBUG, VS_FF_SPECIALBUILD");
  // Bits without a name are left out, and the names come in alphabetical order, not in bit order.
  EXPECT_EQ(flags_text(0xFFFFFFFF),
            "VS_FF_DEBUG, VS_FF_INFOINFERRED, VS_FF_PATCHED, VS_FF_PRERELEASE, VS_FF_PRIVATEBUILD, "
            "VS_FF_SPECIALBUILD");
  char buf[128];
  EXPECT_EQ(number_text(0x00010002, 0x0003000A, buf), 8u);
  EXPECT_STREQ(buf, "1.2.3.10");
  // The longest text possible: four numbers of five digits and three dots make 23, so a buffer
  // needs 24 with the NUL.
  EXPECT_EQ(number_text(0xFFFFFFFF, 0xFFFFFFFF, buf), 23u);
  EXPECT_STREQ(buf, "65535.65535.65535.65535");
  // Both numbers are written as four lowercase hex digits with leading zeros, the same form as the
  // table keys in the sample.
  EXPECT_EQ(make_value_path({0x0409, 0x04b0}, "Comments"), "\\StringFileInfo\\040904b0\\Comments");
}
}  // namespace
