// korsnap OUT.bmp FILE [NODE]: shows FILE in an explorer of the frame, chooses the tree
// node titled NODE (default "Exports") and writes what the screen shows of the window
// (menu bar and client area) to a 24-bit BMP. korsnap OUT.bmp --frame FILE1 FILE2: an
// explorer of both files beside a monitor's Changes, which saw a program start and end.
// korsnap OUT.bmp --toolbar FILE: the toolbar's tooltip and the status bar in use.
// korsnap OUT.bmp --find FILE NODE TEXT: the find dialog over NODE's sheet, TEXT found
// in it. The screenshot script runs it under the display server.
#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/handle_win.h"
#include "tools/korview/app_win.h"
#include "tools/korview/document_win.h"
#include "tools/korview/views_win.h"

namespace {
void pump(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    Sleep(10);
  } while (GetTickCount() - start < ms);
}

using korview::find_tree_item;

bool write_bmp(const char* path, HWND w) {
  // The client area and the menu bar above it: without a window manager nothing
  // draws the frame and caption.
  RECT r;
  GetClientRect(w, &r);
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
  r.top -= GetSystemMetrics(SM_CYMENU);
  const int width = r.right - r.left, height = r.bottom - r.top;
  const suite::WindowDc screen_dc(nullptr);
  HDC screen = screen_dc.get();
  const suite::UniqueDc mem_dc(CreateCompatibleDC(screen));
  HDC mem = mem_dc.get();
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const suite::UniqueBitmap bmp(CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  const suite::Selected sel(mem, bmp.get());
  BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  const DWORD stride = (width * 3 + 3) & ~3u, size = stride * height;
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof fh + sizeof bi.bmiHeader + size), 0, 0,
                      static_cast<DWORD>(sizeof fh + sizeof bi.bmiHeader)};
  bool ok = false;
  if (FILE* f = std::fopen(path, "wb")) {
    ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
         std::fwrite(bits, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
  }
  return ok;
}
}  // namespace

// A program that starts and ends between a monitor's snapshots: its changes to show.
// It is held suspended until it is ended, so it needs no input.
void run_briefly(korview::Monitor& m) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  char cmd[] = "cmd.exe /q /k";
  if (!CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &si,
                      &pi))
    return;
  m.update();
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  m.update();
}

int frame_picture(const char* out, const char* first, const char* second) {
  HWND w = korview::create_main_window(GetModuleHandleA(nullptr), first, false, SW_SHOWNORMAL);
  korview::App* app = w ? korview::app_of(w) : nullptr;
  auto* ex = app ? static_cast<korview::Explorer*>(korview::active_document(*app)) : nullptr;
  if (!ex || !ex->add(second)) return 1;
  HTREEITEM item = find_tree_item(ex->pane.tree, TreeView_GetRoot(ex->pane.tree), "Exports");
  if (item) TreeView_SelectItem(ex->pane.tree, item);
  korview::Monitor* m = korview::new_monitor(*app, 0);
  if (!m) return 1;
  run_briefly(*m);
  m->show_changes();
  SendMessageA(app->client, WM_MDITILE, MDITILE_VERTICAL, 0);
  pump(700);
  const bool ok = write_bmp(out, w);
  DestroyWindow(w);
  pump(50);
  return ok ? 0 : 1;
}

// The toolbar and the status bar in use: FILE's exports shown, the pointer resting on
// the Open button, so that its tooltip and its explanation in the status bar show.
int toolbar_picture(const char* out, const char* file) {
  HWND w = korview::create_main_window(GetModuleHandleA(nullptr), file, false, SW_SHOWNORMAL);
  korview::App* app = w ? korview::app_of(w) : nullptr;
  korview::Document* d = app ? korview::active_document(*app) : nullptr;
  if (!d || !app->toolbar) return 1;
  ShowWindow(d->wnd, SW_MAXIMIZE);
  HTREEITEM item = find_tree_item(d->pane.tree, TreeView_GetRoot(d->pane.tree), "Exports");
  if (item) TreeView_SelectItem(d->pane.tree, item);
  pump(500);
  RECT r{};
  SendMessageA(app->toolbar, TB_GETRECT, 701, reinterpret_cast<LPARAM>(&r));
  POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(app->toolbar, &pt);
  SetCursorPos(pt.x - 2, pt.y);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = 2;
  in.mi.dwFlags = MOUSEEVENTF_MOVE;
  SendInput(1, &in, sizeof in);
  pump(1500);
  const bool ok = write_bmp(out, w);
  DestroyWindow(w);
  pump(50);
  return ok ? 0 : 1;
}

