// Explorer documents through the running program: saved with Ctrl+S and Save As,
// read back with Ctrl+O, and refused whole when damaged.
#include "korview/drive.h"

namespace {

using namespace kvtest;

class Documents : public Explorer {
 protected:
  std::string refused(const std::string& path) { return open_refused(main_, path); }
  const std::string a_ = sample("pe/dllfw.dll"), b_ = sample("pe/dllbound.dll");
};

TEST_F(Documents, SavedExplorerReopensWithItsFilesAndCaption) {
  testing_support::TempDir dir;
  start(a_.c_str());
  set_clipboard_text(b_);
  chord({VK_INSERT});
  ASSERT_TRUE(pump_until(main_, [&] { return files() == 2; }));
  EXPECT_EQ(caption(), fen_text_of(2136));

  // Untitled: Ctrl+S asks for a name; without an extension the document's is added.
  const std::string saved = dir.path() + "\\two.odx";
  EXPECT_EQ(save_with_keys(main_, dir.path(), "two", saved), "Explorer1.odx");
  char full_a[MAX_PATH], full_b[MAX_PATH];
  GetFullPathNameA(a_.c_str(), MAX_PATH, full_a, nullptr);
  GetFullPathNameA(b_.c_str(), MAX_PATH, full_b, nullptr);
  EXPECT_EQ(read_all(saved), std::string("Ondrik Explorer Document\r\nVersion: 1\r\nFile: ") + full_a + "\r\nFile: " +
                                 full_b + "\r\nEnd\r\n");
  EXPECT_EQ(caption(), "Explorer - two.odx");

  // Titled: Ctrl+S writes at once, replacing the old text, and leaves no temporary file.
  choose("dllfw.dll");
  {
    DialogWatchdog yes([](HWND dlg) { DialogWatchdog::ok(dlg); });
    chord({VK_DELETE});
    ASSERT_TRUE(pump_until(main_, [&] { return files() == 1; }, 8000));
  }
  chord({VK_CONTROL, 'S'});
  EXPECT_TRUE(pump_until(main_, [&] { return read_all(saved).find(full_a) == std::string::npos; }));
  EXPECT_EQ(read_all(saved), std::string("Ondrik Explorer Document\r\nVersion: 1\r\nFile: ") + full_b + "\r\nEnd\r\n");
  EXPECT_EQ(GetFileAttributesA((saved + ".tmp").c_str()), INVALID_FILE_ATTRIBUTES);

  // Ctrl+O reads it into a new explorer.
  open_with_keys(main_, dir.path(), "two.odx");
  ASSERT_EQ(documents().size(), 2u);
  EXPECT_EQ(roots(), with_system({"dllbound.dll"}));
  EXPECT_EQ(caption(), "Explorer - two.odx");
}

TEST_F(Documents, DamagedDocumentOpensNothing) {
  testing_support::TempDir dir;
  start(nullptr);
  const std::string head = "Ondrik Explorer Document\r\nVersion: 1\r\n";
  const std::string truncated = dir.file("cut.odx", head + "File: " + a_ + "\r\n");
  const std::string missing = dir.file("gone.odx", head + "File: " + a_ + "\r\nFile: " + dir.path() + "\\none.dll\r\nEnd\r\n");
  const std::string foreign = dir.file("other.odx", std::string("MZ\x90\x00\x03", 5));
  struct Case {
    std::string path;
    const char* what;
  } cases[] = {{truncated, "incomplete"}, {missing, "none.dll"}, {foreign, "not a document of this kind"}};
  for (const Case& c : cases) {
    const std::string text = refused(c.path);
    EXPECT_NE(text.find(c.what), std::string::npos) << text;
    EXPECT_TRUE(documents().empty()) << c.path << " left a window";
  }
}

}  // namespace
