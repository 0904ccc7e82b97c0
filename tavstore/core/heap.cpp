/*
 * Hands out and takes back the store's memory through malloc and free, reports a failed malloc as
 * std::bad_alloc, and in TAV_FAULTS builds also counts blocks and injects failures.
 */
#include "tavstore/core/heap.h"

#include <cstdlib>

namespace tav {
#ifdef TAV_FAULTS
Faults faults;
long live_blocks = 0;
long long live_bytes = 0;
namespace {
// A size header in front of each block lets heap_free keep live_bytes exact.
constexpr std::size_t kHeader = alignof(std::max_align_t);
}
#endif

void* heap_alloc(std::size_t n) {
#ifdef TAV_FAULTS
  if (faults.countdown >= 0 && faults.countdown-- == 0) {
    ++faults.failures;
    // The test above has just moved the countdown from 0 to -1, which would end the failures; 0
    // makes the next call fail as well.
    if (faults.persistent) faults.countdown = 0;
    throw std::bad_alloc();
  }
  if (n > static_cast<std::size_t>(-1) - kHeader) throw std::bad_alloc();
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!p) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(p) = n;
  ++live_blocks;
  live_bytes += static_cast<long long>(n);
  return p + kHeader;
#else
  // malloc(0) may return null, which would pass for a failure.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
#endif
}

void heap_free(void* p) noexcept {
  if (!p) return;
#ifdef TAV_FAULTS
  auto* b = static_cast<unsigned char*>(p) - kHeader;
  --live_blocks;
  live_bytes -= static_cast<long long>(*reinterpret_cast<std::size_t*>(b));
  std::free(b);
#else
  std::free(p);
#endif
}
}  // namespace tav
