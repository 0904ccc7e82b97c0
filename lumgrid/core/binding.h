// What the grid's core needs from outside: the table store that holds every
// grid's layout, values and attributes, and a few platform services (system
// colours, text measuring, the user's date formats, heap blocks for borders).
// The DLL binds these to tavstore, zonutil and Win32; the native tests bind the
// store to the table engine itself.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/status.h"

namespace lum {
using suite::Status;
using Table = void*;  // an opaque table object of the store

class Tables {
 public:
  virtual ~Tables() = default;
  virtual Status create(std::uint32_t columns, Table& out) = 0;
  virtual void destroy(Table t) = 0;
  virtual Status add_column(Table t) = 0;
  virtual Status delete_column(Table t, std::uint32_t col) = 0;
  virtual Status define(Table t, std::uint32_t col, std::uint32_t type, std::uint32_t options,
                        std::uint32_t growth, std::uint32_t fixed_len) = 0;
  virtual void set_name(Table t, std::uint32_t col, const char* name) = 0;
  // The name's length in characters, then the name into a buffer of at least length + 1.
  virtual Status name_length(Table t, std::uint32_t col, std::uint32_t& out) = 0;
  virtual Status get_name(Table t, std::uint32_t col, char* buffer) = 0;
  virtual Status data_type(Table t, std::uint32_t col, std::uint32_t& out) = 0;
  virtual Status options(Table t, std::uint32_t col, std::uint32_t& out) = 0;
  virtual Status add_item(Table t, std::uint32_t col, const void* value) = 0;
  virtual Status remove_item(Table t, std::uint32_t col, std::uint32_t item) = 0;
  virtual Status update_item(Table t, std::uint32_t col, std::uint32_t item, const void* value) = 0;
  virtual Status get_item(Table t, std::uint32_t col, std::uint32_t item, void* buffer) = 0;
  // The item at a position of the column's sort order.
  virtual Status item_from_sort(Table t, std::uint32_t col, std::uint32_t sort, std::uint32_t& out) = 0;
  // Address of the stored value; null for a value of length 0 and on failure.
  virtual const void* ptr(Table t, std::uint32_t col, std::uint32_t item) = 0;
};

// Parts of a packed time value.
struct TimeParts {
  std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual std::uint32_t window_text_color() = 0;
  virtual std::uint32_t button_face_color() = 0;
  // A zero-filled 10-byte block for a cell border, and its release.
  virtual void* alloc_line() = 0;
  virtual void free_line(void* p) = 0;
  // Width of a text in the grid's font on the window, for the row bar.
  virtual bool measure_on_window(const char* text, std::uint32_t& width) = 0;
  virtual std::int32_t vscroll_width() = 0;
  // Binary digits of the low `width` bits (8, 16 or 32), most significant first,
  // and a NUL: width + 1 bytes.
  virtual void binary_text(std::uint32_t value, unsigned width, char* out) = 0;
  virtual bool time_parts(std::uint32_t tav_time, TimeParts& out) = 0;
  // The user's date and time text: mode 1 short date, 2 long date; 80 bytes.
  virtual bool date_text(std::uint32_t tav_time, std::uint32_t mode, char* out80) = 0;
};

// Services of one paint, autosize or save pass: the separator is read once per pass.
class Pass {
 public:
  virtual ~Pass() = default;
  virtual char thousands_separator() = 0;  // 0: no grouping
  // Width of a text in the grid's font on the pass's device context.
  virtual bool measure(const char* text, std::uint32_t& width) = 0;
};
}  // namespace lum
