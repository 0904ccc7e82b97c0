// The explorer window: a tree of what korlib finds in an executable on the left, the
// chosen table in a lumgrid sheet on the right; its face (menus, keys, icons, texts,
// the start dialog) comes from fenres.
#pragma once
#include <windows.h>

namespace korview {

// Registers the window class and common controls once; false when that fails.
bool register_classes(HINSTANCE inst);
// The main window, opening `file` when it is not null or empty; without a file the
// start dialog is offered once the window shows (`start_dialog`).
HWND create_main_window(HINSTANCE inst, const char* file, bool start_dialog, int show);
// Opens `path` in the window (what Open, the command line and a drop do); false and a
// message on failure.
bool open_file(HWND main, const char* path);
// The explorer's keyboard: true when `m` was an accelerator of `main` and is done.
bool translate(HWND main, MSG* m);
// The message loop with the fenres accelerators, until the window is gone.
int run(HWND main);
// Milliseconds the last sheet took from its node's choice to its rows in the grid.
double last_sheet_ms(HWND main);

}  // namespace korview
