// Objects and columns: creation, slots, definitions, names and the protected mark.
#include <gtest/gtest.h>

#include "table_fixture.h"

namespace {
TEST(TavObjects, CreateAndDestroy) {
  // The planted error makes sure that the code checked below was set by this call.
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(TavCreate(0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(TavDestroy(nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});

  Table t(3);
  ASSERT_NE(t.t, nullptr);
  DWORD n = 0;
  ASSERT_TRUE(TavGetColumnCount(t, &n));
  EXPECT_EQ(n, 3u);
  // A missing result pointer and a missing object are both refused, even though the other argument
  // is valid.
  EXPECT_FALSE(TavGetColumnCount(t, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(TavGetColumnCount(nullptr, &n));
  // The slots start undefined: items and column queries are refused.
  SetLastError(0);
  EXPECT_FALSE(TavAddItem(t, 0, "x"));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  DWORD type = 0;
  EXPECT_FALSE(TavGetDataType(t, 1, &type));
  EXPECT_FALSE(TavClearColumn(t, 1));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(TavObjects, DefinitionsAreChecked) {
  Table t(1);
  // The refused rows cover type 11, a fixed type without a length, a growth of 0, and column 1 in
  // an object that has just column 0.
  const struct {
    DWORD col, type, growth, fixed;
    bool ok;
  } rows[] = {
      {0, TAV_TYPE_TEXT, 64, 0, true},   {0, TAV_TYPE_TIME, 1, 0, true},
      {0, 11, 64, 0, false},             {0, TAV_TYPE_FIXED, 64, 0, false},
      {0, TAV_TYPE_FIXED, 4, 36, true},  {0, TAV_TYPE_WORD, 0, 0, false},
      {1, TAV_TYPE_WORD, 64, 0, false},  {0, TAV_TYPE_WORD, 64, 99, true},  // length ignored
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "type " << r.type << " growth " << r.growth << " fixed " << r.fixed);
    SetLastError(0xDEADBEEF);
    // The double negation turns the BOOL into a bool, so that any nonzero result compares equal to
    // true.
    EXPECT_EQ(!!TavDefineColumn(t, r.col, r.type, 0, r.growth, r.fixed), r.ok);
    // Success resets the last error to 0, so the junk value must be gone in either case.
    EXPECT_EQ(GetLastError(), r.ok ? 0u : DWORD{ERROR_INVALID_PARAMETER});
  }
  // A failed definition left the last good one in place.
  DWORD type = 99, len = 0;
  ASSERT_TRUE(TavGetDataType(t, 0, &type));
  EXPECT_EQ(type, DWORD{TAV_TYPE_WORD});
  const WORD w = 7;
  ASSERT_TRUE(TavAddItem(t, 0, &w));
  // The length is that of a WORD, 2, and not the 99 passed with the definition.
  ASSERT_TRUE(TavGetItemLength(t, 0, 0, &len));
  EXPECT_EQ(len, 2u);
  // Redefining discards the items.
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, 0, 4, 0));
  EXPECT_EQ(count(t, 0), 0u);
}

TEST(TavObjects, ColumnSlotsMoveAsDocumented) {
  Table t(2);
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, 0, 4, 0));
  ASSERT_TRUE(TavDefineColumn(t, 1, TAV_TYPE_LONG, 0, 4, 0));
  ASSERT_TRUE(TavSetName(t, 1, "size"));
  DWORD n = 0, type = 0;
  // Insert at the count fails; AddColumn appends.
  EXPECT_FALSE(TavInsertColumn(t, 2));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  // The slots are now text, undefined, long. The swap below makes them long, undefined, text.
  ASSERT_TRUE(TavInsertColumn(t, 1));  // undefined slot between them
  ASSERT_TRUE(TavGetColumnCount(t, &n));
  EXPECT_EQ(n, 3u);
  EXPECT_FALSE(TavGetDataType(t, 1, &type));
  ASSERT_TRUE(TavGetDataType(t, 2, &type));
  EXPECT_EQ(type, DWORD{TAV_TYPE_LONG});
  ASSERT_TRUE(TavSwapColumns(t, 0, 2));
  ASSERT_TRUE(TavGetDataType(t, 0, &type));
  EXPECT_EQ(type, DWORD{TAV_TYPE_LONG});
  // The count is 3, so 3 is one past the last slot.
  EXPECT_FALSE(TavSwapColumns(t, 0, 3));
  // Deleting column 0 moves the rest down; undefined slots may be deleted too.
  ASSERT_TRUE(TavDeleteColumn(t, 0));
  // Both calls name slot 0 because the rest moves down: the first removes the long column, the
  // second the undefined slot, and text is left alone at 0.
  ASSERT_TRUE(TavDeleteColumn(t, 0));
  ASSERT_TRUE(TavGetColumnCount(t, &n));
  EXPECT_EQ(n, 1u);
  ASSERT_TRUE(TavGetDataType(t, 0, &type));
  EXPECT_EQ(type, DWORD{TAV_TYPE_TEXT});
  EXPECT_FALSE(TavDeleteColumn(t, 1));
  ASSERT_TRUE(TavDeleteColumn(t, 0));
  ASSERT_TRUE(TavGetColumnCount(t, &n));
  EXPECT_EQ(n, 0u);
  // An insert position must be below the count, so with no columns none is valid and TavAddColumn
  // is the way to get the first one.
  EXPECT_FALSE(TavInsertColumn(t, 0));
  ASSERT_TRUE(TavAddColumn(t));
  ASSERT_TRUE(TavGetColumnCount(t, &n));
  EXPECT_EQ(n, 1u);
}

TEST(TavObjects, NamesOptionsAndProtection) {
  Table t(1);
  // The protected mark may be passed with the options, which makes the column protected from its
  // definition on.
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, TAV_OPT_SORTED | TAV_PROTECTED | 0x100, 4, 0));
  DWORD opts = 0, len = 0;
  ASSERT_TRUE(TavGetOptions(t, 0, &opts));
  EXPECT_EQ(opts, DWORD{TAV_OPT_SORTED | 0x100});  // unknown bits kept, the mark hidden
  // The planted error shows that a successful query clears it.
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(TavGetProtected(t, 0), 1);
  EXPECT_EQ(GetLastError(), 0u);
  // Protected: changes of items and clearing are refused, data and user work.
  SetLastError(0);
  EXPECT_FALSE(TavAddItem(t, 0, "a"));
  EXPECT_EQ(GetLastError(), DWORD{TAV_ERROR_PROTECTED});
  EXPECT_FALSE(TavClearColumn(t, 0));
  EXPECT_EQ(GetLastError(), DWORD{TAV_ERROR_PROTECTED});
  // Protection has to be lifted before an item can be added for the checks that follow.
  ASSERT_TRUE(TavSetProtected(t, 0, FALSE));
  EXPECT_EQ(TavGetProtected(t, 0), 0);
  ASSERT_TRUE(TavAddItem(t, 0, "a"));
  // Any nonzero value should switch protection on; 5 stands in for TRUE, and the refusals below
  // show that it took effect.
  ASSERT_TRUE(TavSetProtected(t, 0, 5));
  // The calls run in order while this array is initialised. The loop then just looks at the stored
  // results.
  const struct {
    const char* what;
    BOOL ok;
  } refused[] = {
      {"add", TavAddItem(t, 0, "b")},          {"insert", TavInsertItem(t, 0, 0, "b")},
      {"update", TavUpdateItem(t, 0, 0, "b")}, {"remove", TavRemoveItem(t, 0, 0)},
      {"empty", TavSetItemEmpty(t, 0, 0)},     {"null", TavSetItemNull(t, 0, 0)},
  };
  for (const auto& r : refused) EXPECT_FALSE(r.ok) << r.what;
  EXPECT_TRUE(TavSetItemUser(t, 0, 0, 9));
  EXPECT_TRUE(TavSetItemData(t, 0, 0, 8));
  // The refused calls must leave no trace: same text, same number of items.
  EXPECT_EQ(text_at(t, 0, 0), "a");
  EXPECT_EQ(count(t, 0), 1u);

  // Names: none yet, then set, then cleared away with the column.
  char buf[64] = "junk";
  // Without a name the two getters fail with different codes, and TavGetName still empties the
  // buffer, so the caller never sees the old "junk".
  EXPECT_FALSE(TavGetNameLength(t, 0, &len));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(TavGetName(t, 0, buf));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_OUTOFMEMORY});
  EXPECT_STREQ(buf, "");
  ASSERT_TRUE(TavSetName(t, 0, "Ordinal"));
  ASSERT_TRUE(TavGetNameLength(t, 0, &len));
  EXPECT_EQ(len, 7u);
  ASSERT_TRUE(TavGetName(t, 0, buf));
  EXPECT_STREQ(buf, "Ordinal");
  // Setting a null name stores an empty one. That differs from having no name: the length query
  // now succeeds and gives 0.
  ASSERT_TRUE(TavSetName(t, 0, nullptr));
  ASSERT_TRUE(TavGetNameLength(t, 0, &len));
  EXPECT_EQ(len, 0u);
  ASSERT_TRUE(TavSetName(t, 0, "n"));
  // Clearing is refused while the column is protected, so the mark has to go first.
  ASSERT_TRUE(TavSetProtected(t, 0, FALSE));
  ASSERT_TRUE(TavClearColumn(t, 0));
  EXPECT_EQ(count(t, 0), 0u);
  // Clearing takes the name away, so the column is back in the state without one.
  EXPECT_FALSE(TavGetNameLength(t, 0, &len));
  ASSERT_TRUE(TavGetOptions(t, 0, &opts));
  EXPECT_EQ(opts, DWORD{TAV_OPT_SORTED | 0x100});  // the definition stays
  // A protected column can still be deleted.
  ASSERT_TRUE(TavSetProtected(t, 0, TRUE));
  EXPECT_TRUE(TavDeleteColumn(t, 0));
}

