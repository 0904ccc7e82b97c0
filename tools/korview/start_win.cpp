#include "tools/korview/start_win.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "fenres.h"
#include "korlib.h"
#include "tools/korview/document_win.h"
#include "tools/korview/sheets_win.h"
#include "tools/korview/sources_win.h"
#include "zonutil.h"

namespace korview {
namespace {

constexpr char kPrefix[] = "Software\\Ondrik\\";
constexpr char kKey[] = "Explorer";
constexpr char kValue[] = "Recent";
// Caps the list and also sizes the read buffer in recent_files.
constexpr std::size_t kMaxRecent = 10;

struct Start {
  App* app = nullptr;  // the frame's, for the sources it lists
  HWND dlg = nullptr, tabs = nullptr;
  HWND pages[3] = {};
  std::vector<std::string> recent;
  std::vector<std::string> sources;  // paths behind the source tree's file items
  StartChoice chosen;
};

void fill_recent(Start& s) {
  HWND list = GetDlgItem(s.pages[0], FEN_IDC_RECENT_LIST);
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  for (std::size_t i = 0; i < s.recent.size(); ++i) {
    LVITEMA it{};
    it.mask = LVIF_TEXT;
    it.iItem = static_cast<int>(i);
    it.pszText = const_cast<char*>(s.recent[i].c_str());
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
  }
}

// TVI_LAST keeps the order of the calls. The tree copies the text, so a temporary string will do;
// param is an index into Start::sources, or -1 for a group heading.
HTREEITEM add_item(HWND tree, HTREEITEM parent, const std::string& text, LPARAM param) {
  TVINSERTSTRUCTA ins{};
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM;
  ins.item.pszText = const_cast<char*>(text.c_str());
  ins.item.lParam = param;
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
}

bool source_hidden(const Start& s, std::size_t i) {
  return s.app && i < 32 && (s.app->options.hidden_sources >> i & 1u);
}

void fill_sources(Start& s) {
  HWND tree = GetDlgItem(s.pages[1], FEN_IDC_SOURCES_TREE);
  SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  s.sources.clear();
  for (std::size_t i = 0; i < source_count(); ++i) {
    if (source_hidden(s, i)) continue;
    HTREEITEM group = add_item(tree, TVI_ROOT, fen_text(source_label(i)), -1);
    for (const SourceFile& f : source_files(i)) {
      s.sources.push_back(f.path.empty() ? f.name : f.path);
      add_item(tree, group, s.sources.back(), static_cast<LPARAM>(s.sources.size() - 1));
    }
  }
  EnableWindow(GetDlgItem(s.pages[1], FEN_IDC_SOURCES_EDIT), s.app != nullptr);
}

// ---- Edit System Sources: a list of every source, the listed ones selected

constexpr WORD kSourceList = 100;

// A dialog template in memory: the caption, a multiple-choice list, OK and Cancel.
std::vector<WORD> edit_template(const std::string& caption) {
  std::vector<WORD> t;
  const auto dword = [&t](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  const auto text = [&t](const std::string& s) {
    for (char c : s) t.push_back(static_cast<unsigned char>(c));
    t.push_back(0);
  };
  const auto align = [&t] {
    if (t.size() % 2) t.push_back(0);
  };
  dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  dword(0);
  t.push_back(3);  // items
  for (WORD v : {0, 0, 200, 150}) t.push_back(v);
  t.push_back(0);  // no menu
  t.push_back(0);  // the dialog class
  text(caption);
  t.push_back(8);
  text("MS Sans Serif");
  struct Item {
    DWORD style;
    WORD x, y, cx, cy, id, atom;
    const char* text;
  } items[] = {
      {WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_MULTIPLESEL | LBS_NOINTEGRALHEIGHT, 6, 6, 188, 116,
       kSourceList, 0x0083, ""},
      {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 90, 130, 50, 14, IDOK, 0x0080, "OK"},
      {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 144, 130, 50, 14, IDCANCEL, 0x0080, "Cancel"},
  };
  for (const Item& it : items) {
    align();
    dword(it.style);
    dword(0);
    for (WORD v : {it.x, it.y, it.cx, it.cy, it.id}) t.push_back(v);
    t.push_back(0xFFFF);
    t.push_back(it.atom);
    text(it.text);
    t.push_back(0);  // no creation data
  }
  return t;
}

struct EditSources {
  unsigned hidden;
};

INT_PTR CALLBACK edit_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* e = reinterpret_cast<EditSources*>(GetWindowLongPtrA(dlg, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(dlg, DWLP_USER, lp);
    e = reinterpret_cast<EditSources*>(lp);
    HWND list = GetDlgItem(dlg, kSourceList);
    for (std::size_t i = 0; i < source_count() && i < 32; ++i) {
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fen_text(source_label(i)).c_str()));
      SendMessageA(list, LB_SETSEL, !(e->hidden >> i & 1u), static_cast<LPARAM>(i));
    }
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    if (LOWORD(wp) == IDOK) {
      HWND list = GetDlgItem(dlg, kSourceList);
      unsigned hidden = 0;
      for (std::size_t i = 0; i < source_count() && i < 32; ++i)
        if (SendMessageA(list, LB_GETSEL, i, 0) <= 0) hidden |= 1u << i;
      e->hidden = hidden;
    }
    EndDialog(dlg, LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

void edit_sources(Start& s) {
  if (!s.app) return;
  const std::vector<WORD> t = edit_template(fen_text(2156));
  EditSources e{s.app->options.hidden_sources};
  if (DialogBoxIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<const DLGTEMPLATE*>(t.data()), s.dlg,
                              edit_proc, reinterpret_cast<LPARAM>(&e)) != IDOK)
    return;
  s.app->options.hidden_sources = e.hidden;
  fill_sources(s);
}

// The running programs: each 32-bit process (its id behind the item) and each 16-bit
// task (0: a task is monitored with the whole system).
void fill_programs(Start& s) {
  HWND list = GetDlgItem(s.pages[2], FEN_IDC_PROCESSES_LIST);
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  int i = 0;
  auto add = [&](const std::string& text, DWORD pid) {
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i++;
    it.pszText = const_cast<char*>(text.c_str());
    it.lParam = static_cast<LPARAM>(pid);
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
  };
  KorProcessEntry p{};
  while (KorEnumProcesses(&p))
    add(std::string(p.file_name, strnlen(p.file_name, sizeof p.file_name)) + " (" + std::to_string(p.process_id) + ")",
        p.process_id);
  KorTaskEntry t{};
  while (KorEnumTasks(&t)) add(std::string(t.exe_path, strnlen(t.exe_path, KOR_PATH)), 0);
}

// A path from the open dialog with the given filters; empty on cancel.
std::string browse(HWND owner, std::initializer_list<UINT> filters) {
  char file[MAX_PATH] = {};
  std::string filter;
  for (UINT f : filters) filter += fen_text(f);
  filter += "|";
  DWORD index = 1;
  if (!ZonOpenFileDlg(owner, file, filter.data(), nullptr, &index, 0)) return std::string();
  OemToCharA(file, file);
  return file;
}

void show_page(Start& s) {
  const int sel = static_cast<int>(SendMessageA(s.tabs, TCM_GETCURSEL, 0, 0));
  for (int i = 0; i < 3; ++i) ShowWindow(s.pages[i], i == sel ? SW_SHOW : SW_HIDE);
}

// What the active page points at; false when nothing.
bool selection(Start& s, StartChoice& out) {
  const int page = static_cast<int>(SendMessageA(s.tabs, TCM_GETCURSEL, 0, 0));
  if (page == 2) {
    HWND list = GetDlgItem(s.pages[2], FEN_IDC_PROCESSES_LIST);
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (it.iItem < 0 || !SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return false;
    out = StartChoice{std::string(), true, static_cast<DWORD>(it.lParam)};
    return true;
  }
  if (page == 0) {
    HWND list = GetDlgItem(s.pages[0], FEN_IDC_RECENT_LIST);
    const int i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (i < 0) return false;
    char buf[MAX_PATH] = {};
    LVITEMA it{};
    it.iSubItem = 0;
    it.pszText = buf;
    it.cchTextMax = MAX_PATH;
    SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&it));
    out = StartChoice{buf};
    return buf[0] != 0;
  }
  HWND tree = GetDlgItem(s.pages[1], FEN_IDC_SOURCES_TREE);
  TVITEMA it{};
  it.mask = TVIF_PARAM;
  it.hItem = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!it.hItem || !SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)) || it.lParam < 0 ||
      static_cast<std::size_t>(it.lParam) >= s.sources.size())
    return false;
  out = StartChoice{s.sources[it.lParam]};
  return true;
}

