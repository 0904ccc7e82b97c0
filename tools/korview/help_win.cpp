// The help window: the topics shipped beside the program, with their contents, an
// index that follows what is typed, and a search over their text.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "fenres.h"
#include "tools/korview/core/help.h"
#include "tools/korview/options_win.h"

namespace korview {
namespace {

constexpr char kHelpClass[] = "KorviewHelp";
constexpr char kHelpFile[] = "korview-help.txt";
constexpr UINT kTabs = 10, kWord = 11, kList = 12, kText = 13;
enum Page { kContents, kIndex, kSearch };

struct Help {
  App* app = nullptr;
  HWND wnd = nullptr, tabs = nullptr, word = nullptr, list = nullptr, text = nullptr;
  HelpFile file;
  std::vector<IndexEntry> index;
  std::vector<std::size_t> listed;  // the topic of each row of the list
  int page = kContents;
  bool* adopted = nullptr;  // set once the window owns the state
};

Help* help_of(HWND w) { return reinterpret_cast<Help*>(GetWindowLongPtrA(w, GWLP_USERDATA)); }

void show_topic(Help& h, std::size_t topic) {
  if (topic >= h.file.topics.size()) {
    SetWindowTextA(h.text, "");
    return;
  }
  const HelpTopic& t = h.file.topics[topic];
  SetWindowTextA(h.text, (t.title + "\r\n\r\n" + t.body).c_str());
}

void fill(Help& h, const std::vector<std::pair<std::string, std::size_t>>& rows) {
  SendMessageA(h.list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(h.list, LB_RESETCONTENT, 0, 0);
  h.listed.clear();
  for (const auto& r : rows) {
    SendMessageA(h.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.first.c_str()));
    h.listed.push_back(r.second);
  }
  SendMessageA(h.list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(h.list, nullptr, TRUE);
}

void choose_row(Help& h, int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= h.listed.size()) return;
  SendMessageA(h.list, LB_SETCURSEL, row, 0);
  show_topic(h, h.listed[row]);
}

// What the word box holds changed: the index jumps to it, the search runs it.
void word_changed(Help& h) {
  char buf[256] = {};
  GetWindowTextA(h.word, buf, sizeof buf);
  if (h.page == kIndex) {
    const std::size_t at = h.index.empty() ? 0 : std::min(index_position(h.index, buf), h.index.size() - 1);
    choose_row(h, static_cast<int>(at));
  } else if (h.page == kSearch) {
    std::vector<std::pair<std::string, std::size_t>> rows;
    for (std::size_t t : search_help(h.file, buf)) rows.emplace_back(h.file.topics[t].title, t);
    fill(h, rows);
    if (rows.empty()) show_topic(h, h.file.topics.size());
    else choose_row(h, 0);
  }
}

void layout(Help& h) {
  RECT rc{};
  GetClientRect(h.wnd, &rc);
  const int left = std::max<int>(160, rc.right / 3), pad = 4;
  MoveWindow(h.tabs, pad, pad, left - pad, rc.bottom - 2 * pad, TRUE);
  RECT area{pad, pad, left, rc.bottom - pad};
  SendMessageA(h.tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  int top = area.top;
  if (h.page != kContents) {
    MoveWindow(h.word, area.left, top, area.right - area.left, 22, TRUE);
    top += 26;
  }
  ShowWindow(h.word, h.page == kContents ? SW_HIDE : SW_SHOW);
  MoveWindow(h.list, area.left, top, area.right - area.left, area.bottom - top, TRUE);
  MoveWindow(h.text, left + pad, pad, rc.right - left - 2 * pad, rc.bottom - 2 * pad, TRUE);
}

void set_page(Help& h, int page) {
  h.page = page;
  SendMessageA(h.tabs, TCM_SETCURSEL, page, 0);
  layout(h);
  SetWindowTextA(h.word, "");
  if (page == kContents) {
    std::vector<std::pair<std::string, std::size_t>> rows;
    for (std::size_t i = 0; i < h.file.topics.size(); ++i) rows.emplace_back(h.file.topics[i].title, i);
    fill(h, rows);
    choose_row(h, 0);
  } else if (page == kIndex) {
    std::vector<std::pair<std::string, std::size_t>> rows;
    for (const IndexEntry& e : h.index) rows.emplace_back(e.key, e.topic);
    fill(h, rows);
    choose_row(h, 0);
  } else {
    fill(h, {});
    show_topic(h, h.file.topics.size());
  }
  SetFocus(page == kContents ? h.list : h.word);
}

LRESULT CALLBACK help_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  Help* h = help_of(w);
  switch (msg) {
    case WM_NCCREATE: {
      h = static_cast<Help*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
      h->wnd = w;
      *h->adopted = true;
      h->adopted = nullptr;
      SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(h));
      break;
    }
    case WM_CREATE: {
      HINSTANCE inst = reinterpret_cast<CREATESTRUCTA*>(lp)->hInstance;
      const auto child = [&](DWORD ex, const char* cls, DWORD style, UINT id) {
        return CreateWindowExA(ex, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, w,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), inst, nullptr);
      };
      h->tabs = child(0, WC_TABCONTROLA, WS_CLIPSIBLINGS, kTabs);
      h->word = child(WS_EX_CLIENTEDGE, "EDIT", ES_AUTOHSCROLL | WS_TABSTOP, kWord);
      h->list = child(WS_EX_CLIENTEDGE, "LISTBOX", LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT, kList);
      h->text = child(WS_EX_CLIENTEDGE, "EDIT", ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL, kText);
      if (!h->tabs || !h->word || !h->list || !h->text) return -1;
      HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
      for (HWND c : {h->tabs, h->word, h->list, h->text}) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
      // The pages are named like the Help menu's commands.
      for (UINT id : {764u, 765u, 766u}) {
        std::string name = button_tip(*h->app, id);
        if (name.rfind("Search", 0) == 0) name = "Search";
        TCITEMA t{};
        t.mask = TCIF_TEXT;
        t.pszText = name.data();
        SendMessageA(h->tabs, TCM_INSERTITEMA, id - 764, reinterpret_cast<LPARAM>(&t));
      }
      // The tab control lies under the page's controls, which must stay in front.
      SetWindowPos(h->tabs, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (h && h->tabs) layout(*h);
      return 0;
    case WM_SETFOCUS:
      if (h) SetFocus(h->page == kContents ? h->list : h->word);
      return 0;
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const NMHDR*>(lp);
      if (h && n->hwndFrom == h->tabs && n->code == TCN_SELCHANGE)
        set_page(*h, static_cast<int>(SendMessageA(h->tabs, TCM_GETCURSEL, 0, 0)));
      return 0;
    }
    case WM_COMMAND:
      if (!h) break;
      if (LOWORD(wp) == kWord && HIWORD(wp) == EN_CHANGE) word_changed(*h);
      if (LOWORD(wp) == kList && HIWORD(wp) == LBN_SELCHANGE)
        choose_row(*h, static_cast<int>(SendMessageA(h->list, LB_GETCURSEL, 0, 0)));
      return 0;
    case WM_NCDESTROY:
      if (h) {
        if (h->app && h->app->help == w) h->app->help = nullptr;
        delete h;
      }
      SetWindowLongPtrA(w, GWLP_USERDATA, 0);
      return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

bool read_text(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

HWND make_window(App& a) {
  std::string text;
  const std::string path = help_path();
  if (!read_text(path, text)) {
    message(a.frame, path + "\n\n" + error_text(ERROR_FILE_NOT_FOUND), 2030, MB_ICONERROR);
    return nullptr;
  }
  auto h = std::make_unique<Help>();
  h->app = &a;
  if (const doc::Result r = parse_help(text, h->file); !r.ok) {
    message(a.frame, path + "\n\n" + fen_text(2043) + "\n" + r.message(), 2030, MB_ICONERROR);
    return nullptr;
  }
  h->index = help_index(h->file);
  HINSTANCE inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(a.frame, GWLP_HINSTANCE));
  static const bool registered = register_window_class(inst, help_proc, COLOR_3DFACE, kHelpClass);
  if (!registered) return nullptr;
  const std::string caption = fen_text(2029) + " - " + button_tip(a, 764);
  RECT fr{};
  GetWindowRect(a.frame, &fr);
  bool adopted = false;
  h->adopted = &adopted;
  HWND w = CreateWindowExA(0, kHelpClass, caption.c_str(), WS_OVERLAPPEDWINDOW, fr.left + 40, fr.top + 40, 720, 480,
                           a.frame, nullptr, inst, h.get());
  if (adopted) (void)h.release();  // from WM_NCCREATE on the window frees it
  return w;
}

}  // namespace

std::string help_path() {
  char p[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, p, MAX_PATH);
  std::string s = p;
  return s.substr(0, s.find_last_of('\\') + 1) + kHelpFile;
}

void show_help(App& a, UINT id) {
  if (!a.help) a.help = make_window(a);
  if (!a.help) return;
  Help* h = help_of(a.help);
  ShowWindow(a.help, SW_SHOWNORMAL);
  SetForegroundWindow(a.help);
  switch (id) {
    case 765: set_page(*h, kIndex); break;
    case 766: set_page(*h, kSearch); break;
    case 767: {
      set_page(*h, kContents);
      const std::size_t t = topic_titled(h->file, "Using help");
      for (std::size_t row = 0; row < h->listed.size(); ++row)
        if (h->listed[row] == t) choose_row(*h, static_cast<int>(row));
      break;
    }
    default: set_page(*h, kContents); break;
  }
}

}  // namespace korview
