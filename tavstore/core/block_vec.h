// An array of trivially copyable elements in blocks that never move once full:
// the first block grows like any array up to kBlock elements, every later block
// comes whole. A large array neither copies itself as it grows (the copies first
// touched five times its memory) nor stands a fifth empty.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "tavstore/core/heap.h"

namespace tav {
template <class T>
class BlockVec {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
#ifdef TAV_FAULTS
  static constexpr unsigned kShift = 3;  // test builds: small columns span many blocks
#else
  static constexpr unsigned kShift = 12;
#endif
  static constexpr std::size_t kBlock = std::size_t{1} << kShift;
  // No more than one array could hold: a request beyond it fails at once rather
  // than after taking the address space block by block.
  static constexpr std::size_t kMax = std::min<std::size_t>(std::size_t{1} << 28, PTRDIFF_MAX / sizeof(T));

  BlockVec() = default;
  ~BlockVec() {
    for (T* b : blocks_) heap_free(b);
  }
  BlockVec(const BlockVec&) = delete;
  BlockVec& operator=(const BlockVec&) = delete;
  void swap(BlockVec& o) noexcept {
    blocks_.swap(o.blocks_);
    by_addr_.swap(o.by_addr_);
    std::swap(n_, o.n_);
    std::swap(cap_, o.cap_);
  }

  std::size_t size() const { return n_; }
  std::size_t capacity() const { return cap_; }
  T& operator[](std::size_t i) { return blocks_[i >> kShift][i & (kBlock - 1)]; }
  const T& operator[](std::size_t i) const { return blocks_[i >> kShift][i & (kBlock - 1)]; }

  // Every element in order, a block at a time.
  template <class F>
  void each(F&& f) {
    for (std::size_t b = 0, left = n_; left; ++b) {
      const std::size_t k = left < kBlock ? left : kBlock;
      for (T* p = blocks_[b]; p != blocks_[b] + k; ++p) f(*p);
      left -= k;
    }
  }

  // Room for `need` elements; the first block grows by half, in whole steps of
  // `step`. May throw std::bad_alloc; no element changes or moves but those of a
  // first block that is not yet full.
  void reserve(std::size_t need, std::size_t step) {
    if (need <= cap_) return;
    if (need > kMax) throw std::bad_alloc();  // more than an array of them can ever hold
    const std::size_t blocks = (need + kBlock - 1) / kBlock;
    if (blocks_.capacity() < blocks) blocks_.reserve(std::max(blocks, blocks_.capacity() * 2));
    if (by_addr_.capacity() < blocks) by_addr_.reserve(std::max(blocks, by_addr_.capacity() * 2));
    if (cap_ < kBlock) {
      std::size_t cap = cap_ + cap_ / 2;
      if (cap < need) cap = need;
      if (step > 1) cap = (cap + step - 1) / step * step;
      if (cap > kBlock) cap = kBlock;
      T* p = static_cast<T*>(heap_alloc(cap * sizeof(T)));
      // Nothing fails from here on.
      if (n_) std::memcpy(static_cast<void*>(p), blocks_[0], n_ * sizeof(T));
      if (blocks_.empty()) {
        blocks_.push_back(p);
        add_addr(p);
      } else {
        drop_addr(blocks_[0]);
        heap_free(blocks_[0]);
        blocks_[0] = p;
        add_addr(p);
      }
      cap_ = cap;
    }
    while (cap_ < need) {  // the first block is full size now
      T* p = static_cast<T*>(heap_alloc(kBlock * sizeof(T)));
      blocks_.push_back(p);
      add_addr(p);
      cap_ += kBlock;
    }
  }

  // One more element, room reserved.
  T& emplace_back() noexcept {
    T* p = &(*this)[n_++];
    return *::new (static_cast<void*>(p)) T();
  }
  void push_back(const T& v) noexcept { emplace_back() = v; }

  // Whether n bytes from p overlap the elements' memory.
  bool holds(const void* p, std::size_t n) const {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    // The last block that starts before the span ends is the only one it can meet.
    const auto* b = std::upper_bound(by_addr_.data(), by_addr_.data() + by_addr_.size(), a + n,
                                     [](std::uintptr_t x, const T* k) { return x <= reinterpret_cast<std::uintptr_t>(k); });
    if (b == by_addr_.data()) return false;
    --b;
    const std::size_t size = (*b == blocks_[0] ? (cap_ < kBlock ? cap_ : kBlock) : kBlock) * sizeof(T);
    return a < reinterpret_cast<std::uintptr_t>(*b) + size;
  }

 private:
  void add_addr(T* p) noexcept {  // capacity reserved
    const auto* at = std::upper_bound(by_addr_.data(), by_addr_.data() + by_addr_.size(), p,
                                      [](const T* x, const T* k) { return std::less<const T*>()(x, k); });
    by_addr_.insert(by_addr_.begin() + (at - by_addr_.data()), p);
  }
  void drop_addr(T* p) noexcept {
    by_addr_.erase(std::find(by_addr_.begin(), by_addr_.end(), p));
  }

  Vec<T*> blocks_;   // in element order
  Vec<T*> by_addr_;  // the same blocks by address
  std::size_t n_ = 0, cap_ = 0;
};
}  // namespace tav
