// The blocked sort map against a plain array, at sizes where blocks split and
// empty out many times over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <vector>

#include "tavstore/core/block_vec.h"
#include "tavstore/core/column.h"
#include "tavstore/core/sort_seq.h"
#include <string>

namespace {
TEST(TavSortSeq, AgreesWithAPlainArray) {
  std::mt19937 rng(42);
  tav::SortSeq seq;
  std::vector<std::uint32_t> plain;  // item indexes in sort order
  std::vector<std::uint64_t> keys;   // the key placed with each entry (its high part)
  std::uint32_t items = 0;
  for (int op = 0; op < 30000; ++op) {
    const bool grow = op < 15000 ? rng() % 4 != 0 : rng() % 4 == 0;
    const std::uint64_t key = (std::uint64_t{rng()} << 32) | rng();
    if (grow || items == 0) {
      // A new item at a random item index and a random sort position.
      const std::uint32_t index = rng() % (items + 1), pos = rng() % (items + 1);
      seq.reserve(items + 1);
      seq.open_item(index);
      for (auto& e : plain)
        if (e >= index) ++e;
      seq.insert(pos, index, tav::SortSeq::Key{key, static_cast<std::uint32_t>(key)});
      plain.insert(plain.begin() + pos, index);
      keys.insert(keys.begin() + pos, key);
      ++items;
    } else if (rng() % 3) {
      const std::uint32_t index = rng() % items;
      const auto at = std::find(plain.begin(), plain.end(), index) - plain.begin();
      ASSERT_EQ(seq.position_of(index), static_cast<std::uint32_t>(at));
      seq.erase(seq.position_of(index));
      seq.close_item(index);
      plain.erase(plain.begin() + at);
      keys.erase(keys.begin() + at);
      for (auto& e : plain)
        if (e > index) --e;
      --items;
    } else {
      // Moving an item, as re-placing after an update does.
      const std::uint32_t index = rng() % items, pos = rng() % items;
      seq.reserve(items);
      seq.erase(seq.position_of(index));
      const auto at = std::find(plain.begin(), plain.end(), index) - plain.begin();
      plain.erase(plain.begin() + at);
      keys.erase(keys.begin() + at);
      seq.insert(pos, index, tav::SortSeq::Key{key, static_cast<std::uint32_t>(key)});
      plain.insert(plain.begin() + pos, index);
      keys.insert(keys.begin() + pos, key);
    }
    ASSERT_EQ(seq.size(), plain.size());
    const auto check = [&](std::uint32_t s) {
      std::uint32_t item;
      tav::SortSeq::Key k;
      seq.entry(s, item, k);
      return item == plain[s] && k.hi == keys[s] && k.lo == static_cast<std::uint32_t>(keys[s]) && seq.at(s) == item &&
             seq.position_of(item) == s;
    };
    if (op % 997 == 0 || op == 29999) {
      for (std::uint32_t s = 0; s < plain.size(); ++s) ASSERT_TRUE(check(s)) << "op " << op << " sort index " << s;
    } else if (!plain.empty()) {
      const std::uint32_t s = rng() % static_cast<std::uint32_t>(plain.size());
      ASSERT_TRUE(check(s)) << "op " << op << " sort index " << s;
    }
  }
}

// A sorted column large enough for many blocks, with inserts in the middle.
// The radix sort by leading key bytes is a stable sort by them, whichever bits
// differ, on both sides of the size where its digits widen.
TEST(TavSortSeq, SortByHiIsAStableSort) {
  using E = tav::SortSeq::Entry;
  const struct {
    const char* name;
    std::uint64_t (*make)(std::mt19937&);
  } kinds[] = {
      {"random", [](std::mt19937& r) { return std::uint64_t{r()} << 32 | r(); }},
      {"high half only", [](std::mt19937& r) { return std::uint64_t{r() % 5000} << 32; }},
      {"few values", [](std::mt19937& r) { return std::uint64_t{r() % 3} << 40 | 0xABCDu; }},
      {"top bit", [](std::mt19937& r) { return std::uint64_t{r() & 1} << 63; }},
      {"bottom bit", [](std::mt19937& r) { return std::uint64_t{r() & 1}; }},
      {"text-like", [](std::mt19937& r) {  // a shared first byte, then letters
         std::uint64_t k = 'S';
         for (int i = 0; i < 7; ++i) k = k << 8 | ('a' + r() % 4);
         return k;
       }},
      {"all equal", [](std::mt19937&) { return std::uint64_t{42}; }},
  };
  for (const auto& kind : kinds)
    for (std::size_t n : {2u, 100u, 4095u, 4096u, 50000u}) {
      std::mt19937 rng(static_cast<unsigned>(n));
      std::vector<E> v(n), tmp(n);
      for (std::uint32_t i = 0; i < n; ++i) v[i] = tav::SortSeq::make_entry(i, tav::SortSeq::Key{kind.make(rng), i * 7u});
      std::vector<E> want = v;
      const auto hi = [](const E& e) { return e.key().hi; };
      std::stable_sort(want.begin(), want.end(), [&](const E& a, const E& b) { return hi(a) < hi(b); });
      tav::SortSeq::sort_by_hi(v.data(), n, tmp.data());
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(v[i].item, want[i].item) << kind.name << ", n=" << n << ", at " << i;
        ASSERT_EQ(v[i].lo, want[i].lo) << kind.name;
        ASSERT_EQ(hi(v[i]), hi(want[i])) << kind.name;
      }
    }
}

