// Items: sharing of equal values, properties, inserting, updating and removing.
#include <gtest/gtest.h>

#include <cstring>

#include "table_fixture.h"

namespace {
// Wraps getters of one signature so that a result fits in a single expectation. A failed call
// gives 0xFFFFFFFF, and a call that succeeds without writing gives 0xDEAD; neither matches a value
// expected here.
DWORD get(BOOL(WINAPI* f)(TavObject*, DWORD, DWORD, DWORD*), TavObject* t, DWORD col, DWORD item) {
  DWORD v = 0xDEAD;
  return f(t, col, item, &v) ? v : 0xFFFFFFFF;
}
// An item ID names the stored record, so two items with equal IDs share one value.
DWORD id_of(TavObject* t, DWORD col, DWORD item) { return get(TavGetItemIDFromItemIndex, t, col, item); }

TEST(TavItems, EqualTextsShareOneRecord) {
  Table t;
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, 0, 4, 0));
  for (const char* s : {"abc", "xyz", "abc"}) ASSERT_TRUE(TavAddItem(t, 0, s));
  EXPECT_EQ(count(t, 0), 3u);
  EXPECT_EQ(unique(t, 0), 2u);
  EXPECT_EQ(id_of(t, 0, 0), id_of(t, 0, 2));
  EXPECT_EQ(get(TavGetItemRefCount, t, 0, 0), 2u);
  ASSERT_TRUE(TavSetItemData(t, 0, 0, 0x1234));
  EXPECT_EQ(get(TavGetItemData, t, 0, 2), 0x1234u);  // data belongs to the shared record
  ASSERT_TRUE(TavRemoveItem(t, 0, 2));
  // The record of "abc" survives because item 0 still refers to it; just the reference count drops
  // from 2 to 1.
  EXPECT_EQ(unique(t, 0), 2u);
  EXPECT_EQ(get(TavGetItemRefCount, t, 0, 0), 1u);
  DWORD crc = 0;
  ASSERT_TRUE(TavGetCRC("abc", 0, &crc));
  EXPECT_EQ(get(TavGetItemCRC, t, 0, 0), crc);
  // Removing the last reference: the value is not shared again.
  ASSERT_TRUE(TavRemoveItem(t, 0, 1));
  ASSERT_TRUE(TavAddItem(t, 0, "xyz"));
  // The abandoned "xyz" record still counts: two old records and the new one make 3.
  EXPECT_EQ(unique(t, 0), 3u);
}

TEST(TavItems, UndoColumnsNeverShare) {
  Table t;
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, TAV_OPT_UNDO, 4, 0));
  ASSERT_TRUE(TavAddItem(t, 0, "abc"));
  ASSERT_TRUE(TavAddItem(t, 0, "abc"));
  // In a column without the undo option the second add would reuse the first record and this would
  // be 1.
  EXPECT_EQ(unique(t, 0), 2u);
}

TEST(TavItems, InsertPadsWithNullsAndAppends) {
  Table t;
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, 0, 4, 0));
  // Inserting at 5 in an empty column first fills positions 0 to 4 with nulls, which gives six
  // items.
  ASSERT_TRUE(TavInsertItem(t, 0, 5, "five"));
  EXPECT_EQ(count(t, 0), 6u);
  EXPECT_EQ(unique(t, 0), 2u);  // five nulls share one record
  for (DWORD i = 0; i < 5; ++i) {
    // The answer for a null item is 4, not TRUE, so callers must test for nonzero and not compare
    // with TRUE.
    EXPECT_EQ(TavIsItemNull(t, 0, i), 4u);
    EXPECT_EQ(text_at(t, 0, i), "");
  }
  EXPECT_EQ(text_at(t, 0, 5), "five");
  ASSERT_TRUE(TavInsertItem(t, 0, TAV_APPEND, "six"));
  // Inserting in front shifts the items up by one: "five" goes from 5 to 6 and "six" from 6 to 7.
  ASSERT_TRUE(TavInsertItem(t, 0, 0, "zero"));
  EXPECT_EQ(text_at(t, 0, 0), "zero");
  EXPECT_EQ(text_at(t, 0, 6), "five");
  EXPECT_EQ(text_at(t, 0, 7), "six");
}

