// The exports: find the instance, hold the grid's lock around the core call, and
// publish the status. Calls that refresh the window give the lock back first.
#define LUMGRID_BUILD
#include <cstring>
#include <memory>
#include <string>

#include "common/export_win.h"
#include "lumgrid/shell_win.h"
#include "zonutil.h"

namespace {
using lum::Status;
using lumw::Instance;
using lumw::tables;

// Runs body(instance) under the grid's lock; `missing` is the code for a window
// without an instance, reported before the lock is touched. The cells a row-by-row
// fill left out go into the store first, unless the call is that fill's own.
template <class Body>
Status locked(HWND wnd, Status missing, Body&& body, bool flush = true) {
  // The reference must be taken before the lock: locals go in reverse order, so the lock inside
  // the instance is always released while the reference still stands.
  lumw::Ref in(wnd);
  if (!in) return missing;
  suite::Hold hold(in->lock);  // released before the reference goes
  // Asked again once the lock is held, because the instance can be marked dead while this call
  // waits for it.
  if (in->dead) return missing;
  // A failed flush ends the call before body runs, and its status becomes this call's own. A plain
  // read can therefore report trouble that belongs to cells put in by earlier LumSetCell calls.
  if (flush)
    if (Status st = lum::flush_cells(in->grid, tables())) return st;
  return body(*in);
}

template <class Body>
BOOL grid_call(HWND wnd, Status missing, Body&& body, bool flush = true) {
  // By the time publish sees the status, locked has returned and its lock and reference are gone.
  return suite::publish([&] { return locked(wnd, missing, body, flush); });
}

// Attribute copies: a border block that could not be made still answers TRUE,
// with ERROR_OUTOFMEMORY as the last error.
template <class Body>
BOOL copy_call(HWND wnd, Status missing, Body&& body, bool flush = true) {
  // The lambda notes the loss and hands publish a plain kOk, which makes the answer TRUE. The last
  // error is set after everything else, once the status is published and the lock released, so
  // neither step can overwrite it.
  bool lost = false;
  const BOOL r = grid_call(
      wnd, missing,
      [&](Instance& in) {
        const Status st = body(in);
        if (st != lum::kBordersLost) return st;
        lost = true;
        return suite::kOk;
      },
      flush);
  if (lost) SetLastError(ERROR_OUTOFMEMORY);
  return r;
}

// A count out of the instance, with a missing instance reported as 87.
BOOL count_call(HWND wnd, DWORD* out, std::uint32_t lum::Grid::*field) {
  // The member pointer lets the column and row counts share this body. A null `out` gives the same
  // code as a missing instance, so a caller cannot tell the two apart.
  return grid_call(wnd, ERROR_INVALID_PARAMETER, [&](Instance& in) -> Status {
    if (!out) return ERROR_INVALID_PARAMETER;
    *out = in.grid.*field;
    return suite::kOk;
  });
}

// An autosize pass: the grid's font selected into the window's device context.
template <class Body>
Status sized(Instance& in, Body&& body) {
  // Order matters: the font has to be in the context before the pass measures with it, and it is
  // taken out again before the context is given back. Without a context the body still runs, with
  // a null pass that it must check for.
  suite::WindowDc dc(in.wnd);
  if (!dc) return body(nullptr);
  suite::Selected font(dc.get(), in.font);
  lumw::WinPass pass(dc.get());
  return body(&pass);
}

// Takes the place of a WinPass when sized() has no device context: each measurement reports
// failure, so the autosize code can run without a special case for a null pass.
struct NoMeasure final : lum::Pass {
  char thousands_separator() override { return 0; }
  bool measure(const char*, std::uint32_t&) override { return false; }
};
}  // namespace

