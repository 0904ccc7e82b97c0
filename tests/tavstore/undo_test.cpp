// Versions under TAV_OPT_UNDO: update, undo, redo, their queries and flushing.
#include <gtest/gtest.h>

#include <cstring>

#include "table_fixture.h"

namespace {
// Walks one item through a, b, c and back, then branches to d, checking after each step which
// moves are still possible.
TEST(TavUndo, ChainOfVersions) {
  Table t;
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, TAV_OPT_UNDO, 4, 0));
  ASSERT_TRUE(TavAddItem(t, 0, "a"));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(TavCanUndoItem(t, 0, 0));
  // Having nothing to undo returns FALSE with the last error cleared to 0, which tells it apart
  // from a real failure.
  EXPECT_EQ(GetLastError(), 0u);
  ASSERT_TRUE(TavUpdateItem(t, 0, 0, "b"));
  ASSERT_TRUE(TavUpdateItem(t, 0, 0, "c"));
  EXPECT_EQ(unique(t, 0), 3u);  // every version is a record
  EXPECT_FALSE(TavCanRedoItem(t, 0, 0));
  EXPECT_TRUE(TavCanUndoItem(t, 0, 0));
  DWORD id = 9;
  ASSERT_TRUE(TavGetItemIDFromItemIndex(t, 0, 0, &id));
  EXPECT_EQ(id, 0u);  // the first version names the item
  char buf[8];
  // The ID stays that of the first version, yet reading through it gives the current value.
  ASSERT_TRUE(TavGetItemFromItemID(t, 0, 0, buf));
  EXPECT_STREQ(buf, "c");
  ASSERT_TRUE(TavUndoItem(t, 0, 0));
  EXPECT_EQ(text_at(t, 0, 0), "b");
  ASSERT_TRUE(TavUndoItem(t, 0, 0));
  EXPECT_EQ(text_at(t, 0, 0), "a");
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(TavUndoItem(t, 0, 0));
  EXPECT_EQ(GetLastError(), 0u);
  ASSERT_TRUE(TavRedoItem(t, 0, 0));
  EXPECT_EQ(text_at(t, 0, 0), "b");
  // The item is back at a with b and c ahead of it. The update to d discards both, so the next
  // undo leads to a and not to b.
  ASSERT_TRUE(TavUndoItem(t, 0, 0));
  // A new version after undoing drops the way forward.
  ASSERT_TRUE(TavUpdateItem(t, 0, 0, "d"));
  EXPECT_EQ(text_at(t, 0, 0), "d");
  EXPECT_FALSE(TavCanRedoItem(t, 0, 0));
  ASSERT_TRUE(TavUndoItem(t, 0, 0));
  EXPECT_EQ(text_at(t, 0, 0), "a");
  ASSERT_TRUE(TavRedoItem(t, 0, 0));
  EXPECT_EQ(text_at(t, 0, 0), "d");
  EXPECT_FALSE(TavRedoItem(t, 0, 0));
  DWORD len = 0;
  ASSERT_TRUE(TavGetItemLength(t, 0, 0, &len));
  EXPECT_EQ(len, 1u);
}

