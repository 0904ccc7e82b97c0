// Runs a body that returns a Status and keeps every exception inside: shortage of
// memory (or a size no allocation can satisfy) becomes ERROR_OUTOFMEMORY, anything
// else ERROR_INTERNAL_ERROR. Portable, so the cores and the shells share it.
#pragma once
#include <new>
#include <stdexcept>

#include "common/status.h"

namespace suite {
inline constexpr Status kInternalError = 1359;  // ERROR_INTERNAL_ERROR

template <class Body>
Status guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (const std::length_error&) {
    return kOutOfMemory;
  } catch (...) {
    return kInternalError;
  }
}
}  // namespace suite
