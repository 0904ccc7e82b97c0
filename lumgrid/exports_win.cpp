// The exports: find the instance, hold the grid's lock around the core call, and
// publish the status. Calls that refresh the window give the lock back first.
#define LUMGRID_BUILD
#include "common/export_win.h"
#include "lumgrid/shell_win.h"

namespace {
using lum::Status;
using lumw::Instance;
using lumw::tables;

// Runs body(instance) under the grid's lock; `missing` is the code for a window
// without an instance, reported before the lock is touched.
template <class Body>
Status locked(HWND wnd, Status missing, Body&& body) {
  lumw::Ref in(wnd);
  if (!in) return missing;
  suite::Hold hold(in->lock);  // released before the reference goes
  if (in->dead) return missing;
  return body(*in);
}

template <class Body>
BOOL grid_call(HWND wnd, Status missing, Body&& body) {
  return suite::publish([&] { return locked(wnd, missing, body); });
}

// Attribute copies: a border block that could not be made still answers TRUE,
// with ERROR_OUTOFMEMORY as the last error.
template <class Body>
BOOL copy_call(HWND wnd, Status missing, Body&& body) {
  bool lost = false;
  const BOOL r = grid_call(wnd, missing, [&](Instance& in) {
    const Status st = body(in);
    if (st != lum::kBordersLost) return st;
    lost = true;
    return suite::kOk;
  });
  if (lost) SetLastError(ERROR_OUTOFMEMORY);
  return r;
}

// A count out of the instance, with a missing instance reported as 87.
BOOL count_call(HWND wnd, DWORD* out, std::uint32_t lum::Grid::*field) {
  return grid_call(wnd, ERROR_INVALID_PARAMETER, [&](Instance& in) -> Status {
    if (!out) return ERROR_INVALID_PARAMETER;
    *out = in.grid.*field;
    return suite::kOk;
  });
}

// An autosize pass: the grid's font selected into the window's device context.
template <class Body>
Status sized(Instance& in, Body&& body) {
  suite::WindowDc dc(in.wnd);
  if (!dc) return body(nullptr);
  suite::Selected font(dc.get(), in.font);
  lumw::WinPass pass(dc.get());
  return body(&pass);
}

struct NoMeasure final : lum::Pass {
  char thousands_separator() override { return 0; }
  bool measure(const char*, std::uint32_t&) override { return false; }
};
}  // namespace

