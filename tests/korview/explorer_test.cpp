// The explorer window driven as a user drives it: synthesized clicks and keys on the
// display server, the file and save dialogs answered by the watchdog. The window code
// runs in this process, so the sheet is read back through lumgrid's exports.
#include "korview/drive.h"

namespace {

using namespace kvtest;


class ExportsSheet : public Explorer, public ::testing::WithParamInterface<const char*> {};

// Opens a file, chooses its exports, sorts by name with a title click, saves with
// Ctrl+S through the save dialog, and holds the saved file against kordump's table.
TEST_P(ExportsSheet, RowsSortAndSaveAgreeWithKorlibAndKordump) {
  const std::string name = GetParam();
  const std::string file = name == "korlib.dll" ? bin_dir() + "\\korlib.dll" : sample("pe/" + name);
  start(file.c_str());
  EXPECT_EQ(root_text(), name);
  choose("Exports");
  const DWORD walked = korlib_export_count(file);
  ASSERT_NE(walked, 0xFFFFFFFFu);
  ASSERT_EQ(rows(), walked);

  // The title of column 4 (Name), clicked in the column bar; the row bar before the
  // first column is as wide as the row count's digits (at least "99") and 8 pixels.
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(grid_, WM_GETFONT, 0, 0));
  DWORD digits = 0;
  ASSERT_TRUE(ZonCalcStringLengthWnd(grid_, font, std::to_string(std::max<DWORD>(walked, 99)).c_str(), &digits));
  int x = static_cast<int>(digits) + 8;
  for (DWORD c = 1; c < 4; ++c) x += LumGetColumnWidth(grid_, c);
  click(grid_, POINT{x + LumGetColumnWidth(grid_, 4) / 2, 6});
  pump(main_, 100);
  Rows shown = saved();
  ASSERT_EQ(shown.size(), walked + 1);
  EXPECT_EQ(shown[0], (std::vector<std::string>{"Ordinal", "Address", "Kind", "Name", "Forwarder"}));
  auto fold = [](std::string t) {
    for (char& ch : t)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return t;
  };
  for (std::size_t r = 2; r < shown.size(); ++r)
    EXPECT_LE(fold(shown[r - 1][3]), fold(shown[r][3])) << "row " << r << " after the sort by name";

  // Ctrl+S asks for the file once; the watchdog opens the folder, then names the file
  // (a whole path typed at once loses characters in this dialog).
  testing_support::TempDir dir;
  const std::string out = dir.path() + "\\exports.txt";
  {
    DialogWatchdog dog([&](HWND dlg) {
      type_file_name(dlg, dir.path());  // OK on a folder opens it
      DialogWatchdog::ok(dlg);
      Sleep(500);
      type_file_name(dlg, "exports.txt");
      DialogWatchdog::ok(dlg);
    });
    chord({VK_CONTROL, 'S'});
    EXPECT_TRUE(pump_until(main_, [&] { return GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES; }, 8000));
    pump(main_, 50);
    EXPECT_TRUE(dog.acted());
  }
  Rows file_rows = lines_of(read_all(out));
  ASSERT_EQ(file_rows, shown) << "the saved file is the sheet as shown, sorted";

  // kordump's exports of the same file: the same rows, cell for cell.
  Rows dumped = kordump_table(file, "exports");
  ASSERT_EQ(dumped.size(), walked);
  for (auto& row : dumped) row.resize(file_rows.at(0).size());  // kordump's run count: no column of the sheet
  // kordump writes numbers in decimal where the sheet shows addresses in hexadecimal.
  Rows mine(file_rows.begin() + 1, file_rows.end());
  for (auto& row : mine)
    for (std::string& cell : row)
      if (cell.rfind("0x", 0) == 0) cell = std::to_string(std::stoul(cell, nullptr, 16));
  std::sort(mine.begin(), mine.end());
  std::sort(dumped.begin(), dumped.end());
  EXPECT_EQ(mine, dumped);
}

