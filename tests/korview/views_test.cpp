// Find, File Properties, View > Dates and Key To Symbols, driven as a user drives them:
// Ctrl+F, F3, Ctrl+K and the menus' keys, the dialogs' fields filled and confirmed.
#include "korview/drive.h"

#include <functional>

#include "tools/korview/document_win.h"
#include "tools/korview/views_win.h"

namespace {

using namespace kvtest;

// A DLL whose export names try the search's choices.
std::string write_names_dll(const testing_support::TempDir& dir) {
  const std::vector<std::string> names = {"zeta", "alphabet", "Alpha", "alpha_x", "ALPHA", "x.alpha.y", "omega"};
  std::vector<fixtures::PeExportFunction> functions;
  std::vector<fixtures::PeExportName> named;
  for (std::size_t i = 0; i < names.size(); ++i) {
    functions.emplace_back(static_cast<std::uint32_t>(0x1000 + 16 * i));
    named.push_back({names[i], static_cast<std::uint16_t>(i)});
  }
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  fixtures::PeBuilder b;
  b.dll = true;
  b.section({".text", 0x1000, 0, fixtures::Bytes(0x200, '\xC3'), 0x200, 0x60000020u});
  b.exports("findme.dll", 1, functions, named, 0x200000);
  const fixtures::Bytes bytes = b.build();
  return dir.file("findme.dll", std::string(bytes.begin(), bytes.end()));
}

struct Hit {
  DWORD row, column;
  bool operator==(const Hit&) const = default;
};

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Every cell of the saved sheet (titles first) that holds `what`, in reading order.
std::vector<Hit> hits_in(const Rows& shown, std::string what, bool match_case, bool whole) {
  auto fold = [&](std::string s) {
    if (!match_case)
      for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  what = fold(what);
  std::vector<Hit> out;
  for (std::size_t r = 1; r < shown.size(); ++r)
    for (std::size_t c = 0; c < shown[r].size(); ++c) {
      const std::string cell = fold(shown[r][c]);
      for (std::size_t at = cell.find(what); at != std::string::npos; at = cell.find(what, at + 1)) {
        const bool bounded = (at == 0 || !word_char(cell[at - 1])) &&
                             (at + what.size() == cell.size() || !word_char(cell[at + what.size()]));
        if (!whole || bounded) {
          out.push_back({static_cast<DWORD>(r - 1), static_cast<DWORD>(c)});
          break;
        }
      }
    }
  return out;
}

// While it lives, answers any message box of the test thread (a dialog without the
// find dialog's text field) and keeps its text: a search that unexpectedly finds
// nothing fails the test instead of waiting on the box for ever.
class MessageGuard {
 public:
  MessageGuard() : owner_(GetCurrentThreadId()) {
    stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, run, this, 0, nullptr);
  }
  ~MessageGuard() {
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(stop_);
  }
  MessageGuard(const MessageGuard&) = delete;
  MessageGuard& operator=(const MessageGuard&) = delete;
  std::string said() const { return said_; }

 private:
  static BOOL CALLBACK each(HWND w, LPARAM lp) {
    char cls[32] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(w) && !GetDlgItem(w, edt1)) {
      auto* self = reinterpret_cast<MessageGuard*>(lp);
      if (self->said_.empty()) self->said_ = box_text(w) + " ";
      DialogWatchdog::ok(w);
    }
    return TRUE;
  }
  static DWORD WINAPI run(void* p) {
    auto* self = static_cast<MessageGuard*>(p);
    while (WaitForSingleObject(self->stop_, 50) == WAIT_TIMEOUT) EnumThreadWindows(self->owner_, each, reinterpret_cast<LPARAM>(self));
    return 0;
  }
  DWORD owner_;
  HANDLE stop_ = nullptr, thread_ = nullptr;
  std::string said_;
};

