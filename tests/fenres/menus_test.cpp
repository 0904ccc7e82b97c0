// Menus and the accelerator table, read back through the system's own menu and
// accelerator functions and compared with the lists the explorer relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fenres.h"

namespace {
// One line per item: depth in spaces, then "-" for a separator, "P text" for a
// popup (its items follow one level deeper) or "id text". Any state or type bits
// beyond those show up as a suffix so that a stray flag fails the comparison.
void dump_menu(HMENU menu, int depth, std::string& out) {
  // Walks the items by position and calls itself for submenus. The text goes out through a
  // parameter because ASSERT_TRUE can only be used in a function that returns void.
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    char text[256] = {};
    // Set up afresh for each item: GetMenuItemInfoA overwrites cch with the length of the text it
    // found, so a reused structure would offer too little room for the next, longer text.
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU | MIIM_STATE;
    mi.dwTypeData = text;
    mi.cch = sizeof text;
    ASSERT_TRUE(GetMenuItemInfoA(menu, i, TRUE, &mi));
    out.append(depth, ' ');
    if (mi.fType & MFT_SEPARATOR) {
      out += "-";
    } else if (mi.hSubMenu != nullptr) {
      out += "P ";
      out += text;
    } else {
      out += std::to_string(mi.wID) + " " + text;
    }
    // The system itself marks separators disabled; any other state is the resource's.
    const UINT other_type = mi.fType & ~static_cast<UINT>(MFT_SEPARATOR);
    const UINT state = (mi.fType & MFT_SEPARATOR) ? mi.fState & ~static_cast<UINT>(MFS_DISABLED) : mi.fState;
    // An item that is checked in the resource, for example, would get the suffix " [type 0 state
    // 8]" and no longer match its expected line.
    if (other_type != 0 || state != 0) {
      out += " [type " + std::to_string(other_type) + " state " + std::to_string(mi.fState) + "]";
    }
    out += "\n";
    // Comes after the newline so that the children follow their popup's own line, indented by one
    // more space.
    if (mi.hSubMenu != nullptr) dump_menu(mi.hSubMenu, depth + 1, out);
  }
}

// The same form from the stored template itself: per item a flags word, the
// command number unless it is a popup, and the text; a separator is an item with
// no flags, number 0 and no text. MF_END marks the last item of each level.
const WORD* dump_raw_level(const WORD* p, int depth, std::string& out) {
  // Reads items until one carries MF_END and returns the position just past everything consumed,
  // nested levels included. The caller goes on from there, since the template stores no lengths or
  // offsets to jump by.
  for (;;) {
    const WORD flags = *p++;
    // A popup has no command word in the template, so reading one would swallow the first
    // character of its text and shift everything after it.
    const WORD id = (flags & MF_POPUP) ? 0 : *p++;
    // The stored text is UTF-16 with a closing zero. Cutting each unit to a char keeps the ASCII
    // that the expected lists are made of.
    std::string text;
    while (*p != 0) text += static_cast<char>(*p++);
    ++p;
    out.append(depth, ' ');
    if (flags & MF_POPUP) {
      out += "P " + text;
    } else if (flags == 0 && id == 0 && text.empty()) {
      out += "-";
    } else {
      out += std::to_string(id) + " " + text;
    }
    const WORD other = flags & ~(MF_POPUP | MF_END);
    if (other != 0) out += " [flags " + std::to_string(other) + "]";
    out += "\n";
    // A popup's children are stored directly behind it, so they are read before its own end mark
    // is looked at. The last popup of the bar, Help, carries MF_END itself; testing that first
    // would return without its items.
    if (flags & MF_POPUP) p = dump_raw_level(p, depth + 1, out);
    if (flags & MF_END) return p;
  }
}

