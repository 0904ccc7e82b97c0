// Sort order, conversions between item index, sort index and item ID, copies,
// pointers and finding.
#include <gtest/gtest.h>

#include <cstring>

#include "table_fixture.h"

namespace {
using Map = std::vector<DWORD>;
using Texts = std::vector<std::string>;

TEST(TavSort, TextOrderAndTies) {
  // The map lists the item index at each sort position. In the first row the apples are items 1
  // and 3, banana is 2 and cherry 0, hence 1, 3, 2, 0. Equal texts keep the order in which they
  // were added, except that leading null and empty items come newest first.
  const struct {
    const char* name;
    DWORD options;
    std::vector<const char*> add;
    Texts sorted;
    Map map;
  } rows[] = {
      {"second apple after the first", TAV_OPT_SORTED, {"cherry", "apple", "banana", "apple"},
       {"apple", "apple", "banana", "cherry"}, {1, 3, 2, 0}},
      {"prefix first", TAV_OPT_SORTED, {"abc", "ab"}, {"ab", "abc"}, {1, 0}},
      {"bytes", TAV_OPT_SORTED, {"a", "B"}, {"B", "a"}, {1, 0}},
      {"no case", TAV_OPT_SORTED | TAV_OPT_NOCASE, {"B", "a"}, {"a", "B"}, {1, 0}},
      {"null and empty first, newest first", TAV_OPT_SORTED, {"x", "", nullptr, "a"},
       {"", "", "a", "x"}, {2, 1, 3, 0}},
      {"empty last", TAV_OPT_SORTED | TAV_OPT_EMPTYLAST, {"x", nullptr, "a", ""},
       {"a", "x", "", ""}, {2, 0, 1, 3}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Table t;
    // A growth of 2 makes the rows with four items outgrow their first block while they are being
    // sorted.
    ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, r.options, 2, 0));
    for (const char* s : r.add) ASSERT_TRUE(TavAddItem(t, 0, s));
    EXPECT_EQ(sorted_texts(t, 0), r.sorted);
    EXPECT_EQ(sort_map(t, 0), r.map);
  }
}

TEST(TavSort, NumbersInsertsAndUpdates) {
  Table t(3);
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_LONG, TAV_OPT_SORTED, 4, 0));
  for (LONG v : {5, -1, 0}) ASSERT_TRUE(TavAddItem(t, 0, &v));
  // The comparison is signed: -1 is item 1, 0 is item 2 and 5 is item 0. Compared as unsigned, -1
  // would come last.
  EXPECT_EQ(sort_map(t, 0), (Map{1, 2, 0}));

  ASSERT_TRUE(TavDefineColumn(t, 1, TAV_TYPE_DWORD, TAV_OPT_SORTED, 4, 0));
  const DWORD ten = 10, thirty = 30, twenty = 20, five = 5;
  ASSERT_TRUE(TavAddItem(t, 1, &ten));
  ASSERT_TRUE(TavAddItem(t, 1, &thirty));
  // The insert moves 10 and 30 up to items 1 and 2. The map must follow both the shift and the new
  // value: 10, 20, 30 are now items 1, 0, 2.
  ASSERT_TRUE(TavInsertItem(t, 1, 0, &twenty));
  EXPECT_EQ(value_at<DWORD>(t, 1, 0), 20u);
  EXPECT_EQ(sort_map(t, 1), (Map{1, 0, 2}));
  ASSERT_TRUE(TavRemoveItem(t, 1, 0));
  // Removing item 0 takes 20 out of the map and lowers the two remaining item indexes by one.
  EXPECT_EQ(sort_map(t, 1), (Map{0, 1}));

  ASSERT_TRUE(TavDefineColumn(t, 2, TAV_TYPE_DWORD, TAV_OPT_SORTED, 4, 0));
  ASSERT_TRUE(TavAddItem(t, 2, &thirty));
  ASSERT_TRUE(TavAddItem(t, 2, &ten));
  EXPECT_EQ(sort_map(t, 2), (Map{1, 0}));
  // Item 0 changes from 30 to 5 and must move in front of 10, so an update has to place the item
  // again and not just replace its value.
  ASSERT_TRUE(TavUpdateItem(t, 2, 0, &five));
  EXPECT_EQ(sort_map(t, 2), (Map{0, 1}));
  DWORD s = 9;
  // This is the reverse of the map: it starts from an item and gives its sort position.
  ASSERT_TRUE(TavGetSortIndexFromItemIndex(t, 2, 1, &s));
  EXPECT_EQ(s, 1u);
}

