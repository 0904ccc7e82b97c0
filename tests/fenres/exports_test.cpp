// The module handle and the debugging message box.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>

#include "fenres.h"

namespace {
// GetModuleHandleA only finds a module that is already mapped and takes no reference, so equality
// shows that the handle belongs to the loaded library and not to the test program.
TEST(FenGetDLLHandle, IsTheLoadedLibrary) {
  HMODULE mod = FenGetDLLHandle();
  ASSERT_NE(mod, nullptr);
  EXPECT_EQ(mod, GetModuleHandleA("fenres.dll"));
  // The export table binds the planned ordinals.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(mod, MAKEINTRESOURCEA(1))),
            reinterpret_cast<void*>(GetProcAddress(mod, "FenGetDLLHandle")));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(mod, MAKEINTRESOURCEA(8))),
            reinterpret_cast<void*>(GetProcAddress(mod, "FenDlg")));
}

// Reading starts from values that the checks reject: found is false, owned is true and buttons is
// 0. A box that was never inspected therefore cannot pass as a correct one.
struct SeenBox {
  bool found = false;
  std::string caption, text;
  bool owned = true;
  int buttons = 0;
};

struct Find {
  HWND box;
};

// "#32770" is the window class of system dialogs, which message boxes use. Returning FALSE stops
// the enumeration at the first match; the visibility test skips a dialog that is created but not
// yet shown.
BOOL CALLBACK find_box(HWND w, LPARAM p) {
  char cls[32] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (std::string(cls) == "#32770" && IsWindowVisible(w)) {
    reinterpret_cast<Find*>(p)->box = w;
    return FALSE;
  }
  return TRUE;
}

// Runs once per child control. A Static without text, such as one that holds an icon, is passed
// over so that it cannot replace the message text already read.
BOOL CALLBACK read_child(HWND c, LPARAM p) {
  auto* seen = reinterpret_cast<SeenBox*>(p);
  char cls[32] = {}, text[256] = {};
  GetClassNameA(c, cls, sizeof cls);
  GetWindowTextA(c, text, sizeof text);
  const std::string k = cls;
  if (k == "Button" && IsWindowVisible(c)) ++seen->buttons;
  if (k == "Static" && text[0] != 0) seen->text = text;
  return TRUE;
}

// Calls Fen(value) on this thread while a watchdog thread waits for the message
// box, reads it and presses OK. If no box shows up within the limit the test
// program is ended rather than left hanging in a box nobody can close.
int call_fen(int value, SeenBox& seen) {
  // Taken before the thread starts, because inside the lambda the same call would return the
  // watchdog's own id and the enumeration would look at the wrong windows.
  const DWORD caller = GetCurrentThreadId();
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      Find f{nullptr};
      EnumThreadWindows(caller, find_box, reinterpret_cast<LPARAM>(&f));
      if (f.box != nullptr) {
        seen.found = true;
        char caption[64] = {};
        GetWindowTextA(f.box, caption, sizeof caption);
        seen.caption = caption;
        seen.owned = GetWindow(f.box, GW_OWNER) != nullptr;
        EnumChildWindows(f.box, read_child, reinterpret_cast<LPARAM>(&seen));
        // Posted rather than sent, so the watchdog does not wait for the box; the modal loop
        // inside Fen picks the click up on the calling thread.
        PostMessageA(f.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(f.box, IDOK)));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The loop also ends when Fen has returned, so done is tested again to tell that apart from a
    // timeout.
    if (!done) {
      std::fprintf(stderr, "Fen(%d): no message box within the time limit\n", value);
      std::fflush(stderr);
      ExitProcess(3);
    }
  });
  const int result = Fen(value);
  // Must be set before the join: if no box ever appeared, the watchdog would otherwise poll until
  // its deadline and end the process. The join also makes its writes to seen visible here.
  done = true;
  watchdog.join();
  return result;
}

TEST(Fen, ShowsTheValueInAnOwnerlessDebugBox) {
  const struct {
    int value;
    const char* text;
  } cases[] = {{0, "0"}, {-42, "-42"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}};
  for (const auto& c : cases) {
    SeenBox seen;
    EXPECT_EQ(call_fen(c.value, seen), IDOK) << c.value;
    ASSERT_TRUE(seen.found) << c.value;
    EXPECT_EQ(seen.caption, "Debug");
    EXPECT_EQ(seen.text, c.text);
    EXPECT_FALSE(seen.owned);
    EXPECT_EQ(seen.buttons, 1) << "only an OK button";
  }
}
}  // namespace