TEST(TavObjects, MergeMovesColumnsOnce) {
  // Plain pointers are used so that the test itself decides when each object is destroyed.
  TavObject* a = TavCreate(1);
  TavObject* b = TavCreate(2);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(TavDefineColumn(b, 1, TAV_TYPE_TEXT, 0, 4, 0));
  ASSERT_TRUE(TavAddItem(b, 1, "moved"));
  EXPECT_FALSE(TavMerge(a, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  // Merging an object into itself is refused, since source and target would be the same columns.
  EXPECT_FALSE(TavMerge(a, a));
  ASSERT_TRUE(TavMerge(a, b));
  DWORD n = 0;
  ASSERT_TRUE(TavGetColumnCount(a, &n));
  EXPECT_EQ(n, 3u);
  // The columns of b follow the one that a already had, so column 1 of b becomes 1 + 1 = 2 in a.
  EXPECT_EQ(text_at(a, 2, 0), "moved");
  // The source gave its columns away: it has none left and destroys nothing twice.
  ASSERT_TRUE(TavGetColumnCount(b, &n));
  EXPECT_EQ(n, 0u);
  // The emptied source still has to be destroyed by its owner. The text is read again afterwards
  // to show that a does not depend on b.
  EXPECT_TRUE(TavDestroy(b));
  EXPECT_EQ(text_at(a, 2, 0), "moved");
  EXPECT_TRUE(TavDestroy(a));
}

TEST(TavObjects, VersionAndMessages) {
  // The start values differ from the expected version, so a call that writes nothing is noticed.
  DWORD major = 9, minor = 9;
  TavGetVersion(&major, &minor);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 0u);
  char buf[256];
  // Unknown IDs, 0 included, give FALSE, and so does a missing buffer.
  for (DWORD id : {0u, 1u, 100u, 0xFFFFu}) EXPECT_FALSE(TavGetErrorMessage(buf, id)) << id;
  EXPECT_FALSE(TavGetErrorMessage(nullptr, 1));
}
}  // namespace