TEST(TavSort, ConversionsAndTheirErrors) {
  Table t(2);
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, TAV_OPT_SORTED, 4, 0));
  ASSERT_TRUE(TavDefineColumn(t, 1, TAV_TYPE_TEXT, 0, 4, 0));
  // The items b, a, b use two records: 0 for "b" and 1 for "a". In column 0 the sort order is item
  // 1, then 0, then 2. Column 1 holds the same texts unsorted.
  for (const char* s : {"b", "a", "b"}) {
    ASSERT_TRUE(TavAddItem(t, 0, s));
    ASSERT_TRUE(TavAddItem(t, 1, s));
  }
  DWORD v = 0;
  ASSERT_TRUE(TavGetItemIDFromSortIndex(t, 0, 0, &v));
  EXPECT_EQ(v, 1u);  // "a" was the second record
  // Record 0 belongs to items 0 and 2; the first of them is returned.
  ASSERT_TRUE(TavGetItemIndexFromItemID(t, 0, 0, &v));
  EXPECT_EQ(v, 0u);
  ASSERT_TRUE(TavGetSortIndexFromItemID(t, 0, 0, &v));
  EXPECT_EQ(v, 1u);  // first "b" sorts after "a"
  char buf[8];
  ASSERT_TRUE(TavGetItemFromItemID(t, 0, 1, buf));
  EXPECT_STREQ(buf, "a");
  ASSERT_TRUE(TavRemoveItem(t, 0, 1));  // record 1 has no item now
  SetLastError(0xDEADBEEF);
  // The ID is within range but no item uses the record, so the call fails with error 0. An ID
  // beyond the records gives ERROR_INVALID_INDEX instead.
  EXPECT_FALSE(TavGetItemIndexFromItemID(t, 0, 1, &v));
  EXPECT_EQ(GetLastError(), 0u);

  // After the removal column 0 has two items and still two records, so 2 is one past the end for
  // item index, sort index and ID alike.
  const struct {
    const char* what;
    BOOL ok;
    DWORD error;
  } rows[] = {
      {"item from sort, unsorted", TavGetItemIndexFromSortIndex(t, 1, 0, &v), TAV_ERROR_OPTION_NOT_SET},
      {"sort from item, unsorted", TavGetSortIndexFromItemIndex(t, 1, 0, &v), TAV_ERROR_OPTION_NOT_SET},
      {"copy by sort, unsorted", TavGetItemFromSortIndex(t, 1, 0, buf), TAV_ERROR_OPTION_NOT_SET},
      {"item from sort at count", TavGetItemIndexFromSortIndex(t, 0, 2, &v), ERROR_INVALID_INDEX},
      {"ID from sort at count", TavGetItemIDFromSortIndex(t, 0, 2, &v), ERROR_INVALID_INDEX},
      {"copy by sort at count", TavGetItemFromSortIndex(t, 0, 2, buf), ERROR_INVALID_PARAMETER},
      {"ID from item at count", TavGetItemIDFromItemIndex(t, 0, 2, &v), ERROR_INVALID_INDEX},
      {"item from ID at records", TavGetItemIndexFromItemID(t, 0, 2, &v), ERROR_INVALID_INDEX},
      {"copy by ID at records", TavGetItemFromItemID(t, 0, 2, buf), ERROR_INVALID_PARAMETER},
      {"copy by item at count", TavGetItemFromItemIndex(t, 0, 2, buf), ERROR_INVALID_INDEX},
      {"copy into no buffer", TavGetItemFromItemIndex(t, 0, 0, nullptr), ERROR_INVALID_PARAMETER},
      {"no out pointer", TavGetItemIDFromItemIndex(t, 0, 0, nullptr), ERROR_INVALID_PARAMETER},
      {"undefined column", TavGetItemIDFromItemIndex(t, 2, 0, &v), ERROR_INVALID_PARAMETER},
      {"null object", TavGetItemIDFromItemIndex(nullptr, 0, 0, &v), ERROR_INVALID_PARAMETER},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_FALSE(r.ok);
  }
  // The table above runs its calls first; check each one's error on its own.
  const auto error_of = [](BOOL ok) { return ok ? 0u : GetLastError(); };
  EXPECT_EQ(error_of(TavGetItemIndexFromSortIndex(t, 1, 0, &v)), DWORD{TAV_ERROR_OPTION_NOT_SET});
  EXPECT_EQ(error_of(TavGetItemIndexFromSortIndex(t, 0, 2, &v)), DWORD{ERROR_INVALID_INDEX});
  EXPECT_EQ(error_of(TavGetItemIDFromSortIndex(t, 0, 2, &v)), DWORD{ERROR_INVALID_INDEX});
  // Copying by sort index reports an invalid parameter where the conversions report an invalid
  // index. Callers that look at the code must keep the two apart.
  EXPECT_EQ(error_of(TavGetItemFromSortIndex(t, 0, 2, buf)), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(error_of(TavGetItemIndexFromItemID(t, 0, 2, &v)), DWORD{ERROR_INVALID_INDEX});
  EXPECT_EQ(error_of(TavGetItemFromItemID(t, 0, 2, buf)), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(error_of(TavGetItemFromItemIndex(t, 0, 2, buf)), DWORD{ERROR_INVALID_INDEX});
  EXPECT_EQ(error_of(TavGetItemFromItemIndex(t, 0, 0, nullptr)), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(error_of(TavGetItemIDFromItemIndex(t, 2, 0, &v)), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(TavSort, CopiesAndPointers) {
  Table t(3);
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, TAV_OPT_SORTED, 4, 0));
  ASSERT_TRUE(TavDefineColumn(t, 1, TAV_TYPE_DOUBLE, 0, 4, 0));
  ASSERT_TRUE(TavDefineColumn(t, 2, TAV_TYPE_FIXED, 0, 2, 3));
  ASSERT_TRUE(TavAddItem(t, 0, nullptr));
  ASSERT_TRUE(TavAddItem(t, 0, "text"));
  char buf[8] = "junk";
  // A null text is copied as an empty string, so the old "junk" is overwritten.
  ASSERT_TRUE(TavGetItemFromItemIndex(t, 0, 0, buf));
  EXPECT_STREQ(buf, "");
  // A null item has no pointer. The result looks like a failure, and just the last error of 0
  // tells that the index was valid.
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(TavGetPtrFromItemIndex(t, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  // "text" is item 1 and record 1, and also sort position 1 because the null sorts first, so the
  // three calls lead to the same value.
  EXPECT_STREQ(static_cast<const char*>(TavGetPtrFromItemIndex(t, 0, 1)), "text");
  EXPECT_STREQ(static_cast<const char*>(TavGetPtrFromSortIndex(t, 0, 1)), "text");
  EXPECT_STREQ(static_cast<const char*>(TavGetPtrFromItemID(t, 0, 1)), "text");
  // Past the end the error depends on the kind of index: invalid parameter for a sort index,
  // invalid index for an item index.
  EXPECT_EQ(TavGetPtrFromSortIndex(t, 0, 2), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(TavGetPtrFromItemIndex(t, 0, 2), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_INDEX});

  const double d = 2.5;
  ASSERT_TRUE(TavAddItem(t, 1, &d));
  ASSERT_TRUE(TavAddItem(t, 1, nullptr));
  EXPECT_EQ(*static_cast<const double*>(TavGetPtrFromItemIndex(t, 1, 0)), 2.5);
  double out = 7;
  ASSERT_TRUE(TavGetItemFromItemIndex(t, 1, 1, &out));
  EXPECT_EQ(out, 7);  // nothing stored: the buffer is left alone

  // Fixed-length records past the first growth block keep their own bytes.
  for (char c = 'a'; c <= 'e'; ++c) {
    // The three characters have no terminator, so the check further down passes the length 3
    // explicitly.
    const char rec[3] = {c, c, c};
    ASSERT_TRUE(TavAddItem(t, 2, rec));
  }
  for (DWORD i = 0; i < 5; ++i) {
    const char* p = static_cast<const char*>(TavGetPtrFromItemIndex(t, 2, i));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 3), std::string(3, static_cast<char>('a' + i)));
  }
}

TEST(TavFind, TextCaseModesAndConfirmation) {
  Table t;
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, 0, 4, 0));
  // The cast gives the null the type of the other entries; a bare nullptr would keep the compiler
  // from deducing one element type for the list.
  for (const char* s : {"user32", "Kernel32", "gdi32", "KERNEL32", static_cast<const char*>(nullptr)})
    ASSERT_TRUE(TavAddItem(t, 0, s));
  DWORD at = 99;
  SetLastError(0xDEADBEEF);
  // The extra letter makes a miss: the result is FALSE with error 0, unlike a wrong argument.
  EXPECT_FALSE(TavFindItem(t, 0, "KERNEL32x", 0, &at));
  EXPECT_EQ(GetLastError(), 0u);
  // Mode 0 compares exactly and passes over "Kernel32" to reach item 3. Mode 1 ignores case and
  // stops at the first match, item 1.
  ASSERT_TRUE(TavFindItem(t, 0, "KERNEL32", 0, &at));
  EXPECT_EQ(at, 3u);
  ASSERT_TRUE(TavFindItem(t, 0, "KERNEL32", 1, &at));
  EXPECT_EQ(at, 1u);
  ASSERT_TRUE(TavFindItem(t, 0, "kernel32", 1, &at));
  EXPECT_EQ(at, 1u);
  EXPECT_FALSE(TavFindItem(t, 0, "kernel32", 0, &at));
  // For text just the modes 0 and 1 are valid. The number columns tested below accept other
  // values.
  EXPECT_FALSE(TavFindItem(t, 0, "KERNEL32", 2, &at));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  ASSERT_TRUE(TavFindItem(t, 0, "", 0, &at));  // null and empty both check as empty
  EXPECT_EQ(at, 4u);
  EXPECT_FALSE(TavFindItem(t, 0, "gdi32", 0, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  // "plumless" and "buckeroo" have the same CRC-32: the texts decide.
  DWORD c1 = 0, c2 = 1;
  ASSERT_TRUE(TavGetCRC("plumless", 0, &c1));
  ASSERT_TRUE(TavGetCRC("buckeroo", 0, &c2));
  ASSERT_EQ(c1, c2);
  ASSERT_TRUE(TavAddItem(t, 0, "plumless"));
  // "buckeroo" is not in the column yet, so equal checksums alone must not count as a find.
  EXPECT_FALSE(TavFindItem(t, 0, "buckeroo", 0, &at));
  ASSERT_TRUE(TavAddItem(t, 0, "buckeroo"));
  ASSERT_TRUE(TavFindItem(t, 0, "buckeroo", 0, &at));
  EXPECT_EQ(at, 6u);
  // Five first items and these two make seven records; sharing by checksum alone would give six.
  EXPECT_EQ(unique(t, 0), 7u);  // nor are they shared
}

TEST(TavFind, NumbersGiveTheFirstItem) {
  Table t;
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_WORD, 0, 64, 0));
  for (WORD w : {7, 9, 7}) ASSERT_TRUE(TavAddItem(t, 0, &w));
  DWORD at = 99;
  const WORD seven = 7, nine = 9, eight = 8;
  ASSERT_TRUE(TavFindItem(t, 0, &seven, 5, &at));  // the case mode is not used
  EXPECT_EQ(at, 0u);
  ASSERT_TRUE(TavFindItem(t, 0, &nine, 0, &at));
  EXPECT_EQ(at, 1u);
  EXPECT_FALSE(TavFindItem(t, 0, &eight, 0, &at));
  // The 7 is still held by the last item, which moves from index 2 to 1. The search must give its
  // present position and not the removed one.
  ASSERT_TRUE(TavRemoveItem(t, 0, 0));
  ASSERT_TRUE(TavFindItem(t, 0, &seven, 0, &at));
  EXPECT_EQ(at, 1u);
}

