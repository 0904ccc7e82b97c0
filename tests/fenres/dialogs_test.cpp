// Dialog templates: the bytes FenDlg hands out are decoded here by hand (the layout
// of a classic dialog template) and compared with the layout the explorer expects;
// then the system builds real windows from them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fenres.h"
// After windows.h, which fenres.h brings in.
#include <commctrl.h>

namespace {
// Walks through a template from front to back. It knows no length, so callers must read the fields
// in exactly the stored order: one field too many or too few shifts everything after it.
class Reader {
 public:
  explicit Reader(const void* p) : base_(static_cast<const BYTE*>(p)), at_(0) {}
  WORD word() {
    WORD v;
    // Copied rather than read through a pointer cast, so the position needs no particular
    // alignment.
    std::memcpy(&v, base_ + at_, 2);
    at_ += 2;
    return v;
  }
  DWORD dword() {
    // The low word comes first. It is read in a statement of its own because the order of two
    // word() calls within one expression is not fixed.
    DWORD lo = word();
    return lo | (static_cast<DWORD>(word()) << 16);
  }
  // Coordinates and ids are signed: the stored word 0xFFFF becomes -1, the id that labels and
  // group boxes carry.
  short sword() { return static_cast<short>(word()); }
  // A text, a "#ordinal", or "" for none.
  std::string sz_or_ord() {
    // The first word decides the form: 0 means nothing follows, 0xFFFF announces a number, and
    // anything else is already the first character of a text. The words 0xFFFF, 0x0080 give
    // "#128".
    WORD first = word();
    if (first == 0) return "";
    if (first == 0xFFFF) return "#" + std::to_string(word());
    std::string s(1, static_cast<char>(first));
    for (WORD c; (c = word()) != 0;) s += static_cast<char>(c);
    return s;
  }
  std::string sz() {
    std::string s;
    for (WORD c; (c = word()) != 0;) s += static_cast<char>(c);
    return s;
  }
  // Rounds the offset up to a multiple of four: 38 becomes 40, and 40 stays 40.
  void align4() { at_ = (at_ + 3) & ~static_cast<size_t>(3); }

 private:
  const BYTE* base_;
  size_t at_;
};

std::string hex(DWORD v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "%0*lx", digits, static_cast<unsigned long>(v));
  return b;
}

// Names a control by its class and type. Templates store the system classes as numbers, 128 for
// buttons and 130 for statics, and the low style bits tell a push button from a group box, or a
// label from an icon. A type without a name here shows its number, so an unexpected one appears in
// the failed comparison.
std::string control_kind(const std::string& cls, DWORD style) {
  if (cls == "#128") {
    switch (style & 0xF) {
      case BS_PUSHBUTTON: return "PUSHBUTTON";
      case BS_DEFPUSHBUTTON: return "DEFPUSHBUTTON";
      case BS_GROUPBOX: return "GROUPBOX";
      default: return "BUTTON/" + hex(style & 0xF, 1);
    }
  }
  if (cls == "#130") {
    switch (style & SS_TYPEMASK) {
      case SS_LEFT: return "LTEXT";
      case SS_ICON: return "ICON";
      default: return "STATIC/" + hex(style & SS_TYPEMASK, 2);
    }
  }
  // The system matches class names without regard to case, and the resource
  // compiler stores them upper-cased: compare them the same way.
  std::string name = cls;
  for (const char* known : {"SysTabControl32", "SysListView32", "SysTreeView32"}) {
    if (lstrcmpiA(cls.c_str(), known) == 0) name = known;
  }
  std::string kind = "CONTROL " + name;
  // The low 16 style bits belong to the control's class, such as the view mode of a list; the
  // generic window styles lie above them.
  if (name == "SysListView32" || name == "SysTreeView32") kind += " low=" + hex(style & 0xFFFF, 4);
  return kind;
}