// FALSE leaves every message but WM_INITDIALOG to the dialog manager's default handling.
INT_PTR CALLBACK page_proc(HWND, UINT msg, WPARAM, LPARAM) {
  // The pages' commands go to the frame, which owns the state.
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

void page_command(Start& s, UINT id) {
  switch (id) {
    case FEN_IDC_RECENT_REMOVE: {
      HWND list = GetDlgItem(s.pages[0], FEN_IDC_RECENT_LIST);
      const int i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
      if (i >= 0 && static_cast<std::size_t>(i) < s.recent.size()) {
        s.recent.erase(s.recent.begin() + i);
        set_recent(s.recent);
        fill_recent(s);
      }
      break;
    }
    case FEN_IDC_RECENT_REMOVE_ALL:
      s.recent.clear();
      set_recent(s.recent);
      fill_recent(s);
      break;
    case FEN_IDC_RECENT_BROWSE:
    case FEN_IDC_PROCESSES_LOAD: {
      // Browse takes anything korview opens; Load a saved monitor.
      const std::string file = id == FEN_IDC_PROCESSES_LOAD
                                   ? browse(s.dlg, {508u, 509u})
                                   : browse(s.dlg, {500u, 501u, 502u, 503u, 504u, 505u, 506u, 507u, 508u, 509u});
      if (!file.empty()) {
        s.chosen = StartChoice{file};
        EndDialog(s.dlg, IDOK);
      }
      break;
    }
    case FEN_IDC_PROCESSES_REFRESH: fill_programs(s); break;
    case FEN_IDC_SOURCES_EDIT: edit_sources(s); break;
    default: break;
  }
}

// Commands of the pages' buttons reach their page; a page forwards them here.
LRESULT CALLBACK forward(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  auto* s = reinterpret_cast<Start*>(data);
  if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) page_command(*s, LOWORD(wp));
  if (msg == WM_NOTIFY) {
    const auto* h = reinterpret_cast<const NMHDR*>(lp);
    // Posted, not sent, so the control finishes its notification before the dialog may close. It
    // takes the same path as the OK button; with nothing selected the dialog stays open.
    if (h->code == NM_DBLCLK) PostMessageA(s->dlg, WM_COMMAND, IDOK, 0);
  }
  return DefSubclassProc(w, msg, wp, lp);
}