int find_picture(const char* out, const char* file, const char* node, const char* text) {
  HWND w = korview::create_main_window(GetModuleHandleA(nullptr), file, false, SW_SHOWNORMAL);
  korview::App* app = w ? korview::app_of(w) : nullptr;
  korview::Document* d = app ? korview::active_document(*app) : nullptr;
  if (!d) return 1;
  ShowWindow(d->wnd, SW_MAXIMIZE);
  HTREEITEM item = find_tree_item(d->pane.tree, TreeView_GetRoot(d->pane.tree), node);
  if (!item) {
    std::fprintf(stderr, "korsnap: the tree has no node \"%s\"\n", node);
    DestroyWindow(w);
    return 2;
  }
  TreeView_SelectItem(d->pane.tree, item);
  pump(300);
  SetFocus(d->pane.grid);  // the sheet is searched
  korview::run_command(*app, 705);
  HWND dlg = nullptr;
  for (HWND c = FindWindowExA(nullptr, nullptr, "#32770", nullptr); c && !dlg; c = FindWindowExA(nullptr, c, "#32770", nullptr))
    if (GetWindow(c, GW_OWNER) == w) dlg = c;
  if (!dlg) return 1;
  RECT fr{}, dr{};
  GetWindowRect(w, &fr);
  GetWindowRect(dlg, &dr);
  SetWindowPos(dlg, nullptr, fr.right - (dr.right - dr.left) - 40, fr.bottom - (dr.bottom - dr.top) - 60, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
  SetDlgItemTextA(dlg, edt1, text);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);  // Find Next
  pump(300);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);  // and the next match
  pump(700);
  const bool ok = korview::last_find().pane == d->pane.grid && write_bmp(out, w);
  DestroyWindow(w);
  pump(50);
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: korsnap OUT.bmp FILE [NODE] | korsnap OUT.bmp --frame FILE1 FILE2 | korsnap OUT.bmp --toolbar FILE\n",
               stderr);
    return 2;
  }
  if (std::string(argv[2]) == "--frame") return argc == 5 ? frame_picture(argv[1], argv[3], argv[4]) : 2;
  if (std::string(argv[2]) == "--toolbar") return argc == 4 ? toolbar_picture(argv[1], argv[3]) : 2;
  if (std::string(argv[2]) == "--find") return argc == 6 ? find_picture(argv[1], argv[3], argv[4], argv[5]) : 2;
  HWND w = korview::create_main_window(GetModuleHandleA(nullptr), argv[2], false, SW_SHOWNORMAL);
  if (!w) return 1;
  pump(300);
  // The explorer is the frame's active document.
  HWND client = FindWindowExA(w, nullptr, "MDIClient", nullptr);
  HWND doc = reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0));
  if (doc) ShowWindow(doc, SW_MAXIMIZE);
  HWND tree = doc ? FindWindowExA(doc, nullptr, WC_TREEVIEWA, nullptr) : nullptr;
  const char* node = argc > 3 ? argv[3] : "Exports";
  HTREEITEM item = find_tree_item(tree, TreeView_GetRoot(tree), node);
  if (!item) {
    // A picture of some other node would pass for the one asked for.
    std::fprintf(stderr, "korsnap: the tree has no node \"%s\"\n", node);
    DestroyWindow(w);
    return 2;
  }
  TreeView_SelectItem(tree, item);
  TreeView_EnsureVisible(tree, item);
  pump(700);
  const bool ok = write_bmp(argv[1], w);
  DestroyWindow(w);
  pump(50);
  return ok ? 0 : 1;
}
