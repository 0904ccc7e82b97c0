// The texts of a column: each text and its NUL at an offset, in blocks that are
// never moved or copied as the store grows (a single array growing by a quarter
// stood a tenth empty on average and copied every text four times over). An
// offset names a 64 KiB slice of the offset space and a place in it; a block
// backs one or more whole slices, so a text never leaves its block.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "tavstore/core/heap.h"

namespace tav {
class TextStore {
 public:
  static constexpr unsigned kSliceBits = 16;
  static constexpr std::size_t kSlice = std::size_t{1} << kSliceBits;

  TextStore() = default;
  ~TextStore() {
    for (const Block& b : blocks_) heap_free(b.p);
  }
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;
  void swap(TextStore& o) noexcept {
    slices_.swap(o.slices_);
    blocks_.swap(o.blocks_);
    std::swap(size_, o.size_);
    std::swap(end_, o.end_);
  }

  // Offsets below size() have been handed out (some to texts replaced since).
  std::size_t size() const { return size_; }
  const char* at(std::uint32_t off) const { return slices_[off >> kSliceBits] + (off & (kSlice - 1)); }

  bool fits(std::size_t n) const { return n <= end_ - size_; }
  // Room for n more bytes in one piece; may throw std::bad_alloc, and changes no text.
  void reserve(std::size_t n) {
    if (fits(n)) return;
    // Blocks grow with the store, from 4 KiB to 512 KiB (more for a longer text).
    std::size_t bytes = end_ / 4;
    if (bytes < 4096) bytes = 4096;
    if (bytes > 8 * kSlice) bytes = 8 * kSlice;
    if (bytes < n) bytes = n;
    if (bytes > kSlice) bytes = (bytes + kSlice - 1) / kSlice * kSlice;
    const std::size_t start = (end_ + kSlice - 1) / kSlice * kSlice;
    const std::size_t slices = (bytes + kSlice - 1) / kSlice;
    if (start + slices * kSlice - 1 > 0xFFFFFFFFu) throw std::bad_alloc();
    if (slices_.capacity() < start / kSlice + slices) slices_.reserve((start / kSlice + slices) * 2);
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.size() * 2 + 4);
    char* p = static_cast<char*>(heap_alloc(bytes));
    // Nothing fails from here on.
    const auto* at = std::upper_bound(blocks_.data(), blocks_.data() + blocks_.size(), p,
                                      [](const char* x, const Block& b) { return x < b.p; });
    blocks_.insert(blocks_.begin() + (at - blocks_.data()), Block{p, bytes});  // by address
    slices_.resize(start / kSlice, nullptr);
    for (std::size_t k = 0; k < slices; ++k) slices_.push_back(p + k * kSlice);
    size_ = start;
    end_ = start + bytes;
  }

  // A text and its NUL at the next offset, room reserved; returns the offset.
  std::uint32_t append(const char* src, std::uint32_t len) noexcept {
    const auto off = static_cast<std::uint32_t>(size_);
    char* p = const_cast<char*>(at(off));
    std::memcpy(p, src, len);
    p[len] = 0;
    size_ += std::size_t{len} + 1;
    return off;
  }

  // Whether n bytes from p overlap the store's memory.
  bool holds(const void* p, std::size_t n) const {
    // The last block that starts before the span ends is the only one it can meet.
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const auto* b = std::upper_bound(blocks_.data(), blocks_.data() + blocks_.size(), a + n,
                                     [](std::uintptr_t x, const Block& k) { return x <= reinterpret_cast<std::uintptr_t>(k.p); });
    if (b == blocks_.data()) return false;
    --b;
    return a < reinterpret_cast<std::uintptr_t>(b->p) + b->size;
  }

 private:
  struct Block {
    char* p;
    std::size_t size;
  };
  Vec<char*> slices_;  // base of each slice; null for slices no block backs
  Vec<Block> blocks_;  // by address
  std::size_t size_ = 0, end_ = 0;
};
}  // namespace tav