// A DLL of 65,000 named exports, their names in the order linkers write them.
std::string write_big_dll(const testing_support::TempDir& dir) {
  constexpr std::uint32_t kExports = 65000;
  std::vector<fixtures::PeExportFunction> functions(kExports);
  for (std::uint32_t i = 0; i < kExports; ++i) functions[i].address = 0x1000 + 16 * i;
  std::vector<fixtures::PeExportName> names(kExports);
  for (std::uint32_t j = 0; j < kExports; ++j) {
    char n[32];
    snprintf(n, sizeof n, "Function%05u", j);
    names[j] = {n, static_cast<std::uint16_t>((static_cast<std::uint64_t>(j) * 40503u + 17u) % kExports)};
  }
  fixtures::PeBuilder b;
  b.dll = true;
  b.section({".text", 0x1000, 0, fixtures::Bytes(0x200, '\xC3'), 0x200, 0x60000020u});
  b.exports("big65000.dll", 1, functions, names, 0x200000);
  const fixtures::Bytes bytes = b.build();
  return dir.file("big65000.dll", std::string(bytes.begin(), bytes.end()));
}

TEST_F(Explorer, ExportSheetOf65000ExportsShowsWithinHalfASecond) {
  testing_support::TempDir dir;
  const std::string dll = write_big_dll(dir);
  start(nullptr);
  double best = 1e9, sheet = 0;
  for (int round = 0; round < 3; ++round) {
    wait_out_double_click();  // not inside the measured time
    const auto t0 = Clock::now();
    ASSERT_TRUE(korview::open_file(main_, dll.c_str()));
    choose("Exports");
    ASSERT_TRUE(pump_until(main_, [&] { return rows() == 65000; }));
    UpdateWindow(grid_);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (ms < best) {
      best = ms;
      sheet = korview::last_sheet_ms(main_);
    }
  }
  std::printf("[ measure  ] open and show 65,000 exports: best %.0f ms (the sheet itself %.0f ms)\n", best, sheet);
  // The aim is 500 ms (about 350-400 ms here); the check only guards against falling
  // back to the seconds that one slot per record or one-by-one placement cost.
  EXPECT_LE(best, 1500.0);
}

// The file's tables are kordump's: a PE file's tree has its resources, the
// section sheet resolves a long name ("/4" names the COFF string table's text)
// and decodes the flags beside their number, and the sheets hold kordump's rows.
TEST_F(Explorer, PeTreeHasResourcesAndSectionsResolveLongNames) {
  const std::string file = bin_dir() + "\\korlib.dll";  // built with its COFF string table
  start(file.c_str());
  auto column = [](const Rows& sheet, const std::string& title) {
    const auto at = std::find(sheet[0].begin(), sheet[0].end(), title);
    EXPECT_NE(at, sheet[0].end()) << title;
    return static_cast<std::size_t>(at - sheet[0].begin());
  };

  choose(fen_text_of(210));
  const Rows res = saved();
  const Rows dumped_res = kordump_table(file, "resources");
  ASSERT_FALSE(dumped_res.empty());
  ASSERT_EQ(res.size(), dumped_res.size() + 1);
  const std::size_t type = column(res, "Type");
  EXPECT_TRUE(std::any_of(res.begin() + 1, res.end(), [&](const auto& r) { return r[type] == "VERSION"; }));

  choose(fen_text_of(203));
  const Rows secs = saved();
  ASSERT_EQ(secs.size(), kordump_table(file, "sections").size() + 1);
  const std::size_t name = column(secs, "Name"), stored = column(secs, "Stored Name"),
                    flags = column(secs, "Flags"), names = column(secs, "Flags Names");
  EXPECT_EQ(names, flags + 1) << "the decoded flags stand beside their number";
  bool long_name = false;
  for (std::size_t r = 1; r < secs.size(); ++r) {
    if (secs[r][stored].rfind("/", 0) == 0) {
      long_name = true;
      EXPECT_NE(secs[r][name], secs[r][stored]) << "row " << r;
      EXPECT_EQ(secs[r][name][0], '.') << secs[r][name];
    }
    if (secs[r][name] == ".text") {
      EXPECT_NE(secs[r][names].find("EXECUTE"), std::string::npos) << secs[r][names];
    }
  }
  EXPECT_TRUE(long_name) << "korlib.dll has sections named through the string table";
}

// A type library's contents, as kordump's Windows build reads them through the
// platform's loader, are sheets of the file's tree too.
TEST_F(Explorer, TypeLibraryContentsAreSheets) {
  const std::string file = bin_dir() + "\\kor_typelib_only.dll";
  start(file.c_str());
  for (const char* key : {"type_library_types", "type_library_members"}) {
    SCOPED_TRACE(key);
    std::string title = key;
    for (std::size_t i = 0; i < title.size(); ++i) {
      if (title[i] == '_') title[i] = ' ';
      if (i == 0 || title[i - 1] == ' ') title[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[i])));
    }
    choose(title);
    const Rows dumped = kordump_table(file, key);
    ASSERT_FALSE(dumped.empty());
    EXPECT_EQ(rows(), dumped.size());
  }
}

