// A window program for the start tests: it writes the process id into the file
// named on its command line once its window exists, waits for input until the
// window closes or five seconds pass, then ends.
#include <windows.h>

#include <cstdio>

namespace {
LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_TIMER || m == WM_CLOSE) {
    DestroyWindow(w);
    return 0;
  }
  if (m == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}
}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR cmd, int) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.lpszClassName = "KorGuiHelper";
  RegisterClassA(&wc);
  HWND w = CreateWindowA("KorGuiHelper", "helper", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, inst, nullptr);
  // Never shown: waiting for input needs no visible window, and a window that was
  // mapped takes the display driver seconds to withdraw when there is no window
  // manager.
  SetTimer(w, 1, 5000, nullptr);
  if (cmd && *cmd) {
    if (FILE* f = std::fopen(cmd, "w")) {
      std::fprintf(f, "%lu", GetCurrentProcessId());
      std::fclose(f);
    }
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