TEST(TavItems, UpdateInPlaceOrApart) {
  Table t;
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, 0, 4, 0));
  ASSERT_TRUE(TavAddItem(t, 0, "solo"));
  ASSERT_TRUE(TavAddItem(t, 0, "pair"));
  ASSERT_TRUE(TavAddItem(t, 0, "pair"));
  // Data and user values are set before the update to show that a record held by one item is
  // rewritten in place: its ID and both values stay, and just the text changes.
  ASSERT_TRUE(TavSetItemData(t, 0, 0, 1));
  ASSERT_TRUE(TavSetItemUser(t, 0, 0, 2));
  const DWORD id0 = id_of(t, 0, 0);
  ASSERT_TRUE(TavUpdateItem(t, 0, 0, "alone"));
  EXPECT_EQ(id_of(t, 0, 0), id0);
  EXPECT_EQ(get(TavGetItemData, t, 0, 0), 1u);
  EXPECT_EQ(get(TavGetItemUser, t, 0, 0), 2u);
  EXPECT_EQ(text_at(t, 0, 0), "alone");
  // Item 1 shares its record with item 2: it moves to a record of its own.
  ASSERT_TRUE(TavUpdateItem(t, 0, 1, "other"));
  EXPECT_NE(id_of(t, 0, 1), id_of(t, 0, 2));
  EXPECT_EQ(text_at(t, 0, 1), "other");
  EXPECT_EQ(text_at(t, 0, 2), "pair");
  // Item 2 is now the sole holder of "pair", so the count has dropped from 2 to 1.
  EXPECT_EQ(get(TavGetItemRefCount, t, 0, 2), 1u);
  EXPECT_EQ(count(t, 0), 3u);
  SetLastError(0);
  // With three items, index 3 equals the count and is the first one out of range.
  EXPECT_FALSE(TavUpdateItem(t, 0, 3, "x"));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_INDEX});
  EXPECT_FALSE(TavRemoveItem(t, 0, 3));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_INDEX});
  DWORD v;
  EXPECT_FALSE(TavGetItemLength(t, 0, 3, &v));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_INDEX});
  EXPECT_FALSE(TavGetItemLength(t, 0, 0, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(TavItems, EmptyNullAndLengths) {
  Table t(4);
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, 0, 4, 0));
  ASSERT_TRUE(TavDefineColumn(t, 1, TAV_TYPE_TIME, 0, 4, 0));
  ASSERT_TRUE(TavDefineColumn(t, 2, TAV_TYPE_DWORD, 0, 4, 0));
  ASSERT_TRUE(TavDefineColumn(t, 3, TAV_TYPE_FIXED, 0, 4, 36));
  ASSERT_TRUE(TavAddItem(t, 0, nullptr));
  ASSERT_TRUE(TavAddItem(t, 0, ""));
  ASSERT_TRUE(TavAddItem(t, 0, "hello"));
  // The columns are item, length, empty answer and null answer. A null text and an empty text both
  // have length 0, but exactly one of the two tests reports each: 4 for null, 2 for empty.
  const struct {
    DWORD item, len, empty, null;
  } texts[] = {{0, 0, 0, 4}, {1, 0, 2, 0}, {2, 5, 0, 0}};
  for (const auto& r : texts) {
    SCOPED_TRACE(r.item);
    EXPECT_EQ(get(TavGetItemLength, t, 0, r.item), r.len);
    // A junk error is planted first because 0 is also a valid answer here. A last error of 0 after
    // the call marks it as an answer and not a failure.
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(TavIsItemEmpty(t, 0, r.item), r.empty);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(TavIsItemNull(t, 0, r.item), r.null);
  }
  EXPECT_EQ(get(TavGetItemCRC, t, 0, 0), 0u);
  EXPECT_EQ(get(TavGetItemCRC, t, 0, 1), 0u);
  ASSERT_TRUE(TavUpdateItem(t, 0, 1, "abc"));
  // Updating must also drop the empty mark that the old value left on the item.
  EXPECT_EQ(TavIsItemEmpty(t, 0, 1), 0u);
  // A bad index returns 0 as well, so the last error is what tells it from "not empty".
  EXPECT_EQ(TavIsItemEmpty(t, 0, 7), 0u);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_INDEX});

  // Unlike a null text, the null time counts as both empty and null, and its length is 0 instead
  // of 4.
  const TavTime null_time = TAV_NULL_TIME, noon = 0x7D39F300;
  ASSERT_TRUE(TavAddItem(t, 1, &null_time));
  ASSERT_TRUE(TavAddItem(t, 1, &noon));
  EXPECT_EQ(get(TavGetItemLength, t, 1, 0), 0u);
  EXPECT_EQ(TavIsItemEmpty(t, 1, 0), 2u);
  EXPECT_EQ(TavIsItemNull(t, 1, 0), 4u);
  EXPECT_EQ(get(TavGetItemLength, t, 1, 1), 4u);

  const DWORD seven = 7;
  ASSERT_TRUE(TavAddItem(t, 2, &seven));
  // A number has no empty form: the value becomes 0, keeps its length of 4 and is not reported as
  // empty. Setting it to null is a separate state.
  ASSERT_TRUE(TavSetItemEmpty(t, 2, 0));
  EXPECT_EQ(value_at<DWORD>(t, 2, 0), 0u);
  EXPECT_EQ(TavIsItemEmpty(t, 2, 0), 0u);
  EXPECT_EQ(get(TavGetItemLength, t, 2, 0), 4u);
  ASSERT_TRUE(TavSetItemNull(t, 2, 0));
  EXPECT_EQ(TavIsItemNull(t, 2, 0), 4u);

  // The record has no terminator; its length of 36 comes from the column definition.
  char rec[36];
  std::memset(rec, 'r', sizeof rec);
  ASSERT_TRUE(TavAddItem(t, 3, rec));
  EXPECT_EQ(get(TavGetItemLength, t, 3, 0), 36u);
  DWORD max = 0;
  ASSERT_TRUE(TavGetMaxLength(t, 3, &max));
  EXPECT_EQ(max, 36u);
}

