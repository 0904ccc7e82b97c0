/*
 * Resolves a cell in two layers: a record of its own wins, and otherwise the last run starting at
 * or before its row answers. Reads through find leave sharing intact, while own copies the shared
 * values into a new record on first request. The lookup is a binary search, so callers of share
 * must pass rising first rows.
 */
#include "lumgrid/core/cell_attrs.h"

#include <algorithm>
#include <new>

namespace lum {
void CellAttrs::add_column(std::uint32_t rows, const LumCellAttributes& a) {
  Column k;
  if (rows) k.runs.push_back(Run{0, a});
  cols_.push_back(std::move(k));
}

// The last run is open-ended, so an equal record there already covers the new rows, and growth
// with unchanged defaults adds no run.
void CellAttrs::share(std::uint32_t c, std::uint32_t first, const LumCellAttributes& a) {
  std::vector<Run>& runs = cols_[c].runs;
  // The record is packed: its bytes are its fields.
  if (!runs.empty() && std::memcmp(&runs.back().a, &a, sizeof a) == 0) return;
  runs.push_back(Run{first, a});
}

LumCellAttributes& CellAttrs::own_new(std::uint32_t c, std::uint32_t r, const LumCellAttributes& a) {
  return cols_[c].own.insert_or_assign(r, a).first->second;
}

// With runs starting at 0 and 10, row 9 gets the first and row 10 the second.
const LumCellAttributes* CellAttrs::shared(const Column& k, std::uint32_t r) const noexcept {
  const auto after = std::upper_bound(k.runs.begin(), k.runs.end(), r,
                                      [](std::uint32_t row, const Run& run) { return row < run.first; });
  return after == k.runs.begin() ? nullptr : &(after - 1)->a;
}

const LumCellAttributes* CellAttrs::find(std::uint32_t c, std::uint32_t r) const noexcept {
  if (c >= cols_.size()) return nullptr;
  const Column& k = cols_[c];
  if (!k.own.empty())
    if (auto it = k.own.find(r); it != k.own.end()) return &it->second;
  return shared(k, r);
}

LumCellAttributes* CellAttrs::own(std::uint32_t c, std::uint32_t r) noexcept {
  if (c >= cols_.size()) return nullptr;
  Column& k = cols_[c];
  if (auto it = k.own.find(r); it != k.own.end()) return &it->second;
  const LumCellAttributes* from = shared(k, r);
  if (!from) return nullptr;
  try {
    return &k.own.emplace(r, *from).first->second;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool CellAttrs::covers(std::uint32_t c, std::uint32_t rows) const {
  if (c >= cols_.size()) return false;
  const Column& k = cols_[c];
  for (const auto& [r, a] : k.own)
    if (r >= rows) return false;
  // Runs ascend, so checking the last start is enough.
  if (!k.runs.empty() && k.runs.back().first >= rows) return false;
  for (std::uint32_t r = 0; r < rows; ++r)
    if (!find(c, r)) return false;
  return true;
}
}  // namespace lum
