// Small owners for GDI objects: every context and bitmap a call makes is gone, and
// every object it selected is deselected, before the call returns.
#pragma once
#include <windows.h>

namespace zon {
class MemDc {
public:
  explicit MemDc(HDC like) : h_(CreateCompatibleDC(like)) {}
  MemDc(const MemDc&) = delete;
  MemDc& operator=(const MemDc&) = delete;
  ~MemDc() {
    if (h_) DeleteDC(h_);
  }
  HDC get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

private:
  HDC h_;
};

class GdiObject {
public:
  explicit GdiObject(HGDIOBJ h) : h_(h) {}
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  ~GdiObject() {
    if (h_) DeleteObject(h_);
  }
  HGDIOBJ get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

private:
  HGDIOBJ h_;
};

// Selects an object for its lifetime; declare after the context and the object so it
// is undone first.
class Selected {
public:
  Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(dc && obj ? SelectObject(dc, obj) : nullptr) {}
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;
  ~Selected() {
    if (ok()) SelectObject(dc_, old_);
  }
  bool ok() const { return old_ && old_ != HGDI_ERROR; }

private:
  HDC dc_;
  HGDIOBJ old_;
};
}  // namespace zon
