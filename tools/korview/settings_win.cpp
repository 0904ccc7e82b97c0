// The settings in the registry: read whole at start (the defaults when missing or
// damaged), written when asked or on exit, reset to the defaults on request.
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <vector>

#include "fenres.h"
#include "korlib.h"
#include "tools/korview/options_win.h"
#include "tools/korview/start_win.h"
#include "zonutil.h"

namespace korview {

// Carries the program's state between App, a Settings record and one registry value.
// stored_settings and store_settings deal with the registry, while current_settings gathers the
// record from App and apply_settings puts it back. The open documents and the window's place are
// not touched by apply_settings: reopen_documents and placement_of handle them. A new setting has
// to be added to both current_settings and apply_settings, or it is lost on the way out or in.
const char kSettingsPrefix[] = "Software\\Ondrik\\";
const char kSettingsKey[] = "Explorer";
const char kSettingsValue[] = "Settings";

namespace {

// A null font, or one GDI can't describe, gives a default FontSetting. The weight is held to 0 to
// 1000, the range LOGFONT uses, and an empty face name counts as no font set.
FontSetting font_setting(HFONT f) {
  FontSetting s;
  LOGFONTA lf{};
  if (!f || !GetObjectA(f, sizeof lf, &lf)) return s;
  s.set = true;
  s.height = lf.lfHeight;
  s.weight = std::clamp<LONG>(lf.lfWeight, 0, 1000);
  s.italic = lf.lfItalic != 0;
  s.charset = lf.lfCharSet;
  s.face.assign(lf.lfFaceName, strnlen(lf.lfFaceName, kMaxFaceChars));
  if (s.face.empty()) s.set = false;
  return s;
}

// Returns null when no font is set or GDI can't make one. The caller owns the result.
HFONT make_font(const FontSetting& s) {
  if (!s.set) return nullptr;
  LOGFONTA lf{};
  lf.lfHeight = s.height;
  lf.lfWeight = s.weight;
  lf.lfItalic = s.italic;
  lf.lfCharSet = static_cast<BYTE>(s.charset);
  // Copies at most 31 characters and always adds the terminator; a longer name is cut.
  lstrcpynA(lf.lfFaceName, s.face.c_str(), LF_FACESIZE);
  return CreateFontIndirectA(&lf);
}

// The enumeration runs to its end even after a match, and found stays true once set.
bool process_running(DWORD pid) {
  KorProcessEntry p{};
  bool found = false;
  while (KorEnumProcesses(&p)) found = found || p.process_id == pid;
  return found;
}

}  // namespace

Settings stored_settings() {
  // One byte longer than the size given to the load, and zeroed, so a zero follows the text even
  // if the load fills all it may. A failed load gives the defaults.
  std::vector<char> buf(kMaxSettingsBytes + 1, 0);
  if (!ZonLoadRegEntry(HKEY_CURRENT_USER, kSettingsPrefix, kSettingsKey, kSettingsValue, buf.data(),
                       static_cast<DWORD>(kMaxSettingsBytes)))
    return Settings{};
  return read_settings(std::string_view(buf.data(), strnlen(buf.data(), kMaxSettingsBytes)));
}

bool store_settings(const Settings& s) {
  const std::string text = write_settings(s);
  // The extra byte stores the terminator with the text.
  return ZonSaveRegEntry(HKEY_CURRENT_USER, kSettingsPrefix, kSettingsKey, kSettingsValue, text.c_str(),
                         static_cast<DWORD>(text.size() + 1)) != 0;
}

Settings current_settings(const App& a) {
  Settings s;
  WINDOWPLACEMENT wp{};
  // GetWindowPlacement needs the length filled in beforehand.
  wp.length = sizeof wp;
  if (a.frame && GetWindowPlacement(a.frame, &wp)) {
    // This is the restored rectangle even while the window is maximized or minimized: left 100 and
    // right 900 store a width of 800. An empty one leaves the default placement.
    const RECT& r = wp.rcNormalPosition;
    if (r.right > r.left && r.bottom > r.top)
      s.window = Placement{true, r.left, r.top, r.right - r.left, r.bottom - r.top, wp.showCmd == SW_SHOWMAXIMIZED};
  }
  const Options& o = a.options;
  s.toolbar = o.toolbar;
  s.status_bar = o.status_bar;
  s.tooltips = o.tooltips;
  s.save_on_exit = o.save_on_exit;
  s.confirm_exit = o.confirm_exit;
  // An empty address keeps the one a fresh Settings starts with.
  if (!o.address.empty()) s.address = o.address;
  s.hidden_sources = o.hidden_sources;
  s.addr_hex = a.view.addr_hex;
  s.size_hex = a.view.size_hex;
  s.enum_hex = a.view.enum_hex;
  s.prefix = a.view.prefix;
  s.lower_hex = a.view.lower;
  s.flags_base = static_cast<std::uint32_t>(a.view.flags_base);
  s.by_description = a.entries.by_description;
  s.entry_path = a.entries.path;
  s.entry_version = a.entries.version;
  s.entry_lower = a.entries.lower;
  s.entry_short = a.entries.short_form;
  s.tree_font = font_setting(a.tree_font.get());
  s.sheet_font = font_setting(a.sheet_font.get());
  // CLR_INVALID stands for no colour chosen. Masking a real colour to 24 bits keeps it from ever
  // equalling 0xFFFFFFFF, which apply_settings turns back into CLR_INVALID.
  s.sheet_colour = a.sheet_colour == CLR_INVALID ? 0xFFFFFFFFu : (a.sheet_colour & 0xFFFFFF);
  // The documents from the back of the window order, so that the active one opens
  // last and is active again.
  std::vector<Document*> docs = documents(a);
  std::reverse(docs.begin(), docs.end());
  for (Document* d : docs) {
    if (s.documents.size() == kMaxOpenDocuments) break;
    // A path takes precedence over the kind, so an explorer or monitor that has been saved is
    // stored by its path alone. Without a path, only those two kinds are kept.
    if (!d->path.empty()) {
      s.documents.push_back(OpenDocument{OpenDocument::Kind::Saved, d->path, {}, 0});
    } else if (d->kind == DocKind::Explorer) {
      OpenDocument o{OpenDocument::Kind::Explorer, {}, {}, 0};
      for (const auto& f : static_cast<Explorer*>(d)->files) o.files.push_back(f->path);
      s.documents.push_back(std::move(o));
    } else if (d->kind == DocKind::Monitor) {
      s.documents.push_back(OpenDocument{OpenDocument::Kind::Monitor, {}, {}, static_cast<Monitor*>(d)->target});
    }
  }
  return s;
}

void apply_settings(App& a, const Settings& s) {
  Options& o = a.options;
  o.toolbar = s.toolbar;
  o.status_bar = s.status_bar;
  o.tooltips = s.tooltips;
  o.save_on_exit = s.save_on_exit;
  o.confirm_exit = s.confirm_exit;
  o.address = s.address;
  o.hidden_sources = s.hidden_sources;
  a.view.addr_hex = s.addr_hex;
  a.view.size_hex = s.size_hex;
  a.view.enum_hex = s.enum_hex;
  a.view.prefix = s.prefix;
  a.view.lower = s.lower_hex;
  a.view.flags_base = static_cast<int>(s.flags_base);
  // Filled by position, so the order here must stay that of FileEntries' members.
  a.entries = FileEntries{s.by_description, s.entry_path, s.entry_version, s.entry_lower, s.entry_short};
  // Set before the loop, which reads it for the sheet panes' text colour.
  a.sheet_colour = s.sheet_colour == 0xFFFFFFFFu ? CLR_INVALID : s.sheet_colour;
  // Held in locals so that the old fonts stay alive while panes still use them. With no font set
  // these are null: the panes get the stock font, and App keeps the null, which font_setting later
  // reports as not set.
  suite::UniqueFont tree(make_font(s.tree_font)), sheet(make_font(s.sheet_font));
  for (Document* d : documents(a)) {
    d->pane.set_font(false, tree ? tree.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), CLR_INVALID);
    d->pane.set_font(true, sheet ? sheet.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)),
                     a.sheet_colour == CLR_INVALID ? GetSysColor(COLOR_WINDOWTEXT) : a.sheet_colour);
    d->pane.apply_formats();
    if (d->kind == DocKind::Explorer) static_cast<Explorer*>(d)->relabel();
  }
  a.tree_font = std::move(tree);  // after the panes took the new ones
  a.sheet_font = std::move(sheet);
  apply_bars(a);
}

