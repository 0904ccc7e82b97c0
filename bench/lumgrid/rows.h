// The table both grid benchmarks fill: texts, numbers, reals and times.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tavstore.h"

namespace bench {
struct Row {
  std::string text;
  DWORD number;
  LONG signed_number;
  double real;
  TavTime time;
};

inline std::vector<Row> make_rows(DWORD n) {
  std::vector<Row> rows(n);
  SYSTEMTIME st{};
  for (DWORD i = 0; i < n; ++i) {
    rows[i].text = "entry " + std::to_string(i * 7919u % 1000003u);
    rows[i].number = i * 2654435761u;
    rows[i].signed_number = static_cast<LONG>(i) - 50000;
    rows[i].real = i / 7.0;
    st.wYear = static_cast<WORD>(1990 + i % 30);
    st.wMonth = static_cast<WORD>(1 + i % 12);
    st.wDay = static_cast<WORD>(1 + i % 28);
    st.wHour = static_cast<WORD>(i % 24);
    st.wMinute = static_cast<WORD>(i % 60);
    TavSystemTimeToTavTime(&st, &rows[i].time);
  }
  return rows;
}

// A top-level window of the default procedure to hold the list views and grids:
// their notices to it then cost what the platform's own handling costs.
inline HWND default_parent(const char* class_name) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = class_name;
  RegisterClassA(&wc);
  return CreateWindowExA(0, class_name, "bench", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// A report-mode list view of the five columns, redraw off, and the time (seconds)
// it takes to take every row as five texts, the numbers written first.
inline HWND list_view_of_rows(HWND parent) {
  HWND lv = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 600, 400, parent, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  const char* titles[] = {"text", "number", "signed", "real", "time"};
  for (int c = 0; c < 5; ++c) {
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 80;
    col.pszText = const_cast<char*>(titles[c]);
    SendMessageA(lv, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&col));
  }
  SendMessageA(lv, WM_SETREDRAW, FALSE, 0);
  return lv;
}
inline double list_view_fill(HWND lv, const std::vector<Row>& rows) {
  LARGE_INTEGER f, t0, t1;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t0);
  char buf[4][64];
  int r = 0;
  for (const Row& row : rows) {
    std::snprintf(buf[0], sizeof buf[0], "%lu", row.number);
    std::snprintf(buf[1], sizeof buf[1], "%ld", row.signed_number);
    std::snprintf(buf[2], sizeof buf[2], "%.2f", row.real);
    SYSTEMTIME st{};
    TavTavTimeToSystemTime(&row.time, &st);
    std::snprintf(buf[3], sizeof buf[3], "%04u%02u%02u%02u%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = r;
    item.pszText = const_cast<char*>(row.text.c_str());
    const int at = static_cast<int>(SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    for (int c = 1; c < 5; ++c) {
      LVITEMA sub{};
      sub.iSubItem = c;
      sub.pszText = buf[c - 1];
      SendMessageA(lv, LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&sub));
    }
    ++r;
  }
  QueryPerformanceCounter(&t1);
  return static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(f.QuadPart);
}
}  // namespace bench
