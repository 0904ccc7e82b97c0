// Answers the modal dialogs that the tests open, so no person is needed: a thread
// waits for a visible dialog window of the test thread, lets the test look at it and
// act (cancel, type a name and confirm), and gives up after a time limit, so a dialog
// that never appears fails the test instead of hanging it. A dialog still open long
// after the limit ends the program: the test run must never hang.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>

#include "common/handle_win.h"

class DialogWatchdog {
public:
  using Action = std::function<void(HWND)>;
  explicit DialogWatchdog(Action act, DWORD limit_ms = 10000)
      : act_(std::move(act)), owner_(GetCurrentThreadId()), limit_(limit_ms) {
    stop_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    thread_.reset(CreateThread(nullptr, 0, run, this, 0, nullptr));
  }
  ~DialogWatchdog() {
    SetEvent(stop_.get());
    WaitForSingleObject(thread_.get(), INFINITE);  // the thread itself ends within its limits
  }
  DialogWatchdog(const DialogWatchdog&) = delete;
  DialogWatchdog& operator=(const DialogWatchdog&) = delete;
  // True once a dialog was found and the action ran on it.
  bool acted() const { return acted_; }

  static void cancel(HWND dlg) { PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }
  static void ok(HWND dlg) { PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

private:
  struct Search {
    HWND found = nullptr;
  };
  static BOOL CALLBACK each(HWND w, LPARAM lp) {
    char cls[32] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(w)) {
      reinterpret_cast<Search*>(lp)->found = w;
      return FALSE;
    }
    return TRUE;
  }
  HWND find() const {
    Search s;
    EnumThreadWindows(owner_, each, reinterpret_cast<LPARAM>(&s));
    return s.found;
  }
  static DWORD WINAPI run(void* p) {
    auto* self = static_cast<DialogWatchdog*>(p);
    const DWORD start = GetTickCount();
    HWND dlg = nullptr;
    while (!dlg && GetTickCount() - start < self->limit_) {
      if (WaitForSingleObject(self->stop_.get(), 50) == WAIT_OBJECT_0) return 0;
      dlg = self->find();
    }
    if (!dlg) {
      // Too late for the test, which fails; a dialog that turns up after all is still
      // cancelled, and a call that neither returns nor shows one ends the program.
      while (!dlg && GetTickCount() - start < 3 * self->limit_) {
        if (WaitForSingleObject(self->stop_.get(), 50) == WAIT_OBJECT_0) return 0;
        dlg = self->find();
      }
      if (dlg) cancel(dlg);
    } else {
      Sleep(200);  // let the dialog finish its set-up before it is driven
      self->act_(dlg);
      self->acted_ = true;
    }
    // The action should end the modal loop; if not, close harder, then give up loudly.
    if (WaitForSingleObject(self->stop_.get(), self->limit_) == WAIT_OBJECT_0) return 0;
    if (dlg && IsWindow(dlg)) PostMessageA(dlg, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(self->stop_.get(), self->limit_) == WAIT_OBJECT_0) return 0;
    std::fprintf(stderr, "watchdog: a modal call did not end; ending the test program\n");
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
  }

  Action act_;
  DWORD owner_;
  DWORD limit_;
  suite::UniqueHandle stop_;
  suite::UniqueHandle thread_;  // declared last: joined and closed first
  std::atomic<bool> acted_{false};
};
