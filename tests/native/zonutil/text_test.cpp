/*
 * Checks in-place edits of NUL-terminated text: trimming spaces, replacing a character and
 * normalising the end of a path. Tables pair inputs with results, and null pointers are passed to
 * show that they are tolerated.
 */
#include "zonutil/core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// The returned pointer is ignored and the text read from the start of the buffer, so ltrim must
// move the text down, not just return a later address.
std::string run(char* (*fn)(char*), std::string s) {
  s.resize(s.size() + 4, '\0');
  fn(s.data());
  return s.c_str();
}

TEST(ZonTrim, OnlySpacesAreTrimmed) {
  const struct {
    const char* in;
    const char* l;
    const char* r;
    const char* both;
  } rows[] = {
      {"  ab\t ", "ab\t ", "  ab\t", "ab\t"},
      {"", "", "", ""},
      {"    ", "", "", ""},
      {"x", "x", "x", "x"},
      {" a b ", "a b ", " a b", "a b"},
      {"\tab", "\tab", "\tab", "\tab"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(run(zon::ltrim, r.in), r.l);
    EXPECT_EQ(run(zon::rtrim, r.in), r.r);
    EXPECT_EQ(run(zon::trim, r.in), r.both);
  }
  EXPECT_EQ(zon::trim(nullptr), nullptr);
}

TEST(ZonReplaceChar, EveryMatchingByteUpToTheNul) {
  std::string s = "a\nb\n\nc\xE9\xE9";
  zon::replace_char(s.data(), '\n', ' ');
  EXPECT_EQ(s, "a b  c\xE9\xE9");
  zon::replace_char(s.data(), 0xE9, 'e');
  EXPECT_EQ(s, "a b  cee");
  char tail[] = {'x', 0, 'x', 0};  // bytes after the NUL stay
  zon::replace_char(tail, 'x', 'y');
  EXPECT_EQ(tail[0], 'y');
  EXPECT_EQ(tail[2], 'x');
  zon::replace_char(nullptr, 'a', 'b');
}

TEST(ZonTrimPath, ByLength) {
  const struct {
    const char* in;
    const char* out;
  } rows[] = {{"D:", "D:\\"}, {"D:\\", "D:\\"}, {"D:\\dir\\", "D:\\dir"}, {"D:\\dir", "D:\\dir"},
              {"", ""},       {"\\", ""},       {"ab\\", "ab\\"},        {"a\\\\", "a\\\\"}, {"ab\\\\", "ab\\"}};
  // Length decides: "D:" gains a backslash, three characters stay as they are, and longer paths
  // lose one trailing backslash, so "ab\\\\" keeps one of its two.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.in);
    char buf[16] = {};
    std::snprintf(buf, sizeof buf, "%s", r.in);
    zon::trim_path(buf);
    EXPECT_STREQ(buf, r.out);
  }
}
}  // namespace
