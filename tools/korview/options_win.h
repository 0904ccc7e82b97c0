// The frame's furniture and the Options, Tools and Help menus: the toolbar, the cell
// tooltips, the settings kept in the registry, the system's tools and the help window.
#pragma once
#include <windows.h>

#include <string>

#include "tools/korview/core/settings.h"
#include "tools/korview/document_win.h"

namespace korview {

// ---- settings (settings_win.cpp)

// Where the settings live: HKEY_CURRENT_USER\Software\Ondrik\Explorer, value Settings.
extern const char kSettingsPrefix[], kSettingsKey[], kSettingsValue[];
// The stored settings, or the defaults when they are missing or damaged.
Settings stored_settings();
bool store_settings(const Settings& s);
// What `a` shows now, as settings: its placement, documents, fonts, formats, options.
Settings current_settings(const App& a);
// Options, View formats, File Entries and fonts from `s` (the frame exists).
void apply_settings(App& a, const Settings& s);
// Opens the documents `s` names that can still be opened; true when any opened.
bool reopen_documents(App& a, const Settings& s);
// The placement to create the frame with: `s`'s when it lies on the screen.
bool placement_of(const Settings& s, RECT& r, bool& maximized);
// The frame is asked to close: false when the user keeps it open (Confirm Exit);
// otherwise the settings are saved when Save Settings On Exit is on.
bool may_close(App& a);
// Save Settings Now (with Shift held: reset them to the defaults after asking).
void save_settings_command(App& a);

// ---- toolbar and tooltips (toolbar_win.cpp)

HWND create_toolbar(App& a);
// Greys each button whose command cannot run now.
void update_toolbar(App& a);
// Shows or hides the toolbar, the status bar and the tooltips as the options say.
void apply_bars(App& a);
// The tooltip's text of a toolbar button: its menu item's text without the key.
std::string button_tip(const App& a, UINT id);
// The whole text of a sheet cell that is cut off shows under the pointer.
void watch_cells(App& a, HWND grid);
// Space the frame's bars take at the top and the bottom of its client area.
int toolbar_height(const App& a);
int status_height(const App& a);

// ---- tools (tools_win.cpp)

// The program behind a Tools command (753-758) on this system; empty when it has none.
std::string tool_command(UINT id);
bool start_tool(App& a, UINT id);
// Whether a browser is registered for web addresses.
bool has_browser();

// ---- help (help_win.cpp)

// Shows the help window on its Contents (764), Index (765) or Search (766) page, or on
// the topic of using help (767).
void show_help(App& a, UINT id);
// The help file beside the program.
std::string help_path();

}  // namespace korview
