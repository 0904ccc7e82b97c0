// A grid of a real table: the exports of a DLL (read with korlib), sorted by name,
// some rows selected and saved as tab-separated text.
//   griddemo [DLL] [OUT.txt] [--hold MS] [--ready FILE]
// Without --hold the window stays until it is closed; --ready names a file made once
// the grid has painted (the screenshot script waits for it).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/handle_win.h"
#include "korlib.h"
#include "lumgrid.h"
#include "tavstore.h"

namespace {
// Handles what is queued, paints included, and returns without waiting, so main can go on to
// report the window once the grid has been drawn.
void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// Prints the grid's selection notices as they arrive, including those caused by the clicks main
// sends, and passes each message on to the default procedure.
LRESULT CALLBACK top_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) PostQuitMessage(0);
  if (msg == WM_PARENTNOTIFY && (wp == LUMN_SELECTED || wp == LUMN_SELCLEARED))
    std::printf("notice: %s\n", wp == LUMN_SELECTED ? "selected" : "selection cleared");
  return DefWindowProcA(w, msg, wp, lp);
}

// Fills the grid with the file's exports; the number of rows, or -1.
int fill(HWND grid, const char* dll) {
  // A copy gives KorOpen a writable buffer in place of the caller's constant string.
  std::string path = dll;
  KorContext* ctx = KorOpen(path.data());
  if (!ctx) {
    std::printf("cannot open %s: error %lu\n", dll, GetLastError());
    return -1;
  }
  // Cells and sorting address columns by number, counted from 1 in the order added here: Name is
  // 2, the column main sorts by. A change of order must be carried into the LumSetCell calls too.
  LumAddColumn(grid, "Ordinal", TAV_TYPE_DWORD, TAV_OPT_SORTED);
  LumAddColumn(grid, "Name", TAV_TYPE_TEXT, TAV_OPT_SORTED | TAV_OPT_NOCASE | TAV_OPT_EMPTYLAST);
  LumAddColumn(grid, "Address", TAV_TYPE_DWORD, TAV_OPT_SORTED);
  LumAddColumn(grid, "Forwarded to", TAV_TYPE_TEXT, TAV_OPT_SORTED);
  LumLineSpec rule{0x808000, 1, 0, 1};
  LumCellAttributes hex{0x800000, 0xFFFFFF, 0xFFFFFFFF, LUMF_HEX | LUMF_PREFIX | LUMF_LOWERCASE | LUMF_RIGHT, 0,
                        nullptr, nullptr, nullptr, nullptr};
  LumCellAttributes forwarded{0x0000A0, 0xE0F0FF, 0xFFFFFFFF, 0, 0, &rule, nullptr, nullptr, nullptr};
  KorPeExport e;
  DWORD r = 0;
  while (KorGetExports(ctx, &e)) {
    ++r;
    // LumSetCell takes an address, so the numbers go through locals of exactly DWORD, the type
    // columns 1 and 3 were declared with.
    const DWORD ordinal = e.ordinal, address = e.address;
    const bool fwd = (e.flags & KOR_EXPORT_FORWARDED) != 0;
    LumSetCell(grid, 1, r, &ordinal, nullptr);
    // An export known only by its ordinal has an empty name and passes null here.
    LumSetCell(grid, 2, r, e.name[0] ? e.name : nullptr, nullptr);
    LumSetCell(grid, 3, r, &address, &hex);
    LumSetCell(grid, 4, r, fwd ? e.forwarder : nullptr, fwd ? &forwarded : nullptr);
  }
  // KorGetExports returns false both at the end and on failure, and only the last error tells them
  // apart: zero is a normal end. It is read before KorClose, which could change it. After a
  // failure the rows already added stay and are counted.
  const DWORD end = GetLastError();
  KorClose(ctx);
  if (end) std::printf("the export walk ended with error %lu\n", end);
  return static_cast<int>(r);
}
}  // namespace

