// Cell texts by data type and format word, digit grouping and placement flags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine_binding.h"
#include "lumgrid/core/text.h"

namespace {
using lumtest::FakePass;
using lumtest::FakePlatform;

// Holds the raw bytes of one cell value, as value_text reads them through an untyped pointer.
// Eight bytes are enough for a double, the widest type used here; the copy in of() has no length
// check, so a wider type would run past the array. Bytes beyond a narrower value stay zero.
struct Value {
  unsigned char bytes[8] = {};
  template <class T>
  static Value of(T v) {
    Value x;
    std::memcpy(x.bytes, &v, sizeof v);
    return x;
  }
};

struct Case {
  const char* what;
  std::uint32_t type;
  Value value;
  std::uint32_t format;
  char sep;
  const char* text;
};

// TavTime of 2003-09-15 14:07.
constexpr std::uint32_t kSep2003 = (2003u << 20) | (9u << 16) | (15u << 11) | (14u << 6) | 7u;

// The cases fix how the low format bits combine. Bit 0x1 gives hex, and 0x2 gives binary and wins
// when both are set (0x3). With hex, 0x4 makes the digits lower case and 0x8 adds 0x, so 0xD turns
// 255 into 0x000000ff. Bit 0x10 groups decimal digits only. Hex and binary are padded to the width
// of the type, except that a negative short in hex widens to eight digits: -2 is FFFFFFFE, while
// 0x1F is 001F. Float and double keep two decimals whatever these bits say.
TEST(CellText, ByTypeAndFormat) {
  const Case cases[] = {
      {"dword decimal", 7, Value::of<std::uint32_t>(255), 0, ',', "255"},
      {"dword hex", 7, Value::of<std::uint32_t>(255), 0x1, ',', "000000FF"},
      {"dword hex lower", 7, Value::of<std::uint32_t>(255), 0x5, ',', "000000ff"},
      {"dword hex lower prefix", 7, Value::of<std::uint32_t>(255), 0xD, ',', "0x000000ff"},
      {"dword hex upper prefix", 7, Value::of<std::uint32_t>(255), 0x9, ',', "0x000000FF"},
      {"dword binary", 7, Value::of<std::uint32_t>(255), 0x2, ',', "00000000000000000000000011111111"},
      {"dword binary 3", 7, Value::of<std::uint32_t>(1), 0x3, ',', "00000000000000000000000000000001"},
      {"dword thousands below 1000", 7, Value::of<std::uint32_t>(255), 0x10, ',', "255"},
      {"dword thousands max", 7, Value::of<std::uint32_t>(4294967295u), 0x10, ',', "4,294,967,295"},
      {"hex ignores thousands", 7, Value::of<std::uint32_t>(4096), 0x11, ',', "00001000"},
      {"short negative", 1, Value::of<std::int16_t>(-2), 0, ',', "-2"},
      {"short negative hex is sign-extended", 1, Value::of<std::int16_t>(-2), 0x1, ',', "FFFFFFFE"},
      {"short positive hex", 1, Value::of<std::int16_t>(0x1F), 0x1, ',', "001F"},
      {"short binary", 1, Value::of<std::int16_t>(-1), 0x2, ',', "1111111111111111"},
      {"short thousands of a negative is unsigned", 1, Value::of<std::int16_t>(-2), 0x10, ',',
       "4,294,967,294"},
      {"long thousands comma", 2, Value::of<std::int32_t>(1234567), 0x10, ',', "1,234,567"},
      {"long thousands full stop", 2, Value::of<std::int32_t>(1234567), 0x10, '.', "1.234.567"},
      {"long thousands no separator", 2, Value::of<std::int32_t>(1234567), 0x10, 0, "1234567"},
      {"long negative", 2, Value::of<std::int32_t>(-2147483647 - 1), 0, ',', "-2147483648"},
      {"byte", 5, Value::of<std::uint8_t>(200), 0, ',', "200"},
      {"byte hex", 5, Value::of<std::uint8_t>(10), 0x1, ',', "0A"},
      {"byte binary", 5, Value::of<std::uint8_t>(5), 0x2, ',', "00000101"},
      {"word", 6, Value::of<std::uint16_t>(65535), 0, ',', "65535"},
      {"word hex prefix", 6, Value::of<std::uint16_t>(0xBEEF), 0xD, ',', "0xbeef"},
      {"word thousands", 6, Value::of<std::uint16_t>(65535), 0x10, ',', "65,535"},
      {"double", 4, Value::of<double>(3.14159), 0, ',', "3.14"},
      {"double ignores base", 4, Value::of<double>(-0.5), 0x1F, ',', "-0.50"},
      {"float", 3, Value::of<float>(2.5f), 0, ',', "2.50"},
      {"time twelve digits", 10, Value::of<std::uint32_t>(kSep2003), 0x40, ',', "200309151407"},
      {"time twelve digits field 3", 10, Value::of<std::uint32_t>(kSep2003), 0x60, ',', "200309151407"},
      {"time year 0 is empty", 10, Value::of<std::uint32_t>(0x00011800u), 0x40, ',', ""},
      // The fake platform writes "D<mode>/<value>" for the user's date formats.
      {"time short date", 10, Value::of<std::uint32_t>(kSep2003), 0, ',', "D1/2100919175"},
      {"time long date", 10, Value::of<std::uint32_t>(kSep2003), 0x20, ',', "D2/2100919175"},
  };
  FakePlatform platform;
  // Each case gets its own pass because the separator is set on it; the platform carries nothing
  // from case to case and is shared.
  for (const Case& c : cases) {
    FakePass pass;
    pass.sep = c.sep;
    char out[lum::kTextBuffer];
    // The buffer starts full of x, so the year 0 case, which expects an empty text, passes only if
    // value_text writes the terminator itself. Its value 0x00011800 has month 1 and day 3 set, so
    // the zero year alone empties it.
    std::memset(out, 'x', sizeof out);
    ASSERT_TRUE(lum::value_text(c.type, c.value.bytes, c.format, platform, pass, out, sizeof out)) << c.what;
    EXPECT_STREQ(out, c.text) << c.what;
  }
}

// A null value is a success with an empty text, while types 8 and 9 are refused and leave the
// buffer as it was. Callers can therefore tell an empty cell from a type that has no text.
TEST(CellText, NullValuesAndTypesWithoutText) {
  FakePlatform platform;
  FakePass pass;
  char out[16] = "junk";
  for (std::uint32_t type : {0u, 1u, 2u, 7u, 10u}) {
    // Refilled for each type, since the previous round left the buffer empty and would hide a call
    // that wrote nothing. The five bytes include the terminator.
    std::memcpy(out, "junk", 5);
    EXPECT_TRUE(lum::value_text(type, nullptr, 0, platform, pass, out, sizeof out));
    EXPECT_STREQ(out, "") << type;
  }
  std::memcpy(out, "junk", 5);
  const unsigned char bytes[4] = {1, 2, 3, 4};
  // The value is not null here, so the refusal depends on the type alone.
  EXPECT_FALSE(lum::value_text(8, bytes, 0, platform, pass, out, sizeof out));
  EXPECT_FALSE(lum::value_text(9, bytes, 0, platform, pass, out, sizeof out));
  EXPECT_STREQ(out, "junk");  // not written
  // A date text of "-" (the null date) shows as nothing.
  class Dash : public FakePlatform {
    // Returning true reports that the platform did produce a text, so the empty result must come
    // from how value_text treats the dash and not from a failed call.
    bool date_text(std::uint32_t, std::uint32_t, char* o) override {
      std::strcpy(o, "-");
      return true;
    }
  } dash;
  const std::uint32_t t = kSep2003;
  // Format 0 takes the route through date_text; with 0x40 the twelve digits would be expected
  // instead and the override would not matter.
  EXPECT_TRUE(lum::value_text(10, &t, 0, dash, pass, out, sizeof out));
  EXPECT_STREQ(out, "");
}

TEST(CellText, LongTextsAreCutToTheBuffer) {
  FakePlatform platform;
  FakePass pass;
  const std::string long_text(3000, 'a');
  // The eight spare bytes lie behind the size passed to value_text, which is kTextBuffer and not
  // sizeof out. The z in the first of them shows whether the terminator landed inside the limit.
  char out[lum::kTextBuffer + 8];
  std::memset(out, 'z', sizeof out);
  ASSERT_TRUE(lum::value_text(0, long_text.c_str(), 0, platform, pass, out, lum::kTextBuffer));
  EXPECT_EQ(std::strlen(out), lum::kTextBuffer - 1);
  EXPECT_EQ(out[lum::kTextBuffer], 'z');  // nothing past the buffer
  // The cut comes after grouping: 4,294,967,295 has 13 characters, and four bytes keep the first
  // three, separator included, plus the terminator.
  char small[4];
  ASSERT_TRUE(lum::value_text(7, Value::of<std::uint32_t>(4294967295u).bytes, 0x10, platform, pass, small,
                              sizeof small));
  EXPECT_STREQ(small, "4,2");
}

// The values 999 and 1000 sit on either side of the first separator, and a separator of 0 leaves
// the digits ungrouped.
TEST(CellText, DigitGrouping) {
  const struct {
    std::uint32_t v;
    char sep;
    const char* text;
  } cases[] = {{0, ',', "0"},          {999, ',', "999"},           {1000, ',', "1,000"},
               {123456, ',', "123,456"}, {4294967295u, ',', "4,294,967,295"}, {1234567, ' ', "1 234 567"},
               {1234567, 0, "1234567"}};
  for (const auto& c : cases) {
    // group_digits is given no size, so the buffer must hold the longest result: ten digits, three
    // separators and the terminator make 14.
    char buf[14];
    lum::group_digits(buf, c.v, c.sep);
    EXPECT_STREQ(buf, c.text) << c.v;
  }
}

TEST(CellText, PlacementFlags) {
  // Two fields of the format word are mapped separately and added to a base of 0x824. Bits 0x600
  // add 1, 2 or again 1 for 0x200, 0x400 and 0x600. Bits 0x180 add 0x8000, 0x4000 or 0x40000, so
  // both bits together are a value of their own and not the sum of the two. For 0x480 the result
  // is 0x824 + 2 + 0x8000 = 0x8826.
  const struct {
    std::uint32_t format, flags;
  } cases[] = {
      {0, 0x824},           {0x200, 0x825},          {0x400, 0x826},         {0x600, 0x825},
      {0x80, 0x8824},       {0x100, 0x4824},         {0x180, 0x40824},       {0x480, 0x8826},
      {0x1F | 0x60, 0x824},  // number and time bits do not place
  };
  for (const auto& c : cases) EXPECT_EQ(lum::placement_flags(c.format), c.flags) << std::hex << c.format;
}
}  // namespace