bool reopen_documents(App& a, const Settings& s) {
  // Each opening call stands left of "|| any" so that it is made even when any is already true;
  // the other way round, one success would stop the openings after it.
  bool any = false;
  for (const OpenDocument& d : s.documents) {
    switch (d.kind) {
      case OpenDocument::Kind::Saved:
        // A document since moved or deleted is left out without a word; one that is
        // there but damaged says so.
        if (GetFileAttributesA(d.path.c_str()) != INVALID_FILE_ATTRIBUTES) any = open_document(a, d.path) || any;
        break;
      case OpenDocument::Kind::Explorer: {
        std::vector<std::string> there;
        for (const std::string& f : d.files)
          if (GetFileAttributesA(f.c_str()) != INVALID_FILE_ATTRIBUTES) there.push_back(f);
        // An explorer whose files are all gone is dropped, but one stored empty opens empty. Of
        // three files with one missing, it opens with two.
        if (there.empty() && !d.files.empty()) break;
        Explorer* e = new_explorer(a);
        if (!e) break;
        any = true;
        for (const std::string& f : there) e->add(f);
        break;
      }
      case OpenDocument::Kind::Monitor:
        // A process id means nothing once its process is gone: it may be another's.
        if (d.process == 0 || process_running(d.process)) any = new_monitor(a, d.process) != nullptr || any;
        break;
    }
  }
  return any;
}

