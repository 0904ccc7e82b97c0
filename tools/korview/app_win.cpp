// The frame: the menu bar, the status bar and the multiple-document client that holds
// one child window per document.
#include "tools/korview/app_win.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <string>

#include "fenres.h"
#include "tools/korview/document_win.h"
#include "tools/korview/options_win.h"
#include "tools/korview/start_win.h"
#include "tools/korview/views_win.h"

namespace korview {
namespace {

constexpr char kFrameClass[] = "KorviewFrame";
constexpr UINT kStatusId = 3, kClientId = 4;
constexpr UINT kFirstChild = 50000;       // ids of the window list the platform adds
constexpr int kWindowMenu = 5;            // "&Window" in menu bar 7001
constexpr UINT kMsgStart = WM_APP + 1;    // posted: offer the start dialog once shown
constexpr UINT_PTR kToolbarTimer = 1;     // the toolbar's buttons follow the commands' state

void layout(App& a) {
  RECT rc;
  GetClientRect(a.frame, &rc);
  SendMessageA(a.status, WM_SIZE, 0, 0);
  if (a.toolbar) SendMessageA(a.toolbar, TB_AUTOSIZE, 0, 0);
  const int top = toolbar_height(a);
  MoveWindow(a.client, 0, top, rc.right, std::max(0, static_cast<int>(rc.bottom) - top - status_height(a)), TRUE);
  int parts[] = {rc.right * 2 / 5, -1};
  SendMessageA(a.status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
}

// Opens what the command line, a drop on the frame or the start dialog names: a saved
// document, or an executable in a new explorer.
bool open_path(App& a, const std::string& given) {
  const std::string p = windows_path(given);
  if (has_extension(p, ".odx") || has_extension(p, ".odm")) return open_document(a, p);
  Explorer* e = new_explorer(a);
  if (!e) return false;
  if (e->add(p)) return true;
  SendMessageA(a.client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(e->wnd), 0);
  return false;
}

LRESULT CALLBACK frame_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  App* a = app_of(w);
  HWND client = a ? a->client : nullptr;
  if (a && find_message(*a, msg, lp)) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* made = reinterpret_cast<App*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
      made->frame = w;
      *made->adopted = true;
      made->adopted = nullptr;
      SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
      break;
    }
    case WM_CREATE: {
      HINSTANCE inst = reinterpret_cast<CREATESTRUCTA*>(lp)->hInstance;
      CLIENTCREATESTRUCT ccs{GetSubMenu(GetMenu(w), kWindowMenu), kFirstChild};
      a->client = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0, 100, 100, w,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kClientId)), inst, &ccs);
      a->status = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, w,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kStatusId)), inst, nullptr);
      if (!a->client || !a->status || !create_toolbar(*a)) return -1;
      SetTimer(w, kToolbarTimer, 250, nullptr);
      DragAcceptFiles(w, TRUE);
      return 0;
    }
    case WM_TIMER:
      if (a && wp == kToolbarTimer) update_toolbar(*a);
      return 0;
    case WM_NOTIFY: {
      // The toolbar's tooltips ask for their text; a button under the pointer is
      // explained in the status bar as its menu item is.
      const auto* n = reinterpret_cast<const NMHDR*>(lp);
      if (!a) break;
      if (n->code == TTN_GETDISPINFOA) {
        auto* d = reinterpret_cast<NMTTDISPINFOA*>(lp);
        lstrcpynA(d->szText, button_tip(*a, static_cast<UINT>(n->idFrom)).c_str(), sizeof d->szText);
        d->lpszText = d->szText;
        return 0;
      }
      if (n->code == TTN_GETDISPINFOW) {
        auto* d = reinterpret_cast<NMTTDISPINFOW*>(lp);
        MultiByteToWideChar(CP_ACP, 0, button_tip(*a, static_cast<UINT>(n->idFrom)).c_str(), -1, d->szText,
                            sizeof d->szText / sizeof d->szText[0]);
        d->lpszText = d->szText;
        return 0;
      }
      if (n->hwndFrom == a->toolbar && n->code == TBN_HOTITEMCHANGE) {
        const auto* hot = reinterpret_cast<const NMTBHOTITEM*>(lp);
        set_status(*a, 0, (hot->dwFlags & HICF_LEAVING) ? std::string() : fen_text(static_cast<UINT>(hot->idNew)));
        return 0;
      }
      break;
    }
    case WM_CLOSE:
      if (a && !may_close(*a)) return 0;
      DestroyWindow(w);
      return 0;
    case WM_SIZE:
      if (a) layout(*a);
      return 0;
    case WM_INITMENUPOPUP:
      if (a) update_popup(*a, reinterpret_cast<HMENU>(wp));
      return 0;
    case WM_MENUSELECT:
      if (a) {
        const UINT id = LOWORD(wp);
        const bool item = !(HIWORD(wp) & MF_POPUP) && id && id < kFirstChild;
        set_status(*a, 0, item ? fen_text(id) : std::string());
      }
      return 0;
    case WM_COMMAND:
      // Menu items, accelerators (no control window) and the toolbar's buttons; the
      // window list's items go on to the default, which activates the chosen child.
      if (a && (!lp || reinterpret_cast<HWND>(lp) == a->toolbar) && LOWORD(wp) < kFirstChild) {
        run_command(*a, LOWORD(wp));
        return 0;
      }
      break;
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wp);
      const std::vector<std::string> files = dropped_files(drop);
      DragFinish(drop);
      if (a)
        for (const std::string& f : files) open_path(*a, f);
      return 0;
    }
    case kMsgStart:
      if (a && documents(*a).empty()) {
        StartChoice chosen;
        if (run_start_dialog(w, chosen)) chosen.monitor ? (void)new_monitor(*a, chosen.process) : (void)open_path(*a, chosen.path);
      }
      return 0;
    case WM_DESTROY:
      KillTimer(w, kToolbarTimer);
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrA(w, GWLP_USERDATA, 0);
      delete a;
      return 0;
  }
  return DefFrameProcA(w, client, msg, wp, lp);
}

}  // namespace

