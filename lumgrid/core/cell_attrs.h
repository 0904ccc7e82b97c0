// The attributes of every cell of a grid, by storage column and storage row.
// A new cell's attributes are a copy of its column's defaults; while they have no
// borders, the cells of one growth share that copy (a run of storage rows) until
// something writes one cell's attributes alone or asks for their address, and only
// then does the cell get a record of its own. A grid filled with values alone so
// costs no attribute bytes per cell, and a write to a whole column changes each
// run once. Own records never move until the grid is cleared, so an address handed
// out stays valid at least as long as it must.
#pragma once
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "lumgrid_records.h"

namespace lum {
inline bool has_borders(const LumCellAttributes& a) { return a.left || a.right || a.top || a.bottom; }

class CellAttrs {
 public:
  std::uint32_t columns() const { return static_cast<std::uint32_t>(cols_.size()); }
  // A column after the last, whose `rows` rows share `a` (no borders). May throw std::bad_alloc.
  void add_column(std::uint32_t rows, const LumCellAttributes& a);
  void drop_last_column() noexcept { cols_.pop_back(); }
  // Rows from `first` on of column c share a copy of `a` (no borders). May throw.
  void share(std::uint32_t c, std::uint32_t first, const LumCellAttributes& a);
  // Row r of column c gets a record of its own equal to `a` (whose borders the
  // caller then replaces by its own blocks). May throw.
  LumCellAttributes& own_new(std::uint32_t c, std::uint32_t r, const LumCellAttributes& a);
  // The cell's own record, made from what it shares when it has none; null when
  // memory is short or the cell does not exist.
  LumCellAttributes* own(std::uint32_t c, std::uint32_t r) noexcept;
  // What the cell holds: its own record or the copy it shares; null when it does not exist.
  const LumCellAttributes* find(std::uint32_t c, std::uint32_t r) const noexcept;
  // Takes back the rows [keep, have) of column c, giving each own record to `f` first.
  template <class F>
  void truncate(std::uint32_t c, std::uint32_t keep, std::uint32_t have, F&& f) {
    Column& k = cols_[c];
    for (std::uint32_t r = keep; r < have && !k.own.empty(); ++r)
      if (auto it = k.own.find(r); it != k.own.end()) {
        f(it->second);
        k.own.erase(it);
      }
    while (!k.runs.empty() && k.runs.back().first >= keep) k.runs.pop_back();
  }
  // Every record of column c, shared or own: what a write to every cell must change.
  template <class F>
  void each_record(std::uint32_t c, F&& f) {
    for (Run& run : cols_[c].runs) f(run.a);
    for (auto& [r, a] : cols_[c].own) f(a);
  }
  template <class F>
  void each_own(F&& f) {
    for (Column& k : cols_)
      for (auto& [r, a] : k.own) f(a);
  }
  // Every row below `rows` of column c has attributes, and no record lies past them.
  bool covers(std::uint32_t c, std::uint32_t rows) const;
  void clear() noexcept { cols_.clear(); }

 private:
  struct Run {
    std::uint32_t first;  // the run lasts to the next run's first row
    LumCellAttributes a;
  };
  struct Column {
    std::vector<Run> runs;  // ascending first rows
    std::unordered_map<std::uint32_t, LumCellAttributes> own;  // nodes stay where they are
  };
  const LumCellAttributes* shared(const Column& k, std::uint32_t r) const noexcept;
  std::vector<Column> cols_;
};
}  // namespace lum
