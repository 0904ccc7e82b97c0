// Every allocation of an operation may fail: the operation then reports
// ERROR_OUTOFMEMORY, every later read agrees with the state before it, and
// nothing leaks.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dump.h"
#include "tavstore/core/table.h"

// Sizes no allocation can hold must come back as a failed allocation, not end
// the program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {
using tav::Column;
using tav::Table;

// Clears the fault settings when a test leaves its scope, including the early return of a failed
// ASSERT, so an armed fault cannot reach the next test.
struct FaultReset {
  ~FaultReset() { tav::faults = {}; }
};

// Builds a table whose column 0 has some history, so that shared records, the
// sort order and versions all take part.
Table* fixture(std::uint32_t type, std::uint32_t opts) {
  Table* t = nullptr;
  EXPECT_EQ(Table::create(2, t), 0u);
  // Only slot 0 is defined, so slot 1 stays free for the row that defines it. The 2 is no limit on
  // items, since seven inserts follow; fixed items are 3 bytes, which fits "abc", "xyz" and "qrs".
  EXPECT_EQ(t->define_column(0, type, opts, 2, type == tav::kFixed ? 3 : 0), 0u);
  Column* c = nullptr;
  EXPECT_EQ(t->column(0, c), 0u);
  const char* texts[] = {"kernel32", "user32", "kernel32", "gdi32", nullptr, "", "advapi32"};
  // The values repeat on purpose: "kernel32" is at items 0 and 2, longs run 0 1 2 0 1 2 0, and
  // each fixed item is "abc". Texts also bring one null and one empty string.
  for (int i = 0; i < 7; ++i) {
    const std::int32_t n = i % 3;
    const void* v = type == tav::kText ? static_cast<const void*>(texts[i])
                    : type == tav::kFixed ? static_cast<const void*>("abc") : &n;
    EXPECT_EQ(suite::guarded([&] { return c->insert(tav::kNone, v); }), 0u);
  }
  if (opts & tav::kUndo) {
    // An update followed by a step back leaves item 1 on its first value with a newer version
    // still linked, so operations start with a redo pending.
    EXPECT_EQ(suite::guarded([&] { return c->update(1, type == tav::kText ? static_cast<const void*>("shell32") : "xyz"); }), 0u);
    EXPECT_EQ(c->undo(1, false), 0u);
  }
  EXPECT_EQ(c->set_name("col"), 0u);
  return t;
}

// A slot whose lookup returns a nonzero status prints as "undefined", so defining or clearing a
// slot shows up in the comparison as well as changed items do.
std::string dump_table(Table& t) {
  std::string s = "cols=" + std::to_string(t.column_count()) + "\n";
  for (std::uint32_t i = 0; i < t.column_count(); ++i) {
    Column* c = nullptr;
    s += t.column(i, c) ? "undefined\n" : dump(*c);
  }
  return s;
}

using Op = std::function<tav::Status(Table&)>;
// Runs f on column 0 under the guard; a failed lookup is returned as it is and f does not run.
tav::Status on0(Table& t, const std::function<tav::Status(Column&)>& f) {
  Column* c = nullptr;
  if (auto st = t.column(0, c)) return st;
  return suite::guarded([&] { return f(*c); });
}

