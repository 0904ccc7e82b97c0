/*
 * Checks helpers that group decimal digits, write binary text, parse hex, draw a random number and
 * compute a grey. The text writers get buffers filled with 'Z', so a write beyond the terminator
 * shows as a lost 'Z'. The hex parser gets a preset result, which shows whether a refused call
 * left it alone.
 */
#include "zonutil/core/numbers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// The guard byte sits just behind the allowed size. The longest row, 4,294,967,295, takes 13
// characters and a NUL, hence the 14 in the message.
std::string commas(std::uint32_t v, char sep) {
  char buf[zon::kCommasBuffer + 2];
  std::memset(buf, 'Z', sizeof buf);
  zon::add_commas(buf, v, sep);
  EXPECT_EQ(buf[zon::kCommasBuffer], 'Z') << "wrote past 14 bytes";
  return buf;
}

TEST(ZonAddCommas, GroupsByThreeFromTheRight) {
  const struct {
    std::uint32_t v;
    char sep;
    const char* text;
  } rows[] = {{0, ',', "0"},          {999, ',', "999"},           {1000, ',', "1,000"},
              {123456, ',', "123,456"}, {1234567, '.', "1.234.567"}, {4294967295u, ',', "4,294,967,295"},
              {100000, ',', "100,000"}, {12345, ' ', "12 345"},      {4294967295u, 0, "4294967295"}};
  // 999 and 1,000 lie on either side of the first separator. A separator of 0 turns grouping off.
  for (const auto& r : rows) EXPECT_EQ(commas(r.v, r.sep), r.text) << r.v;
}

TEST(ZonBin, FixedWidthMostSignificantFirst) {
  char buf[40];
  std::memset(buf, 'Z', sizeof buf);
  zon::to_bin(5, 8, buf);
  EXPECT_STREQ(buf, "00000101");
  // Eight digits and the NUL fill indexes 0 to 8, so 9 is the first untouched byte.
  EXPECT_EQ(buf[9], 'Z');
  zon::to_bin(0x8001, 16, buf);
  EXPECT_STREQ(buf, "1000000000000001");
  zon::to_bin(1, 32, buf);
  EXPECT_EQ(std::string(buf), std::string(31, '0') + "1");
  zon::to_bin(0xFFFFFFFFu, 32, buf);
  EXPECT_EQ(std::string(buf), std::string(32, '1'));
  EXPECT_EQ(buf[34], 'Z');
}

TEST(ZonHex, DigitsAndPadding) {
  const struct {
    const char* text;
    std::uint32_t value;
  } rows[] = {{"FF", 255}, {"1a2B", 6699}, {"G1", 1}, {"", 0}, {"ffff", 65535}, {"0", 0}, {"zzzz", 0}, {"8", 8}};
  for (const auto& r : rows) {
    // 99 is no expected value, so a row that gives 0 proves the result was written. A bad digit
    // counts as 0 and keeps its place: "G1" is 0 * 16 + 1.
    std::uint32_t v = 99;
    EXPECT_EQ(zon::hex_to_dword(r.text, &v), suite::kOk) << r.text;
    EXPECT_EQ(v, r.value) << r.text;
  }
  std::uint32_t v = 99;
  // Five digits are refused although the value would fit a DWORD; "ffff" is still accepted.
  EXPECT_EQ(zon::hex_to_dword("12345", &v), suite::kInvalidParameter);
  EXPECT_EQ(v, 99u);
  EXPECT_EQ(zon::hex_to_dword(nullptr, &v), suite::kInvalidParameter);
  EXPECT_EQ(zon::hex_to_dword("1", nullptr), suite::kInvalidParameter);
  for (int c = 0; c < 256; ++c) {
    const unsigned expect = (c >= '0' && c <= '9') ? c - '0'
                            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                            : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 0;
    EXPECT_EQ(zon::hex_value(static_cast<unsigned char>(c)), expect) << c;
  }
}

TEST(ZonRandom, FirstOutputOfTheGenerator) {
  // The generator seeded with 1 starts 41, seeded with 0 it starts 38.
  EXPECT_EQ(zon::random_number(1, 0), 41u);
  EXPECT_EQ(zon::random_number(0, 0), 38u);
  EXPECT_EQ(zon::random_number(0, 1), 41u);
  // Only the low 16 bits of the seed count; the sum wraps at 32 bits.
  EXPECT_EQ(zon::random_number(1000, 0), zon::random_number(1000, 65536));
  // 0xFFFFFFFF + 2 wraps to 1, the same sum as 1 + 0.
  EXPECT_EQ(zon::random_number(0xFFFFFFFFu, 2), zon::random_number(1, 0));
  for (std::uint32_t s = 0; s < 5000; s += 7) EXPECT_LE(zon::random_number(s * 104729u, s), 32767u);
}

TEST(ZonGreyRamp, SixteenGreys) {
  // The step is 15 per channel: 1, 16, 31 and finally 1 + 15 * 15 = 226, which is 0xE2.
  EXPECT_EQ(zon::grey_ramp(0), 0x010101u);
  EXPECT_EQ(zon::grey_ramp(1), 0x101010u);
  EXPECT_EQ(zon::grey_ramp(2), 0x1F1F1Fu);
  EXPECT_EQ(zon::grey_ramp(15), 0xE2E2E2u);
}
}  // namespace
