// The table both grid benchmarks fill: texts, numbers, reals and times.
#pragma once
#include <windows.h>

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
    // The remainder scatters the texts out of row order: row 126 gets entry 997794, row 127 entry
    // 5710.
    rows[i].text = "entry " + std::to_string(i * 7919u % 1000003u);
    // The product wraps modulo 2^32, so row 1 holds 2654435761 and row 2 holds 1013904226.
    rows[i].number = i * 2654435761u;
    rows[i].signed_number = static_cast<LONG>(i) - 50000;
    rows[i].real = i / 7.0;
    st.wYear = static_cast<WORD>(1990 + i % 30);
    st.wMonth = static_cast<WORD>(1 + i % 12);
    // Days stop at 28, so the date exists in every month, February included.
    st.wDay = static_cast<WORD>(1 + i % 28);
    st.wHour = static_cast<WORD>(i % 24);
    st.wMinute = static_cast<WORD>(i % 60);
    TavSystemTimeToTavTime(&st, &rows[i].time);
  }
  return rows;
}
}  // namespace bench