// A bulk fill settles in one sort: texts tying in their leading bytes (runs short
// and long), repeats and letter-case variants come out as one by one insertion
// would put them: by value, a prefix first, equal ones in placement order.
TEST(TavSortSeq, BulkTextFillOrdersLikeOneByOne) {
  for (std::uint32_t opts : {std::uint32_t{tav::kSorted}, std::uint32_t{tav::kSorted | tav::kNoCase}}) {
    tav::Column* c = nullptr;
    ASSERT_EQ(tav::Column::define(tav::kText, opts, 64, 0, c), 0u);
    std::mt19937 rng(11);
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) {
      std::string t;
      switch (rng() % 5) {
        case 0: t = "SharedPrefix" + std::to_string(rng() % 40); break;  // long runs past 11 bytes
        case 1: t = "Shared" + std::string(1, "aAbB"[rng() % 4]); break;  // case variants
        case 2: t = "Sh" + std::to_string(rng() % 100000); break;
        case 3: t = i ? texts[rng() % i] : "x"; break;
        default: t = "Shared"; break;  // a prefix of the others
      }
      texts.push_back(t);
      ASSERT_EQ(c->insert(tav::kNone, t.c_str()), 0u);
    }
    const bool nocase = opts & tav::kNoCase;
    const auto fold = [&](std::string s) {
      if (nocase)
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return s;
    };
    std::vector<std::uint32_t> want(texts.size());
    for (std::uint32_t i = 0; i < want.size(); ++i) want[i] = i;
    std::stable_sort(want.begin(), want.end(), [&](std::uint32_t a, std::uint32_t b) { return fold(texts[a]) < fold(texts[b]); });
    for (std::uint32_t s = 0; s < want.size(); ++s) {
      std::uint32_t item = 0;
      ASSERT_EQ(c->item_from_sort(s, item), 0u);
      ASSERT_EQ(item, want[s]) << "sort index " << s << (nocase ? " (no case)" : "");
    }
    ASSERT_STREQ(c->check(), "");
    tav::destroy(c);
  }
}

