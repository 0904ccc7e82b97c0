// Binds the grid's core to the table engine directly (no DLL), and stands in for the
// platform: colours are fixed, a text is 7 pixels per character wide, dates come
// out as "D<mode>/<packed value>", binary digits as zonutil writes them. A test can make the n-th item addition fail.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lumgrid/core/binding.h"
#include "lumgrid/core/grid.h"
#include "tavstore/core/table.h"

namespace lumtest {
using lum::Status;

// Passes each call of the grid on to the engine and hands the engine's status back. A table handle
// is the engine's own table pointer under an opaque type, and the calls that work on a column's
// contents find it through col() and answer 87 or null when there is none.
class EngineTables : public lum::Tables {
 public:
  // Compared with the running count in adds, so 2 makes the third call fail. At -1 no call
  // matches, as the count starts at 0.
  int fail_add_at = -1;  // the add_item call (counted from 0) that fails with 14
  int adds = 0;
  // Tables created less tables destroyed, so a test can look for 0 once the grid is gone.
  int live_tables = 0;

  // The cast is unchecked, so the handle has to be one that create() gave out and destroy() has
  // not yet taken.
  static tav::Table* table(lum::Table t) { return static_cast<tav::Table*>(t); }
  static tav::Column* col(lum::Table t, std::uint32_t c) {
    tav::Column* out = nullptr;
    return table(t)->column(c, out) == 0 ? out : nullptr;
  }
  // Gives 0xFFFFFFFF for a column that doesn't exist, which keeps it apart from an empty column's
  // 0.
  std::uint32_t count(lum::Table t, std::uint32_t c) {
    tav::Column* k = col(t, c);
    return k ? k->item_count() : 0xFFFFFFFFu;
  }