// Column 0 lacks the undo option and column 1 has it, so the same calls show both the missing
// option and the index errors.
TEST(TavUndo, ErrorsAndProtection) {
  Table t(2);
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_LONG, 0, 4, 0));
  ASSERT_TRUE(TavDefineColumn(t, 1, TAV_TYPE_LONG, TAV_OPT_UNDO, 4, 0));
  const LONG one = 1, two = 2;
  ASSERT_TRUE(TavAddItem(t, 0, &one));
  ASSERT_TRUE(TavAddItem(t, 1, &one));
  // Made before the column is protected, so that there is a version to undo once updates are
  // refused.
  ASSERT_TRUE(TavUpdateItem(t, 1, 0, &two));
  SetLastError(0);
  EXPECT_FALSE(TavUndoItem(t, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD{TAV_ERROR_OPTION_NOT_SET});
  EXPECT_FALSE(TavFlushUndo(t, 0));
  EXPECT_EQ(GetLastError(), DWORD{TAV_ERROR_OPTION_NOT_SET});
  EXPECT_FALSE(TavCanRedoItem(t, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD{TAV_ERROR_OPTION_NOT_SET});
  // With one item in the column, index 1 is past the end and is an index error. Column 2 of a
  // two-column table is a parameter error instead.
  EXPECT_FALSE(TavUndoItem(t, 1, 1));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_INDEX});
  EXPECT_FALSE(TavUndoItem(t, 2, 0));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  // Undo, redo and flushing work on a protected column; updates do not.
  ASSERT_TRUE(TavSetProtected(t, 1, TRUE));
  EXPECT_FALSE(TavUpdateItem(t, 1, 0, &one));
  EXPECT_TRUE(TavUndoItem(t, 1, 0));
  EXPECT_EQ(value_at<LONG>(t, 1, 0), 1);
  EXPECT_TRUE(TavRedoItem(t, 1, 0));
  EXPECT_TRUE(TavFlushUndo(t, 1));
  // The redo made 2 current before the flush, so 2 is the value that is kept.
  EXPECT_EQ(value_at<LONG>(t, 1, 0), 2);
}

// Flushing drops all versions but the current one of each item, and renumbers the records while
// the item data, sort order and length maximum stay in step.
TEST(TavUndo, FlushKeepsCurrentValuesAndData) {
  Table t;
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, TAV_OPT_UNDO | TAV_OPT_SORTED, 2, 0));
  for (const char* s : {"m", "long value", "z"}) ASSERT_TRUE(TavAddItem(t, 0, s));
  // Set on the first version of item 2; it must survive the update, the removal that shifts the
  // item to index 1, and the flush.
  ASSERT_TRUE(TavSetItemData(t, 0, 2, 77));
  ASSERT_TRUE(TavUpdateItem(t, 0, 2, "a"));
  ASSERT_TRUE(TavUpdateItem(t, 0, 1, "b"));
  ASSERT_TRUE(TavUpdateItem(t, 0, 1, "c"));
  ASSERT_TRUE(TavUndoItem(t, 0, 1));  // item 1 is "b", with "c" ahead of it
  // Three adds and three updates make six records; the undone c still counts because a redo could
  // reach it.
  EXPECT_EQ(unique(t, 0), 6u);
  // Removing m moves b to index 0 and a to index 1.
  ASSERT_TRUE(TavRemoveItem(t, 0, 0));
  ASSERT_TRUE(TavFlushUndo(t, 0));
  EXPECT_EQ(unique(t, 0), 2u);
  EXPECT_EQ(text_at(t, 0, 0), "b");
  EXPECT_EQ(text_at(t, 0, 1), "a");
  for (DWORD i = 0; i < 2; ++i) {
    DWORD id = 9;
    ASSERT_TRUE(TavGetItemIDFromItemIndex(t, 0, i, &id));
    // The records that named the items are gone, so the IDs start again from 0 in item order.
    EXPECT_EQ(id, i);
    EXPECT_FALSE(TavCanUndoItem(t, 0, i));
    EXPECT_FALSE(TavCanRedoItem(t, 0, i));
  }
  DWORD data = 0, max = 0, at = 9;
  ASSERT_TRUE(TavGetItemData(t, 0, 1, &data));
  EXPECT_EQ(data, 77u);
  EXPECT_EQ(sorted_texts(t, 0), (std::vector<std::string>{"a", "b"}));
  // The longest value went with its versions: the maximum follows what is left.
  ASSERT_TRUE(TavGetMaxLength(t, 0, &max));
  ASSERT_TRUE(TavGetMaxLengthItemIndex(t, 0, &at));
  EXPECT_EQ(max, 1u);
  // Both remaining values have length 1, and the first of them is reported.
  EXPECT_EQ(at, 0u);
  ASSERT_TRUE(TavAddItem(t, 0, "new"));
  EXPECT_EQ(text_at(t, 0, 2), "new");
  EXPECT_EQ(sorted_texts(t, 0), (std::vector<std::string>{"a", "b", "new"}));
}

