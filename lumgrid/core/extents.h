// Positions along one axis of a grid: the extent of every display position in a
// Fenwick tree of their sums, so that the offset of a position, the position at an
// offset and the total each cost O(log n) and no walk over the rows. Extents are
// held to [0, kMaxExtent] as they come in, so the sums, taken in 64 bits, stay far
// from overflowing for any count a 32-bit index allows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lum {
class Extents {
 public:
  std::uint32_t size() const { return static_cast<std::uint32_t>(extent_.size()); }
  // Room for n entries, so that push cannot fail; false when memory is short.
  bool reserve(std::uint32_t n) noexcept;
  // Room for n items in v, growing by half so that a row at a time stays linear.
  template <class T>
  static bool room(std::vector<T>& v, std::size_t n) noexcept {
    if (n <= v.capacity()) return true;
    const std::size_t grown = v.capacity() + v.capacity() / 2;
    try {
      v.reserve(n > grown ? n : grown);
    } catch (...) {
      return false;
    }
    return true;
  }
  void push(std::int32_t e);  // within the reserved room
  void truncate(std::uint32_t n);
  void clear();
  // All entries at once (a new display order): linear.
  bool assign(const std::vector<std::int32_t>& extents) noexcept;
  void set(std::uint32_t i, std::int32_t e);
  std::int32_t at(std::uint32_t i) const { return extent_[i]; }
  // Sum of the entries before i (i up to size()).
  std::int64_t before(std::uint32_t i) const;
  std::int64_t total() const { return before(size()); }
  // The least k in [0, size()] with before(k) >= v; size() + 1 when even the total
  // falls short. The sums never fall, so this is where a running sum first reaches v.
  std::uint32_t first_reaching(std::int64_t v) const;

  static std::int32_t held(std::int32_t e);

 private:
  std::vector<std::int32_t> extent_;
  std::vector<std::int64_t> tree_{0};  // 1-based; tree_[i] sums (i - lowbit(i), i]
};
}  // namespace lum