int main(int argc, char** argv) {
  const char* dll = "C:\\windows\\system32\\kernel32.dll";
  const char* out = nullptr;
  const char* ready = nullptr;
  DWORD hold = INFINITE;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    // The first argument that is no option is the DLL; later ones set the output file, the last
    // one winning.
    if (!std::strcmp(argv[i], "--hold") && i + 1 < argc) hold = std::strtoul(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--ready") && i + 1 < argc) ready = argv[++i];
    else if (positional++ == 0) dll = argv[i];
    else out = argv[i];
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = top_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A window class takes a system colour as its index plus one, so that index 0 is not mistaken
  // for a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "GridDemo";
  RegisterClassA(&wc);
  const std::string title = std::string("Exports of ") + dll;
  HWND top = CreateWindowExA(0, "GridDemo", title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 640, 400,
                             nullptr, nullptr, wc.hInstance, nullptr);
  RECT rc{};
  // The 640 by 400 includes frame and title, so the panel and grid are sized from the client area.
  GetClientRect(top, &rc);
  // The grid's notices go to the parent of its parent: a panel between them.
  HWND panel = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, rc.right, rc.bottom,
                               top, nullptr, wc.hInstance, nullptr);
  LumCreateInfo info{panel, 0, 0, rc.right, rc.bottom, 100, LUMS_DEFAULT, 256};
  HWND grid = LumCreate(&info);
  if (!grid) {
    std::printf("LumCreate failed: %lu\n", GetLastError());
    return 1;
  }
  SendMessageA(grid, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("No exports"));
  const int rows = fill(grid, dll);
  // fill has already printed the reason. Zero rows is no failure: the window is still shown,
  // without the sort, selection and save below.
  if (rows < 0) return 1;
  std::printf("%d exports of %s\n", rows, dll);
  LumShowRowbarNumeric(grid, TRUE);
  LumAutoSizeColumns(grid);
  ShowWindow(top, SW_SHOW);
  ShowWindow(grid, SW_SHOW);
  if (rows > 0) {
    LumSortColumn(grid, 2, 0);  // by name, as a title click would
    // Rows 3 to 8 selected as the user would: a row button, then Shift and another.
    LumRefresh(grid);
    // The clicks below aim at pixel positions, so the sorted rows are laid out and painted first.
    UpdateWindow(grid);
    LumRowRecord* first = nullptr;
    LumGetRowAttributes(grid, 1, &first);
    const int h = first ? first->height : 16;
    // r counts from 0, and the column bar is taken to be as high as a row. With h = 16, row_y(2)
    // is 16 + 32 + 8 = 56, the middle of the third row (48 to 63), and row_y(7) is 136, the middle
    // of the eighth.
    auto row_y = [&](int r) { return h + h * r + h / 2; };  // below the column bar
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, row_y(2)));
    SendMessageA(grid, WM_LBUTTONUP, 0, MAKELPARAM(3, row_y(2)));
    BYTE keys[256];
    GetKeyboardState(keys);
    // MK_SHIFT reaches only code that looks at the message; code that calls GetKeyState reads this
    // thread's key table, where the high bit 0x80 means pressed. It is cleared after the click so
    // that later input is not taken as shifted.
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(3, row_y(7)));
    SendMessageA(grid, WM_LBUTTONUP, 0, MAKELPARAM(3, row_y(7)));
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    LumSelection sel{};
    LumGetSelectedArea(grid, &sel);
    std::printf("selected rows %u to %u\n", unsigned(sel.first_row + 1), unsigned(sel.last_row + 1));
    if (out) {
      if (LumSaveToFile(grid, out, FALSE, TRUE))
        std::printf("saved the selected rows to %s\n", out);
      else
        std::printf("saving to %s failed: error %lu\n", out, GetLastError());
    }
  }
  LumRefresh(grid);
  UpdateWindow(top);
  pump();
  GetWindowRect(top, &rc);
  std::printf("window %ld %ld %ld %ld\n", rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  std::fflush(stdout);
  if (ready) {
    // The file is opened without sharing and closed at the end of this block, before the wait
    // below, so a script can read it while the window is still up.
    const suite::UniqueFile f(CreateFileA(ready, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%ld %ld %ld %ld\n", rc.left, rc.top, rc.right - rc.left,
                                rc.bottom - rc.top);
    DWORD done = 0;
    WriteFile(f.get(), line, static_cast<DWORD>(n), &done, nullptr);
  }
  const DWORD start = GetTickCount();
  MSG m;
  for (;;) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
    // ms. The test that follows also keeps hold - elapsed from going below zero.
    const DWORD elapsed = GetTickCount() - start;
    if (hold != INFINITE && elapsed >= hold) break;
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, hold == INFINITE ? INFINITE : hold - elapsed, QS_ALLINPUT) ==
        WAIT_TIMEOUT)
      break;
    bool quit = false;
    // The queue is emptied before waiting again, because the wait does not wake for messages that
    // were already there and seen. PeekMessage hands out WM_QUIT like any other message, hence the
    // flag.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) quit = true;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (quit) break;
  }
  // The window still exists when the hold time ran out, but not when the user closed it.
  if (IsWindow(top)) DestroyWindow(top);
  return 0;
}
