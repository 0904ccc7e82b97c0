// The child window every document lives in, and what explorers and monitors share:
// captions, the document files (read whole, then applied; written to a temporary file
// that replaces the old one only once complete).
#include "tools/korview/document_win.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "fenres.h"
#include "tools/korview/start_win.h"

namespace korview {

const char kDocumentClass[] = "KorviewDocument";

namespace {

constexpr std::size_t kMaxDocumentBytes = 64u << 20;

std::string formatted(UINT id, const std::string& arg) {
  char buf[600];
  std::snprintf(buf, sizeof buf, fen_text(id).c_str(), arg.c_str());
  return buf;
}

std::string numbered(UINT id, unsigned n) {
  char buf[300];
  std::snprintf(buf, sizeof buf, fen_text(id).c_str(), n);
  return buf;
}

LRESULT CALLBACK doc_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  Document* d = doc_of(w);
  switch (msg) {
    case WM_NCCREATE: {
      auto* mdi = reinterpret_cast<MDICREATESTRUCTA*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
      auto* made = reinterpret_cast<Document*>(mdi->lParam);
      made->wnd = w;
      *made->adopted = true;
      made->adopted = nullptr;
      SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
      break;
    }
    case WM_CREATE:
      if (!d->pane.create(w, &d->app.view)) return -1;
      if (d->app.tree_font) d->pane.set_font(false, d->app.tree_font.get(), CLR_INVALID);
      if (d->app.sheet_font) d->pane.set_font(true, d->app.sheet_font.get(), d->app.sheet_colour);
      DragAcceptFiles(w, d->kind == DocKind::Explorer);
      break;
    case WM_SIZE:
      if (d && wp != SIZE_MINIMIZED) d->pane.layout(LOWORD(lp), HIWORD(lp));
      break;  // on to the default: it keeps the window menu's state
    case WM_SETFOCUS:
      if (d) SetFocus(d->pane.tree);
      return 0;
    case WM_NOTIFY: {
      const auto* h = reinterpret_cast<const NMHDR*>(lp);
      if (d && h->hwndFrom == d->pane.tree && h->code == TVN_SELCHANGEDA)
        d->chosen(reinterpret_cast<const TreeNode*>(reinterpret_cast<const NMTREEVIEWA*>(lp)->itemNew.lParam));
      return 0;
    }
    case WM_CONTEXTMENU: {
      if (!d) return 0;
      HWND from = reinterpret_cast<HWND>(wp);
      POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      if (lp == -1) {  // from the keyboard: at the pane's corner
        pt = POINT{8, 8};
        ClientToScreen(from, &pt);
      } else if (from == d->pane.tree) {  // a right click chooses the item under it
        TVHITTESTINFO hit{};
        hit.pt = pt;
        ScreenToClient(from, &hit.pt);
        if (HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(from, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))))
          SendMessageA(from, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
      }
      const UINT id = d->context_menu_id(from);
      HMENU menu = id ? FenMenu(id) : nullptr;
      if (!menu) return 0;
      HMENU popup = GetSubMenu(menu, 0);
      update_popup(d->app, popup);
      // The frame receives the choice: the same table runs it as from the menu bar.
      TrackPopupMenu(popup, TPM_RIGHTBUTTON, pt.x, pt.y, 0, d->app.frame, nullptr);
      DestroyMenu(menu);
      return 0;
    }
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wp);
      const std::vector<std::string> files = dropped_files(drop);
      DragFinish(drop);
      if (d && d->kind == DocKind::Explorer)
        for (const std::string& f : files) static_cast<Explorer*>(d)->add(f);
      return 0;
    }
    case WM_MDIACTIVATE:
      if (d && reinterpret_cast<HWND>(lp) == w) set_status(d->app, 0, std::string());
      break;
    case WM_NCDESTROY:
      SetWindowLongPtrA(w, GWLP_USERDATA, 0);
      delete d;
      break;
  }
  return DefMDIChildProcA(w, msg, wp, lp);
}

bool read_whole(const std::string& path, std::string& out, std::string& why) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    why = error_text(GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  if (out.size() > kMaxDocumentBytes) {
    why = fen_text(2043);
    return false;
  }
  return true;
}

}  // namespace

bool register_document_class(HINSTANCE inst) {
  return register_window_class(inst, doc_proc, COLOR_3DFACE, kDocumentClass);
}

Document* doc_of(HWND child) {
  char cls[40] = {};
  if (!child || !GetClassNameA(child, cls, sizeof cls) || lstrcmpA(cls, kDocumentClass) != 0) return nullptr;
  return reinterpret_cast<Document*>(GetWindowLongPtrA(child, GWLP_USERDATA));
}

std::string Document::title() const {
  if (kind == DocKind::Memory) return fen_text(2140);
  const bool ex = kind == DocKind::Explorer;
  if (path.empty()) return fen_text(ex ? 2136 : 2137);
  return formatted(ex ? 2134 : 2135, base_name(path));
}

std::string Document::default_name() const {
  return numbered(kind == DocKind::Explorer ? 2138 : 2139, number) + (kind == DocKind::Explorer ? ".odx" : ".odm");
}

void retitle(Document& d) { SetWindowTextA(d.wnd, d.title().c_str()); }

bool save_document(Document& d, const std::string& path) {
  const std::string text = d.text();
  // Beside the target, so that the replacing move stays on one volume.
  const std::string tmp = path + ".tmp";
  bool ok = false;
  if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
    ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
  }
  DWORD code = ok ? 0 : (GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
  if (ok && !MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    code = GetLastError();
  }
  if (!ok) {
    DeleteFileA(tmp.c_str());
    message(d.app.frame, path + "\n\n" + error_text(code), 2030, MB_ICONERROR);
    return false;
  }
  d.path = path;
  retitle(d);
  add_recent(path);
  return true;
}

namespace {

// The document in `text`, or false after a message naming the fault and its line.
template <class D>
bool parse_or_refuse(App& app, const std::string& path, const std::string& text, D& doc,
                     doc::Result (*parse)(std::string_view, D&)) {
  const doc::Result r = parse(text, doc);
  if (!r.ok) message(app.frame, path + "\n\n" + fen_text(2043) + "\n" + r.message(), 2030, MB_ICONERROR);
  return r.ok;
}

// Every file opens before the window shows: a file that cannot be opened leaves
// nothing behind.
Document* open_explorer(App& app, const std::string& path, const std::string& text) {
  ExplorerDocument doc;
  if (!parse_or_refuse(app, path, text, doc, parse_explorer_document)) return nullptr;
  Explorer* e = new_explorer(app);
  if (!e) return nullptr;
  for (const std::string& f : doc.files)
    if (!e->add(f)) {
      SendMessageA(app.client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(e->wnd), 0);
      return nullptr;
    }
  return e;
}

Document* open_monitor(App& app, const std::string& path, const std::string& text) {
  MonitorDocument doc;
  if (!parse_or_refuse(app, path, text, doc, parse_monitor_document)) return nullptr;
  Monitor* m = new_empty_monitor(app);
  if (m) m->load(std::move(doc));
  return m;
}

}  // namespace

bool open_document(App& app, const std::string& path) {
  std::string text, why;
  if (!read_whole(path, text, why)) {
    message(app.frame, path + "\n\n" + why, 2030, MB_ICONERROR);
    return false;
  }
  Document* d = has_extension(path, ".odm") ? open_monitor(app, path, text) : open_explorer(app, path, text);
  if (!d) return false;
  d->path = path;
  retitle(*d);
  add_recent(path);
  return true;
}

}  // namespace korview