extern "C" {
HWND LUMAPI LumCreate(LumCreateInfo* info) {
  if (!info || info->growth == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (info->style & lum::kStyleDefault) info->style = lum::default_style(info->style);
  char name[64] = {};
  LoadStringA(lumw::module(), lumw::kClassNameId, name, sizeof name);
  DWORD style = WS_CHILD | WS_HSCROLL | WS_VSCROLL;
  if (info->style & lum::kStyleBorder) style |= WS_BORDER;
  return CreateWindowExA(WS_EX_CLIENTEDGE, name, "", style, info->x, info->y, info->width, info->height,
                         static_cast<HWND>(info->parent), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(info->id)),
                         lumw::module(), info);
}

BOOL LUMAPI LumClear(HWND grid) {
  lumw::Ref in(grid);
  if (!in) return suite::fail(lum::kNoGrid);
  Status st = suite::kOk;
  {
    // The instance and its lock stay; only the grid inside is rebuilt, so a caller
    // waiting for the lock meanwhile finds a fresh grid, never freed memory.
    suite::Hold hold(in->lock);
    if (in->dead) return suite::fail(lum::kNoGrid);
    const auto* info = reinterpret_cast<const LumCreateInfo*>(GetWindowLongPtrA(grid, lumw::kSlotCreateInfo));
    const HFONT font = in->font;
    lumw::tear_down(*in);
    st = info ? lumw::build(*in, *info) : ERROR_INVALID_PARAMETER;
    lumw::set_font(*in, font);
  }
  lumw::reset_scroll_bars(grid);
  return suite::answer(st);
}

LRESULT LUMAPI LumRefresh(HWND grid) { return lumw::refresh(grid); }

BOOL LUMAPI LumGetStyle(HWND grid, DWORD** style) {
  return grid_call(grid, lum::kNoGrid, [&](Instance& in) -> Status {
    if (!style) return ERROR_INVALID_PARAMETER;
    *style = reinterpret_cast<DWORD*>(&in.grid.style);
    return suite::kOk;
  });
}

BOOL LUMAPI LumAddColumn(HWND grid, const char* title, DWORD type, DWORD options) {
  return grid_call(grid, lum::kNoGrid, [&](Instance& in) {
    lumw::WinPlatform p(in);
    return lum::add_column(in.grid, tables(), p, title, type, options);
  });
}

BOOL LUMAPI LumGetColCount(HWND grid, DWORD* count) { return count_call(grid, count, &lum::Grid::cols); }

BOOL LUMAPI LumGetColTitle(HWND grid, DWORD column, char* buffer) {
  return grid_call(grid, lum::kNoGrid,
                   [&](Instance& in) { return lum::get_col_title(in.grid, tables(), column, buffer); });
}

BOOL LUMAPI LumGetColDataType(HWND grid, DWORD column, DWORD* type) {
  return grid_call(grid, lum::kNoGrid, [&](Instance& in) {
    return lum::get_col_data_type(in.grid, tables(), column, reinterpret_cast<std::uint32_t*>(type));
  });
}

BOOL LUMAPI LumSetColData(HWND grid, DWORD column, DWORD value, DWORD selector) {
  return grid_call(grid, lum::kNoGrid,
                   [&](Instance& in) { return lum::set_col_data(in.grid, tables(), column, value, selector); });
}

BOOL LUMAPI LumGetColData(HWND grid, DWORD column, DWORD* value, DWORD selector) {
  return grid_call(grid, lum::kNoGrid, [&](Instance& in) {
    return lum::get_col_data(in.grid, tables(), column, reinterpret_cast<std::uint32_t*>(value), selector);
  });
}

BOOL LUMAPI LumSetColColor(HWND grid, DWORD column, COLORREF color, DWORD text) {
  return grid_call(grid, lum::kNoGrid,
                   [&](Instance& in) { return lum::set_col_color(in.grid, tables(), column, color, text); });
}

BOOL LUMAPI LumSetColCells(HWND grid, DWORD column, const LumCellAttributes* attributes) {
  return copy_call(grid, ERROR_INVALID_PARAMETER, [&](Instance& in) {
    lumw::WinPlatform p(in);
    return lum::set_col_cells(in.grid, tables(), p, column, attributes);
  });
}

BOOL LUMAPI LumSetColumnWidth(HWND grid, DWORD column, int width) {
  return grid_call(grid, lum::kNoGrid,
                   [&](Instance& in) { return lum::set_column_width(in.grid, tables(), column, width); });
}

int LUMAPI LumGetColumnWidth(HWND grid, DWORD column) {
  return suite::value<int>([&](int& out) {
    return locked(grid, lum::kNoGrid, [&](Instance& in) {
      std::int32_t w = 0;
      const Status st = lum::get_column_width(in.grid, tables(), column, w);
      out = w;
      return st;
    });
  });
}

BOOL LUMAPI LumAutoSizeColumn(HWND grid, DWORD column) {
  return grid_call(grid, lum::kNoGrid, [&](Instance& in) {
    if (const Status st = lum::check_column(in.grid, column)) return st;
    return sized(in, [&](lum::Pass* pass) {
      NoMeasure none;
      lumw::WinPlatform p(in);
      lum::autosize_column(in.grid, tables(), p, pass ? *pass : none, column - 1);
      return suite::kOk;
    });
  });
}

BOOL LUMAPI LumAutoSizeColumns(HWND grid) {
  const BOOL r = grid_call(grid, lum::kNoGrid, [&](Instance& in) {
    return sized(in, [&](lum::Pass* pass) {
      NoMeasure none;
      lumw::WinPlatform p(in);
      return lum::autosize_columns(in.grid, tables(), p, pass ? *pass : none);
    });
  });
  if (r) {
    lumw::refresh(grid);  // after the lock: the refresh sends the window a message
    SetLastError(0);
  }
  return r;
}

BOOL LUMAPI LumGetColAttributes(HWND grid, DWORD column, LumColumnRecord** record) {
  return grid_call(grid, lum::kNoGrid,
                   [&](Instance& in) { return lum::get_col_attributes(in.grid, tables(), column, record); });
}

BOOL LUMAPI LumGetRowCount(HWND grid, DWORD* count) { return count_call(grid, count, &lum::Grid::rows); }

BOOL LUMAPI LumSetRowData(HWND grid, DWORD row, DWORD value, DWORD selector) {
  return grid_call(grid, lum::kNoGrid,
                   [&](Instance& in) { return lum::set_row_data(in.grid, tables(), row, value, selector); });
}

BOOL LUMAPI LumGetRowData(HWND grid, DWORD row, DWORD* value, DWORD selector) {
  return grid_call(grid, lum::kNoGrid, [&](Instance& in) {
    return lum::get_row_data(in.grid, tables(), row, reinterpret_cast<std::uint32_t*>(value), selector);
  });
}

BOOL LUMAPI LumSetRowColor(HWND grid, DWORD row, COLORREF color, DWORD text) {
  return grid_call(grid, lum::kNoGrid,
                   [&](Instance& in) { return lum::set_row_color(in.grid, tables(), row, color, text); });
}

BOOL LUMAPI LumSetRowCells(HWND grid, DWORD row, const LumCellAttributes* attributes) {
  return copy_call(grid, ERROR_INVALID_PARAMETER, [&](Instance& in) {
    lumw::WinPlatform p(in);
    return lum::set_row_cells(in.grid, tables(), p, row, attributes);
  });
}

BOOL LUMAPI LumAutoSizeRows(HWND grid) {
  const BOOL r = grid_call(grid, lum::kNoGrid, [&](Instance& in) { return lum::autosize_rows(in.grid, tables()); });
  if (r) {
    lumw::refresh(grid);  // after the lock: the refresh sends the window a message
    SetLastError(0);
  }
  return r;
}

BOOL LUMAPI LumGetRowAttributes(HWND grid, DWORD row, LumRowRecord** record) {
  return grid_call(grid, lum::kNoGrid,
                   [&](Instance& in) { return lum::get_row_attributes(in.grid, tables(), row, record); });
}

BOOL LUMAPI LumSetCell(HWND grid, DWORD column, DWORD row, const void* value, const LumCellAttributes* attributes) {
  return copy_call(grid, lum::kNoGrid, [&](Instance& in) {
    lumw::WinPlatform p(in);
    return lum::set_cell(in.grid, tables(), p, column, row, value, attributes);
  });
}

BOOL LUMAPI LumGetCell(HWND grid, DWORD column, DWORD row, void* buffer, LumCellAttributes* attributes) {
  return copy_call(grid, lum::kNoGrid, [&](Instance& in) {
    lumw::WinPlatform p(in);
    return lum::get_cell(in.grid, tables(), p, column, row, buffer, attributes);
  });
}

BOOL LUMAPI LumGetCellDir(HWND grid, DWORD column, DWORD row, const void** value) {
  return grid_call(grid, lum::kNoGrid,
                   [&](Instance& in) { return lum::get_cell_dir(in.grid, tables(), column, row, value); });
}

BOOL LUMAPI LumSetCellColor(HWND grid, DWORD column, DWORD row, COLORREF color, DWORD text) {
  return grid_call(grid, lum::kNoGrid,
                   [&](Instance& in) { return lum::set_cell_color(in.grid, tables(), column, row, color, text); });
}

BOOL LUMAPI LumGetCellAttributes(HWND grid, DWORD column, DWORD row, LumCellAttributes** attributes) {
  return grid_call(grid, ERROR_INVALID_PARAMETER, [&](Instance& in) {
    return lum::get_cell_attributes(in.grid, tables(), column, row, attributes);
  });
}

BOOL LUMAPI LumShowColbar(HWND grid, BOOL show) {
  return grid_call(grid, lum::kNoGrid, [&](Instance& in) { return lum::show_bar(in.grid, lum::kStyleColbar, show); });
}

BOOL LUMAPI LumShowRowbar(HWND grid, BOOL show) {
  return grid_call(grid, lum::kNoGrid, [&](Instance& in) { return lum::show_bar(in.grid, lum::kStyleRowbar, show); });
}

BOOL LUMAPI LumShowRowbarNumeric(HWND grid, BOOL show) {
  return grid_call(grid, lum::kNoGrid, [&](Instance& in) {
    lumw::WinPlatform p(in);
    return lum::show_rowbar_numeric(in.grid, p, show);
  });
}

BOOL LUMAPI LumEnableSort(HWND grid, BOOL enable) {
  return grid_call(grid, lum::kNoGrid, [&](Instance& in) { return lum::enable_sort(in.grid, enable); });
}
}  // extern "C"
