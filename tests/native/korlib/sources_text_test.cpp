// Text rules of the registry and COM sources.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "korlib/system/sources_text.h"

namespace {
using namespace kor::src;

TEST(SourcesText, NamesCaseAndNumbers) {
  // The name is what follows the last backslash. Without a backslash the result is empty, not the
  // whole text, and a path ending in one gives an empty name too.
  EXPECT_EQ(file_name("C:\\windows\\system32\\ole32.dll"), "ole32.dll");
  EXPECT_EQ(file_name("sqlsrv32.dll"), "");
  EXPECT_EQ(file_name("C:\\dir\\"), "");
  // Both functions change the text in place, so it has to be a writable array.
  char t[] = "C:\\Program Files\\X.EXE";
  lower(t);
  EXPECT_STREQ(t, "c:\\program files\\x.exe");
  upper(t);
  EXPECT_STREQ(t, "C:\\PROGRAM FILES\\X.EXE");
  // Leading blanks and one sign are accepted, reading stops at the first non-digit, and values out
  // of range are clamped: 99999999999 becomes 0x7FFFFFFF.
  const struct {
    const char* text;
    std::int32_t value;
  } nums[] = {{"", 0},        {"  42", 42},       {"-17x", -17},        {"+8", 8},
              {"x12", 0},     {"131473", 131473}, {"99999999999", 0x7FFFFFFF},
              {"-99999999999", INT32_MIN},        {"\t 7 8", 7}};
  for (const auto& n : nums) EXPECT_EQ(decimal(n.text), n.value) << n.text;
}

TEST(SourcesText, ThreadingModels) {
  const struct {
    const char* text;
    bool known;
    std::uint32_t code;
  } rows[] = {{"", true, 0},        {"Apartment", true, 1}, {"BOTH", true, 2},     {"both", true, 2},
              {"Free", true, 3},    {"neutral", true, 4},   {"Single", false, 0},  {"Both ", false, 0}};
  for (const auto& r : rows) {
    // 99 is a marker: an unknown model must return false and leave code untouched. Case is
    // ignored, but a trailing blank is not.
    std::uint32_t code = 99;
    EXPECT_EQ(threading_model(r.text, code), r.known) << r.text;
    EXPECT_EQ(code, r.known ? r.code : 99u) << r.text;
  }
}

TEST(SourcesText, KindKeysInTheirOrder) {
  const KindKeys control = kind_keys(0x40000);
  // This has to be an ASSERT, because keys[2] is read next.
  ASSERT_EQ(control.count, 3u);
  EXPECT_STREQ(control.keys[0], "Control");
  EXPECT_STREQ(control.keys[2], "{F2BB56D1-DB07-11D1-AA6B-006097DB9539}");
  EXPECT_EQ(kind_keys(0x80000).count, 1u);
  EXPECT_STREQ(kind_keys(0x80000).keys[0], "{40FC6ED8-2438-11CF-A3DB-080036F12502}");
  EXPECT_STREQ(kind_keys(0x10000).keys[1], "{40FC6ED3-2438-11CF-A3DB-080036F12502}");
  EXPECT_STREQ(kind_keys(0x20000).keys[0], "Programmable");
  EXPECT_EQ(kind_keys(1).count, 0u);
}
}  // namespace
