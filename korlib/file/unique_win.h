// Owners of platform handles; each closes without disturbing the last error.
#pragma once
#include <windows.h>

#include <utility>

namespace kor {
// Holds one platform handle and closes it when the owner is destroyed, reset or assigned to. The
// policy type P supplies the handle type, its empty value, the validity test and the close call,
// so Unique itself knows no handle kind. Moving leaves the source empty, so one handle has one
// owner; copying is not possible.
template <class P>
class Unique {
public:
  using T = typename P::T;
  Unique() = default;
  explicit Unique(T v) noexcept : v_(v) {}
  ~Unique() { reset(); }
  Unique(Unique&& o) noexcept : v_(std::exchange(o.v_, P::empty())) {}
  Unique& operator=(Unique&& o) noexcept {
    // The source is emptied before reset runs, so moving an owner onto itself closes nothing and
    // keeps its handle.
    reset(std::exchange(o.v_, P::empty()));
    return *this;
  }
  void reset(T v = P::empty()) noexcept {
    if (P::valid(v_)) {
      const DWORD keep = GetLastError();
      P::close(v_);
      SetLastError(keep);
    }
    v_ = v;
  }
  T get() const noexcept { return v_; }
  explicit operator bool() const noexcept { return P::valid(v_); }

private:
  T v_ = P::empty();
};

struct FileP {
  using T = HANDLE;
  static T empty() { return INVALID_HANDLE_VALUE; }
  static bool valid(T h) { return h && h != INVALID_HANDLE_VALUE; }
  static void close(T h) { CloseHandle(h); }
};
struct NullP : FileP {
  static T empty() { return nullptr; }
};
struct ViewP {
  using T = const void*;
  static T empty() { return nullptr; }
  static bool valid(T p) { return p != nullptr; }
  static void close(T p) { UnmapViewOfFile(p); }
};
struct KeyP {
  using T = HKEY;
  static T empty() { return nullptr; }
  static bool valid(T k) { return k != nullptr; }
  static void close(T k) { RegCloseKey(k); }
};
using UniqueFile = Unique<FileP>;
using UniqueHandle = Unique<NullP>;
using UniqueView = Unique<ViewP>;
using UniqueKey = Unique<KeyP>;
}  // namespace kor