class Views : public Explorer {
 protected:
  HWND find_dialog() {
    for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w; w = FindWindowExA(nullptr, w, "#32770", nullptr))
      if (GetWindow(w, GW_OWNER) == main_ && IsWindowVisible(w) && GetDlgItem(w, edt1)) return w;
    return nullptr;
  }
  HWND open_find() {
    SetForegroundWindow(main_);
    chord({VK_CONTROL, 'F'});
    EXPECT_TRUE(pump_until(main_, [&] { return find_dialog() != nullptr; })) << "Ctrl+F shows no find dialog";
    HWND dlg = find_dialog();
    // Below the sheet's first rows, which the tests click.
    if (dlg) SetWindowPos(dlg, nullptr, 40, 480, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return dlg;
  }
  // Fills the dialog's fields and presses Enter in it (its default button: Find Next).
  void find_next_in(HWND dlg, const std::string& what, bool up, bool match_case, bool whole) {
    SetDlgItemTextA(dlg, edt1, what.c_str());
    CheckDlgButton(dlg, chx1, whole ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, chx2, match_case ? BST_CHECKED : BST_UNCHECKED);
    CheckRadioButton(dlg, rad1, rad2, up ? rad1 : rad2);
    SetForegroundWindow(dlg);
    SetFocus(GetDlgItem(dlg, edt1));
    pump(main_, 30);
    MessageGuard guard;
    chord({VK_RETURN});
    pump(main_, 150);
    EXPECT_EQ(guard.said(), "") << what << ": a message instead of a match";
  }
  // A click on a cell of the first row: the sheet is where the search looks, from its
  // top (the click clears the selection).
  void search_sheet_from_top() {
    click(grid_, row_point(grid_, 0));
    pump(main_, 100);
  }
  // The selected row and the column Find left its match in; the row must show.
  Hit shown_hit() {
    LumSelection sel{};
    EXPECT_TRUE(LumGetSelectedArea(grid_, &sel));
    EXPECT_EQ(sel.first_row, sel.last_row);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_POS | SIF_PAGE;
    GetScrollInfo(grid_, SB_VERT, &si);
    EXPECT_GE(sel.first_row, static_cast<DWORD>(si.nPos)) << "the match is above the view";
    EXPECT_LT(sel.first_row, static_cast<DWORD>(si.nPos) + std::max<UINT>(si.nPage, 1)) << "the match is below the view";
    return {sel.first_row, korview::last_find().column};
  }
};

TEST_F(Views, FindMatchesCellsAsShownWithTheDialogsChoices) {
  testing_support::TempDir dir;
  start(write_names_dll(dir).c_str());
  choose("Exports");
  const Rows shown = saved();
  ASSERT_EQ(shown.size(), 8u);
  HWND dlg = open_find();
  ASSERT_NE(dlg, nullptr);
  struct Case {
    std::string what;
    bool match_case, whole;
  } cases[] = {
      {"alpha", false, false},      {"Alpha", true, false},       {"alpha", false, true},
      {"ALPHA", true, true},        {shown[4][1], false, false} /* an address, as the sheet writes it */,
      {"alpha_", false, false},     {"x.alpha", false, true},
  };
  for (const Case& c : cases) {
    const std::vector<Hit> want = hits_in(shown, c.what, c.match_case, c.whole);
    ASSERT_FALSE(want.empty()) << c.what;
    search_sheet_from_top();
    find_next_in(dlg, c.what, false, c.match_case, c.whole);
    EXPECT_EQ(shown_hit(), want.front()) << c.what << " case " << c.match_case << " whole " << c.whole;
  }

  // Find Next again goes on from the match; upwards it comes back.
  const std::vector<Hit> all = hits_in(shown, "alpha", false, false);
  ASSERT_GE(all.size(), 4u);
  search_sheet_from_top();
  find_next_in(dlg, "alpha", false, false, false);
  EXPECT_EQ(shown_hit(), all[0]);
  find_next_in(dlg, "alpha", false, false, false);
  EXPECT_EQ(shown_hit(), all[1]);
  find_next_in(dlg, "alpha", false, false, false);
  EXPECT_EQ(shown_hit(), all[2]);
  find_next_in(dlg, "alpha", true, false, false);
  EXPECT_EQ(shown_hit(), all[1]) << "upwards from the third match";

  // F3 repeats the last search (upwards now), also once the dialog is closed; past
  // the first match it says there is none.
  DialogWatchdog::cancel(dlg);
  ASSERT_TRUE(pump_until(main_, [&] { return find_dialog() == nullptr; }));
  pump(main_, 100);
  EXPECT_EQ(GetFocus(), grid_) << "the focus goes back to the sheet searched";
  chord({VK_F3});
  pump(main_, 150);
  EXPECT_EQ(shown_hit(), all[0]) << "F3 after the dialog closed";
  std::string said;
  {
    DialogWatchdog box([&](HWND b) {
      said = box_text(b);
      DialogWatchdog::ok(b);
    });
    chord({VK_F3});
    EXPECT_TRUE(pump_until(main_, [&] { return box.acted() && !FindWindowA("#32770", nullptr); }, 8000));
  }
  EXPECT_NE(said.find("\"alpha\""), std::string::npos) << said;
  EXPECT_EQ(shown_hit(), all[0]) << "a search that finds nothing leaves the match";
}

