/*
 * Keeps each entry in extent_ and summed into tree_, which is one longer because its slot 0 stays
 * zero. Updates climb to the larger nodes covering an entry, and prefix sums strip the lowest set
 * bit until 0. Callers reserve before push, which does not handle a failed allocation itself.
 */
#include "lumgrid/core/extents.h"

#include "lumgrid/core/grid.h"

namespace lum {
namespace {
// Unsigned wraparound isolates the lowest set bit: 12 gives 4.
std::uint32_t lowbit(std::uint32_t i) { return i & (0u - i); }
}  // namespace

std::int32_t Extents::held(std::int32_t e) { return e < 0 ? 0 : e > kMaxExtent ? kMaxExtent : e; }

bool Extents::reserve(std::uint32_t n) noexcept {
  return room(extent_, n) && room(tree_, static_cast<std::size_t>(n) + 1);
}

void Extents::push(std::int32_t e) {
  e = held(e);
  extent_.push_back(e);
  const std::uint32_t i = size();
  std::int64_t sum = e;
  // Adds the nodes that tile the rest of the range: tree_[3] and tree_[2] for i = 4.
  for (std::uint32_t step = 1; step < lowbit(i); step <<= 1) sum += tree_[i - step];
  tree_.push_back(sum);
}

// A node covers entries up to its own index only, so dropping the last entries
// leaves the rest of the tree right.
void Extents::truncate(std::uint32_t n) {
  if (n >= size()) return;
  extent_.resize(n);
  tree_.resize(static_cast<std::size_t>(n) + 1);
}

void Extents::clear() { truncate(0); }

bool Extents::assign(const std::vector<std::int32_t>& extents) noexcept {
  const std::uint32_t n = static_cast<std::uint32_t>(extents.size());
  if (n > size() && !reserve(n)) return false;
  extent_.resize(n);
  tree_.assign(static_cast<std::size_t>(n) + 1, 0);
  for (std::uint32_t i = 1; i <= n; ++i) {
    extent_[i - 1] = held(extents[i - 1]);
    tree_[i] += extent_[i - 1];
    const std::uint32_t up = i + lowbit(i);
    // Children have smaller indices, so tree_[i] is complete when passed up.
    if (up <= n) tree_[up] += tree_[i];
  }
  return true;
}

void Extents::set(std::uint32_t i, std::int32_t e) {
  e = held(e);
  const std::int64_t delta = std::int64_t{e} - extent_[i];
  if (delta == 0) return;
  extent_[i] = e;
  // With 8 entries, changing i = 4 updates nodes 5, 6 and 8.
  for (std::uint32_t k = i + 1; k <= size(); k += lowbit(k)) tree_[k] += delta;
}

std::int64_t Extents::before(std::uint32_t i) const {
  std::int64_t sum = 0;
  for (; i > 0; i -= lowbit(i)) sum += tree_[i];
  return sum;
}

std::uint32_t Extents::first_reaching(std::int64_t v) const {
  if (v <= 0) return 0;
  const std::uint32_t n = size();
  std::uint32_t at = 0;  // before(at) < v throughout
  std::uint32_t step = 1;
  while (step <= n / 2) step <<= 1;
  // For extents 20, 20, 20 and v = 41, step 2 takes 40 and leaves 1, step 1 is refused, and the
  // result is 3.
  for (; step; step >>= 1)
    if (at + step <= n && tree_[at + step] < v) {
      at += step;
      v -= tree_[at];
    }
  return at + 1;
}
}  // namespace lum
