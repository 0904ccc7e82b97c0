// Owners of platform handles, one template with a policy per kind of handle. An
// owner closes what it holds when it goes, members and locals in reverse order of
// declaration, and a close never disturbs the thread's last error: the error a
// failed call left is the one the export reports.
#pragma once
#include <windows.h>

#include <utility>

namespace suite {
// Saves the thread's last error and puts it back when the scope ends.
class KeepLastError {
public:
  KeepLastError() noexcept : saved_(GetLastError()) {}
  ~KeepLastError() { SetLastError(saved_); }
  KeepLastError(const KeepLastError&) = delete;
  KeepLastError& operator=(const KeepLastError&) = delete;

private:
  DWORD saved_;
};

template <class P>
class Unique {
public:
  using T = typename P::T;
  Unique() = default;
  explicit Unique(T v) noexcept : v_(v) {}
  ~Unique() { reset(); }
  Unique(Unique&& o) noexcept : v_(std::exchange(o.v_, P::empty())) {}
  Unique& operator=(Unique&& o) noexcept {
    reset(std::exchange(o.v_, P::empty()));
    return *this;
  }
  void reset(T v = P::empty()) noexcept {
    if (P::valid(v_)) {
      KeepLastError keep;
      P::close(v_);
    }
    v_ = v;
  }
  // For a platform call that writes the handle through a pointer: whatever was held
  // is closed first.
  T* put() noexcept {
    reset();
    return &v_;
  }
  [[nodiscard]] T release() noexcept { return std::exchange(v_, P::empty()); }
  T get() const noexcept { return v_; }
  explicit operator bool() const noexcept { return P::valid(v_); }

private:
  T v_ = P::empty();
};

// Kernel handles. CreateFile and the toolhelp snapshot fail with INVALID_HANDLE_VALUE,
// the others (processes, threads, mappings, events) with null.
struct FileP {
  using T = HANDLE;
  static T empty() noexcept { return INVALID_HANDLE_VALUE; }
  static bool valid(T h) noexcept { return h && h != INVALID_HANDLE_VALUE; }
  static void close(T h) noexcept { CloseHandle(h); }
};
struct FindP : FileP {
  static void close(T h) noexcept { FindClose(h); }
};
// Every other kind is empty when null; Close says how it goes.
template <class H, class Close>
struct NullP {
  using T = H;
  static T empty() noexcept { return nullptr; }
  static bool valid(T h) noexcept { return h != nullptr; }
  static void close(T h) noexcept { Close{}(h); }
};
struct CloseKernel { void operator()(HANDLE h) const noexcept { CloseHandle(h); } };
struct CloseView { void operator()(const void* p) const noexcept { UnmapViewOfFile(p); } };
struct CloseKey { void operator()(HKEY k) const noexcept { RegCloseKey(k); } };
struct CloseModule { void operator()(HMODULE m) const noexcept { FreeLibrary(m); } };
struct CloseGlobal { void operator()(HGLOBAL g) const noexcept { GlobalFree(g); } };
struct CloseGdi { void operator()(HGDIOBJ h) const noexcept { DeleteObject(h); } };
struct CloseDc { void operator()(HDC h) const noexcept { DeleteDC(h); } };
using HandleP = NullP<HANDLE, CloseKernel>;
using ViewP = NullP<const void*, CloseView>;
using KeyP = NullP<HKEY, CloseKey>;
using ModuleP = NullP<HMODULE, CloseModule>;
using GlobalP = NullP<HGLOBAL, CloseGlobal>;
template <class H>
using GdiP = NullP<H, CloseGdi>;
using DcP = NullP<HDC, CloseDc>;

using UniqueFile = Unique<FileP>;
using UniqueSnapshot = Unique<FileP>;
using UniqueHandle = Unique<HandleP>;
using UniqueFind = Unique<FindP>;
using UniqueView = Unique<ViewP>;
using UniqueKey = Unique<KeyP>;
using UniqueModule = Unique<ModuleP>;
using UniqueGlobal = Unique<GlobalP>;
template <class H>
using UniqueGdi = Unique<GdiP<H>>;
using UniqueGdiObject = UniqueGdi<HGDIOBJ>;
using UniqueBitmap = UniqueGdi<HBITMAP>;
using UniqueBrush = UniqueGdi<HBRUSH>;
using UniquePen = UniqueGdi<HPEN>;
using UniqueFont = UniqueGdi<HFONT>;
using UniqueRegion = UniqueGdi<HRGN>;
using UniqueDc = Unique<DcP>;  // memory and other created device contexts

// A started process: both handles of the platform's answer, thread first to go.
class ProcessInfo {
public:
  ProcessInfo() = default;
  ProcessInfo(const ProcessInfo&) = delete;
  ProcessInfo& operator=(const ProcessInfo&) = delete;
  ~ProcessInfo() { reset(); }
  // For CreateProcess: what was held is closed, the structure zeroed.
  PROCESS_INFORMATION* put() noexcept {
    reset();
    return &pi_;
  }
  HANDLE process() const noexcept { return pi_.hProcess; }
  HANDLE thread() const noexcept { return pi_.hThread; }
  DWORD process_id() const noexcept { return pi_.dwProcessId; }
  // Hands the process handle over; the thread handle still goes with this owner.
  [[nodiscard]] HANDLE release_process() noexcept { return std::exchange(pi_.hProcess, nullptr); }
  void reset() noexcept {
    UniqueHandle process(pi_.hProcess), thread(pi_.hThread);
    pi_ = PROCESS_INFORMATION{};
  }

private:
  PROCESS_INFORMATION pi_{};
};

// A window's device context, given back to the window.
class WindowDc {
public:
  explicit WindowDc(HWND wnd) noexcept : wnd_(wnd), dc_(GetDC(wnd)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (dc_) {
      KeepLastError keep;
      ReleaseDC(wnd_, dc_);
    }
  }
  HDC get() const noexcept { return dc_; }
  explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
  HWND wnd_;
  HDC dc_;
};

// The paint context of one WM_PAINT.
class PaintDc {
public:
  explicit PaintDc(HWND wnd) noexcept : wnd_(wnd), dc_(BeginPaint(wnd, &ps_)) {}
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  ~PaintDc() {
    KeepLastError keep;
    EndPaint(wnd_, &ps_);
  }
  HDC get() const noexcept { return dc_; }
  const PAINTSTRUCT& ps() const noexcept { return ps_; }
  explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
  HWND wnd_;
  PAINTSTRUCT ps_{};
  HDC dc_;
};

// Selects an object into a context for its lifetime and restores what was there.
// Declare it after the context and the object, so it is undone before they go.
class Selected {
public:
  Selected(HDC dc, HGDIOBJ obj) noexcept : dc_(dc), old_(dc && obj ? SelectObject(dc, obj) : nullptr) {}
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;
  ~Selected() {
    if (ok()) {
      KeepLastError keep;
      SelectObject(dc_, old_);
    }
  }
  bool ok() const noexcept { return old_ && old_ != HGDI_ERROR; }

private:
  HDC dc_;
  HGDIOBJ old_;
};
}  // namespace suite
