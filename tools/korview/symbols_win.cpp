// Key To Symbols: one window, owned by the frame, that lists every picture the trees
// show with what it stands for, and the marks the sheets draw.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "fenres.h"
#include "tools/korview/document_win.h"
#include "tools/korview/sheets_win.h"
#include "tools/korview/views_win.h"

namespace korview {
namespace {

constexpr char kSymbolsClass[] = "KorviewSymbols";
constexpr int kList = 100;

// Each icon the trees use (the nodes built in sheets_win.cpp, explorer_win.cpp,
// monitor_win.cpp and memory_win.cpp) with every kind of node that shows it; icon 0
// rows are the sheets' marks, which have no picture.
struct Symbol {
  UINT icon;
  const char* name;
  const char* meaning;
};
constexpr Symbol kSymbols[] = {
    {101, "Application", "An executable file that runs as a program; a file's version information; a system source of executables"},
    {102, "Library", "A dynamic-link library"},
    {103, "Driver", "A device driver"},
    {104, "Type library", "A COM type library"},
    {106, "Process", "A running 32-bit process; the list of running processes; a monitor's contents"},
    {107, "Module", "A module that the file imports"},
    {108, "Threads and tasks", "The threads of a process; the 16-bit tasks and modules"},
    {110, "Memory", "Where the file runs now; a monitor's snapshots"},
    {115, "Segments", "The segment table of a 16-bit file"},
    {116, "Table", "Sections, object tables and object page tables; the memory figures of processes"},
    {118, "Imports", "The imported modules or procedures"},
    {119, "Exports", "The exported functions"},
    {120, "Header", "The file's headers; the data directories"},
    {124, "Resources", "The resource table"},
    {125, "Names", "A table of names: resident, non-resident, imported or resource names"},
    {126, "Relocations", "The relocations of a 16-bit file; what changed between a monitor's snapshots"},
    {127, "Entries", "The entry table of a 16-bit file"},
    {128, "References", "The module reference table"},
    {0, "Pressed row button", "The row is selected (a click on the button selects it, Shift with a click a range)"},
    {0, "Framed cell", "The focus cell: where the keys move from and where Find leaves a match"},
    {0, "Empty date", "No date is known: the file was not found or has no time stamp"},
};

void fill(HWND w) {
  HINSTANCE inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(w, GWLP_HINSTANCE));
  HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER, 0, 0,
                              100, 100, w, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kList)), inst, nullptr);
  SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  // The list view destroys its small image list with itself (no LVS_SHAREIMAGELISTS).
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 24, 4);
  SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  add_list_column(list, 0, 2164, 150);
  add_list_column(list, 1, 2165, 480);
  int i = 0;
  for (const Symbol& s : kSymbols) {
    int image = -1;
    if (HICON h = s.icon ? FenIcon(s.icon, 1) : nullptr) {
      image = ImageList_AddIcon(images, h);
      DestroyIcon(h);
    }
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    it.iItem = i;
    it.iImage = image;
    it.lParam = static_cast<LPARAM>(s.icon);
    it.pszText = const_cast<char*>(s.name);
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    LVITEMA sub{};
    sub.iSubItem = 1;
    sub.pszText = const_cast<char*>(s.meaning);
    SendMessageA(list, LVM_SETITEMTEXTA, i++, reinterpret_cast<LPARAM>(&sub));
  }
  SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
  SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE);
}

LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      fill(w);
      return 0;
    case WM_SIZE:
      MoveWindow(GetDlgItem(w, kList), 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      return 0;
    case WM_SETFOCUS:
      SetFocus(GetDlgItem(w, kList));
      return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

HWND show_symbols(App& app) {
  for (HWND w = FindWindowExA(nullptr, nullptr, kSymbolsClass, nullptr); w;
       w = FindWindowExA(nullptr, w, kSymbolsClass, nullptr))
    if (GetWindow(w, GW_OWNER) == app.frame) {
      ShowWindow(w, SW_SHOWNORMAL);
      SetForegroundWindow(w);
      return w;
    }
  HINSTANCE inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(app.frame, GWLP_HINSTANCE));
  static const bool registered = register_window_class(inst, proc, COLOR_3DFACE, kSymbolsClass);
  if (!registered) return nullptr;
  RECT fr{};
  GetWindowRect(app.frame, &fr);
  HWND w = CreateWindowExA(WS_EX_TOOLWINDOW, kSymbolsClass, fen_text(2141).c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                           fr.left + 60, fr.top + 60, 700, 460, app.frame, nullptr, inst, nullptr);
  if (w) SetForegroundWindow(w);
  return w;
}

}  // namespace korview