TEST(TavFaults, EveryAllocationMayFail) {
  FaultReset reset;
  // The "add long" row holds this by reference and passes its address, so it must outlive the loop
  // over the rows.
  const std::int32_t seven = 7;
  const struct {
    const char* name;
    std::uint32_t type, opts;
    Op op;
  } rows[] = {
      {"add new text", tav::kText, tav::kSorted, [](Table& t) { return on0(t, [](Column& c) { return c.insert(tav::kNone, "new one"); }); }},
      {"add shared text", tav::kText, tav::kSorted, [](Table& t) { return on0(t, [](Column& c) { return c.insert(tav::kNone, "user32"); }); }},
      {"insert in the middle", tav::kText, tav::kSorted | tav::kNoCase, [](Table& t) { return on0(t, [](Column& c) { return c.insert(2, "Mid"); }); }},
      {"update in place", tav::kText, tav::kSorted, [](Table& t) { return on0(t, [](Column& c) { return c.update(1, "a much longer text"); }); }},
      {"update shared", tav::kText, tav::kSorted, [](Table& t) { return on0(t, [](Column& c) { return c.update(0, "other"); }); }},
      {"update to a shared value", tav::kText, 0, [](Table& t) { return on0(t, [](Column& c) { return c.update(0, "gdi32"); }); }},
      {"update under undo", tav::kText, tav::kUndo | tav::kSorted, [](Table& t) { return on0(t, [](Column& c) { return c.update(3, "zzz"); }); }},
      {"set empty fixed", tav::kFixed, tav::kUndo, [](Table& t) { return on0(t, [](Column& c) { return c.set_empty(2); }); }},
      {"add long", tav::kLong, tav::kSorted | tav::kEmptyLast, [&](Table& t) { return on0(t, [&](Column& c) { return c.insert(tav::kNone, &seven); }); }},
      {"add fixed", tav::kFixed, 0, [](Table& t) { return on0(t, [](Column& c) { return c.insert(0, "qrs"); }); }},
      {"remove", tav::kText, tav::kSorted, [](Table& t) { return on0(t, [](Column& c) { return c.remove(0); }); }},
      {"flush", tav::kText, tav::kUndo | tav::kSorted, [](Table& t) { return on0(t, [](Column& c) { return c.flush(); }); }},
      {"flush fixed", tav::kFixed, tav::kUndo, [](Table& t) { return on0(t, [](Column& c) { return c.flush(); }); }},
      {"name", tav::kText, 0, [](Table& t) { return on0(t, [](Column& c) { return c.set_name("renamed"); }); }},
      {"define", tav::kText, 0, [](Table& t) { return t.define_column(0, tav::kText, tav::kSorted | tav::kUndo, 8, 0); }},
      {"define the other slot", tav::kText, 0, [](Table& t) { return t.define_column(1, tav::kFixed, tav::kSorted, 8, 16); }},
      {"clear", tav::kText, tav::kSorted, [](Table& t) { return t.clear_column(0); }},
      {"add column", tav::kText, 0, [](Table& t) { return t.add_column(); }},
      {"insert column", tav::kText, 0, [](Table& t) { return t.insert_column(0); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Each pass moves the failing allocation one further and starts from a new fixture. An
    // operation with two allocations fails at n = 0 and n = 1 and ends the loop cleanly at n = 2;
    // one that allocates nothing ends at n = 0.
    for (long n = 0;; ++n) {
      SCOPED_TRACE(n);
      // Counted before the fixture is built, so the comparison after destroy covers the fixture
      // and the operation together.
      const long blocks = tav::live_blocks;
      Table* t = fixture(r.type, r.opts);
      // Dumped before the fault is armed, so that only the operation can meet it. Dumping also
      // reads the sort order, so placements still waiting are merged here; the merge has its own
      // test below.
      const std::string before = dump_table(*t);
      tav::faults = {n, false, 0};
      const tav::Status st = r.op(*t);
      // The count has to be saved before the reset clears it, and the reset has to come before the
      // checks and dumps, which must run without injected failures.
      const long failures = tav::faults.failures;
      tav::faults = {};
      for (std::uint32_t i = 0; i < t->column_count(); ++i) {
        Column* c = nullptr;
        // Undefined slots return a nonzero status and are skipped; an empty string from check
        // means it found nothing wrong.
        if (!t->column(i, c)) EXPECT_STREQ(c->check(), "");
      }
      // A single injected failure must surface as the out-of-memory status and leave the dump
      // identical; swallowing it and returning 0 fails the test too.
      if (failures) {
        EXPECT_EQ(st, suite::kOutOfMemory);
        EXPECT_EQ(dump_table(*t), before);
      } else {
        EXPECT_EQ(st, 0u);
      }
      tav::destroy(t);
      EXPECT_EQ(tav::live_blocks, blocks);
      if (!failures) break;  // a clean run: every allocation point was tried
    }
  }
}

TEST(TavFaults, CreateAndPersistentFailure) {
  FaultReset reset;
  const long blocks = tav::live_blocks;
  for (long n = 0; n < 3; ++n) {
    tav::faults = {n, true, 0};
    Table* t = nullptr;
    const tav::Status st = Table::create(3, t);
    tav::faults = {};
    if (st) EXPECT_EQ(st, suite::kOutOfMemory);
    else tav::destroy(t);
  }
  EXPECT_EQ(tav::live_blocks, blocks);
  // Padding that fails part of the way keeps the complete null items it made.
  Table* t = fixture(tav::kText, tav::kSorted);
  Column* c = nullptr;
  ASSERT_EQ(t->column(0, c), 0u);
  tav::faults = {20, true, 0};
  EXPECT_EQ(suite::guarded([&] { return c->insert(5000, "far"); }), suite::kOutOfMemory);
  tav::faults = {};
  EXPECT_GT(c->item_count(), 7u);
  EXPECT_LT(c->item_count(), 5001u);
  EXPECT_STREQ(c->check(), "");
  // A size no allocation can hold fails cleanly too.
  EXPECT_EQ(t->define_column(1, tav::kFixed, 0, 0xFFFFFFFFu, 0xFFFFFFFFu), suite::kOutOfMemory);
  EXPECT_EQ(t->define_column(1, tav::kText, 0, 0xFFFFFFFFu, 0), suite::kOutOfMemory);
  tav::destroy(t);
  EXPECT_EQ(tav::live_blocks, blocks);
}
// A sorted column merges its placements into the order when the order is read, or
// when an item placed long ago must come out of it. Every allocation of that merge
// may fail: the call says so and the column reads as its twin that never failed.
TEST(TavFaults, SettlingTheOrderMayFail) {
  FaultReset reset;
  auto build = [](std::uint32_t opts) {
    Column* c = nullptr;
    EXPECT_EQ(Column::define(tav::kText, opts, 4, 0, c), 0u);
    for (int i = 0; i < 100; ++i) {
      const std::string v = i % 7 == 0 ? "" : "item " + std::to_string(i * 37 % 23);
      EXPECT_EQ(suite::guarded([&] { return c->insert(tav::kNone, i % 11 == 0 ? nullptr : v.c_str()); }), 0u);
      // Item 1 is placed again early; the later items leave it too far from the
      // end of the unplaced list to take it out without settling the order.
      if (i == 20) EXPECT_EQ(suite::guarded([&] { return c->update(1, "early"); }), 0u);
    }
    return c;
  };
  std::uint32_t out = 0;
  const struct {
    const char* name;
    std::uint32_t opts;
    std::function<tav::Status(Column&)> op;
  } rows[] = {
      {"read a sort index", tav::kSorted, [&](Column& c) { return c.item_from_sort(5, out); }},
      {"read with blanks last", tav::kSorted | tav::kEmptyLast | tav::kNoCase, [&](Column& c) { return c.sort_from_item(3, out); }},
      {"remove one placed long ago", tav::kSorted, [](Column& c) { return c.remove(1); }},
      {"update one placed long ago", tav::kSorted, [](Column& c) { return c.update(1, "moved"); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    for (long n = 0;; ++n) {
      SCOPED_TRACE(n);
      const long blocks = tav::live_blocks;
      Column* a = build(r.opts);
      Column* twin = build(r.opts);
      tav::faults = {n, false, 0};
      const tav::Status st = suite::guarded([&] { return r.op(*a); });
      const long failures = tav::faults.failures;
      tav::faults = {};
      EXPECT_STREQ(a->check(), "");
      if (failures) EXPECT_EQ(st, suite::kOutOfMemory);
      else EXPECT_EQ(st, suite::guarded([&] { return r.op(*twin); }));
      EXPECT_EQ(dump(*a), dump(*twin));
      tav::destroy(a);
      tav::destroy(twin);
      EXPECT_EQ(tav::live_blocks, blocks);
      if (!failures) {
        EXPECT_GT(n, 0) << "the operation took no memory: nothing was merged";
        break;
      }
    }
  }
}

}  // namespace
