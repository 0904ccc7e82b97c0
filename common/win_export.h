// Shell helpers for the exports of every DLL: run a body that returns a Status,
// catch what must not cross the boundary, and set the thread's last error last.
#pragma once
#include <windows.h>

#include <new>

#include "common/status.h"

namespace suite {
template <class Body>
Status guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return ERROR_INTERNAL_ERROR;
  }
}

// BOOL result: TRUE exactly when the body succeeded; last error 0 on success.
template <class Body>
BOOL publish(Body&& body) noexcept {
  const Status st = guarded(body);
  SetLastError(st);
  return st == kOk;
}

// Bounded copy of a NUL-terminated text into a caller's fixed buffer of `cap` bytes.
// Returns false (buffer untouched) when the text does not fit.
inline bool copy_text(char* dst, std::size_t cap, const char* src, std::size_t len) noexcept {
  if (len >= cap) return false;
  for (std::size_t i = 0; i < len; ++i) dst[i] = src[i];
  dst[len] = 0;
  return true;
}
}  // namespace suite