TEST(TavItems, MaximumLengthFollowsRemovals) {
  Table t;
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, 0, 4, 0));
  for (const char* s : {"abc", "abcdefg", "abcde"}) ASSERT_TRUE(TavAddItem(t, 0, s));
  DWORD max = 0, at = 0;
  ASSERT_TRUE(TavGetMaxLength(t, 0, &max));
  ASSERT_TRUE(TavGetMaxLengthItemIndex(t, 0, &at));
  EXPECT_EQ(max, 7u);
  EXPECT_EQ(at, 1u);
  // Without "abcdefg" the maximum must be found anew. "abcde" moves down from index 2 to 1, so the
  // index stays 1 while the length drops from 7 to 5.
  ASSERT_TRUE(TavRemoveItem(t, 0, 1));
  ASSERT_TRUE(TavGetMaxLength(t, 0, &max));
  ASSERT_TRUE(TavGetMaxLengthItemIndex(t, 0, &at));
  EXPECT_EQ(max, 5u);
  EXPECT_EQ(at, 1u);
  // A longest value still held by another item keeps counting.
  ASSERT_TRUE(TavAddItem(t, 0, "abcde"));
  // The items are "abc", "abcde", "abcde". Removing the first "abcde" lets the second move into
  // index 1, so both answers stay the same.
  ASSERT_TRUE(TavRemoveItem(t, 0, 1));
  ASSERT_TRUE(TavGetMaxLength(t, 0, &max));
  ASSERT_TRUE(TavGetMaxLengthItemIndex(t, 0, &at));
  EXPECT_EQ(max, 5u);
  EXPECT_EQ(at, 1u);
  Table e;
  ASSERT_TRUE(TavDefineColumn(e, 0, TAV_TYPE_TEXT, 0, 4, 0));
  // An empty column has no longest item to point at, so the call fails instead of giving index 0.
  EXPECT_FALSE(TavGetMaxLengthItemIndex(e, 0, &at));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_INDEX});
}

TEST(TavItems, ZeroValuesAreSharedAndFound) {
  Table t(3);
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_LONG, 0, 4, 0));
  ASSERT_TRUE(TavDefineColumn(t, 1, TAV_TYPE_DOUBLE, 0, 4, 0));
  ASSERT_TRUE(TavDefineColumn(t, 2, TAV_TYPE_BINARY, 0, 4, 0));
  const LONG zero = 0, one = 1;
  ASSERT_TRUE(TavAddItem(t, 0, &one));
  ASSERT_TRUE(TavAddItem(t, 0, &zero));
  ASSERT_TRUE(TavAddItem(t, 0, &zero));
  ASSERT_TRUE(TavAddItem(t, 0, nullptr));
  // One, zero and null make three records: the two zeros share, while null stays apart from a
  // stored 0.
  EXPECT_EQ(unique(t, 0), 3u);
  DWORD at = 9;
  // Zero gives index 1, the first of its two items, and a null pointer finds the null item at 3,
  // not a zero.
  ASSERT_TRUE(TavFindItem(t, 0, &zero, 0, &at));
  EXPECT_EQ(at, 1u);
  ASSERT_TRUE(TavFindItem(t, 0, nullptr, 0, &at));
  EXPECT_EQ(at, 3u);
  // The two zeros differ in their sign bit, so a comparison of raw bytes would have made two
  // records.
  const double pz = 0.0, nz = -0.0;
  ASSERT_TRUE(TavAddItem(t, 1, &pz));
  ASSERT_TRUE(TavAddItem(t, 1, &nz));  // equal by comparison: shares the record
  EXPECT_EQ(unique(t, 1), 1u);
  // Binary values carry no length through this interface: empty, never shared.
  const char bytes[] = "xyz";
  ASSERT_TRUE(TavAddItem(t, 2, bytes));
  ASSERT_TRUE(TavAddItem(t, 2, bytes));
  EXPECT_EQ(unique(t, 2), 2u);
  EXPECT_EQ(TavIsItemEmpty(t, 2, 0), 2u);
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(TavFindItem(t, 2, bytes, 0, &at));
  // Error 0 means that nothing matched; a malformed call would have left an error code.
  EXPECT_EQ(GetLastError(), 0u);
}
}  // namespace