namespace {
// Other libraries bind by ordinal: the numbers in the export list must hold.
TEST(TavObjects, ExportsAtTheirOrdinals) {
  // GetModuleHandleA finds a module that is already loaded and does not add a reference, so the
  // handle must not be freed.
  HMODULE m = GetModuleHandleA("tavstore.dll");
  ASSERT_NE(m, nullptr);
  const struct {
    WORD ordinal;
    const char* name;
  } rows[] = {{1, "TavCreate"},       {2, "TavDestroy"},         {7, "TavDefineColumn"},
              {20, "TavAddItem"},     {30, "TavGetItemCRC"},     {45, "TavGetItemFromItemIndex"},
              {51, "TavFindItem"},    {55, "TavCanRedoItem"},    {56, "TavSystemTimeToTavTime"},
              {58, "TavGetCRC"},      {59, "TavFlushUndo"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    FARPROC by_name = GetProcAddress(m, r.name);
    ASSERT_NE(by_name, nullptr);
    // MAKEINTRESOURCEA puts the ordinal into the low word of a pointer, which GetProcAddress takes
    // as a number and not as a name. Both lookups must reach the same function.
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(r.ordinal)), by_name);
  }
}

TEST(TavObjects, ImpossibleSizesFailCleanly) {
  Table t(1);
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, 0, 4, 0));
  ASSERT_TRUE(TavAddItem(t, 0, "kept"));
  SetLastError(0);
  EXPECT_FALSE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, 0, 0xFFFFFFFF, 0));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_OUTOFMEMORY});
  // 0x10000 * 0x10000 is 2^32, which becomes 0 in 32 bits. The size must be recognised as too
  // large and not taken for an empty block.
  EXPECT_FALSE(TavDefineColumn(t, 0, TAV_TYPE_FIXED, 0, 0x10000, 0x10000));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_OUTOFMEMORY});
  // The failed definitions must not have discarded the existing items, as a successful one does.
  EXPECT_EQ(text_at(t, 0, 0), "kept");
  // A position no column can reach is refused at once, not padded towards.
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, 0, 4, 0));
  EXPECT_FALSE(TavInsertItem(t, 0, 0xFFFFFFF0, "far"));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_OUTOFMEMORY});
  // No padding nulls may remain from the refused insert.
  EXPECT_EQ(count(t, 0), 0u);
  // Too many columns is reported as a lack of memory, whereas 0 columns is an invalid parameter.
  EXPECT_EQ(TavCreate(0x7FFFFFFF), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_OUTOFMEMORY});
}
}  // namespace
