// The blocked sort map against a plain array, at sizes where blocks split and
// empty out many times over.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tavstore/core/column.h"
#include "tavstore/core/sort_seq.h"

namespace {
TEST(TavSortSeq, AgreesWithAPlainArray) {
  std::mt19937 rng(42);
  tav::SortSeq seq;
  std::vector<std::uint32_t> plain;  // item indexes in sort order
  std::uint32_t items = 0;
  for (int op = 0; op < 30000; ++op) {
    const bool grow = op < 15000 ? rng() % 4 != 0 : rng() % 4 == 0;
    if (grow || items == 0) {
      // A new item at a random item index and a random sort position.
      const std::uint32_t index = rng() % (items + 1), pos = rng() % (items + 1);
      seq.reserve(items + 1);
      seq.open_item(index);
      for (auto& e : plain)
        if (e >= index) ++e;
      seq.insert(pos, index);
      plain.insert(plain.begin() + pos, index);
      ++items;
    } else if (rng() % 3) {
      const std::uint32_t index = rng() % items;
      const auto it = std::find(plain.begin(), plain.end(), index);
      ASSERT_EQ(seq.position_of(index), static_cast<std::uint32_t>(it - plain.begin()));
      seq.erase(seq.position_of(index));
      seq.close_item(index);
      plain.erase(it);
      for (auto& e : plain)
        if (e > index) --e;
      --items;
    } else {
      // Moving an item, as re-placing after an update does.
      const std::uint32_t index = rng() % items, pos = rng() % items;
      seq.reserve(items);
      seq.erase(seq.position_of(index));
      plain.erase(std::find(plain.begin(), plain.end(), index));
      seq.insert(pos, index);
      plain.insert(plain.begin() + pos, index);
    }
    ASSERT_EQ(seq.size(), plain.size());
    if (op % 997 == 0 || op == 29999) {
      for (std::uint32_t s = 0; s < plain.size(); ++s) {
        ASSERT_EQ(seq.at(s), plain[s]) << "op " << op << " sort index " << s;
        ASSERT_EQ(seq.position_of(plain[s]), s);
      }
    } else if (!plain.empty()) {
      const std::uint32_t s = rng() % static_cast<std::uint32_t>(plain.size());
      ASSERT_EQ(seq.at(s), plain[s]) << "op " << op;
    }
  }
}

// A sorted column large enough for many blocks, with inserts in the middle.
TEST(TavSortSeq, LargeSortedColumnStaysOrdered) {
  tav::Column* c = nullptr;
  ASSERT_EQ(tav::Column::define(tav::kDword, tav::kSorted, 64, 0, c), 0u);
  std::mt19937 rng(7);
  for (int i = 0; i < 6000; ++i) {
    const std::uint32_t v = rng() % 3000;
    const std::uint32_t at = i % 5 == 0 ? rng() % (c->item_count() + 1) : tav::kNone;
    ASSERT_EQ(c->insert(at, &v), 0u);
    if (i % 7 == 0) {
      const std::uint32_t w = rng() % 3000;
      ASSERT_EQ(c->update(rng() % c->item_count(), &w), 0u);
    }
    if (i % 11 == 0) ASSERT_EQ(c->remove(rng() % c->item_count()), 0u);
  }
  ASSERT_STREQ(c->check(), "");
  std::uint32_t prev = 0;
  for (std::uint32_t s = 0; s < c->item_count(); ++s) {
    std::uint32_t item = 0, v = 0;
    ASSERT_EQ(c->item_from_sort(s, item), 0u);
    ASSERT_EQ(c->copy_out(0, item, &v), 0u);
    ASSERT_LE(prev, v);
    prev = v;
  }
  tav::destroy(c);
}
}  // namespace
