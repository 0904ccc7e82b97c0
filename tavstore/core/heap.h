// The one way the table store takes memory. Every container of a column uses
// Alloc, so a test build can count the blocks and fail any chosen allocation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace tav {
// Throws std::bad_alloc when memory is short; the store's entry points turn that
// into ERROR_OUTOFMEMORY.
void* heap_alloc(std::size_t n);
void heap_free(void* p) noexcept;

#ifdef TAV_FAULTS
// Test builds only: countdown >= 0 lets that many allocations succeed and fails the
// next one (and, when persistent, every later one as well).
struct Faults {
  long countdown = -1;
  bool persistent = false;
  long failures = 0;
};
extern Faults faults;
extern long live_blocks;    // blocks handed out and not yet returned
extern long long live_bytes;  // their sizes
#endif

template <class T>
struct Alloc {
  using value_type = T;
  Alloc() = default;
  template <class U>
  Alloc(const Alloc<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(heap_alloc(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { heap_free(p); }
  template <class U>
  bool operator==(const Alloc<U>&) const noexcept { return true; }
};
template <class T>
using Vec = std::vector<T, Alloc<T>>;

// Objects of the store live in counted memory too.
template <class T, class... A>
T* make(A&&... a) {
  void* p = heap_alloc(sizeof(T));
  try {
    return new (p) T(static_cast<A&&>(a)...);
  } catch (...) {
    heap_free(p);
    throw;
  }
}
template <class T>
void destroy(T* p) noexcept {
  if (!p) return;
  p->~T();
  heap_free(p);
}

// Grows v's capacity so that `need` elements fit, in whole growth blocks and at
// least by half the current capacity (a quarter once it passes 1 MiB), so that
// bulk appends stay linear overall while a large array stands at most a fifth
// empty. Small arrays keep the larger step: each step leaves its old block free
// in the heap, and small blocks stay committed there.
template <class T>
void reserve_blocks(Vec<T>& v, std::size_t need, std::size_t block) {
  if (need <= v.capacity()) return;
  const bool large = v.capacity() > (std::size_t{1} << 20) / sizeof(T);
  std::size_t cap = v.capacity() + v.capacity() / (large ? 4 : 2);
  if (cap < need) cap = need;
  if (block > 1) cap = (cap + block - 1) / block * block;
  if constexpr (std::is_trivially_copyable_v<T>) {
    // The vector would move a custom allocator's elements one by one (a byte loop
    // for a fixed-length store); a block copy is many times faster.
    Vec<T> fresh;
    fresh.reserve(cap);
    fresh.resize(v.size());
    if (!v.empty()) std::memcpy(static_cast<void*>(fresh.data()), v.data(), v.size() * sizeof(T));
    v.swap(fresh);
  } else {
    v.reserve(cap);
  }
}
}  // namespace tav
