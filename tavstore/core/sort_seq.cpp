/*
 * Maps sort positions to items and back through blocks of entries held in a pool. Three arrays run
 * parallel by rank: `order_` names each block, `heads_` copies its first entry, and `fen_` sums
 * the sizes. A position is resolved by `locate`; an item goes the other way, from `where_` to its
 * block and that block's rank, then through `prefix`. Changes must keep all of these in step
 * without allocating, so the matching reserve call comes first. A new item needs `open_item`
 * before `insert`, and a departing one `erase` before `close_item`.
 */
#include "tavstore/core/sort_seq.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tav {
// Clearing the lowest set bit at each step visits the tree nodes that together cover ranks 0 to
// rank-1; rank 6 adds `fen_[6]` and `fen_[4]`.
std::uint32_t SortSeq::prefix(std::uint32_t rank) const {
  std::uint32_t s = 0;
  for (std::uint32_t i = rank; i > 0; i -= i & (0u - i)) s += fen_[i];
  return s;
}

// A negative `d` becomes a large unsigned number, and the addition wraps modulo 2^32 to the right
// smaller count.
void SortSeq::fen_add(std::uint32_t rank, std::int32_t d) noexcept {
  const std::uint32_t nb = static_cast<std::uint32_t>(order_.size());
  for (std::uint32_t i = rank + 1; i <= nb; i += i & (0u - i)) fen_[i] += static_cast<std::uint32_t>(d);
}

// Linear in the number of blocks. Needed whenever a block enters or leaves the order, because
// later ranks shift and no single `fen_add` can express that.
void SortSeq::rebuild_fenwick(std::uint32_t from) noexcept {
  const std::uint32_t nb = static_cast<std::uint32_t>(order_.size());
  fen_.resize(nb + 1);  // capacity reserved beforehand
  fen_[0] = 0;
  for (std::uint32_t i = 1; i <= nb; ++i) fen_[i] = static_cast<std::uint32_t>(pool_[order_[i - 1]].v.size());
  // Each node is complete when reached, so handing its sum once to its parent `j` builds the whole
  // tree.
  for (std::uint32_t i = 1; i <= nb; ++i) {
    const std::uint32_t j = i + (i & (0u - i));
    if (j <= nb) fen_[j] += fen_[i];
  }
  // The callers keep heads_ in step with order_: reading every block's first entry
  // here would touch each block's memory on every split.
  for (std::uint32_t r = from; r < nb; ++r) pool_[order_[r]].rank = r;
}

// `pos` must be below `n_`; at `n_` the descent would run past the last block. With block sizes 3,
// 5, 2 the tree holds 3, 8, 2, and position 8 takes the step of 2 (8 <= 8), leaving rank 2, offset
// 0.
void SortSeq::locate(std::uint32_t pos, std::uint32_t& rank, std::uint32_t& off) const {
  // Fenwick descent: the block whose entries cover position pos.
  const std::uint32_t nb = static_cast<std::uint32_t>(order_.size());
  std::uint32_t idx = 0, rem = pos, step = 1;
  while (step * 2 <= nb) step *= 2;
  for (; step; step /= 2) {
    const std::uint32_t next = idx + step;
    // The comparison includes equality so that a position just past a block's end lands at the
    // start of the next block, not at an offset that does not exist.
    if (next <= nb && fen_[next] <= rem) {
      idx = next;
      rem -= fen_[next];
    }
  }
  rank = idx;  // 0-based rank of the block
  off = rem;
}

std::uint32_t SortSeq::at(std::uint32_t pos) const {
  std::uint32_t rank, off;
  locate(pos, rank, off);
  return pool_[order_[rank]].v[off].item;
}

void SortSeq::entry(std::uint32_t pos, std::uint32_t& item, Key& key) const {
  std::uint32_t rank, off;
  locate(pos, rank, off);
  const Entry& e = pool_[order_[rank]].v[off];
  item = e.item;
  key = e.key();
}