RECT rect_in(HWND w, HWND parent) {
  RECT r{};
  GetWindowRect(w, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The pages are taller than the tab control's display area: the tab control grows to
// hold them whole, and the buttons below it and the dialog grow with it, so that no
// page covers a tab or a button.
void fit_pages(Start& s) {
  RECT page{};
  for (HWND p : s.pages)
    if (p) {
      RECT r = rect_in(p, s.dlg);
      page.right = std::max(page.right, r.right - r.left);
      page.bottom = std::max(page.bottom, r.bottom - r.top);
    }
  const RECT tabs = rect_in(s.tabs, s.dlg);
  RECT area = tabs;
  SendMessageA(s.tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  const int grow_x = std::max(0L, page.right - (area.right - area.left));
  const int grow_y = std::max(0L, page.bottom - (area.bottom - area.top));
  SetWindowPos(s.tabs, nullptr, 0, 0, tabs.right - tabs.left + grow_x, tabs.bottom - tabs.top + grow_y,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (int id : {IDOK, IDCANCEL}) {
    HWND b = GetDlgItem(s.dlg, id);
    const RECT r = rect_in(b, s.dlg);
    SetWindowPos(b, nullptr, r.left + grow_x, r.top + grow_y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT frame{};
  GetWindowRect(s.dlg, &frame);
  SetWindowPos(s.dlg, nullptr, 0, 0, frame.right - frame.left + grow_x, frame.bottom - frame.top + grow_y,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The display area below the tabs, known once the tabs are in and sized.
  area = rect_in(s.tabs, s.dlg);
  SendMessageA(s.tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  for (HWND p : s.pages)
    if (p) SetWindowPos(p, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top, SWP_NOACTIVATE);
}

INT_PTR CALLBACK frame_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = reinterpret_cast<Start*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<Start*>(lp);
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      s->dlg = dlg;
      s->tabs = GetDlgItem(dlg, FEN_IDC_TABS);
      static const char* names[] = {"Recent", "Sources", "Processes and Tasks"};
      static const UINT ids[] = {FEN_DLG_RECENT, FEN_DLG_SOURCES, FEN_DLG_PROCESSES};
      for (int i = 0; i < 3; ++i) {
        TCITEMA t{};
        t.mask = TCIF_TEXT;
        t.pszText = const_cast<char*>(names[i]);
        SendMessageA(s->tabs, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&t));
      }
      for (int i = 0; i < 3; ++i) {
        s->pages[i] = CreateDialogIndirectParamA(FenGetDLLHandle(), FenDlg(ids[i]), dlg, page_proc, 0);
        if (s->pages[i]) SetWindowSubclass(s->pages[i], forward, 1, reinterpret_cast<DWORD_PTR>(s));
      }
      fit_pages(*s);
      add_list_column(GetDlgItem(s->pages[0], FEN_IDC_RECENT_LIST), 0, 811, 300);
      add_list_column(GetDlgItem(s->pages[2], FEN_IDC_PROCESSES_LIST), 0, 917, 300);
      fill_recent(*s);
      fill_sources(*s);
      fill_programs(*s);
      show_page(*s);
      return TRUE;
    }
    case WM_NOTIFY:
      if (s && reinterpret_cast<const NMHDR*>(lp)->hwndFrom == s->tabs &&
          reinterpret_cast<const NMHDR*>(lp)->code == TCN_SELCHANGE)
        show_page(*s);
      return TRUE;
    case WM_COMMAND:
      if (!s) return FALSE;
      if (LOWORD(wp) == IDOK) {
        if (selection(*s, s->chosen)) EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      if (s)
        for (HWND p : s->pages)
          if (p) RemoveWindowSubclass(p, forward, 1);
      return FALSE;
  }
  return FALSE;
}

}  // namespace

std::vector<std::string> recent_files() {
  std::vector<std::string> out;
  char buf[kMaxRecent * MAX_PATH + 1] = {};
  // One byte is held back so that the NUL written below always has room, even after a value that
  // fills the rest.
  if (!ZonLoadRegEntry(HKEY_CURRENT_USER, kPrefix, kKey, kValue, buf, sizeof buf - 1)) return out;
  buf[sizeof buf - 1] = 0;
  // Splits at newlines: "a\nb\n" gives a and b, then p stands on the NUL and the loop ends. Empty
  // items are skipped, and a last item without a newline still counts.
  for (char* p = buf; *p;) {
    char* end = std::strchr(p, '\n');
    std::string item = end ? std::string(p, end - p) : std::string(p);
    if (!item.empty() && out.size() < kMaxRecent) out.push_back(item);
    if (!end) break;
    p = end + 1;
  }
  return out;
}

// Each path ends in a newline, the form recent_files splits. The saved size includes the NUL, so
// an empty list is written as one byte.
void set_recent(const std::vector<std::string>& files) {
  std::string joined;
  for (const std::string& f : files) joined += f + "\n";
  ZonSaveRegEntry(HKEY_CURRENT_USER, kPrefix, kKey, kValue, joined.c_str(), static_cast<DWORD>(joined.size() + 1));
}

// Older copies are dropped first, ignoring case, so reopening a file moves it to the front. With
// ten other files listed, the insert makes eleven and the oldest falls off.
void add_recent(const std::string& path) {
  std::vector<std::string> files = recent_files();
  for (auto it = files.begin(); it != files.end();)
    it = lstrcmpiA(it->c_str(), path.c_str()) == 0 ? files.erase(it) : it + 1;
  files.insert(files.begin(), path);
  if (files.size() > kMaxRecent) files.resize(kMaxRecent);
  set_recent(files);
}

bool run_start_dialog(HWND owner, StartChoice& chosen) {
  Start s;
  s.app = app_of(owner);
  s.recent = recent_files();
  const INT_PTR r = ZonDlgBoxParam(FenGetDLLHandle(), owner, frame_proc, FEN_DLG_COMMON, reinterpret_cast<LPARAM>(&s));
  if (r != IDOK || (s.chosen.path.empty() && !s.chosen.monitor)) return false;
  chosen = s.chosen;
  return true;
}

}  // namespace korview
