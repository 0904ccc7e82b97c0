// The result shapes of the exports. An export checks its arguments, runs its core
// inside one of these and returns; each sets the thread's last error last, after
// every owner in the body has closed what it held.
#pragma once
#include <windows.h>

#include <cstddef>

#include "common/guard.h"
#include "common/status.h"

namespace suite {
// Status to result: kOk is success (last error 0); kNo and kEndOfList are the
// answer "no" and the end of a walk (0 with last error 0); anything else is a
// failure with that code as the last error.
inline BOOL answer(Status st) noexcept {
  const bool quiet = st == kNo || st == kEndOfList;
  SetLastError(quiet ? kOk : st);
  return st == kOk;
}

// A failure with this reason, for the checks that open an export.
inline BOOL fail(Status code) noexcept {
  SetLastError(code);
  return FALSE;
}

// BOOL result of a body returning a Status.
template <class Body>
BOOL publish(Body&& body) noexcept {
  return answer(guarded(body));
}

// One step of a walk: TRUE with a record, 0 with last error 0 at the end, 0 with
// the reason on failure. (The same rule as publish; the name says which is meant.)
template <class Body>
BOOL step(Body&& body) noexcept {
  return answer(guarded(body));
}

// A value result (a count, a code, a size): the body fills `out`; T{} on failure.
template <class T, class Body>
T value(Body&& body) noexcept {
  T out{};
  const Status st = guarded([&] { return body(out); });
  return answer(st) ? out : T{};
}

// A pointer or handle result: null on failure.
template <class T, class Body>
T* pointer(Body&& body) noexcept {
  T* out = nullptr;
  const Status st = guarded([&] { return body(out); });
  return answer(st) ? out : nullptr;
}

// Bounded copy of a text of `len` characters into a caller's buffer of `cap` bytes.
// Returns false (buffer untouched) when the text and its NUL do not fit.
inline bool copy_text(char* dst, std::size_t cap, const char* src, std::size_t len) noexcept {
  if (len >= cap) return false;
  for (std::size_t i = 0; i < len; ++i) dst[i] = src[i];
  dst[len] = 0;
  return true;
}
// Copy cut to the field: at most cap - 1 characters and the NUL.
inline void copy_cut(char* dst, std::size_t cap, const char* src, std::size_t len) noexcept {
  if (cap == 0) return;
  if (len >= cap) len = cap - 1;
  for (std::size_t i = 0; i < len; ++i) dst[i] = src[i];
  dst[len] = 0;
}
}  // namespace suite