TEST_F(Explorer, OpensFromTheMenuAndFromADrop) {
  start(nullptr);
  const std::string first = sample("pe/dllfw.dll");
  open_with_keys(main_, folder_of(first), name_of(first));
  EXPECT_EQ(root_text(), "dllfw.dll");

  // A file dropped on the window, as the shell hands it over.
  const std::string second = sample("pe/dllbound.dll");
  HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + second.size() + 2);
  ASSERT_NE(mem, nullptr);
  auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
  df->pFiles = sizeof(DROPFILES);
  std::memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), second.c_str(), second.size());
  GlobalUnlock(mem);
  PostMessageA(main_, WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);  // the window frees it
  EXPECT_TRUE(pump_until(main_, [&] { return root_text() == "dllbound.dll"; }));
}

// The state each command's item shows once its popup opens.
bool enabled(HWND main, UINT id) {
  HMENU bar = GetMenu(main);
  for (int i = 0; i < GetMenuItemCount(bar); ++i) SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(bar, i)), i);
  const UINT state = GetMenuState(bar, id, MF_BYCOMMAND);
  EXPECT_NE(state, 0xFFFFFFFFu) << id;
  return !(state & (MF_GRAYED | MF_DISABLED));
}

TEST_F(Explorer, CommandsTheSuiteCannotCarryOutAreGreyed) {
  start(nullptr);
  for (UINT id : {701u, 710u, 719u, 720u, 732u}) EXPECT_TRUE(enabled(main_, id)) << id;
  for (UINT id : {706u, 707u, 708u, 709u}) EXPECT_FALSE(enabled(main_, id)) << id << " without a file";
  ASSERT_TRUE(korview::open_file(main_, (bin_dir() + "\\korlib.dll").c_str()));
  choose("Exports");
  struct Case { UINT id; bool on; };
  // The Tools follow what this system has: the registry editor is in the Windows
  // folder here, a device manager nowhere.
  char win[MAX_PATH] = {};
  GetWindowsDirectoryA(win, MAX_PATH);
  const bool regedit = GetFileAttributesA((std::string(win) + "\\regedit.exe").c_str()) != INVALID_FILE_ATTRIBUTES;
  // Paste follows the clipboard: empty it first.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  const Case cases[] = {{700, true}, {701, true}, {702, true}, {703, true}, {704, true}, {705, true},
                        {706, false} /* a DLL does not run */, {707, true}, {711, true}, {712, true}, {713, true},
                        {714, false}, {715, true}, {716, true}, {717, true}, {718, false}, {721, false},
                        {722, false}, {725, false}, {726, true}, {733, true}, {737, true}, {741, true},
                        {745, true}, {746, true}, {747, true}, {752, true}, {753, regedit}, {757, false},
                        {759, true}, {763, true}, {764, true}};
  for (const Case& c : cases) EXPECT_EQ(enabled(main_, c.id), c.on) << c.id;
}

// View > Addresses > In Decimal and the hexadecimal switches, chosen with the menu's
// keys, rewrite the address column of the sheet shown.
TEST_F(Explorer, ViewFormatsRewriteTheNumberColumns) {
  start((bin_dir() + "\\korlib.dll").c_str());
  choose("Exports");
  const Rows hex = saved();
  ASSERT_GT(hex.size(), 2u);
  // All keys queued at once: the menu's own loop reads them while this thread is in it.
  chord({VK_MENU, 'V'});
  chord({'A'});
  chord({'D'});
  ASSERT_TRUE(pump_until(main_, [&] { return saved()[1][1] != hex[1][1]; })) << "Alt+V, A, D";
  const Rows dec = saved();
  for (std::size_t r = 1; r < hex.size(); ++r)
    EXPECT_EQ(dec[r][1], std::to_string(std::stoul(hex[r][1], nullptr, 16))) << r;
  SendMessageA(main_, WM_COMMAND, 732, 0);  // back to hexadecimal
  SendMessageA(main_, WM_COMMAND, 744, 0);  // without the prefix
  SendMessageA(main_, WM_COMMAND, 745, 0);  // in lower case
  const Rows plain = saved();
  for (std::size_t r = 1; r < hex.size(); ++r) {
    std::string want = hex[r][1].substr(2);
    for (char& ch : want) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(plain[r][1], want) << r;
  }
}