// The sort position of an item has to move with its current value, in both directions.
TEST(TavUndo, SortedColumnFollowsUndo) {
  Table t;
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_DWORD, TAV_OPT_UNDO | TAV_OPT_SORTED, 4, 0));
  for (DWORD v : {10u, 20u, 30u}) ASSERT_TRUE(TavAddItem(t, 0, &v));
  const DWORD big = 99;
  ASSERT_TRUE(TavUpdateItem(t, 0, 0, &big));
  // The values are now 99, 20 and 30, so item 0 goes from first to last.
  EXPECT_EQ(sort_map(t, 0), (std::vector<DWORD>{1, 2, 0}));
  ASSERT_TRUE(TavUndoItem(t, 0, 0));
  EXPECT_EQ(sort_map(t, 0), (std::vector<DWORD>{0, 1, 2}));
  // Finding looks at each item's current value.
  DWORD at = 9;
  // The version holding 99 is still there for a redo, but no item shows it now.
  EXPECT_FALSE(TavFindItem(t, 0, &big, 0, &at));
  const DWORD ten = 10;
  ASSERT_TRUE(TavFindItem(t, 0, &ten, 0, &at));
  EXPECT_EQ(at, 0u);
}

// Four records exist before the flush and two remain, so slots are given out afresh. The later add
// and update would reveal a slot that is still in use being handed out again.
TEST(TavUndo, FixedSlotsAfterFlush) {
  Table t;
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_FIXED, TAV_OPT_UNDO, 2, 4));
  ASSERT_TRUE(TavAddItem(t, 0, "AAAA"));
  ASSERT_TRUE(TavAddItem(t, 0, "BBBB"));
  ASSERT_TRUE(TavUpdateItem(t, 0, 0, "CCCC"));
  ASSERT_TRUE(TavUpdateItem(t, 0, 1, "DDDD"));
  ASSERT_TRUE(TavFlushUndo(t, 0));
  // Records made after the flush must not write over the bytes of kept items.
  ASSERT_TRUE(TavAddItem(t, 0, "EEEE"));
  ASSERT_TRUE(TavUpdateItem(t, 0, 2, "FFFF"));
  const char* want[] = {"CCCC", "DDDD", "FFFF"};
  for (DWORD i = 0; i < 3; ++i) {
    // Fixed values carry no terminating NUL, so exactly four bytes are read and compared.
    char buf[4];
    ASSERT_TRUE(TavGetItemFromItemIndex(t, 0, i, buf));
    EXPECT_EQ(std::string(buf, 4), want[i]) << i;
  }
}
}  // namespace

namespace {
TEST(TavUndo, FindSeesCurrentValuesInItemOrder) {
  Table t;
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, TAV_OPT_UNDO, 4, 0));
  for (const char* s : {"a", "b", "c"}) ASSERT_TRUE(TavAddItem(t, 0, s));
  ASSERT_TRUE(TavUpdateItem(t, 0, 2, "x"));
  // The record for X is newer than the one for x, although its item comes first. This separates
  // item order from record order in the searches below.
  ASSERT_TRUE(TavUpdateItem(t, 0, 0, "X"));
  DWORD at = 9;
  ASSERT_TRUE(TavFindItem(t, 0, "x", 0, &at));
  EXPECT_EQ(at, 2u);
  // With 1 the search ignores case, so both items match and the lower index wins. With 0 above,
  // only the exact x of item 2 matched.
  ASSERT_TRUE(TavFindItem(t, 0, "x", 1, &at));
  EXPECT_EQ(at, 0u);
  EXPECT_FALSE(TavFindItem(t, 0, "a", 0, &at));  // an older version is not found
  ASSERT_TRUE(TavUndoItem(t, 0, 0));
  ASSERT_TRUE(TavFindItem(t, 0, "a", 0, &at));
  EXPECT_EQ(at, 0u);
  ASSERT_TRUE(TavRemoveItem(t, 0, 2));
  // Item 0 has gone back to a and the item holding x was removed, so nothing matches even without
  // regard to case.
  EXPECT_FALSE(TavFindItem(t, 0, "x", 1, &at));
}
}  // namespace
