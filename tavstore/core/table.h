// A table object: a row of column slots, each undefined or holding a column.
// The object's lock lives in the Windows shell, which wraps every column and item
// call; this part is plain data and single-threaded.
#pragma once
#include <cstdint>

#include "common/guard.h"

#include "tavstore/core/column.h"

namespace tav {
class Table {
 public:
  static Status create(std::uint32_t count, Table*& out);
  ~Table();
  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  std::uint32_t column_count() const { return static_cast<std::uint32_t>(cols_.size()); }
  Status add_column();
  Status insert_column(std::uint32_t pos);
  Status delete_column(std::uint32_t col);
  Status define_column(std::uint32_t col, std::uint32_t type, std::uint32_t options,
                       std::uint32_t growth, std::uint32_t fixed_len);
  Status clear_column(std::uint32_t col);
  Status swap_columns(std::uint32_t a, std::uint32_t b);
  // Moves every column of `source` to the end of this table; source keeps none.
  Status merge(Table& source);

  // A defined column, or the status the caller reports.
  Status column(std::uint32_t col, Column*& out) const;

 private:
  Vec<Column*> cols_;
};

using suite::guarded;
}  // namespace tav