// The pointer refers to the block's own storage, so it holds only until the order next changes.
const SortSeq::Entry* SortSeq::block_at(std::uint32_t pos, std::uint32_t& base, std::uint32_t& size) const {
  std::uint32_t rank, off;
  locate(pos, rank, off);
  const Block& b = pool_[order_[rank]];
  base = pos - off;
  size = static_cast<std::uint32_t>(b.v.size());
  return b.v.data();
}

// `where_` stores a block id, not a rank, so it stays valid when blocks shift; the rank is read
// from the block itself.
std::uint32_t SortSeq::position_of(std::uint32_t item) const {
  const Block& b = pool_[where_[item]];
  const auto it = std::find_if(b.v.begin(), b.v.end(), [item](const Entry& e) { return e.item == item; });
  return prefix(b.rank) + static_cast<std::uint32_t>(it - b.v.begin());
}

// Each pass scatters between `a` and `tmp` in forward order, which keeps ties stable and lets
// later digits build on earlier ones.
void SortSeq::sort_by_hi(Entry* a, std::size_t n, Entry* tmp) {
  if (n < 2) return;
  const auto hi = [](const Entry& e) { return std::uint64_t{e.hi_hi} << 32 | e.hi_lo; };
  const std::uint64_t h0 = hi(a[0]);
  std::uint64_t diff = 0;
  for (std::size_t i = 1; i < n; ++i) diff |= hi(a[i]) ^ h0;
  if (!diff) return;
  // Only the span of bits that differ is sorted on, in digits of equal width: up
  // to 11 bits (2048 counts a digit stay in the nearest cache), 8 for few entries.
  const int low = std::countr_zero(diff);
  const int span = 64 - std::countl_zero(diff) - low;
  const int wmax = n < 4096 ? 8 : 11;
  const int digits = (span + wmax - 1) / wmax;
  // Rounding up spreads the span evenly: 20 differing bits over 5000 entries need 2 digits, each
  // 10 bits wide rather than 11.
  const int w = (span + digits - 1) / digits;
  const std::size_t buckets = std::size_t{1} << w;
  const std::uint64_t mask = buckets - 1;
  // The only allocation, made before any entry moves, so a throw leaves `a` untouched. One pass
  // can count all digits because the scatters only permute the entries.
  Vec<std::uint32_t> count(static_cast<std::size_t>(digits) * buckets, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t x = hi(a[i]) >> low;
    for (int d = 0; d < digits; ++d) ++count[static_cast<std::size_t>(d) * buckets + ((x >> (d * w)) & mask)];
  }
  Entry* src = a;
  Entry* dst = tmp;
  for (int d = 0; d < digits; ++d) {
    std::uint32_t* c = count.data() + static_cast<std::size_t>(d) * buckets;
    const int shift = low + d * w;
    if (c[(hi(src[0]) >> shift) & mask] == n) continue;  // every key has this digit
    std::uint32_t at = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      const std::uint32_t k = c[b];
      c[b] = at;
      at += k;
    }
    for (std::size_t i = 0; i < n; ++i) dst[c[(hi(src[i]) >> shift) & mask]++] = src[i];
    std::swap(src, dst);
  }
  // After an odd number of scatters the result lies in `tmp` and must be copied back.
  if (src != a) std::memcpy(static_cast<void*>(a), src, n * sizeof(Entry));
}

void SortSeq::add_free_block() {
  if (pool_.size() == pool_.capacity()) pool_.reserve(pool_.size() * 2 + 1);
  Block b;
  b.v.reserve(kBlock + 1);
  // `free_` gets room for every pool block, so returning a block to it later cannot allocate. All
  // reservations precede the two pushes, so a throw leaves no block half registered.
  if (free_.capacity() < pool_.size() + 1) free_.reserve(pool_.capacity());
  pool_.push_back(std::move(b));
  free_.push_back(static_cast<std::uint32_t>(pool_.size() - 1));
}

