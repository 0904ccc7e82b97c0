// Values a caller hands back from the column's own storage, and the maximum length
// of undo columns: the two places where the column's figures and memory must not
// trust what an earlier state left.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tavstore/core/column.h"

namespace {
struct Typed {
  std::uint32_t type, fixed;
  const char* value;  // its bytes (a text with its NUL)
  std::uint32_t size;
};

// Inserting far past the end pads with nulls first, which moves the records the
// pointer names; with a growth of 1 every padding item moves them.
TEST(TavOwnValues, InsertPastTheEndWithAPointerFromTheColumn) {
  const Typed cases[] = {
      {tav::kText, 0, "abcdefgh", 9},   {tav::kLong, 0, "\x78\x56\x34\x12", 4},
      {tav::kDouble, 0, "\x00\x00\x00\x00\x00\x00\xF0\x3F", 8},
      {tav::kByte, 0, "\x7F", 1},         {tav::kFixed, 12, "0123456789AB", 12},
  };
  for (const Typed& k : cases) {
    for (std::uint32_t opts : {0u, std::uint32_t{tav::kSorted}, std::uint32_t{tav::kUndo}}) {
      tav::Column* c = nullptr;
      ASSERT_EQ(tav::Column::define(k.type, opts, 1, k.fixed, c), 0u);
      ASSERT_EQ(c->insert(tav::kNone, k.value), 0u);
      for (std::uint32_t at : {3u, 40u, 41u}) {
        const void* p = nullptr;
        ASSERT_EQ(c->pointer(0, 0, p), 0u);
        ASSERT_EQ(c->insert(at, p), 0u) << k.type << " at " << at;
        char buf[16] = {};
        ASSERT_EQ(c->copy_out(0, at, buf), 0u);
        EXPECT_EQ(std::memcmp(buf, k.value, k.size), 0) << k.type << " opts " << opts << " at " << at;
      }
      EXPECT_STREQ(c->check(), "");
      tav::destroy(c);
    }
  }
}

// Undo and redo bring back versions of any length: the maximum covers every version
// an item can return to, and it drops once no item can.
TEST(TavOwnValues, UndoColumnsMaximumCoversEveryReachableVersion) {
  tav::Column* c = nullptr;
  ASSERT_EQ(tav::Column::define(tav::kText, tav::kUndo, 1, 0, c), 0u);
  ASSERT_EQ(c->insert(tav::kNone, "abcdefghijkl"), 0u);
  ASSERT_EQ(c->update(0, "x"), 0u);
  ASSERT_EQ(c->insert(tav::kNone, "abcdefghijkl"), 0u);
  ASSERT_EQ(c->remove(1), 0u);
  EXPECT_EQ(c->max_length(), 12u);  // item 0 can be undone to 12 characters
  ASSERT_EQ(c->undo(0, false), 0u);
  std::uint32_t len = 0;
  ASSERT_EQ(c->prop(0, tav::Column::kLength, len), 0u);
  EXPECT_EQ(len, 12u);
  EXPECT_GE(c->max_length(), len);
  std::uint32_t item = 9;
  ASSERT_EQ(c->max_length_item(item), 0u);
  EXPECT_EQ(item, 0u);
  // The same through redo: "yy" current, the 12 characters one undo away.
  ASSERT_EQ(c->update(0, "yy"), 0u);
  ASSERT_EQ(c->undo(0, false), 0u);
  ASSERT_EQ(c->insert(tav::kNone, "abcdefghijklmnop"), 0u);
  ASSERT_EQ(c->undo(0, true), 0u);
  ASSERT_EQ(c->remove(1), 0u);
  EXPECT_EQ(c->max_length(), 12u);
  ASSERT_EQ(c->undo(0, false), 0u);
  ASSERT_EQ(c->prop(0, tav::Column::kLength, len), 0u);
  EXPECT_EQ(len, 12u);
  // A flush keeps the current versions only: the maximum is theirs.
  ASSERT_EQ(c->undo(0, true), 0u);
  ASSERT_EQ(c->flush(), 0u);
  EXPECT_EQ(c->max_length(), 2u);
  EXPECT_STREQ(c->check(), "");
  tav::destroy(c);
}
}  // namespace
