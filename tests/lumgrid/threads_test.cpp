// A second thread calls every export in a loop while the window's own thread paints,
// sizes, scrolls, takes input and changes font and text. Neither may wait for the
// other for ever: a watchdog ends the program if the run does not finish in time.
#include <atomic>
#include <cstdio>
#include <string>

#include "common/handle_win.h"
#include "grid_fixture.h"

namespace {
using lumtest::GridTest;

// How long the window thread keeps working in the first test. The limit below has to leave ample
// room beyond it for the worker to finish its last round.
constexpr DWORD kRunMs = 4000;
constexpr DWORD kLimitMs = 30000;

// Ends the program when the test has not finished within the limit: a deadlock
// would otherwise hang the whole run. (The dialog watchdog of tests/common answers
// dialogs; this one only keeps time.)
class Watchdog {
 public:
  // The event is manual-reset and starts unsignalled. It must exist before the thread starts,
  // because run() waits on it at once; hence the thread is created in the body.
  Watchdog() : done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    thread_.reset(CreateThread(nullptr, 0, run, this, 0, nullptr));
  }
  // Signalling ends the wait in run() early, and the join keeps this object alive until the thread
  // has stopped using it.
  ~Watchdog() {
    SetEvent(done_.get());
    WaitForSingleObject(thread_.get(), INFINITE);
  }

 private:
  static DWORD WINAPI run(void* p) {
    auto* self = static_cast<Watchdog*>(p);
    // A set event means the test ended in time and the thread just returns.
    if (WaitForSingleObject(self->done_.get(), kLimitMs) == WAIT_TIMEOUT) {
      std::fprintf(stderr, "threads test: no progress within %lu ms (deadlock)\n", kLimitMs);
      std::fflush(stderr);
      // Ends every thread of the process, including those stuck on a lock, which no failed
      // expectation could do. The message is flushed first because this bypasses the normal exit
      // of the C runtime.
      ExitProcess(3);
    }
    return 0;
  }
  suite::UniqueHandle done_;
  suite::UniqueHandle thread_;  // declared last: joined first
};

// Passed between the window thread and worker(). The grid and path are set before the worker
// starts. The first failure text is a plain string: the worker alone writes it, and the window
// thread reads it after the worker has ended.
struct Shared {
  HWND grid = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<long> rounds{0};
  std::atomic<long> failures{0};
  std::string first_failure;
  std::string save_path;
};

// The increment yields the old count, so just the first failure stores its text; later ones, often
// consequences of it, are merely counted.
void fail(Shared& s, const char* what, long round) {
  if (s.failures++ == 0) s.first_failure = std::string(what) + " in round " + std::to_string(round);
}

