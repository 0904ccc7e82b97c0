// File Properties: what korlib's queries tell of one executable, in a list of captions
// and values, and where the file runs now with the figures of each instance. fenres
// has no template for it, so the dialog is laid out here in memory.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "korlib.h"
#include "tools/korview/dates_win.h"
#include "tools/korview/sheets_win.h"
#include "tools/korview/document_win.h"
#include "tools/korview/views_win.h"
#include "zonutil.h"

namespace korview {
namespace {

// Collects one executable's details as text and shows them in a modal list. show_properties opens
// a korlib context, and file_rows, version_rows and running_rows append caption and value pairs to
// a single Shown, in the order they will be displayed. The context is closed before the dialog
// opens, so the rows must be complete and own their text by then. proc gets the Shown with the
// init message and copies it into the list, while Template supplies the dialog's layout as a run
// of 16-bit words.
constexpr int kList = 100;

using Rows = std::vector<std::pair<std::string, std::string>>;

struct Shown {
  std::string title;
  Rows rows;
};

// Stops at the first zero or at max, whichever comes first, so a char array filled to its last
// byte without a terminator is still read within its bounds.
std::string field(const char* s, std::size_t max) { return std::string(s, strnlen(s, max)); }

// digits is a least width, padded with zeros: hex(0x1F, 4) gives "0x001F".
std::string hex(DWORD v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%0*lX", digits, static_cast<unsigned long>(v));
  return b;
}

std::string commas(DWORD v) {
  char b[16] = {};
  ZonAddCommas(b, v);
  return b;
}

// Reads four bytes, lowest first, at any alignment: 78 56 34 12 gives 0x12345678. The top byte is
// cast before its shift because 0x80 and above would not fit a signed int once moved up by 24.
DWORD u32(const BYTE* p) { return static_cast<DWORD>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24); }

// 0x21 gives "Read-only, Archive (0x00000021)". Bits outside the table show only in the hex
// figure, and a value with none of the listed bits reads "Normal".
std::string attribute_names(DWORD a) {
  static const struct { DWORD bit; const char* name; } names[] = {
      {FILE_ATTRIBUTE_READONLY, "Read-only"}, {FILE_ATTRIBUTE_HIDDEN, "Hidden"},
      {FILE_ATTRIBUTE_SYSTEM, "System"},      {FILE_ATTRIBUTE_ARCHIVE, "Archive"},
      {FILE_ATTRIBUTE_COMPRESSED, "Compressed"}, {FILE_ATTRIBUTE_TEMPORARY, "Temporary"}};
  std::string out;
  for (const auto& n : names)
    if (a & n.bit) out += (out.empty() ? "" : ", ") + std::string(n.name);
  return (out.empty() ? std::string("Normal") : out) + " (" + hex(a, 8) + ")";
}

// Returns a fenres string id. The platform matters only for NE and LE, which have a separate name
// for OS/2; a format not listed gets 1036.
UINT format_name(DWORD format, LONG platform) {
  switch (format) {
    case KOR_FORMAT_DOS: return 1029;
    case KOR_FORMAT_NE: return platform == KOR_PLATFORM_OS2 ? 1031 : 1030;
    case KOR_FORMAT_PE: return 1032;
    case KOR_FORMAT_LE: return platform == KOR_PLATFORM_OS2 ? 1034 : 1033;
    case KOR_FORMAT_LX: return 1035;
    case KOR_FORMAT_TYPELIB: return 1040;
    default: return 1036;
  }
}

UINT type_name(LONG type) {
  switch (type) {
    case KOR_TYPE_DLL: return 1037;
    case KOR_TYPE_APPLICATION: return 1038;
    case KOR_TYPE_DRIVER: return 1039;
    case KOR_TYPE_TYPELIB: return 1040;
    default: return 1041;
  }
}

void file_rows(KorContext* ctx, const std::string& path, Rows& out) {
  // "C:\dir\a.exe" is split into "a.exe" and "C:\dir"; a path without a backslash is all name,
  // with an empty folder.
  const std::size_t cut = path.find_last_of('\\');
  out.emplace_back(fen_text(811), cut == std::string::npos ? path : path.substr(cut + 1));
  out.emplace_back(fen_text(813), cut == std::string::npos ? std::string() : path.substr(0, cut));
  char buf[KOR_PATH] = {};
  if (KorGetShortFileName(ctx, buf)) out.emplace_back(fen_text(812), base_name(field(buf, sizeof buf)));
  BYTE attrs[KOR_ATTRIBUTES_SIZE] = {};
  if (KorGetAttributes(ctx, attrs)) {
    const DWORD high = u32(attrs + 32), low = u32(attrs + 36);
    // commas takes only 32 bits, so a size of 4 GB or more is put together from both halves and
    // printed without separators: high 1 and low 0 give "4294967296 bytes".
    if (high) {
      char big[32];
      std::snprintf(big, sizeof big, "%llu bytes", (static_cast<unsigned long long>(high) << 32) | low);
      out.emplace_back(fen_text(814), big);
    } else {
      out.emplace_back(fen_text(814), commas(low) + " bytes");
    }
    // Shown as creation, write, access, though the block holds access before write; hence the
    // offsets 4, 20, 12. Each time is eight bytes with its low half first.
    static const struct { UINT id; int at; } times[] = {{815, 4}, {816, 20}, {817, 12}};
    for (const auto& t : times) {
      const FILETIME ft{u32(attrs + t.at), u32(attrs + t.at + 4)};
      out.emplace_back(fen_text(t.id), date_text(file_time_value(ft)));
    }
    out.emplace_back(fen_text(818), attribute_names(u32(attrs)));
  }
  DWORD crc = 0;
  if (KorGetCRC(ctx, &crc)) out.emplace_back("CRC", hex(crc, 8));
  out.emplace_back("Format", fen_text(format_name(KorGetFormat(ctx), KorGetPlatform(ctx))));
  out.emplace_back("Type", fen_text(type_name(KorGetType(ctx))));
  if (KorGetModuleName(ctx, buf)) out.emplace_back(fen_text(921), field(buf, sizeof buf));
}

// The heading row has an empty value. Passing false leaves out the named version values that are
// present but empty, which the version sheet does show.
void version_rows(KorContext* ctx, Rows& out) {
  if (!KorHasVersionInfo(ctx)) return;
  out.emplace_back(fen_text(821), std::string());
  version_values(ctx, false, [&](std::string label, std::string value) { out.emplace_back(std::move(label), std::move(value)); });
}

// Every running process, module and 16-bit task of the file, each with its figures.
void running_rows(KorContext* ctx, Rows& out) {
  // The entry is cleared once, before the loop, and goes back into each call as the previous one
  // left it. The module and task loops below do the same.
  KorProcessEntry p{};
  while (KorGetProcessInstances(ctx, &p)) {
    out.emplace_back(fen_text(914), field(p.file_name, sizeof p.file_name));
    out.emplace_back(fen_text(935), std::to_string(p.process_id));
    out.emplace_back(fen_text(934), std::to_string(p.parent_process_id));
    out.emplace_back(fen_text(933), std::to_string(p.thread_count));
    out.emplace_back(fen_text(931), std::to_string(p.base_priority));
    PROCESS_MEMORY_COUNTERS pmc{};
    // When the counters can't be had, only these four rows are left out; the process keeps its
    // others.
    if (memory_counters(p.process_id, pmc)) {
      out.emplace_back("Working Set", commas(static_cast<DWORD>(pmc.WorkingSetSize)) + " bytes");
      out.emplace_back("Peak Working Set", commas(static_cast<DWORD>(pmc.PeakWorkingSetSize)) + " bytes");
      out.emplace_back("Pagefile", commas(static_cast<DWORD>(pmc.PagefileUsage)) + " bytes");
      out.emplace_back("Page Faults", commas(pmc.PageFaultCount));
    }
  }
  KorModule32Entry m{};
  while (KorGetModule32Instances(ctx, &m)) {
    out.emplace_back(fen_text(916), field(m.module_name, sizeof m.module_name));
    out.emplace_back(fen_text(930), std::to_string(m.process_id));
    out.emplace_back(fen_text(924), hex(m.base_address, 8));
    out.emplace_back(fen_text(925), commas(m.base_size) + " bytes");
    out.emplace_back(fen_text(926), hex(m.module_handle, 8));
    out.emplace_back(fen_text(928), std::to_string(m.process_usage));
    out.emplace_back(fen_text(927), std::to_string(m.global_usage));
  }
  KorTaskEntry t{};
  while (KorGetTaskInstances(ctx, &t)) {
    out.emplace_back(fen_text(917), base_name(field(t.exe_path, sizeof t.exe_path)));
    out.emplace_back(fen_text(939), hex(t.task_handle, 4));
    out.emplace_back(fen_text(941), hex(t.parent_handle, 4));
  }
}

// lp carries the Shown only in WM_INITDIALOG, and the list takes copies of the texts there, so no
// pointer is kept for later messages. FALSE leaves a message to the dialog manager.
INT_PTR CALLBACK proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      const auto* shown = reinterpret_cast<const Shown*>(lp);
      SetWindowTextA(dlg, shown->title.c_str());
      HWND list = GetDlgItem(dlg, kList);
      // A zero mask in wParam makes the call set the extended styles as a whole.
      SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
      add_list_column(list, 0, 1021, 150);
      add_list_column(list, 1, 1022, 300);
      int i = 0;
      for (const auto& [caption, value] : shown->rows) {
        LVITEMA it{};
        it.mask = LVIF_TEXT;
        it.iItem = i;
        it.pszText = const_cast<char*>(caption.c_str());
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
        it.iSubItem = 1;
        it.pszText = const_cast<char*>(value.c_str());
        // The row number travels in wParam here, while the struct gives the subitem and text. i
        // steps on only now, when both halves of the row are in.
        SendMessageA(list, LVM_SETITEMTEXTA, i++, reinterpret_cast<LPARAM>(&it));
      }
      // Autosizing measures the texts already in the list, so it must follow the loop; it replaces
      // the starting widths of 150 and 300.
      SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
      SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE);
      return TRUE;
    }
    case WM_COMMAND:
      // IDCANCEL arrives from Esc and the caption's close button, although the template has no
      // Cancel button.
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// A template in memory: the list of properties above an OK button.
class Template {
 public:
  // The words must come in exactly the order DLGTEMPLATE prescribes, as nothing in the data names
  // a field. DS_SETFONT is what calls for the point size and face name after the title.
  Template() {
    dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    dword(0);
    // The number of items, which must match the item calls below.
    word(2);
    for (short v : {0, 0, 320, 226}) word(static_cast<WORD>(v));
    word(0);  // no menu
    word(0);  // the dialog class
    // Left empty because WM_INITDIALOG sets the title for the file at hand.
    text(L"");
    word(8);
    text(L"MS Sans Serif");
    // This class exists only once the common controls have registered it; without that the dialog
    // can't be created.
    item(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS, 4, 4, 312,
         198, kList, L"SysListView32", nullptr);
    item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 266, 208, 50, 14, IDOK, nullptr, L"OK");
  }
  // The pointer is good only while this object lives and no further word is added.
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(w_.data()); }

 private:
  void word(WORD v) { w_.push_back(v); }
  void dword(DWORD v) {
    word(LOWORD(v));
    word(HIWORD(v));
  }
  void text(const wchar_t* s) {
    for (; *s; ++s) word(static_cast<WORD>(*s));
    word(0);
  }
  void item(DWORD style, short x, short y, short cx, short cy, WORD id, const wchar_t* cls, const wchar_t* title) {
    // The header comes to 27 words, so one zero is added and the list starts at word 28. The list
    // takes 25 words, ending at 53, so the button is padded to start at 54.
    if (w_.size() % 2) word(0);  // each item starts on a 32-bit boundary
    dword(style);
    dword(0);
    for (short v : {x, y, cx, cy}) word(static_cast<WORD>(v));
    word(id);
    if (cls) {
      text(cls);
    } else {
      // 0xFFFF says that a predefined class number follows in place of a class name.
      word(0xFFFF);
      word(0x0080);  // button
    }
    if (title) text(title);
    else word(0);
    word(0);  // no creation data
  }
  std::vector<WORD> w_;
};

}  // namespace

void show_properties(App& app, const std::string& given) {
  // KorOpen is handed a writable buffer, so it gets a copy; given stays unchanged for the error
  // message and as the fallback path.
  std::string p = given;
  KorContext* ctx = KorOpen(p.data());
  if (!ctx) {
    message(app.frame, given + "\n\n" + error_text(GetLastError()), 2030, MB_ICONERROR);
    return;
  }
  // korlib's own reading of the path: full, long and lower-case.
  char full[KOR_PATH] = {};
  const std::string path = KorGetLongFileName(ctx, full) ? field(full, sizeof full) : given;
  Shown shown;
  shown.title = fen_text(810) + " - " + base_name(path);
  file_rows(ctx, path, shown.rows);
  version_rows(ctx, shown.rows);
  running_rows(ctx, shown.rows);
  KorClose(ctx);
  // Built on the first call and kept, so later dialogs use the same words.
  static const Template tmpl;
  HINSTANCE inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(app.frame, GWLP_HINSTANCE));
  // The call returns only after the dialog has ended, which keeps the local shown valid while proc
  // reads it.
  DialogBoxIndirectParamA(inst, tmpl.get(), app.frame, proc, reinterpret_cast<LPARAM>(&shown));
}

}  // namespace korview