// The way the executable walk uses a table: ordinal, flag and name in step.
TEST(TavFind, ExportsByOrdinal) {
  Table t(3);
  for (DWORD c = 0; c < 3; ++c)
    ASSERT_TRUE(TavDefineColumn(t, c, c == 2 ? TAV_TYPE_TEXT : TAV_TYPE_WORD, 0, 64, 0));
  const struct {
    WORD ordinal, resident;
    const char* name;
  } rows[] = {{3, 1, "WEP"}, {1, 0, "ALPHA"}, {2, 0, "BETA"}, {1, 1, "ALPHA2"}};
  // One value per row goes into each of the three columns, which keeps one item index valid for
  // all of them. A column that missed an add would shift its later items against the others.
  for (const auto& r : rows) {
    ASSERT_TRUE(TavAddItem(t, 0, &r.ordinal));
    ASSERT_TRUE(TavAddItem(t, 1, &r.resident));
    ASSERT_TRUE(TavAddItem(t, 2, r.name));
  }
  const WORD want = 1;
  DWORD at = 0;
  // Ordinal 1 occurs at items 1 and 3. The first one wins, so the name is "ALPHA" and not
  // "ALPHA2", and the flag is 0.
  ASSERT_TRUE(TavFindItem(t, 0, &want, 0, &at));
  EXPECT_EQ(at, 1u);
  EXPECT_EQ(text_at(t, 2, at), "ALPHA");
  EXPECT_EQ(value_at<WORD>(t, 1, at), 0);
}
}  // namespace

