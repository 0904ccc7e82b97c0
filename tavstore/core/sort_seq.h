// The sort map of a sorted column: item indexes in sort order, kept in blocks of
// bounded size with a Fenwick tree over the block sizes, so that reading the entry
// at a sort index, inserting or removing one at a sort index, and finding the sort
// index of an item all cost O(log N) (plus a scan of one block). Each entry also
// carries a 96-bit order key of its value, so that most comparisons while placing
// an item read only the block and not the value behind it.
//
// Every change is split into reserve() (which may throw std::bad_alloc and changes
// nothing observable) and the change itself (which never allocates), so a failed
// operation of the column leaves the order exactly as it was.
#pragma once
#include <cstdint>

#include "tavstore/core/heap.h"

namespace tav {
class SortSeq {
 public:
#ifdef TAV_FAULTS
  static constexpr std::uint32_t kBlock = 8;  // test builds: small columns span many blocks
#else
  static constexpr std::uint32_t kBlock = 256;
#endif

  std::uint32_t size() const { return n_; }
  std::uint32_t at(std::uint32_t pos) const;
  // An order key: `hi` then `lo` compared as unsigned numbers; the low byte of
  // `lo` holds flags that the comparison masks out.
  struct Key {
    std::uint64_t hi = 0;
    std::uint32_t lo = 0;
  };
  struct Entry {
    std::uint32_t item, lo, hi_lo, hi_hi;  // 16 bytes: one cache miss reads all
    Key key() const { return Key{std::uint64_t{hi_hi} << 32 | hi_lo, lo}; }
  };
  static Entry make_entry(std::uint32_t item, Key k) {
    return Entry{item, k.lo, static_cast<std::uint32_t>(k.hi), static_cast<std::uint32_t>(k.hi >> 32)};
  }
  // Stably sorts n entries by the key's `hi` alone, least significant digit first
  // over the bits in which the keys differ; `tmp` holds n entries. Entries whose
  // `hi` ties stay in their given order. May throw std::bad_alloc (its counts).
  static void sort_by_hi(Entry* a, std::size_t n, Entry* tmp);
  // Item index and order key of the entry at pos.
  void entry(std::uint32_t pos, std::uint32_t& item, Key& key) const;
  // The block holding pos: its entries start at sort index `base`.
  const Entry* block_at(std::uint32_t pos, std::uint32_t& base, std::uint32_t& size) const;
  // Blocks in order: their count, first entries, entries and first sort indexes.
  std::uint32_t blocks() const { return static_cast<std::uint32_t>(order_.size()); }
  const Entry& head(std::uint32_t rank) const { return heads_[rank]; }
  const Entry* block(std::uint32_t rank, std::uint32_t& size) const {
    const Block& b = pool_[order_[rank]];
    size = static_cast<std::uint32_t>(b.v.size());
    return b.v.data();
  }
  std::uint32_t start(std::uint32_t rank) const { return prefix(rank); }
  // Checks the internal links; empty text when all hold.
  const char* check() const;
  // Sort index of an item; the item must be in the order.
  std::uint32_t position_of(std::uint32_t item) const;
  bool contains(std::uint32_t item) const { return item < where_.size() && where_[item] != kNoBlock; }

  // Makes room so that open_item, insert (with a block split) and erase, once
  // each, cannot allocate. `items` is the item count after the coming change.
  void reserve(std::uint32_t items);
  // Room for `k` inserts in a row, each of which may split a block.
  void reserve_splits(std::uint32_t k);

  // The item map gained an item at `index`: later items move up by one.
  void open_item(std::uint32_t index) noexcept;
  // The item at `index` (already erased from the order) left the item map.
  void close_item(std::uint32_t index) noexcept;
  void insert(std::uint32_t pos, std::uint32_t item, Key key) noexcept;
  void erase(std::uint32_t pos) noexcept;

  // Many entries at once: `add` (sorted, in the order's own sense) merged into the
  // order in one pass, each after every entry it `goes_after`. All the memory is
  // taken before anything changes: on std::bad_alloc the order is as it was.
  template <class After>
  void merge(const Vec<Entry>& add, After&& goes_after);

 private:
  static constexpr std::uint32_t kNoBlock = 0xFFFFFFFFu;
  // Entries per block after a merge: full, since the entries are most of a sorted
  // column's memory (an eighth left free cost 2.3 bytes an item); a later single
  // insert into a full block moves one entry to a neighbour or splits it once.
  static constexpr std::uint32_t kFill = kBlock;
  struct Block {
    Vec<Entry> v;  // capacity kBlock + 1, fixed when made
    std::uint32_t rank = 0;
  };
  void locate(std::uint32_t pos, std::uint32_t& rank, std::uint32_t& off) const;
  void rebuild_fenwick(std::uint32_t from) noexcept;  // ranks are renumbered from `from`
  void fen_add(std::uint32_t rank, std::int32_t d) noexcept;
  std::uint32_t prefix(std::uint32_t rank) const;  // entries in blocks before `rank`
  std::uint32_t take_block() noexcept;
  void add_free_block();
  // Capacity for `blocks` blocks in the order, `free_blocks` of them free now.
  void reserve_blocks_for(std::size_t blocks, std::size_t free_blocks);
  void refill(const Vec<Entry>& all) noexcept;  // the blocks rebuilt from entries in order

  Vec<Block> pool_;
  Vec<std::uint32_t> free_;   // ids of pool blocks not in the order
  Vec<std::uint32_t> order_;  // block ids in sort order
  Vec<std::uint32_t> fen_;    // 1-based Fenwick tree over order_'s block sizes
  Vec<Entry> heads_;          // first entry of each block, in order_'s order
  Vec<std::uint32_t> where_;  // item index -> id of the block holding it
  std::uint32_t n_ = 0;
};

template <class After>
void SortSeq::merge(const Vec<Entry>& add, After&& goes_after) {
  if (add.empty()) return;
  if (!n_) {  // nothing to merge with: the blocks are filled from `add` itself
    const std::size_t blocks = (add.size() + kFill - 1) / kFill;
    reserve_blocks_for(blocks, blocks > order_.size() ? blocks - order_.size() : 0);
    refill(add);
    return;
  }
  Vec<Entry> all;
  all.reserve(std::size_t{n_} + add.size());
  std::size_t j = 0;
  for (std::uint32_t id : order_)
    for (const Entry& e : pool_[id].v) {
      while (j < add.size() && !goes_after(add[j], e)) all.push_back(add[j++]);
      all.push_back(e);
    }
  while (j < add.size()) all.push_back(add[j++]);
  const std::size_t blocks = (all.size() + kFill - 1) / kFill;
  reserve_blocks_for(blocks, blocks > order_.size() ? blocks - order_.size() : 0);
  refill(all);
}
}  // namespace tav
