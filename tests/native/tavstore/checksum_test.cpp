/*
 * Checks the CRC-32 of texts and the packing of a date and time into 32 bits. text_crc returns a
 * status and hands the CRC back through its last argument, so the tests preset that argument to
 * see whether it was written. The time tests go both ways through the packed form and then rely on
 * plain unsigned comparison.
 */
#include "tavstore/core/checksum.h"

#include <gtest/gtest.h>

namespace {
TEST(Crc, TableIsTheReflectedCrc32Table) {
  const auto& t = tav::crc_table();
  EXPECT_EQ(t[0], 0u);
  EXPECT_EQ(t[1], 0x77073096u);
  // Index 128 has only its top bit set: seven shifts bring it down to 1 and the eighth applies the
  // polynomial, so this entry is the polynomial itself.
  EXPECT_EQ(t[128], 0xEDB88320u);
  EXPECT_EQ(t[255], 0x2D02EF8Du);
}

TEST(Crc, KnownTextsAndCaseModes) {
  const struct {
    const char* text;
    std::uint32_t mode;
    std::uint32_t crc;
  } rows[] = {
      {"123456789", 0, 0xCBF43926u}, {"abc", 0, 0x352441C2u},
      {"ABC", 0, 0xA3830348u},       {"abc", 2, 0xA3830348u},  // upper-cased: the CRC of ABC
      {"ABC", 1, 0x352441C2u},       {"aBc", 1, 0x352441C2u},
      {"\xE9t\xC9", 1, 0},  // only A-Z change: computed below against mode 0
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    std::uint32_t got = 1;
    ASSERT_EQ(tav::text_crc(r.text, r.mode, got), suite::kOk);
    // A zero in the row means that no fixed CRC is given, and the text is compared with its own
    // mode 0 result instead.
    if (r.crc) EXPECT_EQ(got, r.crc);
    else {
      std::uint32_t exact = 0;
      ASSERT_EQ(tav::text_crc(r.text, 0, exact), suite::kOk);
      EXPECT_EQ(got, exact);
    }
  }
}

TEST(Crc, NullAndEmptyAreZeroBeforeTheModeIsChecked) {
  std::uint32_t got = 7;
  EXPECT_EQ(tav::text_crc(nullptr, 0, got), suite::kOk);
  EXPECT_EQ(got, 0u);
  got = 7;
  // Mode 9 is accepted only because the text is empty; mode 3 with a real text is refused below
  // and leaves the 7 in place.
  EXPECT_EQ(tav::text_crc("", 9, got), suite::kOk);
  EXPECT_EQ(got, 0u);
  got = 7;
  EXPECT_EQ(tav::text_crc("abc", 3, got), suite::kInvalidParameter);
  EXPECT_EQ(got, 7u);
}

TEST(TavTime, PacksAndUnpacks) {
  tav::SystemTime st{2003, 9, 2, 30, 14, 5, 59, 500};
  // From the top: 12 bits of year, 4 of month, 5 of day, 5 of hour, 6 of minute. 2003 is 0x7D3,
  // the month is 9, and 30 << 11 | 14 << 6 | 5 is 0xF385. Weekday, seconds and milliseconds have
  // no place and come back as 0.
  EXPECT_EQ(tav::to_tav_time(st), 0x7D39F385u);
  const tav::SystemTime back = tav::from_tav_time(0x7D39F385u);
  EXPECT_EQ(back.year, 2003);
  EXPECT_EQ(back.month, 9);
  EXPECT_EQ(back.day, 30);
  EXPECT_EQ(back.hour, 14);
  EXPECT_EQ(back.minute, 5);
  EXPECT_EQ(back.second + back.milliseconds + back.day_of_week, 0);
  // The first minute of 1601 stands for no time at all.
  EXPECT_EQ(tav::to_tav_time({1601, 1, 0, 1, 0, 0, 0, 0}), tav::kNullTime);
  // Too-wide fields lose their high bits: month 16 is month 0, year 4096 is 0.
  EXPECT_EQ(tav::to_tav_time({2003, 16, 0, 30, 14, 5, 0, 0}), 0x7D30F385u);
  EXPECT_EQ(tav::to_tav_time({4096, 1, 0, 1, 0, 0, 0, 0}) >> 20, 0u);
  // Unsigned order is time order.
  EXPECT_LT(tav::to_tav_time({2003, 9, 0, 30, 14, 5, 0, 0}), tav::to_tav_time({2003, 9, 0, 30, 14, 6, 0, 0}));
  EXPECT_LT(tav::to_tav_time({2003, 12, 0, 31, 23, 59, 0, 0}), tav::to_tav_time({2004, 1, 0, 1, 0, 0, 0, 0}));
}
}  // namespace