App* app_of(HWND frame) {
  char cls[40] = {};
  if (!frame || !GetClassNameA(frame, cls, sizeof cls) || lstrcmpA(cls, kFrameClass) != 0) return nullptr;
  return reinterpret_cast<App*>(GetWindowLongPtrA(frame, GWLP_USERDATA));
}

Document* active_document(const App& a) {
  if (!a.client) return nullptr;
  return doc_of(reinterpret_cast<HWND>(SendMessageA(a.client, WM_MDIGETACTIVE, 0, 0)));
}

std::vector<Document*> documents(const App& a) {
  std::vector<Document*> out;
  for (HWND c = a.client ? GetWindow(a.client, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT))
    if (Document* d = doc_of(c)) out.push_back(d);
  return out;
}

void set_status(App& a, int part, const std::string& text) {
  SendMessageA(a.status, SB_SETTEXTA, part, reinterpret_cast<LPARAM>(text.c_str()));
}

namespace {
// A new child for `d`, which its window owns from WM_NCCREATE on; null when it fails.
template <class D>
D* new_document(App& a, std::unique_ptr<D> d) {
  MDICREATESTRUCTA mc{};
  mc.szClass = kDocumentClass;
  const std::string caption = d->title();
  mc.szTitle = caption.c_str();
  mc.hOwner = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(a.frame, GWLP_HINSTANCE));
  mc.x = mc.y = mc.cx = mc.cy = CW_USEDEFAULT;
  mc.lParam = reinterpret_cast<LPARAM>(d.get());
  D* made = d.get();
  bool adopted = false;
  made->adopted = &adopted;
  HWND w = reinterpret_cast<HWND>(SendMessageA(a.client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
  if (adopted) (void)d.release();  // WM_NCCREATE ran: the window frees it, made or not
  if (w) watch_cells(a, made->pane.grid);
  return w ? made : nullptr;
}
}  // namespace

Explorer* new_explorer(App& a) {
  auto e = std::make_unique<Explorer>(a);
  e->number = ++a.explorers;
  return new_document(a, std::move(e));
}

Monitor* new_empty_monitor(App& a) {
  auto m = std::make_unique<Monitor>(a);
  m->number = ++a.monitors;
  return new_document(a, std::move(m));
}

Monitor* new_monitor(App& a, DWORD target) {
  Monitor* made = new_empty_monitor(a);
  if (!made) return nullptr;
  made->target = target;
  made->update();
  return made;
}

MemoryUsage* show_memory_usage(App& a) {
  for (Document* d : documents(a))
    if (d->kind == DocKind::Memory) {
      SendMessageA(a.client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(d->wnd), 0);
      d->refresh();
      return static_cast<MemoryUsage*>(d);
    }
  MemoryUsage* made = new_document(a, std::make_unique<MemoryUsage>(a));
  if (made) made->start();
  return made;
}

bool register_classes(HINSTANCE inst) {
  static const bool ok = [inst] {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    return register_window_class(inst, frame_proc, COLOR_APPWORKSPACE, kFrameClass) &&
           register_document_class(inst);
  }();
  return ok;
}

HWND create_main_window(HINSTANCE inst, const char* file, bool start_dialog, int show_cmd) {
  if (!register_classes(inst)) return nullptr;
  auto a = std::make_unique<App>();
  a->accel = FenAccel();
  HMENU menu = FenMenu(FEN_MENU_MAIN);
  App* app = a.get();
  bool adopted = false;
  app->adopted = &adopted;
  const Settings settings = stored_settings();
  RECT place{0, 0, 960, 640};
  bool maximized = false;
  if (!placement_of(settings, place, maximized)) place = RECT{0, 0, 960, 640};
  HWND w = CreateWindowExA(0, kFrameClass, fen_text(2029).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, place.left,
                           place.top, place.right - place.left, place.bottom - place.top, nullptr, menu, inst, app);
  if (adopted) (void)a.release();  // from WM_NCCREATE on the window frees it
  if (!w) {
    if (menu) DestroyMenu(menu);
    return nullptr;
  }
  apply_settings(*app, settings);
  ShowWindow(w, maximized && show_cmd == SW_SHOWNORMAL ? SW_SHOWMAXIMIZED : show_cmd);
  UpdateWindow(w);
  // A file named on the command line is what the user asked for; without one the
  // documents open at the last exit come back, and only without those the start
  // dialog is offered.
  if (file && *file) open_path(*app, file);
  else if (!reopen_documents(*app, settings) && start_dialog) PostMessageA(w, kMsgStart, 0, 0);
  return w;
}

bool open_file(HWND main, const char* path) {
  App* a = app_of(main);
  return a && path && open_path(*a, path);
}

double last_sheet_ms(HWND main) {
  App* a = app_of(main);
  Document* d = a ? active_document(*a) : nullptr;
  return d ? d->pane.sheet_ms : 0;
}

bool translate(HWND main, MSG* m) {
  App* a = IsWindow(main) ? app_of(main) : nullptr;
  if (a && find_translate(*a, m)) return true;
  if (!a || (m->hwnd != main && !IsChild(main, m->hwnd))) return false;
  if (a->client && TranslateMDISysAccel(a->client, m)) return true;
  // Alt+F4 in a pane would stop at the pane under Wine: it closes the frame, as File >
  // Exit says.
  if (m->message == WM_SYSKEYDOWN && m->wParam == VK_F4 && (HIWORD(m->lParam) & KF_ALTDOWN)) {
    PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  }
  return a->accel && TranslateAcceleratorA(main, a->accel, m);
}

int run(HWND main) {
  MSG m;
  // Comparing with 0 ends the loop on WM_QUIT, which returns 0, and also on an error, which
  // returns -1.
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (translate(main, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return static_cast<int>(m.wParam);
}

}  // namespace korview
