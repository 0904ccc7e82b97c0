/*
 * Owns a row of column pointers in which null marks an undefined slot. Calls that may allocate run
 * inside guarded and take their memory before they change the row, so a failure leaves it as it
 * was. Inserting and deleting shift the later slots, so a column number a caller holds may name
 * another column afterwards.
 */
#include "tavstore/core/table.h"

#include <utility>

namespace tav {
Status Table::create(std::uint32_t count, Table*& out) {
  if (count == 0) return suite::kInvalidParameter;
  return guarded([&]() -> Status {
    Table* t = make<Table>();
    try {
      // The caller has no pointer to t yet, so a throw here has to free it on the spot.
      t->cols_.assign(count, nullptr);
    } catch (...) {
      destroy(t);
      throw;
    }
    out = t;
    return suite::kOk;
  });
}

Table::~Table() {
  for (Column* c : cols_) destroy(c);
}

Status Table::column(std::uint32_t col, Column*& out) const {
  if (col >= cols_.size() || !cols_[col]) return suite::kInvalidParameter;
  out = cols_[col];
  return suite::kOk;
}

Status Table::add_column() {
  return guarded([&]() -> Status {
    reserve_blocks(cols_, cols_.size() + 1, 1);
    cols_.push_back(nullptr);
    return suite::kOk;
  });
}

Status Table::insert_column(std::uint32_t pos) {
  // pos has to name an existing slot: with three columns, 3 is refused, and add_column does the
  // appending.
  if (pos >= cols_.size()) return suite::kInvalidParameter;
  return guarded([&]() -> Status {
    reserve_blocks(cols_, cols_.size() + 1, 1);
    cols_.insert(cols_.begin() + pos, nullptr);
    return suite::kOk;
  });
}

Status Table::delete_column(std::uint32_t col) {
  if (col >= cols_.size()) return suite::kInvalidParameter;
  destroy(cols_[col]);  // whatever its protected mark says
  cols_.erase(cols_.begin() + col);
  return suite::kOk;
}

Status Table::define_column(std::uint32_t col, std::uint32_t type, std::uint32_t options,
                            std::uint32_t growth, std::uint32_t fixed_len) {
  if (col >= cols_.size()) return suite::kInvalidParameter;
  return guarded([&]() -> Status {
    Column* c = nullptr;
    if (auto st = Column::define(type, options, growth, fixed_len, c)) return st;
    // An undefined slot yields null here, which destroy accepts.
    destroy(std::exchange(cols_[col], c));
    return suite::kOk;
  });
}

Status Table::clear_column(std::uint32_t col) {
  Column* old = nullptr;
  if (auto st = column(col, old)) return st;
  if (old->is_protected()) return kProtectedError;
  // The fresh column is made before the old one goes, so a failure changes nothing.
  return guarded([&]() -> Status {
    Column* c = nullptr;
    // Only these four settings carry over; whatever else the old column held goes with it.
    if (auto st = Column::define(old->type(), old->options(), old->growth(), old->fixed_len(), c)) return st;
    destroy(std::exchange(cols_[col], c));
    return suite::kOk;
  });
}

Status Table::swap_columns(std::uint32_t a, std::uint32_t b) {
  if (a >= cols_.size() || b >= cols_.size()) return suite::kInvalidParameter;
  std::swap(cols_[a], cols_[b]);
  return suite::kOk;
}

Status Table::merge(Table& source) {
  if (&source == this) return suite::kInvalidParameter;  // would own its columns twice
  return guarded([&]() -> Status {
    // With the room taken here, the insert below cannot throw. Column i of the source becomes
    // column i plus the old count.
    reserve_blocks(cols_, cols_.size() + source.cols_.size(), 1);
    cols_.insert(cols_.end(), source.cols_.begin(), source.cols_.end());
    // The columns now belong here alone; the source is left with no slots, so
    // destroying it later frees nothing twice.
    source.cols_.clear();
    return suite::kOk;
  });
}
}  // namespace tav
