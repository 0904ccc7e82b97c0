// The in-process lock of a table object or a grid: a critical section without
// debug information. Its uncontended enter and leave are one interlocked step
// each; an SRWLOCK's release under Wine also wakes waiters on every call, which
// cost a quarter of a grid fill. A kernel object would cost a server round trip.
// Used as not re-entrant, waited for without a time limit.
#pragma once
#include <windows.h>

namespace suite {
struct Lock {
  CRITICAL_SECTION cs;
  Lock() noexcept { InitializeCriticalSectionEx(&cs, 0, CRITICAL_SECTION_NO_DEBUG_INFO); }
  ~Lock() { DeleteCriticalSection(&cs); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

// Holds a lock for its scope; unlock() lets go early (before anything that sends a
// window message, so the window's thread is never waiting for a lock we keep).
class Hold {
public:
  explicit Hold(Lock& lock) noexcept : lock_(&lock) { EnterCriticalSection(&lock_->cs); }
  ~Hold() { unlock(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  void unlock() noexcept {
    if (lock_) LeaveCriticalSection(&lock_->cs);
    lock_ = nullptr;
  }
  bool held() const noexcept { return lock_ != nullptr; }

private:
  Lock* lock_;
};
}  // namespace suite
