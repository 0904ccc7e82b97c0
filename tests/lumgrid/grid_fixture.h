// A top-level parent window and grids inside it, on the display server.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "lumgrid.h"
#include "tavstore.h"
#include "zonutil.h"

namespace lumtest {
constexpr DWORD kPoison = 0xDEADBEEF;
constexpr DWORD kNoData = LUM_ERROR_NO_DATA;

inline HWND make_parent() {
  static ATOM atom = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "LumTestParent";
    return RegisterClassA(&wc);
  }();
  (void)atom;
  return CreateWindowExA(0, "LumTestParent", "grid tests", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 800, 600,
                         nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Lets the window's thread answer what is queued for it (paint, posted messages).
inline void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

inline COLORREF pixel(HWND w, int x, int y) {
  HDC dc = GetDC(w);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(w, dc);
  return c;
}

// Shows the parent and the grid, lays the grid out and lets it paint.
inline void show(HWND parent, HWND grid) {
  ShowWindow(parent, SW_SHOW);
  ShowWindow(grid, SW_SHOW);
  LumRefresh(grid);
  UpdateWindow(grid);
  pump();
}

// Row bar width (no row numbers) and the height of the column bar and of new rows.
struct Geometry {
  int w = GetSystemMetrics(SM_CXVSCROLL);
  int h = 0;
  explicit Geometry(HWND grid) {
    LumRowRecord* row = nullptr;
    if (LumGetRowAttributes(grid, 1, &row)) h = row->height;
  }
};

inline void press(HWND g, int x, int y, WPARAM keys = MK_LBUTTON) {
  SendMessageA(g, WM_LBUTTONDOWN, keys, MAKELPARAM(x, y));
}
inline void release(HWND g, int x, int y) { SendMessageA(g, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
inline void click(HWND g, int x, int y) {
  press(g, x, y);
  release(g, x, y);
}

class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = make_parent();
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override {
    if (grid_) DestroyWindow(grid_);
    DestroyWindow(parent_);
    pump();
  }
  HWND create(DWORD style = 0x0FFC, int w = 400, int h = 300) {
    info_ = LumCreateInfo{parent_, 10, 10, w, h, 77, style, 16};
    HWND g = LumCreate(&info_);
    EXPECT_NE(g, nullptr) << GetLastError();
    return g;
  }
  // A grid of `cols` DWORD columns and `rows` rows; cell (c, r) holds c * 1000 + r.
  HWND filled(DWORD cols, DWORD rows, DWORD style = 0x0FFC) {
    grid_ = create(style);
    for (DWORD c = 1; c <= cols; ++c)
      EXPECT_TRUE(LumAddColumn(grid_, ("col " + std::to_string(c)).c_str(), TAV_TYPE_DWORD, 0));
    for (DWORD r = 1; r <= rows; ++r)
      for (DWORD c = 1; c <= cols; ++c) {
        const DWORD v = c * 1000 + r;
        EXPECT_TRUE(LumSetCell(grid_, c, r, &v, nullptr));
      }
    return grid_;
  }
  HWND parent_ = nullptr;
  HWND grid_ = nullptr;
  LumCreateInfo info_{};
};
}  // namespace lumtest
