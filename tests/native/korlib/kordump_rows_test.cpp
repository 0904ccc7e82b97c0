// kordump's packed table rows and the printers over them: what goes in comes
// back out, field for field and byte for byte in both outputs, whatever the
// cell holds and wherever the blocks end; widths kept while adding equal the
// ones measured at print time; output handed on in blocks equals output made
// whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tools/kordump/tables.h"

using namespace kordump;

namespace {
Cell with(Cell c, const char* suffix, std::string text, std::vector<std::string> flag_names = {},
          std::string shown_text = {}) {
  c.suffix = suffix;
  c.text = std::move(text);
  c.flags = std::move(flag_names);
  c.shown = std::move(shown_text);
  return c;
}

// Cells of every kind and part: numbers at the edges of the stored sizes,
// texts around the length that takes a longer length field, each character
// the outputs escape, flags, shown texts and suffixes.
std::vector<Cell> varied_cells() {
  std::vector<Cell> v = {none(), unavailable(), text(""), text("x"), text(std::string(254, 'a')),
                         text(std::string(255, 'b')), text(std::string(300, 'c')), text("d\xC3\xA9j\xC3\xA0"),
                         text("tab\there"), text("quote\"back\\slash"), text("del\x7F"), truth(true), truth(false),
                         sint(-1), sint(std::numeric_limits<std::int64_t>::min()),
                         sint(std::numeric_limits<std::int64_t>::max()),
                         time_stamp(1600000000), flags(0x2102, 4, {{0x2000, "DLL"}, {0x0002, "EXE"}})};
  for (std::uint64_t n : {0ull, 1ull, 0xFFFFull, 0x10000ull, 0xFFFFFFFFull, 0x100000000ull, ~0ull}) {
    v.push_back(num(n));
    v.push_back(hex(n, 2));
    v.push_back(hex(n, 8));
  }
  v.push_back(named(hex(3, 2), "name with \x01 control"));
  v.push_back(with(num(14), "", "", {}, "14-100"));
  v.push_back(with(hex(0xC00, 4), "_names", "", {"CODE", "DPL3", std::string(260, 'F')}));
  v.push_back(with(text("t"), "_name", "ignored in JSON"));
  return v;
}

std::string field_json(const CellView& c) {
  std::string o;
  json_field(o, "k", c);
  return o;
}

// A report of file "f" holding the one table, printed by `print`.
template <class Print>
std::string printed(Print print, const Table& t, const Drain* drain) {
  Report r;
  r.file = "f";
  r.tables.push_back(t);
  std::string o;
  print(o, r, drain);
  return o;
}
std::string text_of(const Table& t, const Drain* drain = nullptr) { return printed(print_text, t, drain); }
std::string json_of(const Table& t, const Drain* drain = nullptr) { return printed(print_json, t, drain); }
}  // namespace

// A stored cell reads back as the Cell it was, and shows the same in both outputs
// as the Cell itself (whose texts the printers scan: a wrong "needs no escape"
// mark on the stored one shows here).
TEST(KordumpRows, CellsComeBackAsTheyWent) {
  const std::vector<Cell> cells = varied_cells();
  Rows rows;
  for (const Cell& c : cells) rows.add(c);
  ASSERT_EQ(rows.size(), cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(i);
    const Cell& want = cells[i];
    ASSERT_EQ(rows[i].size(), 1u);
    const Cell got = to_cell(rows[i][0]);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.digits, want.digits);
    EXPECT_EQ(got.n, want.n);
    EXPECT_STREQ(got.suffix.s, want.suffix.s);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.shown, want.shown);
    EXPECT_EQ(shown(rows[i][0]), shown(want));
    EXPECT_EQ(field_json(rows[i][0]), field_json(want));
  }
}

// Each character the outputs escape, at every place in texts of 1 to 20 bytes:
// the eight-bytes-at-a-time scans must see it in a whole word and in the short
// last one alike.
TEST(KordumpRows, EscapesFoundAnywhereInAText) {
  for (const char special : {'\x01', '\x1F', '\x7F', '"', '\\'})
    for (std::size_t size = 1; size <= 20; ++size)
      for (std::size_t at = 0; at < size; ++at) {
        std::string s(size, 'n');
        s[at] = special;
        SCOPED_TRACE(testing::Message() << int(special) << " at " << at << " of " << size);
        Rows rows;
        rows.add(text(s));
        rows.add(text_view(s));
        rows.add(record_field(s.c_str(), s.size()));
        for (std::size_t r = 0; r < rows.size(); ++r) {
          EXPECT_EQ(shown(rows[r][0]), shown(text(s)));
          EXPECT_EQ(field_json(rows[r][0]), field_json(text(s)));
        }
      }
}