void SortSeq::reserve_blocks_for(std::size_t blocks, std::size_t free_blocks) {
  while (free_.size() < free_blocks) add_free_block();
  if (free_.capacity() < pool_.size()) free_.reserve(pool_.capacity());
  if (order_.capacity() < blocks) order_.reserve(std::max(blocks, order_.size() * 2 + 1));
  // One more than the block count, since element 0 of the tree is unused by any block.
  if (fen_.capacity() < blocks + 1) fen_.reserve(std::max(blocks + 1, order_.capacity() + 1));
  if (heads_.capacity() < blocks) heads_.reserve(std::max(blocks, order_.capacity()));
}

void SortSeq::reserve(std::uint32_t items) {
  if (where_.capacity() < items) reserve_blocks(where_, items, 64);
  // One block is enough for an insert: it either opens the first block of an empty order or splits
  // a full one, not both.
  reserve_splits(1);  // a split takes one block from the free list or makes one
}

void SortSeq::reserve_splits(std::uint32_t k) { reserve_blocks_for(order_.size() + k, k); }

std::uint32_t SortSeq::take_block() noexcept {
  const std::uint32_t id = free_.back();
  free_.pop_back();
  return id;
}

// Appending an item skips the renumbering; anywhere else every entry is visited, so the cost grows
// with the whole order.
void SortSeq::open_item(std::uint32_t index) noexcept {
  if (index < where_.size()) {
    for (std::uint32_t id : order_)
      for (Entry& e : pool_[id].v)
        if (e.item >= index) ++e.item;
    for (Entry& e : heads_)
      if (e.item >= index) ++e.item;
  }
  // Block ids do not depend on item numbers, so shifting the array suffices. The new item counts
  // as absent until `insert` places it.
  where_.insert(where_.begin() + index, kNoBlock);
}

// An entry still carrying `index` would not be renumbered and would clash with the item that moves
// down into that number.
void SortSeq::close_item(std::uint32_t index) noexcept {
  where_.erase(where_.begin() + index);
  if (index == where_.size()) return;  // the last item: no later ones to renumber
  for (std::uint32_t id : order_)
    for (Entry& e : pool_[id].v)
      if (e.item > index) --e.item;
  for (Entry& e : heads_)
    if (e.item > index) --e.item;
}

void SortSeq::insert(std::uint32_t pos, std::uint32_t item, Key key) noexcept {
  // The rebuild gives the new block rank 0 and sizes the tree before anything below uses them.
  if (order_.empty()) {
    order_.push_back(take_block());
    heads_.push_back(Entry{});  // set below: the entry goes in at offset 0
    rebuild_fenwick(0);
  }
  std::uint32_t rank, off;
  // Appending bypasses `locate`, which needs an existing position.
  if (pos >= n_) {
    rank = static_cast<std::uint32_t>(order_.size() - 1);
    off = static_cast<std::uint32_t>(pool_[order_[rank]].v.size());
  } else {
    locate(pos, rank, off);
  }
  const std::uint32_t id = order_[rank];
  Block& b = pool_[id];
  b.v.insert(b.v.begin() + off, Entry{item, key.lo, static_cast<std::uint32_t>(key.hi), static_cast<std::uint32_t>(key.hi >> 32)});
  where_[item] = id;
  ++n_;
  if (off == 0) heads_[rank] = b.v.front();
  // Blocks have capacity for `kBlock` + 1 entries, so the one too many fits until it is moved on
  // below.
  if (b.v.size() <= kBlock) {
    fen_add(rank, 1);
    return;
  }
  // Full: a neighbour with room takes one entry, which keeps blocks well filled.
  if (rank + 1 < order_.size() && pool_[order_[rank + 1]].v.size() < kBlock) {
    Block& nb = pool_[order_[rank + 1]];
    nb.v.insert(nb.v.begin(), b.v.back());
    where_[b.v.back().item] = order_[rank + 1];
    b.v.pop_back();
    heads_[rank + 1] = nb.v.front();
    // This block gained one entry and gave one away, so only the neighbour's count changes.
    fen_add(rank + 1, 1);
    return;
  }
  if (rank > 0 && pool_[order_[rank - 1]].v.size() < kBlock) {
    Block& pb = pool_[order_[rank - 1]];
    pb.v.push_back(b.v.front());
    where_[b.v.front().item] = order_[rank - 1];
    b.v.erase(b.v.begin());
    heads_[rank] = b.v.front();
    fen_add(rank - 1, 1);
    return;
  }
  // Split: the upper half moves to a new block right after this one. Appending at
  // the very end (items arriving in order) leaves the full block full instead.
  const std::uint32_t nid = take_block();
  Block& nb = pool_[nid];
  Block& ob = pool_[id];
  const bool at_end = rank + 1 == order_.size() && off + 1 == ob.v.size();
  // With `kBlock` at 256 the overfull block has 257 entries: a middle split leaves 128 and moves
  // 129, an append at the end leaves 256 and moves 1. The old block keeps its first entry either
  // way, so its head stays right.
  const std::size_t half = at_end ? ob.v.size() - 1 : ob.v.size() / 2;
  nb.v.assign(ob.v.begin() + static_cast<std::ptrdiff_t>(half), ob.v.end());
  ob.v.resize(half);
  for (const Entry& e : nb.v) where_[e.item] = nid;
  order_.insert(order_.begin() + rank + 1, nid);
  heads_.insert(heads_.begin() + rank + 1, nb.v.front());
  // The sizes are recounted here, which also covers the inserted entry that `fen_add` has not yet
  // recorded.
  rebuild_fenwick(rank + 1);
}