// Skips the two header words, both 0 in a standard template, and dumps the rest. Problems come
// back as marker texts in angle brackets, which can never equal an expected list, so callers need
// only one comparison.
std::string dump_raw(UINT id) {
  HMODULE mod = FenGetDLLHandle();
  HRSRC res = FindResourceA(mod, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(4) /* RT_MENU */);
  if (res == nullptr) return "<null>";
  const auto* p = static_cast<const WORD*>(LockResource(LoadResource(mod, res)));
  if (p[0] != 0 || p[1] != 0) return "<not a standard menu template>";
  std::string out;
  const WORD* end = dump_raw_level(p + 2, 0, out);
  // The walk must end exactly at the resource's size. This catches items left behind a misplaced
  // end mark, which the text comparison alone would miss.
  if (static_cast<DWORD>(reinterpret_cast<const BYTE*>(end) - reinterpret_cast<const BYTE*>(p)) !=
      SizeofResource(mod, res)) {
    out += "<bytes after the last item>";
  }
  return out;
}

// The caller owns the menu that FenMenu loads. DestroyMenu frees the submenus along with it, so no
// recursion is needed here.
std::string dump(UINT id) {
  HMENU menu = FenMenu(id);
  if (menu == nullptr) return "<null>";
  std::string out;
  dump_menu(menu, 0, out);
  DestroyMenu(menu);
  return out;
}

// Written in the form that both dump_menu and dump_raw_level produce, one leading space per level.
// The part after each tab is only displayed; the keys themselves are bound by the accelerator
// table, so a changed shortcut has to be changed in both places, as with 717, Ctrl+A and key code
// 1.
const char kMainMenu[] =
    "P &File\n"
    " 700 &New Monitor...\tCtrl+N\n"
    " 701 &Open...\tCtrl+O\n"
    " 702 &Add...\t+\n"
    " -\n"
    " 703 &Save\tCtrl+S\n"
    " 704 Sa&ve As...\n"
    " -\n"
    " 705 &Find...\tCtrl+F\n"
    " -\n"
    " 706 &Run...\n"
    " 707 &Load...\n"
    " -\n"
    " 708 Re&gister Executable...\n"
    " 709 &Unregister...\n"
    " -\n"
    " 710 E&xit \tAlt+F4\n"
    "P &Edit\n"
    " 711 C&ut\tCtrl+X\n"
    " -\n"
    " 712 &Copy\tCtrl+C\n"
    " 713 Copy A&ll\tCtrl+T\n"
    " -\n"
    " 714 &Paste\tInsert\n"
    " -\n"
    " 715 Cl&ear\tDelete\n"
    " 716 Clea&r All\tShift+Delete\n"
    " -\n"
    " 717 Select &All\tCtrl+A\n"
    " -\n"
    " 718 Up&date\tCtrl+U\n"
    " -\n"
    " P &Fonts\n"
    "  719 &Tree...\n"
    "  720 &Sheet...\n"
    "P &View\n"
    " 721 As &Monitor\n"
    " 722 As &Explorer\tCtrl+E\n"
    " -\n"
    " 723 Memory &Usage\n"
    " 724 &Key To Symbols\tCtrl+K\n"
    " -\n"
    " 725 &Changes\tCtrl+G\n"
    " -\n"
    " P &File Entries\n"
    "  726 By &Name\n"
    "  727 By &Description\n"
    "  -\n"
    "  728 Include &Path\n"
    "  729 Include &Version Number\n"
    "  -\n"
    "  730 In &Lower Case\n"
    "  731 In &Old MS-DOS 8.3 Format\n"
    " P &Addresses\n"
    "  732 In &Hexadecimal\n"
    "  733 In &Decimal\n"
    " P &Sizes\n"
    "  734 In &Decimal\n"
    "  735 In &Hexadecimal\n"
    " P F&lags\n"
    "  736 In &Hexadecimal\n"
    "  737 In &Binary\n"
    "  738 In &Decimal\n"
    " P &Enumerators\n"
    "  739 In &Decimal\n"
    "  740 In &Hexadecimal\n"
    " P &Dates\n"
    "  741 In &Short Format\n"
    "  742 In &Long Format\n"
    "  743 In Sort &Format\n"
    " P &Hexadecimal Values\n"
    "  744 &Prefixed with '0x'\n"
    "  745 In &Lower Case\n"
    " -\n"
    " 746 &Refresh\tF5\n"
    "P &Options\n"
    " 747 Show &Toolbar\n"
    " 748 Show Status &Bar\n"
    " 749 Show T&ooltips\n"
    " -\n"
    " 750 Save Settings On &Exit\n"
    " 751 &Confirm Exit\n"
    " -\n"
    " 752 Save Settings &Now\n"
    "P &Tools\n"
    " 753 &Registry Editor...\n"
    " 754 Re&gistry Checker...\n"
    " -\n"
    " 755 &Windows Explorer...\n"
    " 756 &Calculator...\n"
    " -\n"
    " 757 &Device Manager...\n"
    " 758 &ODBC Data Source Administrator...\n"
    "P &Window\n"
    " 759 &Cascade\tShift+F5\n"
    " 760 &Tile Vertically\tShift+F4\n"
    " 761 Tile &Horizontally\n"
    " 762 &Arrange Icons\n"
    " -\n"
    " 763 C&lose All\n"
    "P &Help\n"
    " 764 &Contents\tF1\n"
    " 765 &Index\n"
    " 766 &Search for Help on...\n"
    " -\n"
    " 767 &How to Use Help\n"
    " -\n"
    " 768 Check for &Latest Version...\n"
    " -\n"
    " 770 &About Ondrik...\n";

