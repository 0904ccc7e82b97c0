/*
 * Puts texts and files on the real clipboard through the library and reads the blocks back byte
 * for byte. The fixture supplies an owner window and a registered format, and the two flags of
 * each copy call say whether it opens and empties the clipboard first and whether it closes it
 * afterwards. The tests therefore also check who has the clipboard open after each call, in
 * success and in failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/win_temp.h"
#include "zonutil.h"

namespace {
// A hidden window to own the clipboard, and a private format whose blocks the
// clipboard hands back exactly as given.
struct ClipFixture : testing::Test {
  void SetUp() override {
    // Without WS_VISIBLE the window is never shown; it serves only as the clipboard owner.
    wnd = CreateWindowA("STATIC", "clip", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    format = RegisterClipboardFormatA("ZonutilTestBytes");
    ASSERT_NE(format, 0u);
  }
  void TearDown() override {
    // A test that fails halfway can leave the clipboard open, which would make the next test fail
    // to open it. It is closed while the window still exists.
    if (GetOpenClipboardWindow() == wnd) CloseClipboard();
    DestroyWindow(wnd);
  }
  // The block of one format: its size and bytes ("" and size 0 when absent).
  static std::string read(UINT fmt, SIZE_T* size = nullptr) {
    std::string out;
    // This text matches none of the expected contents, so a clipboard left open fails the
    // comparison.
    if (!OpenClipboard(nullptr)) return "open failed";
    if (HANDLE h = GetClipboardData(fmt)) {
      // The block belongs to the clipboard, so it is locked and copied here but not freed.
      const SIZE_T n = GlobalSize(h);
      if (size) *size = n;
      if (const char* p = static_cast<const char*>(GlobalLock(h))) {
        out.assign(p, n);
        GlobalUnlock(h);
      }
    } else if (size) {
      *size = 0;
    }
    CloseClipboard();
    return out;
  }
  HWND wnd = nullptr;
  UINT format = 0;
};

TEST_F(ClipFixture, EmptyTextIsAOneByteBlock) {
  EXPECT_TRUE(ZonCopyStringToClipboard(wnd, "", format, TRUE, TRUE));
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  SIZE_T size = 99;
  EXPECT_EQ(read(format, &size), std::string(1, '\0'));
  EXPECT_EQ(size, 1u);
  SetLastError(0);
  EXPECT_FALSE(ZonCopyStringToClipboard(wnd, nullptr, format, TRUE, TRUE));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST_F(ClipFixture, OpenOnTheFirstCallCloseOnTheLast) {
  EXPECT_TRUE(ZonCopyStringToClipboard(wnd, "first text", CF_TEXT, TRUE, FALSE));
  EXPECT_EQ(GetOpenClipboardWindow(), wnd) << "left open for the next format";
  // The second call does not open, and so does not empty, the clipboard; that is why the CF_TEXT
  // block from the first call is still there afterwards.
  EXPECT_TRUE(ZonCopyStringToClipboard(wnd, "second", format, FALSE, TRUE));
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(format));
  // Going through c_str stops the comparison at the first NUL, while the next check takes seven
  // bytes: six letters and the NUL.
  EXPECT_EQ(read(CF_TEXT).c_str(), std::string("first text"));
  EXPECT_EQ(read(format), std::string("second", 7));
  // Opening again empties what was there.
  EXPECT_TRUE(ZonCopyStringToClipboard(wnd, "only", format, TRUE, TRUE));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(ClipFixture, WithoutTheOpenFlagTheClipboardMustBeOpen) {
  ASSERT_EQ(GetOpenClipboardWindow(), nullptr);
  EXPECT_FALSE(ZonCopyStringToClipboard(wnd, "lost", format, FALSE, TRUE));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
}

TEST_F(ClipFixture, FileBytesFollowedByANul) {
  testing_support::TempDir dir;
  // The explicit length keeps the NUL in the middle; without it the string would end after ab.
  const std::string bytes("ab\0cd\xff", 6);
  const std::string path = dir.file("data.bin", bytes);
  EXPECT_TRUE(ZonCopyFileToClipboard(wnd, path.c_str(), format, TRUE, TRUE));
  SIZE_T size = 0;
  EXPECT_EQ(read(format, &size), bytes + std::string(1, '\0'));
  // Six bytes from the file and one added NUL.
  EXPECT_EQ(size, 7u);
  const std::string empty = dir.file("empty.bin", "");
  EXPECT_TRUE(ZonCopyFileToClipboard(wnd, empty.c_str(), format, TRUE, TRUE));
  EXPECT_EQ(read(format, &size), std::string(1, '\0'));
  EXPECT_EQ(size, 1u);
}

TEST_F(ClipFixture, FileErrors) {
  testing_support::TempDir dir;
  const std::string locked = dir.file("locked.bin", "x");
  // Share mode 0 refuses any other open of the file while this handle lives.
  HANDLE hold = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  // A missing file keeps its own error code, while other failures to open are reported as
  // ERROR_OPEN_FAILED.
  const struct {
    const char* what;
    std::string path;
    DWORD error;
  } rows[] = {
      {"missing", dir.path() + "\\missing.bin", ERROR_FILE_NOT_FOUND},
      {"a folder", dir.path(), ERROR_OPEN_FAILED},
      {"opened elsewhere without sharing", locked, ERROR_OPEN_FAILED},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    SetLastError(0);
    EXPECT_FALSE(ZonCopyFileToClipboard(wnd, r.path.c_str(), format, TRUE, TRUE));
    EXPECT_EQ(GetLastError(), r.error);
    // Even with the open flag set, a file that cannot be read leaves the clipboard closed.
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  }
  // Closed before dir goes out of scope, since a file held without delete sharing cannot be
  // removed.
  CloseHandle(hold);
  SetLastError(0);
  EXPECT_FALSE(ZonCopyFileToClipboard(wnd, nullptr, format, TRUE, TRUE));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}
}  // namespace