// `all` must be separate from the pool, whose blocks are emptied first, and must include every
// entry already in the order, or the `where_` of a dropped item would go stale.
void SortSeq::refill(const Vec<Entry>& all) noexcept {
  for (std::uint32_t id : order_) {
    pool_[id].v.clear();
    free_.push_back(id);
  }
  order_.clear();
  heads_.clear();
  for (std::size_t at = 0; at < all.size(); at += kFill) {
    const std::size_t end = at + kFill < all.size() ? at + kFill : all.size();
    const std::uint32_t id = take_block();
    Block& b = pool_[id];
    b.v.assign(all.begin() + static_cast<std::ptrdiff_t>(at), all.begin() + static_cast<std::ptrdiff_t>(end));
    for (const Entry& e : b.v) where_[e.item] = id;
    order_.push_back(id);
    heads_.push_back(b.v.front());
  }
  n_ = static_cast<std::uint32_t>(all.size());
  rebuild_fenwick(0);
}

void SortSeq::erase(std::uint32_t pos) noexcept {
  std::uint32_t rank, off;
  locate(pos, rank, off);
  const std::uint32_t id = order_[rank];
  Block& b = pool_[id];
  // Must precede the removal, while the entry at `off` still names the item.
  where_[b.v[off].item] = kNoBlock;
  b.v.erase(b.v.begin() + off);
  --n_;
  // An empty block cannot stay in the order, since `heads_` needs a first entry for each rank.
  if (b.v.empty()) {
    order_.erase(order_.begin() + rank);
    heads_.erase(heads_.begin() + rank);
    free_.push_back(id);  // capacity kept at the pool's size
    rebuild_fenwick(rank);
  } else {
    if (off == 0) heads_[rank] = b.v.front();
    fen_add(rank, -1);
  }
}

// Returns the name of the first rule found broken. Comparing `prefix` with a running total tests
// the Fenwick tree against the real block sizes.
const char* SortSeq::check() const {
  std::uint32_t total = 0;
  for (std::uint32_t r = 0; r < order_.size(); ++r) {
    const Block& b = pool_[order_[r]];
    if (b.rank != r) return "block rank";
    if (b.v.empty() || b.v.size() > kBlock) return "block size";
    if (prefix(r) != total) return "block start";
    const Entry& h = heads_[r];
    if (h.item != b.v[0].item || h.lo != b.v[0].lo || h.hi_lo != b.v[0].hi_lo || h.hi_hi != b.v[0].hi_hi)
      return "block head";
    for (const Entry& e : b.v)
      if (e.item >= where_.size() || where_[e.item] != order_[r]) return "block of an item";
    total += static_cast<std::uint32_t>(b.v.size());
  }
  if (total != n_ || heads_.size() != order_.size()) return "entry count";
  return "";
}
}  // namespace tav