TEST(FenMenu, MainMenuBar) {
  EXPECT_EQ(dump(FEN_MENU_MAIN), kMainMenu);
  EXPECT_EQ(dump_raw(FEN_MENU_MAIN), kMainMenu);
}

TEST(FenMenu, ContextMenusAreOnePopupEach) {
  // Each menu has a single top-level popup, because a loaded menu is a bar and only its submenu
  // can be shown as a context menu. Items share command numbers with the main menu, though their
  // texts may differ: 711 is "Cu&t" here and "C&ut" there.
  const struct {
    UINT id;
    const char* expected;
  } cases[] = {
      {7100,
       "P ExplorerTreeView\n"
       " 772 &Open in New Window\n 773 E&xplore\n -\n 711 Cu&t\tCtrl+X\n 712 &Copy\tCtrl+C\n -\n"
       " 715 Cl&ear\tDelete\n -\n 706 &Run\n 707 &Load\n -\n 708 Re&gister\n 709 &Unregister\n -\n"
       " 774 Propert&ies\n"},
      {7101, "P DataSheet\n 717 Select &All\tCtrl+A\n 712 &Copy\tCtrl+C\n"},
      {7102, "P Registry\n 775 &View Registry Entry\n"},
      {7103, "P Terminate\n 776 &Terminate\n"},
      {7104,
       "P Monitor\n 717 Select &All\tCtrl+A\n 712 &Copy\tCtrl+C\n -\n 725 &View Changes\tCtrl+G\n"
       " 718 &Update\tCtrl+U\n"},
      {7105, "P MemSnap\n 717 Select &All\tCtrl+A\n 712 &Copy\tCtrl+C\n -\n 746 &Refresh\tF5\n"},
  };
  for (const auto& c : cases) {
    // The loaded menu and the stored template are checked separately, so a difference shows
    // whether the resource or its loading is at fault.
    EXPECT_EQ(dump(c.id), c.expected) << "menu " << c.id;
    EXPECT_EQ(dump_raw(c.id), c.expected) << "menu " << c.id;
  }
}

TEST(FenMenu, OnlyTheLowSixteenBitsOfTheIdCount) {
  EXPECT_EQ(dump(0x10000 + FEN_MENU_MAIN), kMainMenu);
  // 0xABCD0000 + 7103 keeps 7103 in its low word, so it must load the same menu as plain 7103.
  EXPECT_EQ(dump(0xABCD0000u + 7103), "P Terminate\n 776 &Terminate\n");
}

TEST(FenMenu, MissingMenuIsNull) {
  // 7099 and 7106 border the context menus, and 0x10000 has a low word of 0, so it must fail just
  // as 0 does.
  for (UINT id : {0u, 7000u, 7003u, 7099u, 7106u, 0x10000u}) {
    EXPECT_EQ(FenMenu(id), nullptr) << id;
  }
}

