// Several threads on one object at once: nothing is lost and nobody deadlocks.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "table_fixture.h"

namespace {
// Four writers fill both columns while two readers walk column 0. The threads only count failures,
// and the main thread checks totals, reference counts and sort order after joining them all.
TEST(TavThreads, ConcurrentWritersAndReaders) {
  Table t(2);
  ASSERT_TRUE(TavDefineColumn(t, 0, TAV_TYPE_TEXT, TAV_OPT_SORTED, 16, 0));
  ASSERT_TRUE(TavDefineColumn(t, 1, TAV_TYPE_DWORD, TAV_OPT_SORTED | TAV_OPT_UNDO, 16, 0));
  constexpr int kWriters = 4, kEach = 1500;
  std::atomic<int> failures{0}, writers_left{kWriters};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        const std::string s = "w" + std::to_string(w) + "-" + std::to_string(i);
        // Each writer has its own block of 1500 numbers, so the values run from 0 to 5999 without
        // repeats.
        const DWORD v = static_cast<DWORD>(w * kEach + i);
        if (!TavAddItem(t, 0, s.c_str()) || !TavAddItem(t, 1, &v)) ++failures;
        if (i % 3 == 0 && !TavInsertItem(t, 0, 0, s.c_str())) ++failures;  // a shared value
        DWORD at = 0;
        if (!TavFindItem(t, 0, s.c_str(), 0, &at)) ++failures;
        if (i % 5 == 0) {
          DWORD n = 0;
          // Item n - 1 may belong to another writer by now. Each thread undoes only after its own
          // update, so however the calls interleave there is a version to go back to.
          if (!TavGetItemCount(t, 1, &n) || n == 0 || !TavUpdateItem(t, 1, n - 1, &v) || !TavUndoItem(t, 1, n - 1))
            ++failures;
        }
      }
      --writers_left;
    });
  // Readers walk the sort order while it changes under them.
  for (int r = 0; r < 2; ++r)
    threads.emplace_back([&] {
      while (writers_left > 0) {
        DWORD n = 0;
        if (!TavGetItemCount(t, 0, &n)) ++failures;
        char buf[64];
        for (DWORD s = 0; s < n; s += 97)
          if (!TavGetItemFromSortIndex(t, 0, s, buf)) ++failures;  // items only grow here
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // Rounds up: (1500 + 2) / 3 is 500 inserts per writer, 2000 in all. Column 0 then holds 8000
  // items but 6000 distinct records, as the inserts repeat texts already added.
  const DWORD inserted = kWriters * ((kEach + 2) / 3);
  EXPECT_EQ(count(t, 0), DWORD{kWriters * kEach} + inserted);
  EXPECT_EQ(unique(t, 0), DWORD{kWriters * kEach});
  EXPECT_EQ(count(t, 1), DWORD{kWriters * kEach});
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kEach; i += 37) {
      const std::string s = "w" + std::to_string(w) + "-" + std::to_string(i);
      DWORD at = 0, refs = 0;
      ASSERT_TRUE(TavFindItem(t, 0, s.c_str(), 0, &at)) << s;
      ASSERT_TRUE(TavGetItemRefCount(t, 0, at, &refs));
      // Item and insert share a record: i = 111 gives two references, i = 37 gives one.
      EXPECT_EQ(refs, i % 3 == 0 ? 2u : 1u) << s;
    }
  // The sort order is still whole and ordered.
  const auto texts = sorted_texts(t, 0);
  // Equal neighbours are allowed because the inserted texts occur twice.
  for (size_t i = 1; i < texts.size(); ++i) ASSERT_LE(texts[i - 1], texts[i]);
  DWORD prev = 0;
  for (DWORD s = 0; s < count(t, 1); ++s) {
    DWORD v = 0;
    ASSERT_TRUE(TavGetItemFromSortIndex(t, 1, s, &v));
    ASSERT_LE(prev, v);
    prev = v;
  }
}
}  // namespace
