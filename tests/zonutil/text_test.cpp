/*
 * Calls the DLL's text helpers on small local arrays and checks each result in the same array,
 * because they edit text in place. The trims must also return the pointer they were given, even
 * when leading blanks go.
 */
#include <gtest/gtest.h>

#include <string>

#include "zonutil.h"

namespace {
TEST(ZonTrim, ThroughTheDll) {
  char buf[] = "  ab\t ";
  EXPECT_EQ(ZonTrim(buf), buf);
  EXPECT_STREQ(buf, "ab\t");
  char l[] = "  x ";
  EXPECT_EQ(ZonLTrim(l), l);
  EXPECT_STREQ(l, "x ");
  char r[] = "  x ";
  EXPECT_EQ(ZonRTrim(r), r);
  EXPECT_STREQ(r, "  x");
}

TEST(ZonReplaceChar, UsesTheLowByteOfEachArgument) {
  char buf[] = "a\nb\xE9";
  // The low bytes are 10 and 32, so the newline becomes a space whatever the upper bits hold.
  ZonReplaceChar(buf, 0xFFFFFF00u | 10, 0x1200 | 32);
  EXPECT_STREQ(buf, "a b\xE9");
  ZonReplaceChar(buf, 0xE9, 0x65);
  EXPECT_STREQ(buf, "a be");
  ZonReplaceChar(nullptr, 'a', 'b');
}

TEST(ZonTrimPath, ThroughTheDll) {
  const struct {
    const char* in;
    const char* out;
  } rows[] = {{"D:", "D:\\"}, {"D:\\", "D:\\"}, {"D:\\dir\\", "D:\\dir"}, {"D:\\dir", "D:\\dir"}, {"", ""}};
  for (const auto& row : rows) {
    char buf[16] = {};
    strcpy(buf, row.in);
    ZonTrimPath(buf);
    EXPECT_STREQ(buf, row.out) << row.in;
  }
}
}  // namespace