// A column grown in bulk and then updated from the top, removed from and updated
// again without a read between: each item leaves the unplaced list from anywhere
// in it. The order must be the one a column read after every step has.
TEST(TavSortSeq, UpdatesOfABulkOrderLikeReadsBetween) {
  for (std::uint32_t opts : {std::uint32_t{tav::kSorted}, std::uint32_t{tav::kSorted | tav::kEmptyLast}}) {
    tav::Column* lazy = nullptr;
    tav::Column* eager = nullptr;
    ASSERT_EQ(tav::Column::define(tav::kDword, opts, 64, 0, lazy), 0u);
    ASSERT_EQ(tav::Column::define(tav::kDword, opts, 64, 0, eager), 0u);
    std::uint32_t out = 0, steps = 0;
    auto both = [&](auto&& op) {
      ASSERT_EQ(op(*lazy), 0u);
      ASSERT_EQ(op(*eager), 0u);
      if (eager->item_count()) ASSERT_EQ(eager->item_from_sort(0, out), 0u);  // settles it
      if (++steps % 97 == 0) ASSERT_STREQ(lazy->check(), "");
    };
    std::mt19937 rng(5);
    for (int i = 0; i < 3000; ++i) both([](tav::Column& c) { return c.insert(tav::kNone, nullptr); });
    for (std::uint32_t i = 0; i < 3000; ++i) {
      const std::uint32_t v = rng() % 50, at = rng() % 8 == 0 ? rng() % 3000 : i;  // ties, and some repeats
      both([&](tav::Column& c) { return c.update(at, &v); });
    }
    for (int i = 0; i < 200; ++i) {
      const std::uint32_t at = rng() % lazy->item_count();
      both([&](tav::Column& c) { return c.remove(at); });
    }
    for (int i = 0; i < 2000; ++i) {  // two items in turn: the list would grow without bound
      const std::uint32_t v = rng() % 50, at = i % 2 ? 7 : 1500;
      both([&](tav::Column& c) { return c.update(at, &v); });
    }
    for (std::uint32_t s = 0; s < eager->item_count(); ++s) {
      std::uint32_t a = 0, b = 0;
      ASSERT_EQ(lazy->item_from_sort(s, a), 0u);
      ASSERT_EQ(eager->item_from_sort(s, b), 0u);
      ASSERT_EQ(a, b) << "sort index " << s;
    }
    ASSERT_STREQ(lazy->check(), "");
    tav::destroy(lazy);
    tav::destroy(eager);
  }
}

// Records live in blocks: growing keeps every element, and the store knows its
// own memory (a value handed back from it is copied before storing).
TEST(TavBlockVec, GrowsKeepingElementsAndKnowsItsMemory) {
  using BV = tav::BlockVec<std::uint64_t>;
  BV v;
  for (std::uint64_t i = 0; i < 5 * BV::kBlock + 3; ++i) {
    v.reserve(i + 1, 3);
    v.emplace_back() = i * 0x9E3779B97F4A7C15ull;
  }
  for (std::size_t i = 0; i < v.size(); ++i) {
    ASSERT_EQ(v[i], i * 0x9E3779B97F4A7C15ull) << i;
    ASSERT_TRUE(v.holds(&v[i], sizeof v[i])) << i;
  }
  std::uint64_t sum = 0;
  v.each([&](std::uint64_t& x) { sum += x; });
  std::uint64_t want = 0;
  for (std::uint64_t i = 0; i < v.size(); ++i) want += i * 0x9E3779B97F4A7C15ull;
  EXPECT_EQ(sum, want);
  const std::uint64_t outside[2] = {};
  EXPECT_FALSE(v.holds(outside, sizeof outside));
  EXPECT_TRUE(v.holds(reinterpret_cast<const char*>(&v[0]) - 4, 8));  // a span that reaches in
  EXPECT_THROW(v.reserve(std::size_t{1} << 29, 1), std::bad_alloc);
  EXPECT_EQ(v[v.size() - 1], (v.size() - 1) * 0x9E3779B97F4A7C15ull);
}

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