// Header line, then one line per control:
//   KIND id "text" x,y wxh
std::string dump_dialog(const DLGTEMPLATE* tpl) {
  if (tpl == nullptr) return "<null>";
  Reader r(tpl);
  std::ostringstream out;
  const DWORD style = r.dword();
  const DWORD ex = r.dword();
  // An extended template starts with the words 1 and 0xFFFF, so its signature lands in the high
  // half of this value. Its fields are laid out differently, so reading stops here.
  if (HIWORD(style) == 0xFFFF) return "<extended template>";
  const WORD count = r.word();
  const short x = r.sword(), y = r.sword(), cx = r.sword(), cy = r.sword();
  // Declarators are initialized from left to right, so these reads keep the stored order: menu,
  // class, caption.
  const std::string menu = r.sz_or_ord(), cls = r.sz_or_ord(), caption = r.sz();
  out << "style=" << hex(style, 8) << " ex=" << ex << " at " << x << "," << y << " " << cx << "x"
      << cy << " menu=" << menu << " class=" << cls << " caption=\"" << caption << "\"";
  // The font fields exist only with this style bit. Reading them without it would swallow the
  // start of the first control.
  if (style & DS_SETFONT) {
    const WORD points = r.word();
    out << " font=" << points << "," << r.sz();
  }
  out << "\n";
  for (WORD i = 0; i < count; ++i) {
    // Each control record starts on a four-byte boundary, while the texts before it can end on any
    // even offset.
    r.align4();
    const DWORD cstyle = r.dword();
    const DWORD cex = r.dword();
    const short ix = r.sword(), iy = r.sword(), icx = r.sword(), icy = r.sword();
    const short id = r.sword();
    const std::string ccls = r.sz_or_ord(), text = r.sz_or_ord();
    // Size in bytes of the creation data behind the control; it is 0 for a plain control.
    const WORD extra = r.word();
    out << control_kind(ccls, cstyle) << " " << id << " \"" << text << "\" " << ix << "," << iy
        << " " << icx << "x" << icy;
    // Deviations alone are printed, which keeps the expected texts below short and still makes a
    // missing style fail the test.
    if ((cstyle & (WS_CHILD | WS_VISIBLE)) != (WS_CHILD | WS_VISIBLE)) out << " [not a visible child]";
    if (cex != 0 || extra != 0) out << " [ex " << cex << " extra " << extra << "]";
    out << "\n";
    // Steps over the creation data in words, so that the next record is read from its true start.
    for (WORD k = 0; k < extra; k += 2) r.word();
  }
  return out.str();
}

// First line shared by the three pages with a list or tree; the contact page has its own size.
const char kPageHeader[] =
    "style=50000444 ex=0 at 0,0 262x178 menu= class= caption=\"\" font=8,MS Sans Serif\n";