namespace {
// Binary and fixed values have no order: a sorted column of them keeps item order,
// so every sort-index operation works and agrees with the item index.
TEST(TavSort, UnorderedTypesKeepItemOrder) {
  Table t;
  // The fixed length is 2, so just the two letters of each string belong to the value and not its
  // terminator.
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_FIXED, TAV_OPT_SORTED, 2, 2));
  for (const char* s : {"zz", "aa", "mm"}) ASSERT_TRUE(TavAddItem(t, 0, s));
  // The insert gives zz, bb, aa, mm and the update turns zz into cc. Ordered by bytes, aa would
  // come first; the map stays 0, 1, 2, 3 instead.
  ASSERT_TRUE(TavInsertItem(t, 0, 1, "bb"));
  ASSERT_TRUE(TavUpdateItem(t, 0, 0, "cc"));
  EXPECT_EQ(sort_map(t, 0), (std::vector<DWORD>{0, 1, 2, 3}));
  // What remains is cc, aa, mm. The map closes the gap, and sort position 1 leads to "aa", the
  // same as item 1.
  ASSERT_TRUE(TavRemoveItem(t, 0, 1));
  EXPECT_EQ(sort_map(t, 0), (std::vector<DWORD>{0, 1, 2}));
  DWORD s = 9;
  ASSERT_TRUE(TavGetSortIndexFromItemIndex(t, 0, 2, &s));
  EXPECT_EQ(s, 2u);
  const char* p = static_cast<const char*>(TavGetPtrFromSortIndex(t, 0, 1));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 2), "aa");
}
}  // namespace
