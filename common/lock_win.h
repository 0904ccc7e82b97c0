// The in-process lock of a table object or a grid: an SRWLOCK taken exclusively.
// A kernel semaphore would cost a server round trip per wait and release, far more
// than the work it guards. Not re-entrant, waited for without a time limit.
#pragma once
#include <windows.h>

namespace suite {
struct Lock {
  SRWLOCK srw = SRWLOCK_INIT;
};

// Holds a lock for its scope; unlock() lets go early (before anything that sends a
// window message, so the window's thread is never waiting for a lock we keep).
class Hold {
public:
  explicit Hold(Lock& lock) noexcept : lock_(&lock) { AcquireSRWLockExclusive(&lock_->srw); }
  ~Hold() { unlock(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  void unlock() noexcept {
    if (lock_) ReleaseSRWLockExclusive(&lock_->srw);
    lock_ = nullptr;
  }
  bool held() const noexcept { return lock_ != nullptr; }

private:
  Lock* lock_;
};
}  // namespace suite
