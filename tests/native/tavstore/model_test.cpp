// The engine against the model of its documented behaviour (model.h), over
// seeded random operations in every kind of column.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "model.h"
#include "tavstore/core/table.h"

namespace {
using tav::Column;
using tavmodel::kNone;
using tavmodel::Model;
using tavmodel::Val;

// One column set-up with its own fixed seed. mt19937 yields the same sequence for the same seed,
// so a failing run can be repeated from the traced type, options and seed.
struct Config {
  std::uint32_t type, opts;
  unsigned seed;
};

// Builds a value as the raw bytes the column takes: null about one time in 16, else a text, a
// 4-byte integer or an 8-byte double. The pools are small on purpose of the test's comparisons:
// ties and repeated finds turn up often.
Val random_value(std::mt19937& rng, std::uint32_t type) {
  Val v;
  const unsigned pick = rng() % 16;
  if (pick == 0) return v;  // null
  v.null = false;
  if (type == tav::kText) {
    // Holds exactly the 16 entries the index below can reach: the empty text, prefixes (a, ab,
    // abc), letter-case variants, and plumless and buckeroo, a well-known pair with equal CRC-32.
    static const char* const pool[] = {"", "a", "A", "ab", "abc", "ABC", "b", "B", "kernel32", "KERNEL32", "Kernel32",
                                       "z", "zz", "plumless", "buckeroo", "m"};
    v.bytes = pool[rng() % 16];
  } else if (type == tav::kLong) {
    // The remainder is taken unsigned and cast before the subtraction, so 0..8 becomes -4..4
    // without wrapping.
    const std::int32_t x = static_cast<std::int32_t>(rng() % 9) - 4;
    v.bytes.assign(reinterpret_cast<const char*>(&x), 4);
  } else {
    // 0.0 and -0.0 compare equal but differ in their bytes, and NAN compares unequal even to
    // itself, so ordering and finding meet both cases.
    static const double pool[] = {0.0, -0.0, 1.5, -2.0, 3.25, NAN, 7.0, 1e300};
    const double x = pool[rng() % 8];
    v.bytes.assign(reinterpret_cast<const char*>(&x), 8);
  }
  return v;
}

// The pointer is into v's own string, so v must outlive the call that uses it.
const void* ptr(const Val& v) { return v.null ? nullptr : v.bytes.c_str(); }

TEST(TavModel, RandomOperationsAgree) {
  const Config configs[] = {
      {tav::kText, 0, 1},
      {tav::kText, tav::kSorted, 2},
      {tav::kText, tav::kSorted | tav::kNoCase, 3},
      {tav::kText, tav::kSorted | tav::kEmptyLast, 4},
      {tav::kText, tav::kSorted | tav::kUndo, 5},
      {tav::kText, tav::kUndo, 6},
      {tav::kLong, tav::kSorted, 7},
      {tav::kLong, tav::kSorted | tav::kUndo | tav::kEmptyLast, 8},
      {tav::kDouble, tav::kSorted, 9},
      {tav::kDouble, tav::kUndo, 10},
  };
  // Read back after every operation, and then only now and then: the order of a
  // sorted column is settled when read, so the second run lets many placements,
  // removals and updates pile up between two reads.
  for (const unsigned read_one_in : {1u, 32u})
  for (const Config& cfg : configs) {
    SCOPED_TRACE(testing::Message() << "type " << cfg.type << " options " << cfg.opts << " seed " << cfg.seed
                                    << " read 1 in " << read_one_in);
    std::mt19937 rng(cfg.seed);
    Column* c = nullptr;
    ASSERT_EQ(Column::define(cfg.type, cfg.opts, 3, 0, c), 0u);
    Model m{cfg.type, cfg.opts, {}, {}, {}, 0, 0};
    for (int op = 0; op < 2500; ++op) {
      const std::uint32_t n = c->item_count();
      // Runs from 0 to n + 1, so some operations name an item past the end and both sides must
      // answer alike. The + 2 also keeps the divisor above zero for an empty column.
      const std::uint32_t idx = static_cast<std::uint32_t>(rng() % (n + 2));
      const Val v = random_value(rng, cfg.type);
      std::uint32_t got = 0, want = 0, a = 0, b = 0;
      std::string what;
      // Above 150 items only cases 4 to 7 are drawn, which add nothing and remove one time in
      // four, so the column stays small enough to dump often.
      switch (n > 150 ? rng() % 4 + 4 : rng() % 11) {
        case 0: case 1: case 2:
          what = "add";
          got = c->insert(kNone, ptr(v));
          want = m.insert(kNone, v);
          break;
        case 3: {
          what = "insert";
          const std::uint32_t at = static_cast<std::uint32_t>(rng() % (n + 3));
          got = c->insert(at, ptr(v));
          want = m.insert(at, v);
          break;
        }
        case 4: case 5:
          what = "update";
          got = c->update(idx, ptr(v));
          want = m.update(idx, v);
          break;
        case 6:
          what = "remove";
          got = c->remove(idx);
          want = m.remove(idx);
          break;
        case 7:
          what = "undo";
          got = c->undo(idx, false);
          want = m.step(idx, false);
          break;
        case 8:
          what = "redo";
          got = c->undo(idx, true);
          want = m.step(idx, true);
          break;
        case 9: {
          what = "data";
          const std::uint32_t d = rng() % 100;
          got = c->set_data(idx, d, d & 1);
          want = m.set_data(idx, d, d & 1);
          break;
        }
        default:
          what = "flush";
          // Seven times in eight this goes on to the next operation, skipping the checks below, so
          // undo histories have time to build up between flushes.
          if (rng() % 8) continue;
          got = c->flush();
          want = m.flush();
          break;
      }
      SCOPED_TRACE(testing::Message() << "op " << op << " " << what << " at " << idx);
      ASSERT_EQ(got, want);
      ASSERT_STREQ(c->check(), "");
      if (read_one_in == 1 || rng() % read_one_in == 0 || op == 2499) ASSERT_EQ(dump(*c), m.dump());
      // Finding: the same answer for a random value in both case modes.
      for (std::uint32_t mode = 0; mode < 2; ++mode) {
        const Val f = random_value(rng, cfg.type);
        // A marker no item index can equal at these sizes. If a find leaves its result untouched,
        // the marker is read as kNone below, so a miss matches whichever way each side reports it.
        a = b = 0xABCD;
        ASSERT_EQ(c->find(ptr(f), mode, a), m.find(f, mode, b)) << "find mode " << mode;
        ASSERT_EQ(a == 0xABCD ? kNone : a, b == 0xABCD ? kNone : b);
      }
    }
    tav::destroy(c);
  }
}
}  // namespace