extern "C" {
HWND LUMAPI LumCreate(LumCreateInfo* info) {
  // Refused before any window exists, so there is nothing to undo.
  if (!info || info->growth == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The resolved style is written back into the caller's own record, which therefore no longer
  // holds the default bit's request as it was passed.
  if (info->style & lum::kStyleDefault) info->style = lum::default_style(info->style);
  char name[64] = {};
  LoadStringA(lumw::module(), lumw::kClassNameId, name, sizeof name);
  DWORD style = WS_CHILD | WS_HSCROLL | WS_VSCROLL;
  if (info->style & lum::kStyleBorder) style |= WS_BORDER;
  // For a child window the menu argument carries the control id. `info` travels as the creation
  // parameter, so the window procedure finds it in CREATESTRUCT while this call is still running.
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
    // The handle is read before the tear-down and set again after the rebuild, so clearing a grid
    // keeps the font it was using. It is set again even when the rebuild failed.
    const HFONT font = in->font;
    lumw::tear_down(*in);
    // Without creation info there is nothing to rebuild from: the old content is gone by then and
    // the call answers ERROR_INVALID_PARAMETER.
    st = info ? lumw::build(*in, *info) : ERROR_INVALID_PARAMETER;
    lumw::set_font(*in, font);
  }
  // Outside the block on purpose: setting scroll bars sends the window messages, and their
  // handlers take the grid's lock themselves.
  lumw::reset_scroll_bars(grid);
  return suite::answer(st);
}

LRESULT LUMAPI LumRefresh(HWND grid) { return lumw::refresh(grid); }

BOOL LUMAPI LumGetStyle(HWND grid, DWORD** style) {
  // The caller gets the address of the grid's own style word, not a copy. A bit changed through it
  // is what the next paint reads, and no lock is taken for that change.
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
    // DWORD is an unsigned long and uint32_t an unsigned int; both have 32 bits here, but the
    // pointer types differ, hence the cast.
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
      // The width is the return value itself, so the status travels separately. `w` starts at 0
      // and is copied out whatever the status is.
      std::int32_t w = 0;
      const Status st = lum::get_column_width(in.grid, tables(), column, w);
      out = w;
      return st;
    });
  });
}