TEST_F(Views, FindInTheTreeSelectsItemsEitherWay) {
  testing_support::TempDir dir;
  start(write_names_dll(dir).c_str());
  choose("findme.dll");  // the tree is where the search looks
  HWND dlg = open_find();
  ASSERT_NE(dlg, nullptr);
  find_next_in(dlg, "expo", false, false, false);
  EXPECT_EQ(item_text(tree_, TreeView_GetSelection(tree_)), "Exports");
  EXPECT_EQ(rows(), 7u) << "the found item's sheet shows";
  find_next_in(dlg, "FINDME", true, false, false);  // upwards
  EXPECT_EQ(item_text(tree_, TreeView_GetSelection(tree_)), "findme.dll");
  // Items of folded branches are found too: the running processes are below the file.
  const std::string me = "korview_test.exe (" + std::to_string(GetCurrentProcessId()) + ")";
  find_next_in(dlg, me, false, false, true);
  EXPECT_EQ(item_text(tree_, TreeView_GetSelection(tree_)), me);
  DialogWatchdog::cancel(dlg);
  pump(main_, 100);
}

// The 65,000-row sheet: a search that crosses the whole sheet, as from one match at
// its top to the next at its bottom. bench/korview measures it closely.
TEST_F(Views, FindCrossesA65000RowSheetQuickly) {
  testing_support::TempDir dir;
  std::vector<fixtures::PeExportFunction> functions(65000);
  std::vector<fixtures::PeExportName> names(65000);
  for (std::uint32_t i = 0; i < 65000; ++i) {
    functions[i].address = 0x1000 + 16 * i;
    char n[32];
    snprintf(n, sizeof n, "Function%05u", i);
    names[i] = {n, static_cast<std::uint16_t>(i)};
  }
  fixtures::PeBuilder b;
  b.dll = true;
  b.section({".text", 0x1000, 0, fixtures::Bytes(0x200, '\xC3'), 0x200, 0x60000020u});
  b.exports("big.dll", 1, functions, names, 0x200000);
  const fixtures::Bytes bytes = b.build();
  start(dir.file("big.dll", std::string(bytes.begin(), bytes.end())).c_str());
  choose("Exports");
  ASSERT_EQ(rows(), 65000u);
  search_sheet_from_top();
  HWND dlg = open_find();
  ASSERT_NE(dlg, nullptr);
  find_next_in(dlg, "Function00000", false, true, true);
  EXPECT_EQ(shown_hit(), (Hit{0, 3}));
  find_next_in(dlg, "Function64999", false, true, true);
  EXPECT_EQ(shown_hit(), (Hit{64999, 3}));
  const double ms = korview::last_find().ms;
  std::printf("[ measure  ] from row 1 to row 65,000 of 65,000: %.1f ms\n", ms);
  EXPECT_LE(ms, 300.0);  // the aim is 100 ms; this guards against a search many times slower
  DialogWatchdog::cancel(dlg);
  pump(main_, 100);
}