// Needs variables named s and round where it is used. A failed call is recorded by its source text
// and the loop goes on.
#define EXPECT_CALL(cond) \
  do {                    \
    if (!(cond)) fail(s, #cond, round); \
  } while (0)

// The worker relies on this order: column 1 holds sorted numbers, 2 texts, 3 times. It runs at the
// start and again after each LumClear.
void fill(Shared& s, long round) {
  HWND g = s.grid;
  EXPECT_CALL(LumAddColumn(g, "number", TAV_TYPE_DWORD, TAV_OPT_SORTED));
  EXPECT_CALL(LumAddColumn(g, "text", TAV_TYPE_TEXT, 0));
  EXPECT_CALL(LumAddColumn(g, "time", TAV_TYPE_TIME, 0));
}

DWORD WINAPI worker(void* p) {
  Shared& s = *static_cast<Shared*>(p);
  HWND g = s.grid;
  long round = 0;
  fill(s, round);
  LumLineSpec line{0xFF, 1, 0, 0};
  LumCellAttributes attrs{0x10, 0xFFEEDD, 0xFFFFFFFF, LUMF_THOUSANDS, 0, nullptr, &line, nullptr, nullptr};
  while (!s.stop) {
    ++round;
    // Rows cycle through 1 to 60: round 59 writes row 60 and round 60 is back at row 1, so cells
    // are overwritten as well as added.
    const DWORD row = 1 + static_cast<DWORD>(round % 60);
    const DWORD v = static_cast<DWORD>(round * 7);
    EXPECT_CALL(LumSetCell(g, 1, row, &v, &attrs));
    EXPECT_CALL(LumSetCell(g, 2, row, ("r" + std::to_string(round)).c_str(), nullptr));
    const TavTime t = 0x7D30F000u + static_cast<TavTime>(round % 50);
    EXPECT_CALL(LumSetCell(g, 3, row, &t, nullptr));
    DWORD back = 0;
    EXPECT_CALL(LumGetCell(g, 1, row, &back, nullptr) && back == v);
    const void* dir = nullptr;
    EXPECT_CALL(LumGetCellDir(g, 1, row, &dir) && *static_cast<const DWORD*>(dir) == v);
    DWORD n = 0;
    EXPECT_CALL(LumGetRowCount(g, &n) && n >= row);
    EXPECT_CALL(LumGetColCount(g, &n) && n == 3);
    char title[32];
    EXPECT_CALL(LumGetColTitle(g, 2, title) && std::string(title) == "text");
    EXPECT_CALL(LumGetColDataType(g, 3, &n) && n == TAV_TYPE_TIME);
    EXPECT_CALL(LumSetColData(g, 1, v, 1) && LumGetColData(g, 1, &n, 1) && n == v);
    EXPECT_CALL(LumSetRowData(g, row, v, 0) && LumGetRowData(g, row, &n, 0) && n == v);
    EXPECT_CALL(LumSetColColor(g, 2, 0x123456, 1));
    EXPECT_CALL(LumSetRowColor(g, row, 0x654321, 0));
    // Read back before the whole-column and whole-row calls below, which apply attrs with another
    // background to this same cell.
    EXPECT_CALL(LumSetCellColor(g, 3, row, 0xABCDEF, 0));
    LumCellAttributes* cell = nullptr;
    EXPECT_CALL(LumGetCellAttributes(g, 3, row, &cell) && cell->back_color == 0xABCDEF);
    EXPECT_CALL(LumSetColCells(g, 3, &attrs));
    EXPECT_CALL(LumSetRowCells(g, row, &attrs));
    // Runs from 40 to 69 and differs from one round to the next.
    const int width = 40 + static_cast<int>(round % 30);
    LumSetColumnWidth(g, 2, width);  // 0 when the width was already that
    EXPECT_CALL(LumGetColumnWidth(g, 2) == width);
    LumColumnRecord* col = nullptr;
    LumRowRecord* rrec = nullptr;
    EXPECT_CALL(LumGetColAttributes(g, 1, &col) && LumGetRowAttributes(g, row, &rrec));
    EXPECT_CALL(LumShowColbar(g, TRUE) && LumShowRowbar(g, TRUE));
    EXPECT_CALL(LumShowRowbarNumeric(g, round % 2 == 0));
    // Off in every third round, yet LumSortColumn below must succeed in those rounds too.
    EXPECT_CALL(LumEnableSort(g, round % 3 != 0));
    DWORD* style = nullptr;
    EXPECT_CALL(LumGetStyle(g, &style) && (*style & LUMS_COLBAR));
    EXPECT_CALL(LumAutoSizeColumn(g, 2));
    if (round % 10 == 0) {
      EXPECT_CALL(LumAutoSizeColumns(g));
      EXPECT_CALL(LumAutoSizeRows(g));
    }
    EXPECT_CALL(LumSortColumn(g, 1, round % 2));
    // Column 2 was added without TAV_OPT_SORTED, so the refusal is the right answer. The last
    // error belongs to the calling thread, so calls on the window thread cannot overwrite it.
    EXPECT_CALL(!LumSortColumn(g, 2, 0) && GetLastError() == LUM_ERROR_NOT_SORTED);
    LumSelection sel{};
    EXPECT_CALL(LumSelectAll(g));
    // The window thread's clicks may change the selection between these two calls.
    if (LumGetSelectedArea(g, &sel))
      EXPECT_CALL(sel.first_row <= sel.last_row && sel.first_column <= sel.last_column);
    // Round 50 saves with the third argument FALSE, round 100 with TRUE, both to the same path.
    if (round % 50 == 0) EXPECT_CALL(LumSaveToFile(g, s.save_path.c_str(), round % 100 == 0, TRUE));
    LumRefresh(g);
    // The columns must be put back at once, since the next round addresses all three by number.
    if (round % 97 == 0) {
      EXPECT_CALL(LumClear(g));
      EXPECT_CALL(LumGetRowCount(g, &n) && n == 0);
      fill(s, round);
    }
    s.rounds = round;
  }
  return 0;
}

TEST_F(GridTest, ExportsFromAnotherThreadWhileTheWindowWorks) {
  // Declared first and so destroyed last: its time covers the whole test, including the wait for
  // the worker.
  Watchdog watchdog;
  grid_ = create(0x0FFC | LUMS_ROWNUMBERS, 500, 300);
  ShowWindow(parent_, SW_SHOW);
  ShowWindow(grid_, SW_SHOW);
  HFONT fonts[] = {static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)),
                   CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma")};
  Shared s;
  s.grid = grid_;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The process id keeps two test programs running at once from writing the same file.
  s.save_path = std::string(temp) + "lumgrid_threads_" + std::to_string(GetCurrentProcessId()) + ".txt";
  suite::UniqueHandle thread(CreateThread(nullptr, 0, worker, &s, 0, nullptr));
  ASSERT_TRUE(thread);
  HANDLE t = thread.get();
  const DWORD start = GetTickCount();
  long ticks = 0;
  char text[64];
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
  // ms.
  while (GetTickCount() - start < kRunMs) {
    ++ticks;
    MoveWindow(grid_, 10, 10, 300 + static_cast<int>(ticks % 200), 200 + static_cast<int>(ticks % 150), TRUE);
    InvalidateRect(grid_, nullptr, TRUE);
    UpdateWindow(grid_);
    SendMessageA(grid_, WM_VSCROLL, SB_LINEDOWN, 0);
    SendMessageA(grid_, WM_HSCROLL, SB_LINERIGHT, 0);
    SetFocus(grid_);
    SendMessageA(grid_, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageA(grid_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 40));
    SendMessageA(grid_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(70, 45));
    SendMessageA(grid_, WM_LBUTTONUP, 0, MAKELPARAM(70, 45));
    // A title click (a sort and a refresh), a double click on a border, the right button,
    // paging and jumping keys, losing and taking the focus.
    SendMessageA(grid_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 3));
    SendMessageA(grid_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40 + ticks % 60, 3));
    SendMessageA(grid_, WM_LBUTTONUP, 0, MAKELPARAM(40, 3));
    SendMessageA(grid_, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(60 + ticks % 40, 3));
    SendMessageA(grid_, WM_LBUTTONUP, 0, MAKELPARAM(60, 3));
    SendMessageA(grid_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(80, 60));
    SendMessageA(grid_, WM_KEYDOWN, ticks % 2 ? VK_NEXT : VK_PRIOR, 0);
    SendMessageA(grid_, WM_KEYDOWN, ticks % 3 ? VK_END : VK_HOME, 0);
    SendMessageA(grid_, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, ticks % 3), 0);
    SendMessageA(grid_, WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    if (ticks % 5 == 0) SetFocus(parent_);
    // Swaps the font every pass, so the worker's autosizing meets both of them. Both must outlive
    // the grid's use of them.
    SendMessageA(grid_, WM_SETFONT, WPARAM(fonts[ticks % 2]), 0);
    SendMessageA(grid_, WM_SETTEXT, 0, LPARAM(ticks % 2 ? "empty" : "nothing to show"));
    SendMessageA(grid_, WM_GETTEXT, sizeof text, LPARAM(text));
    // Messages the worker sends to the window are handled when this thread looks at its queue;
    // without this call the worker could stay blocked.
    lumtest::pump();
  }
  // The worker finishes its current round before it sees the flag, and that round may still send
  // messages to the window. A plain wait on the thread could therefore deadlock. The wait must
  // also end before s goes out of scope, because the worker holds a pointer to it.
  s.stop = true;
  // Keep answering the worker's messages until it has stopped.
  while (MsgWaitForMultipleObjects(1, &t, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) lumtest::pump();
  std::printf("threads test: %ld rounds of every export, %ld rounds of window work\n", s.rounds.load(), ticks);
  EXPECT_EQ(s.failures.load(), 0) << s.first_failure;
  // Both sides must have got somewhere, or a run in which one thread starved the other would pass.
  EXPECT_GT(s.rounds.load(), 10);
  EXPECT_GT(ticks, 10);
  DestroyWindow(grid_);
  grid_ = nullptr;
  // The first entry is a stock font and is left alone.
  DeleteObject(fonts[1]);
  DeleteFileA(s.save_path.c_str());
}
}  // namespace

