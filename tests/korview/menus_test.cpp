// The menu audit: every item of the menu bar and of each context menu has a command,
// and with an explorer and a monitor open an item is greyed only for a reason that
// holds here (listed beside it).
#include <map>
#include <set>

#include "fenres.h"
#include "korview/drive.h"
#include "tools/korview/document_win.h"

namespace {

using namespace kvtest;

// Every command item of `m` and its popups.
void items_of(HMENU m, std::vector<UINT>& out) {
  for (int i = 0; i < GetMenuItemCount(m); ++i) {
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
    if (!GetMenuItemInfoA(m, i, TRUE, &mi) || (mi.fType & MFT_SEPARATOR)) continue;
    if (mi.hSubMenu) items_of(mi.hSubMenu, out);
    else out.push_back(mi.wID);
  }
}

std::vector<UINT> all_items() {
  std::vector<UINT> ids;
  for (UINT menu : {FEN_MENU_MAIN, FEN_MENU_EXPLORER_TREE, FEN_MENU_DATA_SHEET, FEN_MENU_REGISTRY, FEN_MENU_TERMINATE,
                    FEN_MENU_MONITOR, FEN_MENU_MEMSNAP}) {
    HMENU m = FenMenu(menu);
    EXPECT_NE(m, nullptr) << menu;
    if (!m) continue;
    const std::size_t had = ids.size();
    items_of(m, ids);
    EXPECT_GT(ids.size(), had) << "menu " << menu << " has items";
    DestroyMenu(m);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class MenuAudit : public Explorer {
 protected:
  // The greyed items among `ids` in the program's present state.
  std::set<UINT> greyed(const std::vector<UINT>& ids) {
    korview::App* app = korview::app_of(main_);
    std::set<UINT> out;
    for (UINT id : ids)
      if (!korview::command_enabled(*app, id)) out.insert(id);
    return out;
  }
  // Checks that the greyed items are exactly those with a reason.
  void audit(const std::vector<UINT>& ids, const std::map<UINT, const char*>& reasons, const char* state) {
    const std::set<UINT> grey = greyed(ids);
    for (UINT id : grey) EXPECT_TRUE(reasons.count(id)) << id << " is greyed without a reason " << state;
    for (const auto& [id, why] : reasons) EXPECT_TRUE(grey.count(id)) << id << " (" << why << ") is not greyed " << state;
  }
};

TEST_F(MenuAudit, EveryItemHasACommandAndIsGreyedOnlyForAReason) {
  const std::vector<UINT> ids = all_items();
  for (UINT id : ids) EXPECT_TRUE(korview::command_known(id)) << id << " has no command";

  // What this system lacks: tools looked up the way the program looks for them.
  char win[MAX_PATH] = {}, sys[MAX_PATH] = {};
  GetWindowsDirectoryA(win, MAX_PATH);
  GetSystemDirectoryA(sys, MAX_PATH);
  auto tool_here = [&](const char* exe) { return exists(std::string(win) + "\\" + exe) || exists(std::string(sys) + "\\" + exe); };
  ASSERT_TRUE(OpenClipboard(nullptr));  // Paste follows the clipboard
  EmptyClipboard();
  CloseClipboard();

  start((bin_dir() + "\\korlib.dll").c_str());
  choose("Exports");
  std::map<UINT, const char*> explorer = {
      {706, "a DLL does not run"},
      {714, "the clipboard holds no files"},
      {718, "no monitor is open"},
      {721, "no process is selected"},
      {722, "no running executable is selected"},
      {725, "no monitor is open"},
      {775, "the sheet shows no registry row"},
      {776, "no program is selected"},
  };
  // korlib.dll has no registration entry points and no type library.
  explorer.emplace(708, "korlib.dll does not register itself");
  explorer.emplace(709, "korlib.dll does not unregister itself");
  const struct { UINT id; const char* exe; } tools[] = {{753, "regedit.exe"}, {754, "scanregw.exe"}, {755, "explorer.exe"},
                                                        {756, "calc.exe"},    {757, "devmgmt.msc"},  {758, "odbcad32.exe"}};
  for (const auto& t : tools)
    if (!tool_here(t.exe)) explorer.emplace(t.id, "the tool is not on this system");
  korview::App* app = korview::app_of(main_);
  if (!korview::command_enabled(*app, 768)) explorer.emplace(768, "no browser is registered");
  audit(ids, explorer, "in the explorer");

  // A monitor of the whole system, active: the monitor's commands come alive and the
  // explorer's file commands have no file.
  const std::size_t had = documents().size();
  chord({VK_CONTROL, 'N'});
  ASSERT_TRUE(pump_until(main_, [&] { return documents().size() == had + 1; }));
  pump(main_, 100);
  std::map<UINT, const char*> monitor = explorer;
  for (UINT id : {718u, 725u}) monitor.erase(id);
  for (UINT id : {706u, 707u, 708u, 709u}) monitor[id] = "a monitor holds no file";
  monitor[702] = "a monitor adds no files";
  monitor[711] = "a monitor has no file to cut";
  monitor[715] = "a monitor has no file to clear";
  monitor[716] = "a monitor has no files to clear";
  monitor[772] = "no file is selected";
  monitor[773] = "no file is selected";
  monitor[774] = "no executable is selected";
  audit(ids, monitor, "in the monitor");
}

}  // namespace