// The properties list that the dialog shows, caption and value per row.
using Props = std::vector<std::pair<std::string, std::string>>;
Props read_properties(HWND dlg) {
  Props out;
  HWND list = FindWindowExA(dlg, nullptr, WC_LISTVIEWA, nullptr);
  const int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char a[300] = {}, b[300] = {};
    LVITEMA it{};
    it.cchTextMax = sizeof a;
    it.pszText = a;
    it.iSubItem = 0;
    SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&it));
    it.pszText = b;
    it.iSubItem = 1;
    SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&it));
    out.emplace_back(a, b);
  }
  return out;
}
std::vector<std::string> values_of(const Props& p, const std::string& caption) {
  std::vector<std::string> out;
  for (const auto& [c, v] : p)
    if (c == caption) out.push_back(v);
  return out;
}
std::string hex8(DWORD v) {
  char b[16];
  snprintf(b, sizeof b, "0x%08lX", static_cast<unsigned long>(v));
  return b;
}

// Properties from the file's context menu: korlib's answers under the fenres captions,
// and for a file that runs (this program, a DLL it has loaded) the running figures.
// The sample's version block has a translation and no values; fenres has values.
TEST_F(Views, PropertiesShowTheFileAndWhereItRuns) {
  struct Case {
    std::string file;
    bool process;  // runs as this process; else loaded in it as a module
  } cases[] = {{sample("pe/version_std.exe"), false}, {bin_dir() + "\\fenres.dll", false},
               {bin_dir() + "\\korview_test.exe", true}};
  for (const Case& c : cases) {
    start(c.file.c_str());
    const std::string name = name_of(c.file);
    HTREEITEM root = TreeView_GetRoot(tree_);
    RECT r{};
    std::memcpy(&r, &root, sizeof root);
    ASSERT_TRUE(SendMessageA(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    Props shown;
    std::string title;
    {
      DialogWatchdog dog([&](HWND dlg) {
        title = caption_of(dlg);
        shown = read_properties(dlg);
        DialogWatchdog::ok(dlg);
      });
      // The key waits in the queue until the menu's own loop reads it.
      right_click(tree_, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      chord({'I'});  // Propert&ies
      EXPECT_TRUE(pump_until(main_, [&] { return dog.acted() && !FindWindowA("#32770", nullptr); }, 8000)) << name;
    }
    std::string path = c.file;
    KorContext* ctx = KorOpen(path.data());
    ASSERT_NE(ctx, nullptr);
    char lower[MAX_PATH] = {};
    KorGetLongFileName(ctx, lower);  // korlib's names are lower-case
    EXPECT_EQ(title, fen_text_of(810) + " - " + name_of(lower));
    EXPECT_EQ(values_of(shown, fen_text_of(811)), std::vector<std::string>{name_of(lower)});
    WIN32_FILE_ATTRIBUTE_DATA fa{};
    ASSERT_TRUE(GetFileAttributesExA(c.file.c_str(), GetFileExInfoStandard, &fa));
    char size[16] = {};
    ZonAddCommas(size, fa.nFileSizeLow);
    EXPECT_EQ(values_of(shown, fen_text_of(814)), std::vector<std::string>{std::string(size) + " bytes"});
    DWORD crc = 0;
    ASSERT_TRUE(KorGetCRC(ctx, &crc));
    EXPECT_EQ(values_of(shown, "CRC"), std::vector<std::string>{hex8(crc)});
    EXPECT_EQ(values_of(shown, "Format"), std::vector<std::string>{fen_text_of(1032)});
    for (UINT id : {812u, 815u, 816u, 817u, 818u}) EXPECT_EQ(values_of(shown, fen_text_of(id)).size(), 1u) << id;
    // Every version value korlib reads, under its caption.
    static const UINT captions[] = {830, 836, 829, 831, 837, 833, 834, 838, 832, 835, 839, 840};
    std::size_t values = 0;
    for (DWORD i = 0; i < 12; ++i) {
      const char* text = nullptr;
      if (!KorGetVerValue(ctx, i, 0, &text) || !text || !*text) continue;
      ++values;
      const std::vector<std::string> got = values_of(shown, fen_text_of(captions[i]));
      EXPECT_NE(std::find(got.begin(), got.end(), text), got.end()) << name << ": " << fen_text_of(captions[i]);
    }
    if (name == "fenres.dll") {
      EXPECT_GT(values, 3u) << "the library carries version values";
    } else if (name == "version_std.exe") {
      EXPECT_EQ(values_of(shown, fen_text_of(828)).size(), 1u) << "its one translation";
    }
    KorClose(ctx);
    const std::string me = std::to_string(GetCurrentProcessId());
    if (c.process) {
      const std::vector<std::string> pids = values_of(shown, fen_text_of(935));
      EXPECT_NE(std::find(pids.begin(), pids.end(), me), pids.end()) << "this process among the running ones";
      EXPECT_FALSE(values_of(shown, fen_text_of(933)).empty());
    } else if (name == "fenres.dll") {
      // Other test programs may have it loaded too.
      const std::vector<std::string> owners = values_of(shown, fen_text_of(930)), bases = values_of(shown, fen_text_of(924));
      EXPECT_NE(std::find(owners.begin(), owners.end(), me), owners.end()) << "loaded in this process";
      const std::string base = hex8(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(GetModuleHandleA("fenres.dll"))));
      EXPECT_NE(std::find(bases.begin(), bases.end(), base), bases.end());
    } else {
      EXPECT_TRUE(values_of(shown, fen_text_of(935)).empty()) << "a sample that does not run";
    }
    DestroyWindow(main_);
    main_ = nullptr;
    pump(nullptr, 50);
  }
}

bool checked(HWND main, UINT id) {
  HMENU bar = GetMenu(main);
  for (int i = 0; i < GetMenuItemCount(bar); ++i)
    SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(bar, i)), i);
  return (GetMenuState(bar, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

// What the sheet should show for the file time `ft` in each format.
std::string date_as(const FILETIME& ft, int format) {
  FILETIME local{};
  SYSTEMTIME st{};
  FileTimeToLocalFileTime(&ft, &local);
  FileTimeToSystemTime(&local, &st);
  st.wSecond = st.wMilliseconds = st.wDayOfWeek = 0;
  char buf[96] = {};
  if (format == 2) {
    snprintf(buf, sizeof buf, "%04u%02u%02u%02u%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
  } else {
    char date[64] = {}, time[16] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, format == 1 ? DATE_LONGDATE : DATE_SHORTDATE, &st, nullptr, date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, sizeof time);
    snprintf(buf, sizeof buf, "%s %s", date, time);
  }
  return buf;
}

// View > Dates through the menu's keys: the imported modules' dates (a date column)
// and the file's own dates (rows of its sheet) follow each choice.
TEST_F(Views, DatesFollowTheViewMenu) {
  const std::string dll = bin_dir() + "\\korlib.dll";
  start(dll.c_str());
  WIN32_FILE_ATTRIBUTE_DATA own{};
  ASSERT_TRUE(GetFileAttributesExA(dll.c_str(), GetFileExInfoStandard, &own));
  struct Case {
    WORD key;
    UINT id;
    int format;
  } cases[] = {{'F', 743, 2}, {'L', 742, 1}, {'S', 741, 0}};
  for (const Case& c : cases) {
    SetForegroundWindow(main_);
    chord({VK_MENU, 'V'});
    chord({'D'});
    chord({c.key});
    pump(main_, 200);
    EXPECT_TRUE(checked(main_, c.id)) << c.id;
    for (UINT other : {741u, 742u, 743u}) {
      if (other != c.id) {
        EXPECT_FALSE(checked(main_, other)) << other << " beside " << c.id;
      }
    }

    choose(fen_text_of(228));  // Imports: one row per module, with the located file's date
    const Rows modules = saved();
    ASSERT_GT(modules.size(), 1u);
    ASSERT_EQ(modules[0].back(), "Modified");
    std::size_t dated = 0;
    for (std::size_t r = 1; r < modules.size(); ++r) {
      WIN32_FILE_ATTRIBUTE_DATA fa{};
      if (modules[r][1] != "yes" || !GetFileAttributesExA(modules[r][2].c_str(), GetFileExInfoStandard, &fa)) {
        EXPECT_EQ(modules[r][3], "") << modules[r][0] << " has no file to date";
        continue;
      }
      ++dated;
      EXPECT_EQ(modules[r][3], date_as(fa.ftLastWriteTime, c.format)) << modules[r][0];
    }
    EXPECT_GT(dated, 0u);
    choose(name_of(dll));
    const Rows file = saved();
    std::vector<std::string> modified;
    for (const auto& row : file)
      if (row[0] == fen_text_of(816)) modified.push_back(row[1]);
    EXPECT_EQ(modified, std::vector<std::string>{date_as(own.ftLastWriteTime, c.format)});
  }
}

// Ctrl+K: one window, titled from fenres, that explains every picture an explorer's
// and a monitor's trees show.
TEST_F(Views, KeyToSymbolsExplainsEveryTreeIcon) {
  start((bin_dir() + "\\korlib.dll").c_str());
  std::vector<UINT> used;
  std::function<void(HWND, HTREEITEM)> walk = [&](HWND tree, HTREEITEM first) {
    for (HTREEITEM i = first; i; i = TreeView_GetNextSibling(tree, i)) {
      TVITEMA it{};
      it.mask = TVIF_PARAM;
      it.hItem = i;
      SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
      used.push_back(reinterpret_cast<const korview::TreeNode*>(it.lParam)->icon_id);
      walk(tree, TreeView_GetChild(tree, i));
    }
  };
  auto collect = [&](HWND tree) { walk(tree, TreeView_GetRoot(tree)); };
  collect(tree_);
  SetForegroundWindow(main_);
  chord({VK_CONTROL, 'N'});
  ASSERT_TRUE(pump_until(main_, [&] { return documents().size() == 2; }, 10000));
  bind();
  collect(tree_);

  SetForegroundWindow(main_);
  chord({VK_CONTROL, 'K'});
  HWND key = nullptr;
  ASSERT_TRUE(pump_until(main_, [&] { return (key = FindWindowA("KorviewSymbols", nullptr)) != nullptr; }));
  EXPECT_EQ(caption_of(key), fen_text_of(2141));
  EXPECT_EQ(GetWindow(key, GW_OWNER), main_);
  HWND list = FindWindowExA(key, nullptr, WC_LISTVIEWA, nullptr);
  ASSERT_NE(list, nullptr);
  std::vector<UINT> explained;
  const int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char meaning[600] = {};
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    explained.push_back(static_cast<UINT>(it.lParam));
    it.iSubItem = 1;
    it.pszText = meaning;
    it.cchTextMax = sizeof meaning;
    SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&it));
    EXPECT_GT(std::strlen(meaning), 5u) << "row " << i;
  }
  for (UINT icon : used)
    EXPECT_NE(std::find(explained.begin(), explained.end(), icon), explained.end()) << "icon " << icon << " unexplained";
  // Once more: the same window comes to the front.
  SetForegroundWindow(main_);
  chord({VK_CONTROL, 'K'});
  pump(main_, 200);
  int windows = 0;
  for (HWND w = FindWindowExA(nullptr, nullptr, "KorviewSymbols", nullptr); w;
       w = FindWindowExA(nullptr, w, "KorviewSymbols", nullptr))
    ++windows;
  EXPECT_EQ(windows, 1);
}

}  // namespace
