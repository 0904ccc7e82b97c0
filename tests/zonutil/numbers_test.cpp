/*
 * Checks number formatting, the user's separator settings and the binary and hexadecimal
 * conversions. The separator tests write a raw registry value through SeparatorGuard, then call
 * the library and compare its text, so the setting must be in place before each call. Buffers are
 * filled with 'Z' beforehand, which exposes a write past the promised length.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/separator_guard.h"
#include "zonutil.h"

namespace {
// The longest result, "4,294,967,295", has 13 characters and a NUL, filling indexes 0 to 13. Index
// 14 must therefore keep its filler.
std::string commas(DWORD v) {
  char buf[20];
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_TRUE(ZonAddCommas(buf, v));
  EXPECT_EQ(buf[14], 'Z') << "wrote past 14 bytes";
  return buf;
}

TEST(ZonAddCommas, UsersThousandsSeparator) {
  SeparatorGuard guard;
  SeparatorGuard::set("sThousand", ",", 2);
  const struct {
    DWORD v;
    const char* text;
  } rows[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {4294967295u, "4,294,967,295"}};
  for (const auto& r : rows) EXPECT_EQ(commas(r.v), r.text);

  // size counts the bytes stored, so one character with its NUL is 2. A size of 1 stores the
  // character alone, which must still be read as a one-character text.
  const struct {
    const char* step;
    const char* bytes;
    DWORD size;
    const char* text;
  } settings[] = {
      {"full stop", ".", 2, "1.234.567"},
      {"two characters: the comma", "ab", 3, "1,234,567"},
      {"no value: the comma", nullptr, 0, "1,234,567"},
      {"one byte without its NUL", "'", 1, "1'234'567"},
      {"empty: no grouping", "", 1, "1234567"},
  };
  for (const auto& s : settings) {
    SCOPED_TRACE(s.step);
    SeparatorGuard::set("sThousand", s.bytes, s.size);
    EXPECT_EQ(commas(1234567), s.text);
    // The separator handed to callers that group numbers themselves follows the same rules.
    char sep[3] = {'Z', 'Z', 'Z'};
    ASSERT_TRUE(ZonGetThousandSep(sep));
    // The result takes at most two bytes, the separator and its NUL; the third byte must stay
    // untouched.
    EXPECT_EQ(sep[1], 0);
    EXPECT_EQ(sep[2], 'Z');
    // A separator of NUL means that digits are not grouped, so the plain number is expected.
    const std::string grouped = sep[0] ? std::string("1") + sep[0] + "234" + sep[0] + "567" : "1234567";
    EXPECT_EQ(grouped, s.text);
  }
  SetLastError(0);
  EXPECT_FALSE(ZonAddCommas(nullptr, 5));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  SetLastError(0);
  EXPECT_FALSE(ZonGetThousandSep(nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(ZonGetDecimal, UsersDecimalSymbolOrAFullStop) {
  SeparatorGuard guard;
  // A symbol longer than one character is replaced by a full stop, not cut to its first character.
  // Two bytes without a NUL count as too long too.
  const struct {
    const char* step;
    const char* bytes;
    DWORD size;
    const char* text;
  } settings[] = {
      {"comma", ",", 2, ","},
      {"two characters", "::", 3, "."},
      {"two bytes without a NUL", "::", 2, "."},
      {"no value", nullptr, 0, "."},
      {"one byte without its NUL", ",", 1, ","},
  };
  for (const auto& s : settings) {
    SCOPED_TRACE(s.step);
    SeparatorGuard::set("sDecimal", s.bytes, s.size);
    char buf[4] = {'Z', 'Z', 'Z', 'Z'};
    EXPECT_TRUE(ZonGetDecimal(buf));
    EXPECT_STREQ(buf, s.text);
    EXPECT_EQ(buf[2], 'Z');
  }
  // The read underneath: a one-character symbol fits two bytes, a longer one does not.
  char sym[3] = {'Z', 'Z', 'Z'};
  SeparatorGuard::set("sDecimal", ",", 2);
  EXPECT_TRUE(ZonLoadRegEntry(HKEY_CURRENT_USER, "Control Panel\\", "International", "sDecimal", sym, 2));
  EXPECT_STREQ(sym, ",");
  SeparatorGuard::set("sDecimal", "::", 3);
  EXPECT_FALSE(ZonLoadRegEntry(HKEY_CURRENT_USER, "Control Panel\\", "International", "sDecimal", sym, 2));
  EXPECT_EQ(sym[2], 'Z');
}

TEST(ZonBin, LowBitsOnlyAndExactWidth) {
  char buf[40];
  std::memset(buf, 'Z', sizeof buf);
  // Only the low byte counts: 0x105 gives 0x05. Eight digits and the NUL fill indexes 0 to 8, so
  // index 9 must be untouched.
  ZonByteToBin(0x105, buf);
  EXPECT_STREQ(buf, "00000101");
  EXPECT_EQ(buf[9], 'Z');
  std::memset(buf, 'Z', sizeof buf);
  ZonWordToBin(0xF8001, buf);
  EXPECT_STREQ(buf, "1000000000000001");
  EXPECT_EQ(buf[17], 'Z');
  std::memset(buf, 'Z', sizeof buf);
  ZonDWordToBin(1, buf);
  EXPECT_EQ(std::string(buf), std::string(31, '0') + "1");
  EXPECT_EQ(buf[33], 'Z');
  // A null buffer must simply be tolerated; there is no result to check.
  ZonDWordToBin(1, nullptr);
}

TEST(ZonHexToDWord, ThroughTheDll) {
  DWORD v = 0;
  EXPECT_TRUE(ZonHexToDWord("FF", &v));
  EXPECT_EQ(v, 255u);
  EXPECT_TRUE(ZonHexToDWord("1a2B", &v));
  EXPECT_EQ(v, 6699u);
  // A character that is not a hex digit counts as 0 and is not an error, so "G1" is 0 * 16 + 1.
  EXPECT_TRUE(ZonHexToDWord("G1", &v));
  EXPECT_EQ(v, 1u);
  const struct {
    const char* text;
    DWORD* out;
  } bad[] = {{"12345", &v}, {nullptr, &v}, {"1", nullptr}};
  for (const auto& b : bad) {
    // The marker value shows that a refused call leaves the caller's output alone. Five digits are
    // refused, although the value would fit a DWORD.
    v = 77;
    SetLastError(0);
    EXPECT_FALSE(ZonHexToDWord(b.text, b.out));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    EXPECT_EQ(v, 77u);
  }
  EXPECT_EQ(ZonHexValue(0x100 | 'A'), 10u);
  EXPECT_EQ(ZonHexValue('f'), 15u);
  EXPECT_EQ(ZonHexValue('0'), 0u);
  EXPECT_EQ(ZonHexValue('g'), 0u);
}
}  // namespace