// Record fields: cut at the field's size without a NUL, empty, and bytes beyond
// ASCII made UTF-8 as file_text says.
TEST(KordumpRows, RecordFields) {
  const char full[4] = {'a', 'b', 'c', 'd'};  // no NUL
  const char high[] = "caf\xE9";
  Rows rows;
  rows.add(record_field(full, 4), record_field(full, 2), record_field("", 260), record_field(high, 8));
  EXPECT_EQ(rows[0][0].text, "abcd");
  EXPECT_EQ(rows[0][1].text, "ab");
  EXPECT_EQ(rows[0][2].kind, Cell::kText);
  EXPECT_EQ(rows[0][2].text, "");
  EXPECT_EQ(rows[0][3].text, latin1("caf\xE9"));
  EXPECT_EQ(rows[0][3].text, "caf\xC3\xA9");
}

// Rows longer than a block, and many rows across block ends: each row stays
// whole and in order.
TEST(KordumpRows, RowsAcrossBlocks) {
  Rows rows;
  for (std::uint32_t i = 0; i < 5000; ++i)
    rows.add(num(i), text(std::string(i % 7 == 0 ? 3000 : i % 40, static_cast<char>('a' + i % 26))),
             hex(i * 2654435761u, 8));
  ASSERT_EQ(rows.size(), 5000u);
  std::uint32_t i = 0;
  for (const RowView row : rows) {
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0].n, i);
    EXPECT_EQ(row[1].text, std::string(i % 7 == 0 ? 3000 : i % 40, static_cast<char>('a' + i % 26)));
    EXPECT_EQ(row[2].n, static_cast<std::uint32_t>(i * 2654435761u));
    ++i;
  }
  EXPECT_THROW(rows.at(5000), std::out_of_range);
  EXPECT_THROW(rows[0].at(3), std::out_of_range);
}

// A copy keeps its rows when the original grows; a moved-from table is empty
// and takes rows again.
TEST(KordumpRows, CopiesAndMoves) {
  Rows a;
  a.add(num(1), text("one"));
  Rows copy = a;
  a.add(num(2), text("two"));
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy[0][1].text, "one");
  Rows moved = std::move(a);
  EXPECT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[1][1].text, "two");
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): a moved-from table is empty by contract
  a.add(text("again"));
  EXPECT_EQ(a[0][0].text, "again");
  copy = moved;
  EXPECT_EQ(copy.size(), 2u);
  EXPECT_EQ(moved.size(), 2u);
}

// Stored rows are read through views: writing into a cell of a table does not
// compile (it would write into a temporary and be lost).
TEST(KordumpRows, StoredCellsAreReadOnly) {
  using StoredCell = decltype(std::declval<const Rows&>()[0][0]);
  static_assert(!std::is_assignable_v<decltype((std::declval<StoredCell>().text)), std::string_view>);
  static_assert(!std::is_assignable_v<decltype((std::declval<StoredCell>().n)), std::uint64_t>);
  static_assert(!std::is_assignable_v<StoredCell, CellView>);
  Rows rows;
  rows.add(text("kept"));
  CellView copy = rows[0][0];  // a copy of the view may change; the table does not
  copy.text = "changed";
  EXPECT_EQ(rows[0][0].text, "kept");
}

// The widths rows keep as they are added give the same text as widths measured
// at print time, over cells of every sort, short and long rows, an empty last
// column; and the layout itself, on a small table.
TEST(KordumpRows, WidthsKeptWhileAddingPrintAsMeasured) {
  const std::vector<Cell> cells = varied_cells();
  auto table = [&](bool measure) {
    Table t{"t", {"a", "b", "c"}, Rows(measure), false, 0, {}};
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i % 5 == 0) t.rows.push_back({cells[i]});  // a short row
      else if (i % 5 == 1) t.rows.push_back({cells[i], cells[(i + 7) % cells.size()], text(""), num(9)});  // long
      else t.rows.push_back({cells[(i + 3) % cells.size()], cells[i], text("")});
    }
    return t;
  };
  std::string computed, kept;
  {
    const Table t = table(false);
    EXPECT_FALSE(t.rows.measured());
    computed = text_of(t);
  }
  {
    const Table t = table(true);
    EXPECT_TRUE(t.rows.measured());
    kept = text_of(t);
  }
  EXPECT_EQ(kept, computed);
  // Each sort of cell the widest of its column (no long text standing over it).
  for (const Cell& c : cells) {
    SCOPED_TRACE(shown(c));
    auto small = [&](bool measure) {
      Table t{"t", {"a", "b"}, Rows(measure), false, 0, {}};
      t.rows.add(text("x"), c);
      t.rows.add(c, text("y"));
      return t;
    };
    const std::string want = text_of(small(false));
    EXPECT_EQ(text_of(small(true)), want);
  }

  for (const bool measuring : {false, true}) {
    Table t{"small_table", {"ordinal", "address", "name", "last"}, Rows(measuring), false, 0, {}};
    t.rows.add(num(7), hex(0x1000), text("alpha"), text(""));
    t.rows.add(num(12345678), hex(0x10, 4), text("b"), text("z"));
    t.rows.push_back({num(3)});
    EXPECT_EQ(text_of(t),
              "f\n\n  small table (3)\n"
              "    ordinal  address    name  last\n"
              "    7        0x00001000 alpha\n"
              "    12345678 0x0010     b     z\n"
              "    3\n\n")
        << "measuring " << measuring;
  }
}