TEST(FenDlg, TemplatesOfTheFrameAndItsPages) {
  // Controls are listed in template order, which is also the order the Tab key follows, so moving
  // one fails the test. An icon's text is "#" and the number of its icon resource.
  const struct {
    UINT id;
    std::string expected;
  } cases[] = {
      {5000,
       "style=90c820c4 ex=0 at 0,0 286x186 menu= class= caption=\"Common\" font=8,MS Sans Serif\n"
       "DEFPUSHBUTTON 1 \"OK\" 182,168 48x14\n"
       "PUSHBUTTON 2 \"Cancel\" 234,168 48x14\n"
       "CONTROL SysTabControl32 5001 \"\" 4,2 278x162\n"},
      {5010, std::string(kPageHeader) +
                 "GROUPBOX -1 \"Recent\" 8,5 246x168\n"
                 "CONTROL SysListView32 low=804d 5011 \"\" 20,43 224x103\n"
                 "PUSHBUTTON 5012 \"&Remove\" 92,152 48x14\n"
                 "PUSHBUTTON 5013 \"Remove &All\" 144,152 48x14\n"
                 "PUSHBUTTON 5014 \"&Browse...\" 196,152 48x14\n"
                 "LTEXT 5015 \"Open an executable, an explorer or a monitor:\" 50,24 194x17\n"
                 "ICON -1 \"#140\" 20,17 0x0\n"},
      {5020, std::string(kPageHeader) +
                 "GROUPBOX -1 \"Source\" 8,5 246x168\n"
                 "CONTROL SysTreeView32 low=0020 5022 \"\" 20,43 224x103\n"
                 "PUSHBUTTON 5023 \"&Edit...\" 196,152 48x14\n"
                 "ICON -1 \"#141\" 20,17 0x0\n"
                 "LTEXT 5021 \"Explore executables from any of the following system sources:\" "
                 "50,19 192x17\n"},
      {5030, std::string(kPageHeader) +
                 "GROUPBOX -1 \"Processes and Tasks\" 8,5 246x168\n"
                 "CONTROL SysListView32 low=805d 5031 \"\" 20,43 224x103\n"
                 "ICON -1 \"#142\" 20,17 0x0\n"
                 "LTEXT -1 \"Create a monitor for any of the following applications in memory:\" "
                 "50,19 192x17\n"
                 "PUSHBUTTON 5033 \"&Refresh\" 144,152 48x14\n"
                 "PUSHBUTTON 5032 \"&Load...\" 196,152 48x14\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_dialog(FenDlg(c.id)), c.expected) << "dialog " << c.id;
}

TEST(FenDlg, ContactPage) {
  std::istringstream lines(dump_dialog(FenDlg(FEN_DLG_CONTACT)));
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  // One header, one group box, four pairs of labels and four buttons: 1 + 1 + 8 + 4 = 14. It must
  // stop the test, because the fixed indexes below rely on it.
  ASSERT_EQ(got.size(), 14u);
  EXPECT_EQ(got[0], "style=50000444 ex=0 at 0,0 212x160 menu= class= caption=\"\" font=8,MS Sans Serif");
  // A group box captioned with the maker's name...
  EXPECT_EQ(got[1].rfind("GROUPBOX -1 \"", 0), 0u) << got[1];
  // The caption may be any text except an empty one.
  EXPECT_EQ(got[1].find("GROUPBOX -1 \"\""), std::string::npos) << got[1];
  // ...four labels, each followed by its value label...
  const char* labels[] = {"Website:", "Technical Support:", "Enquiries:", "Sales:"};
  for (int k = 0; k < 4; ++k) {
    const std::string& label = got[2 + 2 * k];
    const std::string& value = got[3 + 2 * k];
    EXPECT_EQ(label.rfind(std::string("LTEXT -1 \"") + labels[k] + "\"", 0), 0u) << label;
    EXPECT_EQ(value.rfind("LTEXT " + std::to_string(5061 + k) + " \"", 0), 0u) << value;
    // One web address, then three mail addresses.
    EXPECT_EQ(value.find('@') == std::string::npos, k == 0) << value;
  }
  // ...and the four buttons beside them.
  EXPECT_EQ(got[10], "PUSHBUTTON 5065 \"&Visit\" 145,29 48x14");
  EXPECT_EQ(got[11], "PUSHBUTTON 5066 \"&Email\" 145,59 48x14");
  EXPECT_EQ(got[12], "PUSHBUTTON 5067 \"E&mail\" 145,89 48x14");
  EXPECT_EQ(got[13], "PUSHBUTTON 5068 \"Em&ail\" 145,119 48x14");
}

TEST(FenDlg, LockedTemplateOrNull) {
  const DLGTEMPLATE* frame = FenDlg(FEN_DLG_COMMON);
  ASSERT_NE(frame, nullptr);
  // The same locked resource every time, and only the low 16 bits of the id count.
  EXPECT_EQ(FenDlg(FEN_DLG_COMMON), frame);
  EXPECT_EQ(FenDlg(0x10000 + FEN_DLG_COMMON), frame);
  // Inside the library's image: it lives as long as the library does.
  HMODULE mod = FenGetDLLHandle();
  // Type 5 is the system's number for dialog resources. Finding the resource directly and getting
  // the same address shows that FenDlg returns the resource itself, not a copy.
  HRSRC res = FindResourceA(mod, MAKEINTRESOURCEA(FEN_DLG_COMMON), MAKEINTRESOURCEA(5));
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(static_cast<const void*>(frame), LockResource(LoadResource(mod, res)));
  // 5001 and 5011 are ids of controls, not of dialogs, and 0x10000 has 0 in its low 16 bits; each
  // must give null.
  for (UINT id : {0u, 5001u, 5011u, 5040u, 5050u, 7001u, 0x10000u}) {
    EXPECT_EQ(FenDlg(id), nullptr) << id;
  }
}

// Returning FALSE leaves every message to the system's default dialog handling, so the windows
// show what the templates alone produce.
INT_PTR CALLBACK quiet_proc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Gives an empty name for a null window, so a missing control fails the comparison with its
// expected class.
std::string class_of(HWND w) {
  char cls[64] = {};
  if (w != nullptr) GetClassNameA(w, cls, sizeof cls);
  return cls;
}

// The icon control of a page shows an icon loaded from the library.
bool page_shows_icon(HWND page) {
  for (HWND c = GetWindow(page, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    if (class_of(c) == "Static" && (GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      // The first icon control settles the answer. The system loads its icon while building the
      // page, and a result of 0 means that no icon was found.
      return SendMessageA(c, STM_GETICON, 0, 0) != 0;
    }
  }
  return false;
}

TEST(FenDlg, SystemBuildsTheFrameAndItsPages) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_TAB_CLASSES};
  // Registers the list, tree and tab classes. A dialog holding a control of an unregistered class
  // would not be created.
  ASSERT_TRUE(InitCommonControlsEx(&icc));
  HINSTANCE mod = FenGetDLLHandle();
  HWND frame = CreateDialogIndirectParamA(mod, FenDlg(FEN_DLG_COMMON), nullptr, quiet_proc, 0);
  ASSERT_NE(frame, nullptr) << GetLastError();
  char caption[32] = {};
  GetWindowTextA(frame, caption, sizeof caption);
  EXPECT_STREQ(caption, "Common");
  EXPECT_EQ(class_of(GetDlgItem(frame, FEN_IDC_TABS)), "SysTabControl32");
  EXPECT_EQ(class_of(GetDlgItem(frame, IDOK)), "Button");

  const struct {
    UINT id;
    int control;
    const char* cls;
    bool icon;
  } pages[] = {
      {FEN_DLG_RECENT, FEN_IDC_RECENT_LIST, "SysListView32", true},
      {FEN_DLG_SOURCES, FEN_IDC_SOURCES_TREE, "SysTreeView32", true},
      {FEN_DLG_PROCESSES, FEN_IDC_PROCESSES_LIST, "SysListView32", true},
      {FEN_DLG_CONTACT, FEN_IDC_CONTACT_VISIT, "Button", false},
  };
  for (const auto& p : pages) {
    // The pages have the child style, so they need the frame as their parent and must be built
    // while it exists.
    HWND page = CreateDialogIndirectParamA(mod, FenDlg(p.id), frame, quiet_proc, 0);
    ASSERT_NE(page, nullptr) << p.id;
    EXPECT_EQ(GetParent(page), frame) << p.id;
    EXPECT_EQ(class_of(GetDlgItem(page, p.control)), p.cls) << p.id;
    if (p.icon) {
      EXPECT_TRUE(page_shows_icon(page)) << p.id;
    }
    // Each page goes before the next is built, so one page at a time sits in the frame.
    DestroyWindow(page);
  }
  DestroyWindow(frame);
}
}  // namespace