namespace {
// The last error needs no atomic: the thread stores it just before returning, and the test reads
// it after waiting for that thread.
struct Hammer {
  HWND grid = nullptr;
  std::atomic<long> calls{0};
  DWORD last_error = 0;
};

// Calls exports until the grid is gone; their answers after that say so.
DWORD WINAPI hammer(void* p) {
  // There is no stop flag: the loop ends at the first call that fails, which the test brings about
  // by destroying the window.
  Hammer& h = *static_cast<Hammer*>(p);
  for (DWORD r = 1;; ++r) {
    const DWORD v = r;
    BOOL ok = LumSetCell(h.grid, 1, 1 + r % 500, &v, nullptr);
    // The short circuit skips further calls after a failure, so GetLastError below still reports
    // the call that failed first.
    ok = ok && LumAutoSizeColumn(h.grid, 1);
    if (ok && r % 16 == 0) ok = LumAutoSizeRows(h.grid);  // refreshes: a message to the window
    ++h.calls;
    if (!ok) {
      h.last_error = GetLastError();
      return 0;
    }
  }
}

TEST_F(GridTest, DestroyedWhileAnotherThreadCalls) {
  Watchdog watchdog;
  // Each round lets the thread run 50 ms longer, from 200 to 400 ms, so the destruction meets it
  // at different points of its work.
  for (int round = 0; round < 5; ++round) {
    HWND g = create();
    ASSERT_TRUE(LumAddColumn(g, "n", TAV_TYPE_DWORD, 0));
    ShowWindow(parent_, SW_SHOW);
    ShowWindow(g, SW_SHOW);
    Hammer h;
    h.grid = g;
    suite::UniqueHandle thread(CreateThread(nullptr, 0, hammer, &h, 0, nullptr));
    ASSERT_TRUE(thread);
    HANDLE t = thread.get();
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 200u + 50u * round) lumtest::pump();
    // A window can be destroyed only by the thread that created it. The other thread may be inside
    // an export or sending to the window at this moment, so messages are pumped until it ends.
    DestroyWindow(g);
    while (MsgWaitForMultipleObjects(1, &t, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) lumtest::pump();
    EXPECT_GT(h.calls.load(), 0);
    // The call must fail because the grid no longer exists; any other error would mean the loop
    // had stopped for a different reason.
    EXPECT_EQ(h.last_error, lumtest::kNoData) << round;
  }
}
}  // namespace