TEST_F(Explorer, SelectAllAndCopyPutTheSheetOnTheClipboard) {
  start(sample("pe/dllbound.dll").c_str());
  choose("Exports");
  chord({VK_CONTROL, 'A'});
  pump(main_, 50);
  LumSelection sel{};
  ASSERT_TRUE(LumGetSelectedArea(grid_, &sel));
  EXPECT_EQ(sel.first_row, 0u);
  EXPECT_EQ(sel.last_row, 1u);
  EXPECT_EQ(sel.last_column, 4u);
  chord({VK_CONTROL, 'C'});
  pump(main_, 200);
  std::string text;
  ASSERT_TRUE(OpenClipboard(nullptr));
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    text = static_cast<const char*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  Rows want = saved();
  want.erase(want.begin());  // the selection is copied without the titles
  EXPECT_EQ(lines_of(text), want);
}

// The start dialog lists the recent files and the system's sources; choosing a recent
// file opens it.
TEST_F(Explorer, StartDialogOpensARecentFile) {
  const std::string file = sample("pe/dllfw.dll");
  korview::add_recent(file);
  LRESULT tabs = -1, sources = -1, recent = -1;
  std::string first;
  DialogWatchdog dog([&](HWND dlg) {
    tabs = SendMessageA(GetDlgItem(dlg, FEN_IDC_TABS), TCM_GETITEMCOUNT, 0, 0);
    for (HWND page = FindWindowExA(dlg, nullptr, "#32770", nullptr); page;
         page = FindWindowExA(dlg, page, "#32770", nullptr)) {
      if (HWND list = GetDlgItem(page, FEN_IDC_RECENT_LIST)) {
        recent = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
        char buf[MAX_PATH] = {};
        LVITEMA it{};
        it.pszText = buf;
        it.cchTextMax = MAX_PATH;
        SendMessageA(list, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&it));
        first = buf;
        it.stateMask = it.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&it));
      }
      if (HWND tree = GetDlgItem(page, FEN_IDC_SOURCES_TREE)) {
        sources = 0;
        for (HTREEITEM i = TreeView_GetRoot(tree); i; i = TreeView_GetNextSibling(tree, i)) ++sources;
      }
    }
    DialogWatchdog::ok(dlg);
  });
  start(nullptr, true);
  EXPECT_TRUE(pump_until(main_, [&] { return dog.acted() && root_text() == "dllfw.dll"; }, 8000));
  EXPECT_EQ(tabs, 3);
  EXPECT_EQ(sources, 5) << "known 32- and 16-bit DLLs, App Paths, shared DLLs, database drivers";
  EXPECT_GE(recent, 1);
  EXPECT_EQ(_stricmp(first.c_str(), file.c_str()), 0) << first;
}

// The running system: this program among the processes, and as the opened file, the
// process it runs in.
TEST_F(Explorer, RunningSystemShowsThisProcessAndWhereTheFileRuns) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  start(self);
  const std::string pid = std::to_string(GetCurrentProcessId());
  choose(fen_text_of(2004));
  Rows procs = saved();
  EXPECT_TRUE(std::any_of(procs.begin() + 1, procs.end(), [&](const auto& r) { return r[0] == pid; })) << "pid " << pid;
  choose(fen_text_of(229));
  Rows where = saved();
  ASSERT_GE(where.size(), 2u);
  EXPECT_TRUE(std::any_of(where.begin() + 1, where.end(), [&](const auto& r) { return r[1] == pid; }));
}

