// The frame and its explorers: several files in one explorer (Add, Clear, Clear All,
// Cut, Paste), the Window menu, captions, and opening a chosen item in a new explorer.
#include "korview/drive.h"

namespace {

using namespace kvtest;

// Answers the next dialog with OK (or Cancel) and keeps its text.
struct Answer {
  explicit Answer(bool ok = true)
      : dog([this, ok](HWND dlg) {
          text = box_text(dlg);
          ok ? DialogWatchdog::ok(dlg) : DialogWatchdog::cancel(dlg);
        }) {}
  std::string text;
  DialogWatchdog dog;
};

RECT rect_in_client(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string clipboard_text() {
  std::string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    text = static_cast<const char*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return text;
}

class Frame : public Explorer {
 protected:
  // Presses `keys` with a dialog expected: waits until it was answered and gone.
  void answered(Answer& a, std::initializer_list<WORD> keys) {
    chord(keys);
    EXPECT_TRUE(pump_until(main_, [&] { return a.dog.acted() && !FindWindowA("#32770", nullptr); }, 8000));
    pump(main_, 50);
  }
  const std::string a_ = sample("pe/dllfw.dll"), b_ = sample("pe/dllbound.dll");
  const std::string procs_ = fen_text_of(2004);
};

TEST_F(Frame, AnExplorerHoldsSeveralFilesAddedClearedCutAndPasted) {
  start(a_.c_str());
  ASSERT_EQ(roots(), with_system({"dllfw.dll"}));
  // "+" adds to the active explorer through the open dialog.
  {
    DialogWatchdog dog([&](HWND dlg) {
      name_file(dlg, folder_of(b_), name_of(b_));
    });
    chord({VK_ADD});
    EXPECT_TRUE(pump_until(main_, [&] { return files() == 2; }, 8000));
  }
  EXPECT_EQ(roots(), with_system({"dllfw.dll", "dllbound.dll"}));
  EXPECT_EQ(documents().size(), 1u);

  // Delete on an item that is no file: nothing to remove.
  choose(procs_);
  {
    Answer none;
    answered(none, {VK_DELETE});
    EXPECT_EQ(none.text, fen_text_of(2157));
  }
  EXPECT_EQ(files(), 2u);
  // Delete on a file's node asks, and removes the file it belongs to.
  choose("dllbound.dll");
  {
    Answer no(false);
    answered(no, {VK_DELETE});
    EXPECT_EQ(no.text.rfind(fen_text_of(2154), 0), 0u) << no.text;
  }
  EXPECT_EQ(files(), 2u) << "cancelled";
  {
    Answer yes;
    answered(yes, {VK_DELETE});
  }
  EXPECT_EQ(roots(), with_system({"dllfw.dll"}));

  // Cut puts the file on the clipboard and removes it; Insert pastes it back.
  choose("Exports");  // a node inside the file stands for it
  chord({VK_CONTROL, 'X'});
  EXPECT_TRUE(pump_until(main_, [&] { return files() == 0; }));
  EXPECT_EQ(_stricmp(clipboard_text().c_str(), a_.c_str()), 0) << clipboard_text();
  chord({VK_INSERT});
  EXPECT_TRUE(pump_until(main_, [&] { return files() == 1; }));
  EXPECT_EQ(roots(), with_system({"dllfw.dll"}));
  // Text paths on the clipboard, one a line, quoted or not.
  set_clipboard_text("\"" + b_ + "\"\r\n  " + a_ + "\r\n");
  chord({VK_INSERT});
  EXPECT_TRUE(pump_until(main_, [&] { return files() == 3; }));
  EXPECT_EQ(roots(), with_system({"dllfw.dll", "dllbound.dll", "dllfw.dll"}));

  // Shift+Delete asks once and empties the explorer, which stays open.
  {
    Answer all;
    answered(all, {VK_SHIFT, VK_DELETE});
    EXPECT_EQ(all.text, fen_text_of(2155));
  }
  EXPECT_EQ(roots(), with_system({}));
  EXPECT_EQ(documents().size(), 1u);
}

TEST_F(Frame, WindowMenuArrangesListsAndClosesTheDocuments) {
  start(a_.c_str());
  ASSERT_TRUE(korview::open_file(main_, b_.c_str()));
  pump(main_, 100);
  const std::vector<HWND> docs = documents();
  ASSERT_EQ(docs.size(), 2u);
  for (HWND d : docs) EXPECT_EQ(caption_of(d), fen_text_of(2136));
  // The platform's window list below the commands: one item per document.
  HMENU window = GetSubMenu(GetMenu(main_), 5);
  int listed = 0;
  for (int i = 0; i < GetMenuItemCount(window); ++i) listed += GetMenuItemID(window, i) >= 50000 ? 1 : 0;
  EXPECT_EQ(listed, 2);

  chord({VK_SHIFT, VK_F4});  // Tile Vertically: side by side
  pump(main_, 100);
  RECT r0 = rect_in_client(docs[0]), r1 = rect_in_client(docs[1]);
  EXPECT_EQ(r0.top, r1.top);
  EXPECT_TRUE(r0.right <= r1.left || r1.right <= r0.left);
  chord({VK_MENU, 'W'});  // Tile Horizontally: one above the other
  chord({'H'});
  pump(main_, 200);
  r0 = rect_in_client(docs[0]), r1 = rect_in_client(docs[1]);
  EXPECT_EQ(r0.left, r1.left);
  EXPECT_TRUE(r0.bottom <= r1.top || r1.bottom <= r0.top);
  chord({VK_SHIFT, VK_F5});  // Cascade: overlapping, each further down and right
  pump(main_, 100);
  r0 = rect_in_client(docs[0]), r1 = rect_in_client(docs[1]);
  EXPECT_NE(r0.left, r1.left);
  EXPECT_NE(r0.top, r1.top);
  EXPECT_TRUE(r0.left < r1.right && r1.left < r0.right && r0.top < r1.bottom && r1.top < r0.bottom);

  // Arrange Icons lines minimised windows up along the bottom again.
  for (HWND d : docs) ShowWindow(d, SW_MINIMIZE);
  SetWindowPos(docs[0], nullptr, 200, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  chord({VK_MENU, 'W'});
  chord({'A'});
  pump(main_, 200);
  RECT client_rect{};
  GetClientRect(client(), &client_rect);
  r0 = rect_in_client(docs[0]), r1 = rect_in_client(docs[1]);
  EXPECT_EQ(r0.top, r1.top);
  EXPECT_GT(r0.top, client_rect.bottom / 2) << "icons at the bottom";

  // Close All asks first.
  {
    Answer no(false);
    chord({VK_MENU, 'W'});
    chord({'L'});
    EXPECT_TRUE(pump_until(main_, [&] { return no.dog.acted() && !FindWindowA("#32770", nullptr); }, 8000));
    EXPECT_EQ(no.text, fen_text_of(2119));
  }
  EXPECT_EQ(documents().size(), 2u);
  {
    Answer yes;
    chord({VK_MENU, 'W'});
    chord({'L'});
    EXPECT_TRUE(pump_until(main_, [&] { return yes.dog.acted() && documents().empty(); }, 8000));
  }
}

// E&xplore on an imported module opens the module's file in a new explorer; Open in
// New Window on a file opens that file again, in a window of its own.
TEST_F(Frame, ExploreOpensTheChosenItemInANewExplorer) {
  const std::string file = bin_dir() + "\\korlib.dll";
  start(file.c_str());
  HTREEITEM imports = find_item(tree_, TreeView_GetRoot(tree_), fen_text_of(228));
  ASSERT_NE(imports, nullptr);
  HTREEITEM module = TreeView_GetChild(tree_, imports);
  ASSERT_NE(module, nullptr);
  const std::string name = item_text(tree_, module);
  TreeView_EnsureVisible(tree_, module);
  RECT r{};
  std::memcpy(&r, &module, sizeof module);
  ASSERT_TRUE(SendMessageA(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
  right_click(tree_, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  chord({'X'});  // the context menu's loop reads it
  ASSERT_TRUE(pump_until(main_, [&] { return documents().size() == 2; }, 8000));
  EXPECT_EQ(_stricmp(root_text().c_str(), name.c_str()), 0) << root_text() << " for " << name;

  HWND first = documents().back();
  SendMessageA(client(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(first), 0);
  pump(main_, 50);
  bind();
  choose("korlib.dll");
  right_click(tree_, POINT{20, 8});
  chord({'O'});
  ASSERT_TRUE(pump_until(main_, [&] { return documents().size() == 3; }, 8000));
  EXPECT_EQ(root_text(), "korlib.dll");
}

}  // namespace