// Output handed on in blocks, as the tool writes a large report, is the output
// made whole, in both forms; blocks are handed on between rows.
TEST(KordumpRows, DrainedOutputIsTheWholeOutput) {
  Table t{"many", {"ordinal", "address", "kind", "name", "forwarder"}, Rows(true), false, 0, {}};
  for (std::uint32_t i = 0; i < 20000; ++i)
    t.rows.add(num(i + 1), hex(0x1000 + 16 * i), text_view("named"), text("Function" + std::to_string(i * 7919 % 65000)),
               text(i % 1000 ? "" : "OTHER.Forwarded"));
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    const std::string whole = json ? json_of(t) : text_of(t);
    ASSERT_GT(whole.size(), 2 * kDrainBlock);
    std::string drained;
    std::size_t blocks = 0;
    const Drain drain = [&](std::string_view s) {
      EXPECT_GE(s.size(), kDrainBlock);
      drained += s;
      ++blocks;
    };
    std::string rest = json ? json_of(t, &drain) : text_of(t, &drain);
    EXPECT_GE(blocks, 2u);
    EXPECT_LT(rest.size(), kDrainBlock + 4096);
    drained += rest;
    EXPECT_EQ(drained, whole);
  }
}

// Numbers written by hand (two digits at a time, hex in place) as the C library
// writes them, at the edges of every width.
TEST(KordumpRows, NumbersAtTheirEdges) {
  std::vector<std::uint64_t> values = {0, ~0ull, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min())};
  for (std::uint64_t p = 1; p <= 1000000000000000000ull; p *= 10) {
    values.push_back(p - 1);
    values.push_back(p);
    values.push_back(p + 1);
  }
  for (int bits = 1; bits < 64; ++bits) values.push_back(1ull << bits);
  for (const std::uint64_t v : values) {
    SCOPED_TRACE(v);
    char b[64];
    std::snprintf(b, sizeof b, "%llu", static_cast<unsigned long long>(v));
    EXPECT_EQ(shown(num(v)), b);
    std::snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
    EXPECT_EQ(shown(sint(static_cast<std::int64_t>(v))), b);
    for (const int digits : {0, 2, 8, 16}) {
      std::snprintf(b, sizeof b, "0x%0*llX", digits ? digits : 1, static_cast<unsigned long long>(v));
      EXPECT_EQ(shown(hex(v, digits)), b) << digits;
    }
    Counter size;
    shown_to(size, CellView(hex(v, 4)));
    EXPECT_EQ(size.n, shown(hex(v, 4)).size());
  }
}

// Runs of unused NE entries fold into one row each, also at the table's ends;
// without folding every entry keeps its row.
TEST(KordumpRows, UnusedEntriesFold) {
  auto entries = [] {
    Table t{"entries", {"ordinal", "kind", "name"}, {}, false, 0, {}};
    const char* kinds[] = {"unused", "movable", "unused", "unused", "unused", "fixed", "unused"};
    for (int i = 0; i < 7; ++i) t.rows.add(num(i + 1), text(kinds[i]), text(i == 1 ? "WEP" : ""));
    return t;
  };
  Table folded = entries();
  fold_unused_entries(folded);
  ASSERT_EQ(folded.columns.back(), "count");
  std::vector<std::string> got;
  for (const RowView row : folded.rows) {
    ASSERT_EQ(row.size(), 4u);
    got.push_back(shown(row[0]) + " " + shown(row[1]) + " " + shown(row[2]) + " " + shown(row[3]));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"1 unused  1", "2 movable WEP 1", "3-5 unused  3", "6 fixed  1",
                                           "7 unused  1"}));
  EXPECT_EQ(folded.rows[2][0].n, 3u);  // the number stays the first ordinal

  Table all = entries();
  fold_unused_entries(all, false);
  ASSERT_EQ(all.rows.size(), 7u);
  for (const RowView row : all.rows) EXPECT_EQ(row[3].n, 1u);
}