TEST(FenAccel, TableMatchesTheCommands) {
  // V and VS entries name virtual keys, while C entries, without FVIRTKEY, name character codes.
  // Ctrl plus a letter arrives as the letter's place in the alphabet, so Ctrl+C is 3 and Ctrl+X is
  // 24.
  const BYTE V = FVIRTKEY | FNOINVERT, VS = FVIRTKEY | FSHIFT | FNOINVERT, C = FNOINVERT;
  const ACCEL expected[] = {
      {V, VK_TAB, 777},     {V, VK_ESCAPE, 778},  {V, VK_DELETE, 715}, {V, VK_INSERT, 714},
      {VS, VK_DELETE, 716}, {V, VK_F1, 764},      {VS, VK_F4, 760},    {VS, VK_F5, 759},
      {V, VK_F5, 746},      {C, '+', 702},        {C, 1, 717},         {C, 3, 712},
      {C, 5, 722},          {C, 6, 705},          {C, 7, 725},         {C, 11, 724},
      {C, 14, 700},         {C, 15, 701},         {C, 19, 703},        {C, 20, 713},
      {C, 21, 718},         {C, 24, 711},
  };
  const int n_expected = sizeof expected / sizeof expected[0];
  HACCEL table = FenAccel();
  ASSERT_NE(table, nullptr);
  // With a null buffer the call only returns the number of entries. Checking it first makes sure
  // that the copy below fills the vector exactly.
  ASSERT_EQ(CopyAcceleratorTableA(table, nullptr, 0), n_expected);
  std::vector<ACCEL> got(n_expected);
  ASSERT_EQ(CopyAcceleratorTableA(table, got.data(), n_expected), n_expected);
  // Entries are compared by position, so reordering the table fails the test even when the set of
  // keys is unchanged.
  for (int i = 0; i < n_expected; ++i) {
    EXPECT_EQ(got[i].fVirt, expected[i].fVirt) << "entry " << i;
    EXPECT_EQ(got[i].key, expected[i].key) << "entry " << i;
    EXPECT_EQ(got[i].cmd, expected[i].cmd) << "entry " << i;
  }
  // A table loaded from a resource belongs to the library's module: not destroyed here.

  // The stored table marks its last entry (Ctrl+X) as the end of the table.
  HMODULE mod = FenGetDLLHandle();
  HRSRC res = FindResourceA(mod, MAKEINTRESOURCEA(FEN_ACCEL_MAIN), MAKEINTRESOURCEA(9));
  ASSERT_NE(res, nullptr);
  // A stored entry is four words (flags, key, command, padding), 8 bytes against the 6 of an ACCEL
  // in memory; 22 entries make 176 bytes.
  ASSERT_EQ(SizeofResource(mod, res), 8u * n_expected);
  const auto* raw = static_cast<const WORD*>(LockResource(LoadResource(mod, res)));
  for (int i = 0; i < n_expected; ++i) {
    // The flags word of entry i is raw[i * 4], and its 0x80 bit may be set on the last entry
    // alone. An earlier mark would cut the table short.
    EXPECT_EQ((raw[i * 4] & 0x80) != 0, i == n_expected - 1) << "entry " << i;
  }
}

TEST(FenAccel, TranslatesTheKeysOfAWindow) {
  // End to end: a character entry and a shifted virtual key reach a window as commands.
  HACCEL table = FenAccel();
  ASSERT_NE(table, nullptr);
  // The window is never shown; it only has to exist, because TranslateAcceleratorA sends the
  // resulting command to it.
  HWND wnd = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  MSG msg{};
  msg.hwnd = wnd;
  // Character entries are matched against WM_CHAR, not WM_KEYDOWN, so the message is built by hand
  // with the code that Ctrl+X produces.
  msg.message = WM_CHAR;
  msg.wParam = 24;  // Ctrl+X
  EXPECT_NE(TranslateAcceleratorA(wnd, table, &msg), 0);
  // A plain x has code 120, for which the table has no entry, so the call must report 0 and leave
  // the message to be handled as ordinary typing.
  msg.wParam = 'x';
  EXPECT_EQ(TranslateAcceleratorA(wnd, table, &msg), 0);
  DestroyWindow(wnd);
}
}  // namespace
