/*
 * Checks the parts of the library that need no table: packing a SYSTEMTIME into a TavTime and
 * back, the CRC, the version numbers and the export ordinals. The tests preset the last error and
 * the outputs to marker values, so a call that leaves them alone can be told from one that writes
 * them. No state is carried from one test to the next.
 */
#include <gtest/gtest.h>

#include "tavstore.h"

namespace {
TEST(TavTime, ThroughTheDll) {
  SYSTEMTIME st = {2003, 9, 2, 30, 14, 5, 59, 500};
  TavTime t = 0;
  SetLastError(0xDEADBEEF);
  ASSERT_TRUE(TavSystemTimeToTavTime(&st, &t));
  EXPECT_EQ(GetLastError(), 0u);
  // The year 0x7D3 fills the top 12 bits and month 9 the next four. Below them 0xF385 holds day 30
  // in five bits, hour 14 in five and minute 5 in six; seconds and weekday have no place.
  EXPECT_EQ(t, 0x7D39F385u);

  SYSTEMTIME back;
  // The fill makes any field the conversion leaves unwritten fail the memcmp below.
  memset(&back, 0xAB, sizeof back);
  ASSERT_TRUE(TavTavTimeToSystemTime(&t, &back));
  const SYSTEMTIME want = {2003, 9, 0, 30, 14, 5, 0, 0};
  EXPECT_EQ(memcmp(&back, &want, sizeof want), 0);

  SYSTEMTIME null_time = {1601, 1, 0, 1, 0, 0, 0, 0};
  ASSERT_TRUE(TavSystemTimeToTavTime(&null_time, &t));
  EXPECT_EQ(t, TAV_NULL_TIME);
  SYSTEMTIME month16 = {2003, 16, 0, 30, 14, 5, 0, 0};
  ASSERT_TRUE(TavSystemTimeToTavTime(&month16, &t));
  // Month 16 is 0x10, whose low four bits are zero.
  EXPECT_EQ(t >> 16 & 0xF, 0u);
}

TEST(TavTime, NullArgumentsFail) {
  SYSTEMTIME st = {};
  TavTime t = 5;
  SetLastError(0);
  EXPECT_FALSE(TavSystemTimeToTavTime(nullptr, &t));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(TavSystemTimeToTavTime(&st, nullptr));
  EXPECT_FALSE(TavTavTimeToSystemTime(nullptr, &st));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(TavTavTimeToSystemTime(&t, nullptr));
  EXPECT_EQ(t, 5u);
}

TEST(TavGetCRC, ThroughTheDll) {
  // Modes 1 and 2 fold the text to lower and upper case first, so ABC in mode 1 gives the same CRC
  // as abc in mode 0. Null and empty texts succeed with 0.
  const struct {
    const char* text;
    DWORD mode;
    BOOL ok;
    DWORD error;
    DWORD crc;
  } rows[] = {
      {"123456789", 0, TRUE, 0, 0xCBF43926u},
      {"abc", 0, TRUE, 0, 0x352441C2u},
      {"abc", 2, TRUE, 0, 0xA3830348u},  // the CRC-32 of ABC
      {"ABC", 1, TRUE, 0, 0x352441C2u},
      {nullptr, 0, TRUE, 0, 0},
      {"", 0, TRUE, 0, 0},
      {"abc", 3, FALSE, ERROR_INVALID_PARAMETER, 0x11111111u},  // result untouched
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text ? r.text : "(null)");
    DWORD crc = 0x11111111u;
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(TavGetCRC(r.text, r.mode, &crc), r.ok);
    EXPECT_EQ(GetLastError(), r.error);
    EXPECT_EQ(crc, r.crc);
  }
  SetLastError(0);
  EXPECT_FALSE(TavGetCRC("abc", 0, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(TavGetVersion, OneZero) {
  DWORD major = 9, minor = 9;
  TavGetVersion(&major, &minor);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 0u);
}

TEST(Exports, AtTheirOrdinals) {
  // This finds a module that is already loaded and does not load one itself.
  HMODULE m = GetModuleHandleA("tavstore.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, MAKEINTRESOURCEA(58))), reinterpret_cast<void*>(&TavGetCRC));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, "TavGetCRC")), reinterpret_cast<void*>(&TavGetCRC));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, MAKEINTRESOURCEA(56))), reinterpret_cast<void*>(&TavSystemTimeToTavTime));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, MAKEINTRESOURCEA(18))), reinterpret_cast<void*>(&TavGetVersion));
}
}  // namespace