// r and maximized are already written when the screen test fails, so only the return value tells
// whether to use them.
bool placement_of(const Settings& s, RECT& r, bool& maximized) {
  if (!s.window.set) return false;
  r = RECT{s.window.left, s.window.top, s.window.left + s.window.width, s.window.top + s.window.height};
  maximized = s.window.maximized;
  // At least a corner of the caption must be on a screen to be reached again.
  const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                    GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  // A strip eight pixels taller than the caption, of which 32 pixels in width must be visible. On
  // a screen ending at 1920, a wide window at left 1880 shows 40 and passes; at 1900 it shows 20
  // and is refused.
  const RECT caption{r.left, r.top, r.right, r.top + GetSystemMetrics(SM_CYCAPTION) + 8};
  RECT common{};
  return IntersectRect(&common, &caption, &screen) && common.right - common.left >= 32;
}

// The question comes first, so a refused exit stores nothing. A failed store does not hold up the
// closing.
bool may_close(App& a) {
  if (a.options.confirm_exit) {
    char buf[600];
    const std::string name = fen_text(2029);
    wsprintfA(buf, fen_text(2118).c_str(), name.c_str());
    if (!confirm(a.frame, buf)) return false;
  }
  if (a.options.save_on_exit) store_settings(current_settings(a));
  return true;
}

void save_settings_command(App& a) {
  // A negative result means the key is down. GetKeyState tells how it stood at the message being
  // handled, GetAsyncKeyState how it stands now; either will do.
  if (GetKeyState(VK_SHIFT) < 0 || GetAsyncKeyState(VK_SHIFT) < 0) {
    if (!confirm(a.frame, fen_text(2121))) return;
    const Settings defaults;
    // The recent list is not part of Settings, so the reset clears it separately.
    set_recent({});
    apply_settings(a, defaults);
    // The frame keeps its place until it closes; what is stored is the defaults.
    store_settings(defaults);
    return;
  }
  if (store_settings(current_settings(a))) message(a.frame, fen_text(2120), 2029, MB_ICONINFORMATION);
  else message(a.frame, error_text(GetLastError()), 2030, MB_ICONERROR);
}

}  // namespace korview