namespace {
// Texts replaced in place leave their old bytes behind; the store compacts them
// away instead of growing without end.
TEST(TavTextStore, ReplacedTextsAreReclaimed) {
  tav::Column* c = nullptr;
  ASSERT_EQ(tav::Column::define(tav::kText, tav::kSorted, 4, 0, c), 0u);
  ASSERT_EQ(c->insert(tav::kNone, "first"), 0u);
  ASSERT_EQ(c->insert(tav::kNone, "second"), 0u);
  const long long start = tav::live_bytes;
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text = "value number " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), 'x');
    ASSERT_EQ(c->update(1, text.c_str()), 0u);
    ASSERT_LT(tav::live_bytes - start, 64 * 1024) << i;
  }
  char buf[128];
  ASSERT_EQ(c->copy_out(1, 1, buf), 0u);  // "value..." sorts after "first"
  EXPECT_EQ(text, buf);
  ASSERT_EQ(c->copy_out(0, 0, buf), 0u);
  EXPECT_STREQ(buf, "first");
  EXPECT_STREQ(c->check(), "");
  tav::destroy(c);
}

// Texts of every size among short ones, the long ones wider than a block of the
// store (and than the 64 KiB slices offsets are counted in), read back whole, and
// found and handed back from the store itself.
TEST(TavTextStore, LongAndShortTextsReadBackWhole) {
  tav::Column* c = nullptr;
  ASSERT_EQ(tav::Column::define(tav::kText, 0, 16, 0, c), 0u);
  const std::size_t sizes[] = {1, 4095, 3, 70000, 5, 200000, 4096, 65535, 65536, 2};
  std::vector<std::string> texts;
  for (std::size_t n : sizes) {
    texts.push_back(std::string(n, static_cast<char>('a' + texts.size())));
    texts.back()[n / 2] = 'Z';
    ASSERT_EQ(c->insert(tav::kNone, texts.back().c_str()), 0u) << n;
  }
  for (std::uint32_t i = 0; i < texts.size(); ++i) {
    const void* p = nullptr;
    ASSERT_EQ(c->pointer(0, i, p), 0u);
    EXPECT_EQ(texts[i], static_cast<const char*>(p)) << i;
    ASSERT_EQ(c->insert(tav::kNone, static_cast<const char*>(p)), 0u);  // shares item i's record
    std::uint32_t id = 0, again = 0;
    ASSERT_EQ(c->id_from_item(i, id), 0u);
    ASSERT_EQ(c->id_from_item(c->item_count() - 1, again), 0u);
    EXPECT_EQ(id, again) << i;
  }
  EXPECT_STREQ(c->check(), "");
  tav::destroy(c);
}

// A value handed back from the column's own storage is stored safely even when
// storing moves that storage.
TEST(TavTextStore, OwnValuesStoredBack) {
  for (std::uint32_t type : {std::uint32_t{tav::kText}, std::uint32_t{tav::kFixed}}) {
    tav::Column* c = nullptr;
    ASSERT_EQ(tav::Column::define(type, 0, 1, 8, c), 0u);
    ASSERT_EQ(c->insert(tav::kNone, "abcdefgh"), 0u);
    for (int i = 0; i < 1000; ++i) {
      const void* p = nullptr;
      ASSERT_EQ(c->pointer(0, c->item_count() - 1, p), 0u);
      ASSERT_EQ(c->insert(tav::kNone, p), 0u);
      ASSERT_EQ(c->pointer(0, 0, p), 0u);
      ASSERT_EQ(c->update(c->item_count() - 1, p), 0u);
    }
    for (std::uint32_t i = 0; i < c->item_count(); ++i) {
      char buf[9] = {};
      ASSERT_EQ(c->copy_out(0, i, buf), 0u);
      EXPECT_EQ(std::string(buf, 8), "abcdefgh") << i;
    }
    EXPECT_STREQ(c->check(), "");
    tav::destroy(c);
  }
}
}  // namespace
