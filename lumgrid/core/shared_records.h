// Records of the grid's cells and rows that most of them hold as made: a cell's
// attributes (a copy of its column's defaults) and a row's record (the grid's row
// height and colours at the time). The records made by one growth are one copy,
// shared by that run of storage rows, until something writes one of them alone or
// asks for its address; only then does that row get a record of its own. A grid
// filled with values alone so costs no record bytes per cell or row, and a write
// to every record of a column changes each shared copy once. Own records never
// move until the grid is cleared, so an address handed out stays valid at least
// as long as it must. The records are packed: their bytes are their fields.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace lum {
template <class T>
class SharedRecords {
 public:
  std::uint32_t columns() const { return static_cast<std::uint32_t>(cols_.size()); }
  // A column after the last whose `rows` rows share `a`. May throw std::bad_alloc.
  void add_column(std::uint32_t rows, const T& a) {
    Column k;
    if (rows) k.runs.push_back(Run{0, a});
    cols_.push_back(std::move(k));
  }
  void drop_last_column() noexcept { cols_.pop_back(); }
  // Rows from `first` on of column c share a copy of `a`. May throw.
  void share(std::uint32_t c, std::uint32_t first, const T& a) {
    std::vector<Run>& runs = cols_[c].runs;
    if (!runs.empty() && std::memcmp(&runs.back().a, &a, sizeof a) == 0) return;
    runs.push_back(Run{first, a});
  }
  // Row r of column c gets a record of its own equal to `a`. May throw.
  T& own_new(std::uint32_t c, std::uint32_t r, const T& a) { return cols_[c].own.insert_or_assign(r, a).first->second; }
  // The row's own record, made from the copy it shares when it has none; null when
  // memory is short or the row has no record.
  T* own(std::uint32_t c, std::uint32_t r) noexcept {
    if (c >= cols_.size()) return nullptr;
    Column& k = cols_[c];
    if (auto it = k.own.find(r); it != k.own.end()) return &it->second;
    const T* from = shared(k, r);
    if (!from) return nullptr;
    try {
      return &k.own.emplace(r, *from).first->second;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  // What the row holds: its own record or the copy it shares; null when it has none.
  const T* find(std::uint32_t c, std::uint32_t r) const noexcept {
    if (c >= cols_.size()) return nullptr;
    const Column& k = cols_[c];
    if (!k.own.empty())
      if (auto it = k.own.find(r); it != k.own.end()) return &it->second;
    return shared(k, r);
  }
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
  void truncate(std::uint32_t c, std::uint32_t keep, std::uint32_t have) {
    truncate(c, keep, have, [](T&) {});
  }
  // Every record of column c, shared or own: what a write to all its rows must change.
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
  // Every row below `rows` of column c has a record, and none lies past them.
  bool covers(std::uint32_t c, std::uint32_t rows) const {
    if (c >= cols_.size()) return false;
    const Column& k = cols_[c];
    for (const auto& [r, a] : k.own)
      if (r >= rows) return false;
    if (!k.runs.empty() && k.runs.back().first >= rows) return false;
    for (std::uint32_t r = 0; r < rows; ++r)
      if (!find(c, r)) return false;
    return true;
  }
  void clear() noexcept { cols_.clear(); }

 private:
  struct Run {
    std::uint32_t first;  // the run lasts to the next run's first row
    T a;
  };
  struct Column {
    std::vector<Run> runs;                  // ascending first rows
    std::unordered_map<std::uint32_t, T> own;  // nodes stay where they are
  };
  static const T* shared(const Column& k, std::uint32_t r) noexcept {
    const auto after = std::upper_bound(k.runs.begin(), k.runs.end(), r,
                                        [](std::uint32_t row, const Run& run) { return row < run.first; });
    return after == k.runs.begin() ? nullptr : &(after - 1)->a;
  }
  std::vector<Column> cols_;
};
}  // namespace lum