BOOL LUMAPI LumAutoSizeColumn(HWND grid, DWORD column) {
  return grid_call(grid, lum::kNoGrid, [&](Instance& in) {
    // Must come before the subtraction below: columns count from 1 here and from 0 in the core, so
    // column 3 becomes 2, while an unchecked 0 would wrap round to 4294967295.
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
    // The refresh can leave an error code of its own behind; a call that succeeded ends with 0.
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
  // Row heights take no pass, so no device context or font is set up as it is for columns.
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
  return copy_call(
      grid, lum::kNoGrid,
      [&](Instance& in) {
        lumw::WinPlatform p(in);
        // The one call that passes flush = false. Flushing before each cell would defeat the
        // deferral, since the pending cells are the ones this row-by-row fill is still adding to.
        return lum::set_cell_deferred(in.grid, tables(), p, column, row, value, attributes);
      },
      false);
}

BOOL LUMAPI LumGetCell(HWND grid, DWORD column, DWORD row, void* buffer, LumCellAttributes* attributes) {
  // Attributes are copied on the way out too, so reading a cell can also succeed with
  // ERROR_OUTOFMEMORY as the last error.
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
  // Changes the grid only; unlike the autosize exports, no refresh follows here.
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

namespace {
// Saved text goes to a file through a buffer; the first failed write keeps its error.
class FileSink final : public lum::Sink {
 public:
  explicit FileSink(HANDLE file) : file_(file) {}
  bool write(const char* bytes, std::size_t n) override {
    // After one failure nothing more is written, which keeps the first error and prevents a gap in
    // the middle of the text.
    if (error_) return false;
    // With 65,000 bytes waiting and 1,000 more to come, the sum passes 65,536: the 65,000 are
    // written out first and the new bytes then start the empty buffer.
    if (used_ + n > sizeof buf_ && !flush()) return false;
    // A piece larger than the buffer skips it. The line above has already emptied the buffer in
    // that case, so the order of the bytes is kept.
    if (n > sizeof buf_) return put(bytes, n);
    std::memcpy(buf_ + used_, bytes, n);
    used_ += n;
    return true;
  }
  // Has to be called once after the last write: there is no destructor to do it, and the tail of
  // the text would otherwise stay in the buffer.
  bool flush() {
    if (error_) return false;
    const bool ok = put(buf_, used_);
    used_ = 0;
    return ok;
  }
  DWORD error() const { return error_; }

 private:
  bool put(const char* bytes, std::size_t n) {
    // WriteFile may take fewer bytes than asked, so the rest is offered again. A success that
    // wrote nothing counts as a failure, or the loop would never end.
    while (n) {
      DWORD done = 0;
      if (!WriteFile(file_, bytes, static_cast<DWORD>(n), &done, nullptr) || done == 0) {
        error_ = GetLastError();
        // error_ doubles as the failure flag, so it must not stay 0 when the system gives no
        // reason.
        if (!error_) error_ = ERROR_WRITE_FAULT;
        return false;
      }
      bytes += done;
      n -= done;
    }
    return true;
  }
  // Borrowed: the sink never closes it, and the owner must outlive the sink's last write.
  HANDLE file_;
  DWORD error_ = 0;
  std::size_t used_ = 0;
  char buf_[64 * 1024];
};

// The folder of a path, for a temporary file beside it.
std::string folder_of(const char* path) {
  const std::string p(path);
  // Examples: "C:\data\out.txt" gives "C:\data", "out.txt" gives ".", "C:out.txt" gives "C:", and
  // "\out.txt" keeps its root "\".
  const std::size_t cut = p.find_last_of("\\/");
  if (cut == std::string::npos) return p.size() >= 2 && p[1] == ':' ? p.substr(0, 2) : ".";
  return cut == 0 ? p.substr(0, 1) : p.substr(0, cut);
}

// Writes the text into a new temporary file beside the target and moves it over the
// target only when all of it was written, so that a failure (a full disk) never
// leaves a short file where the previous one was.
Status save(Instance& in, const char* path, bool whole, bool titles) {
  // Checked before the disk is touched, so a grid with nothing to save creates no file and leaves
  // the target alone.
  if (const Status st = lum::check_save(in.grid)) return st;
  if (!path || !*path) return ERROR_OPEN_FAILED;
  char temp[MAX_PATH];
  // With 0 as the number, the system picks a unique name and creates the file at once. From here
  // on each failure path has to delete it.
  if (!GetTempFileNameA(folder_of(path).c_str(), "lum", 0, temp)) return ERROR_OPEN_FAILED;
  Status st = suite::kOk;
  {
    suite::UniqueFile file(CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      DeleteFileA(temp);
      return ERROR_OPEN_FAILED;
    }
    // On the heap because the sink carries its 64 KB buffer inside itself, a lot for a stack
    // frame.
    auto sink = std::make_unique<FileSink>(file.get());
    lumw::WinPlatform p(in);
    // Saving measures nothing, so only the separator matters. It is asked for once, at the first
    // number that needs it, and stays a comma if the lookup fails.
    struct NoMeasureSep final : lum::Pass {
      bool have = false;
      char sep = ',';
      char thousands_separator() override {
        if (!have) {
          char s[2] = {',', 0};
          if (ZonGetThousandSep(s)) sep = s[0];
          have = true;
        }
        return sep;
      }
      bool measure(const char*, std::uint32_t&) override { return false; }
    } pass;
    st = lum::save_text(in.grid, tables(), p, pass, whole, titles, *sink);
    // The last bytes may still be in the buffer, so a full disk can show up only here. kSinkFailed
    // is just a marker, replaced on the next line by the system error the sink kept.
    if (st == suite::kOk && !sink->flush()) st = lum::kSinkFailed;
    if (st == lum::kSinkFailed) st = sink->error();
    // The data goes to the disk before the move, so the old file is not given up for one whose
    // content is still only cached.
    if (st == suite::kOk && !FlushFileBuffers(file.get())) st = GetLastError();
    // Closed by hand so that an error on closing counts. The file was opened without sharing, so
    // the move below needs it closed; on the failure paths the end of this block closes it before
    // the delete.
    if (st == suite::kOk && !CloseHandle(file.release())) st = GetLastError();
  }
  // Without the replace flag the move would fail whenever the target already exists.
  if (st == suite::kOk && !MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING))
    st = GetLastError();
  if (st != suite::kOk) {
    // Deleting may set the last error, so the one from the failure is kept across it.
    suite::KeepLastError keep;
    DeleteFileA(temp);
  }
  return st;
}
}  // namespace

extern "C" {
BOOL LUMAPI LumSortColumn(HWND grid, DWORD column, DWORD direction) {
  return grid_call(grid, lum::kNoGrid,
                   [&](Instance& in) { return lum::sort_column(in.grid, tables(), column, direction); });
}

BOOL LUMAPI LumSelectAll(HWND grid) {
  // The core only lists its effects here. Font and parent are copied out under the lock because
  // run_effects needs them after it is released; when the call fails, the list is dropped.
  lum::Effects fx;
  HFONT font = nullptr;
  HWND parent = nullptr;
  const BOOL r = grid_call(grid, lum::kNoGrid, [&](Instance& in) {
    font = in.font;
    parent = in.parent;
    return lum::select_all(in.grid, tables(), fx);
  });
  if (r) {
    lumw::run_effects(grid, font, parent, fx);  // invalidation and the posted notice, after the lock
    SetLastError(0);
  }
  return r;
}

BOOL LUMAPI LumGetSelectedArea(HWND grid, LumSelection* selection) {
  return grid_call(grid, lum::kNoGrid, [&](Instance& in) { return lum::get_selected_area(in.grid, selection); });
}

BOOL LUMAPI LumSaveToFile(HWND grid, const char* path, BOOL whole, BOOL titles) {
  // The lock is held for the whole save, disk writes included: the file shows one state of the
  // grid, and paints and other calls on it wait until the save ends.
  return grid_call(grid, lum::kNoGrid, [&](Instance& in) { return save(in, path, whole != 0, titles != 0); });
}
}  // extern "C"