  // On failure the caller's handle is left as it was and nothing is counted.
  Status create(std::uint32_t columns, lum::Table& out) override {
    tav::Table* t = nullptr;
    Status st = tav::Table::create(columns, t);
    if (st == 0) {
      out = t;
      ++live_tables;
    }
    return st;
  }
  void destroy(lum::Table t) override {
    tav::destroy(table(t));
    --live_tables;
  }
  Status add_column(lum::Table t) override { return table(t)->add_column(); }
  Status delete_column(lum::Table t, std::uint32_t c) override { return table(t)->delete_column(c); }
  Status define(lum::Table t, std::uint32_t c, std::uint32_t type, std::uint32_t options, std::uint32_t growth,
                std::uint32_t fixed) override {
    return table(t)->define_column(c, type, options, growth, fixed);
  }
  void set_name(lum::Table t, std::uint32_t c, const char* name) override {
    if (tav::Column* k = col(t, c)) k->set_name(name);
  }
  // A column without a name gives the same 87 as a missing column. get_name() tells the two apart,
  // with 14 for the unnamed one.
  Status name_length(lum::Table t, std::uint32_t c, std::uint32_t& out) override {
    tav::Column* k = col(t, c);
    if (!k || !k->has_name()) return 87;
    out = k->name_length();
    return 0;
  }
  Status get_name(lum::Table t, std::uint32_t c, char* buffer) override {
    tav::Column* k = col(t, c);
    if (!k) return 87;
    // Copies the terminator too, so the buffer needs name_length() + 1 bytes. The copy comes
    // before the name check, so the buffer is written even when 14 is returned.
    std::memcpy(buffer, k->name(), k->name_length() + 1);
    return k->has_name() ? 0 : 14;
  }
  Status data_type(lum::Table t, std::uint32_t c, std::uint32_t& out) override {
    tav::Column* k = col(t, c);
    if (!k) return 87;
    out = k->type();
    return 0;
  }
  Status options(lum::Table t, std::uint32_t c, std::uint32_t& out) override {
    tav::Column* k = col(t, c);
    if (!k) return 87;
    out = k->options();
    return 0;
  }
  Status add_item(lum::Table t, std::uint32_t c, const void* value) override {
    // The count goes up on every call, for all tables and columns together and before the column
    // is looked up. A failed call is counted too, so the next one goes through to the engine
    // again.
    if (adds++ == fail_add_at) return 14;
    tav::Column* k = col(t, c);
    return k ? k->insert(tav::kNone, value) : 87;
  }
  Status remove_item(lum::Table t, std::uint32_t c, std::uint32_t item) override {
    tav::Column* k = col(t, c);
    return k ? k->remove(item) : 87;
  }
  Status update_item(lum::Table t, std::uint32_t c, std::uint32_t item, const void* value) override {
    tav::Column* k = col(t, c);
    return k ? k->update(item, value) : 87;
  }
  Status get_item(lum::Table t, std::uint32_t c, std::uint32_t item, void* buffer) override {
    tav::Column* k = col(t, c);
    return k ? k->copy_out(0, item, buffer) : 87;
  }
  Status item_from_sort(lum::Table t, std::uint32_t c, std::uint32_t sort, std::uint32_t& out) override {
    tav::Column* k = col(t, c);
    return k ? k->item_from_sort(sort, out) : 87;
  }
  // A missing column and a failed lookup both become null, so the caller gets no status to tell
  // them apart.
  const void* ptr(lum::Table t, std::uint32_t c, std::uint32_t item) override {
    tav::Column* k = col(t, c);
    const void* p = nullptr;
    return k && k->pointer(0, item, p) == 0 ? p : nullptr;
  }
};

class FakePlatform : public lum::Platform {
 public:
  // Goes up in alloc_line() and down in free_line(), so a value other than 0 at the end shows
  // lines not given back.
  int lines_alive = 0;
  bool fail_alloc = false;
  std::uint32_t text_color = 0x111111;
  // Lets a test see how often the colour was asked for, for example whether it is read again after
  // text_color was changed.
  int color_reads = 0;
  std::uint32_t window_text_color() override {
    ++color_reads;
    return text_color;
  }
  std::uint32_t button_face_color() override { return 0x222222; }
  void* alloc_line() override {
    if (fail_alloc) return nullptr;
    ++lines_alive;
    // The line comes zeroed and must go back through free_line(), which matches calloc with free
    // and keeps the count right.
    return std::calloc(1, sizeof(LumLineSpec));
  }
  void free_line(void* p) override {
    --lines_alive;
    std::free(p);
  }
  bool measure_on_window(const char* text, std::uint32_t& w) override {
    // Width depends on length alone, so "abc" measures 21 whatever its letters.
    w = 7 * static_cast<std::uint32_t>(std::strlen(text));
    return true;
  }
  std::int32_t vscroll_width() override { return 17; }
  void binary_text(std::uint32_t value, unsigned width, char* out) override {
    // Bit i lands at position width - 1 - i, so 5 at width 4 gives "0101". Bits above the width
    // are dropped. The buffer needs width + 1 characters, and the width may not exceed 32, since a
    // longer shift is undefined.
    for (unsigned i = 0; i < width; ++i) out[width - 1 - i] = (value >> i) & 1 ? '1' : '0';
    out[width] = 0;
  }
  // Unpacks fields from the low end: 6 bits of minute, 5 of hour, 5 of day, 4 of month, and the
  // top 12 for the year. For example, 0x7D0 in the top 12 bits gives the year 2000. Nothing is
  // range checked, so a minute of 63 is passed on.
  bool time_parts(std::uint32_t t, lum::TimeParts& p) override {
    p.minute = t & 0x3F;
    p.hour = (t >> 6) & 0x1F;
    p.day = (t >> 11) & 0x1F;
    p.month = (t >> 16) & 0xF;
    p.year = static_cast<std::uint16_t>(t >> 20);
    return true;
  }
  bool date_text(std::uint32_t t, std::uint32_t mode, char* out) override {
    // The buffer must hold 80 characters. Mode 1 with the value 42 gives "D1/42", so a test can
    // read both arguments back from the text.
    std::snprintf(out, 80, "D%u/%u", mode, t);
    return true;
  }
};

class FakePass : public lum::Pass {
 public:
  char sep = ',';
  // Counts the calls, so a test can tell whether the separator is fetched once in a pass or again
  // for each number.
  int separator_reads = 0;
  char thousands_separator() override {
    ++separator_reads;
    return sep;
  }
  // Uses the same 7 pixels per character as measure_on_window(), so a text has one width whichever
  // way the grid measures it.
  bool measure(const char* text, std::uint32_t& w) override {
    w = 7 * static_cast<std::uint32_t>(std::strlen(text));
    return true;
  }
};
}  // namespace lumtest
