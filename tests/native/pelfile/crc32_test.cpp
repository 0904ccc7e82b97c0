// The CRC eight bytes at a time gives what the byte-wise form gives, for every
// length and alignment around the eight-byte steps, run in pieces or whole.
#include <gtest/gtest.h>

#include <string>

#include "common/crc32.h"

namespace {
TEST(Crc32, EightAtATimeMatchesBytewise) {
  static const suite::Crc32Table table = suite::make_crc32_table();
  EXPECT_EQ(~suite::crc32_update8(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);  // the check value
  std::string data(80, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 37 + 11);
  for (std::size_t start = 0; start < 8; ++start)
    for (std::size_t n = 0; start + n <= data.size(); ++n) {
      const char* p = data.data() + start;
      const std::uint32_t want = suite::crc32_update(table, 0xFFFFFFFFu, p, n);
      ASSERT_EQ(suite::crc32_update8(0xFFFFFFFFu, p, n), want) << start << " " << n;
      const std::size_t half = n / 3;
      ASSERT_EQ(suite::crc32_update8(suite::crc32_update8(0xFFFFFFFFu, p, half), p + half, n - half), want);
    }
}
}  // namespace
