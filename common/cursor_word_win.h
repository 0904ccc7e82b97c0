// Walks of the running system keep their state behind the record's last four bytes,
// the cursor word: 0 before the first call and again once the walk has ended, the
// state's address while it runs. The caller owns the record; the library owns only
// that word.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "common/export_win.h"
#include "common/handle_win.h"

namespace suite {
inline constexpr std::uint32_t kCursorWordSize = 4;
static_assert(sizeof(void*) == kCursorWordSize, "the cursor word holds the walk state's address");

template <class State>
State* load_cursor(const void* record, std::uint32_t record_size) noexcept {
  std::uint32_t word;
  std::memcpy(&word, static_cast<const char*>(record) + record_size - kCursorWordSize, sizeof word);
  return reinterpret_cast<State*>(static_cast<std::uintptr_t>(word));
}

template <class State>
void store_cursor(void* record, std::uint32_t record_size, State* state) noexcept {
  const auto word = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(state));
  std::memcpy(static_cast<char*>(record) + record_size - kCursorWordSize, &word, sizeof word);
}

// How a walk's state goes when its walk ends: deleted, unless a walk says otherwise.
struct DeleteState {
  template <class State>
  void operator()(State* s) const noexcept {
    delete s;
  }
};

// One call of a cursor-word walk. `step(State*& state)` returns kOk with the next
// record written, kEndOfList at the end, or a failure; it makes the state at the
// first call. Whatever ends the walk (its end, a failure, an exception) releases
// the state and clears the word, so the same record can start a new walk. The
// result follows the walk-step rule of the exports.
template <class State, class Release = DeleteState, class Step>
BOOL cursor_walk(void* record, std::uint32_t record_size, Step&& step, Release release = {}) noexcept {
  if (!record) return answer(kInvalidParameter);
  State* state = load_cursor<State>(record, record_size);
  const Status st = guarded([&] { return step(state); });
  if (st != kOk && state) {
    KeepLastError keep;
    release(state);
    state = nullptr;
  }
  store_cursor(record, record_size, state);
  return answer(st);
}

// Ends a walk early. True when one was in progress; the caller's last error stays.
template <class State, class Release = DeleteState>
bool cursor_end(void* record, std::uint32_t record_size, Release release = {}) noexcept {
  State* state = load_cursor<State>(record, record_size);
  if (!state) return false;
  {
    KeepLastError keep;
    release(state);
  }
  store_cursor<State>(record, record_size, nullptr);
  return true;
}
}  // namespace suite