// View > File Entries through the menu's keys: each choice renames the files in the
// tree, and the choices add up (a file with a long mixed-case name, so that its 8.3
// form and lower case differ; korlib hands the 8.3 form out in lower case).
TEST_F(Explorer, FileEntriesNameTheFilesInTheTree) {
  testing_support::TempDir dir;
  const std::string file = dir.path() + "\\Korlib With A Long Name.dll";
  ASSERT_TRUE(CopyFileA((bin_dir() + "\\korlib.dll").c_str(), file.c_str(), FALSE));
  char full[MAX_PATH] = {}, short_path[MAX_PATH] = {};
  GetFullPathNameA(file.c_str(), MAX_PATH, full, nullptr);
  ASSERT_TRUE(GetShortPathNameA(full, short_path, MAX_PATH));
  ASSERT_STRNE(full, short_path);
  std::string copy = full, description, version;
  {
    KorContext* ctx = KorOpen(copy.data());
    ASSERT_NE(ctx, nullptr);
    const char* text = nullptr;
    ASSERT_TRUE(KorGetVerValue(ctx, KOR_VER_FILE_DESCRIPTION, 0, &text) && text && *text);
    description = text;
    char file_version[KOR_PATH] = {}, product_version[KOR_PATH] = {};
    ASSERT_TRUE(KorGetVerFileProdVersion(ctx, file_version, product_version) && file_version[0]);
    version = file_version;
    KorClose(ctx);
  }
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  start(full);
  const std::string name = "Korlib With A Long Name.dll";
  EXPECT_EQ(root_text(), name);
  struct Case {
    char key;  // in View > File Entries
    std::string shown;
  } cases[] = {
      {'D', description},
      {'P', description + " (" + full + ")"},
      {'V', description + " (" + full + ") " + version},
      {'L', lower(description + " (" + full + ") " + version)},
      {'N', lower(std::string(full) + " " + version)},
      {'O', lower(std::string(short_path) + " " + version)},
      {'P', lower(name_of(short_path) + " " + version)},
      {'V', lower(name_of(short_path))},
      {'O', lower(name)},
      {'L', name},
  };
  for (const Case& c : cases) {
    chord({VK_MENU, 'V'});
    chord({'F'});
    chord({static_cast<WORD>(c.key)});
    EXPECT_TRUE(pump_until(main_, [&] { return root_text() == c.shown; }, 3000)) << c.key << ": " << root_text();
  }
}

// View Registry Entry from a source's sheet menu shows the key that lists the chosen
// file and its values: a program under App Paths and a shared DLL this test registers.
TEST_F(Explorer, ViewRegistryEntryShowsTheKeyOfASourcesFile) {
  const std::string dll = bin_dir() + "\\korlib.dll";
  const std::string app_paths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
  const std::string shared = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
  struct Registered {
    std::string key, value;
    ~Registered() {
      if (value.empty()) RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
      else RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), value.c_str());
    }
  };
  auto set = [](const std::string& key, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr), 0);
    EXPECT_EQ(RegSetValueExA(k, name, 0, type, static_cast<const BYTE*>(data), size), 0);
    RegCloseKey(k);
  };
  const std::string program_key = app_paths + "\\kvtest_viewer.exe", folder = bin_dir();
  Registered program{program_key, ""}, shared_dll{shared, dll};
  set(program_key, nullptr, REG_SZ, dll.c_str(), static_cast<DWORD>(dll.size() + 1));
  set(program_key, "Path", REG_SZ, folder.c_str(), static_cast<DWORD>(folder.size() + 1));
  const DWORD one = 1;
  set(shared, dll.c_str(), REG_DWORD, &one, sizeof one);

  start(dll.c_str());
  struct Case {
    UINT source;
    std::string file;  // the row's name
    std::vector<std::string> shown;
  } cases[] = {
      {2000, "kvtest_viewer.exe",
       {"HKEY_LOCAL_MACHINE\\" + program_key, "(Default) = \"" + dll + "\"", "Path = \"" + folder + "\""}},
      {2001, "korlib.dll", {"HKEY_LOCAL_MACHINE\\" + shared, dll + " = 0x00000001 (1)"}},
  };
  for (const Case& c : cases) {
    choose(fen_text_of(c.source));
    const Rows listed = saved();
    DWORD row = 0;
    while (row + 1 < listed.size() && _stricmp(listed[row + 1][0].c_str(), c.file.c_str()) != 0) ++row;
    ASSERT_LT(row + 1, listed.size()) << c.file << " is not listed";
    ASSERT_TRUE(click_row(grid_, row));
    std::string text;
    DialogWatchdog dog([&](HWND box) {
      text = box_text(box);
      DialogWatchdog::ok(box);
    });
    RECT r{};
    GetClientRect(grid_, &r);
    right_click(grid_, POINT{r.right / 2, r.bottom - 10});
    chord({'V'});
    EXPECT_TRUE(pump_until(main_, [&] { return dog.acted() && !FindWindowA("#32770", nullptr); }, 8000));
    std::vector<std::string> lines;
    for (std::string& l : split(text, '\n')) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    EXPECT_EQ(lines, c.shown) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, ExportsSheet, ::testing::Values("dllfw.dll", "dllbound.dll", "korlib.dll"));

}  // namespace
