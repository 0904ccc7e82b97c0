/*
 * Drives the library's wrappers around the common dialogs and a dialog from the test's own
 * resources. Each of those calls blocks until its dialog closes, so a watchdog is created first,
 * and its callback fills in the dialog and presses OK or Cancel. Afterwards the test checks that
 * the watchdog acted, what was returned, and whether the caller's buffers were changed or left
 * alone.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>

#include <atomic>
#include <cstring>
#include <string>

#include "common/win_temp.h"
#include "test_res.h"
#include "common/watchdog.h"
#include "zonutil.h"

namespace {
// Types into the file-name box of an open or save dialog (the combo-box edit or the
// plain edit, by template) without waiting on a dialog that is busy.
void type_file_name(HWND dlg, const std::string& name) {
  // Which of the two controls exists depends on the template, so the combo box is tried first and
  // the plain edit after it.
  HWND box = GetDlgItem(dlg, cmb13);
  if (!box) box = GetDlgItem(dlg, edt1);
  DWORD_PTR r = 0;
  // Gives up after two seconds, or at once if the dialog's thread is hung, so the test cannot wait
  // here for ever.
  SendMessageTimeoutA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()), SMTO_ABORTIFHUNG, 2000, &r);
}

LRESULT filter_count(HWND dlg) {
  // Stays 0 when the message times out, which then fails the expected count.
  DWORD_PTR n = 0;
  SendMessageTimeoutA(GetDlgItem(dlg, cmb1), CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &n);
  return static_cast<LRESULT>(n);
}

TEST(ZonOpenFileDlg, ChosenPathAndFilterIndex) {
  testing_support::TempDir dir;
  // A name outside ASCII shows the conversion to the OEM character set.
  const std::string path = dir.file("caf\xE9.txt", "data");
  std::string oem = path;
  // Converting in place is allowed for the ANSI form, as each character stays one byte.
  CharToOemA(oem.data(), oem.data());
  // If both character sets had the same code for this letter, the test could not tell whether a
  // conversion took place.
  ASSERT_NE(oem, path) << "the OEM and ANSI sets agree here";
  // A writable array and not a literal pointer, because the call changes the separators in it.
  char filter[] = "Text files|*.txt|All files|*.*||";
  // Eight guard bytes follow the 260 the call may use; the first of them is checked below.
  char file[260 + 8];
  std::memset(file, 'Z', sizeof file);
  std::strcpy(file, "initial.txt");
  // Filter indexes start at 1, so this selects the pair for all files.
  DWORD index = 2;
  // Still -1 if the callback never ran, which differs from an empty filter list.
  std::atomic<LRESULT> entries{-1};
  DialogWatchdog dog([&](HWND dlg) {
    entries = filter_count(dlg);
    type_file_name(dlg, path);
    DialogWatchdog::ok(dlg);
  });
  EXPECT_TRUE(ZonOpenFileDlg(nullptr, file, filter, "Pick one", &index, 0));
  EXPECT_TRUE(dog.acted());
  EXPECT_EQ(entries.load(), 2) << "two description and pattern pairs";
  // Windows file names ignore case, so the dialog may return the path in other letters.
  EXPECT_EQ(_stricmp(file, oem.c_str()), 0) << file;
  EXPECT_EQ(file[260], 'Z');
  EXPECT_EQ(index, 2u);
  // The '|' became NULs in place.
  EXPECT_EQ(std::memcmp(filter, "Text files\0*.txt\0All files\0*.*\0\0", sizeof filter), 0);
}

TEST(ZonOpenFileDlg, CancelLeavesTheBufferAsItWas) {
  char filter[] = "All files|*.*||";
  char file[260];
  std::memset(file, 'Q', sizeof file);
  std::strcpy(file, "keep.txt");
  // Copies all 260 bytes, including the fill after the NUL, so a write anywhere in the buffer is
  // noticed after the cancel.
  const std::string before(file, sizeof file);
  DWORD index = 1;
  DialogWatchdog dog(DialogWatchdog::cancel);
  EXPECT_FALSE(ZonOpenFileDlg(nullptr, file, filter, "Cancel me", &index, 0));
  EXPECT_TRUE(dog.acted());
  EXPECT_EQ(std::string(file, sizeof file), before);
  EXPECT_EQ(index, 1u);
}

TEST(ZonSaveFileDlg, CancelLeavesTheBufferAsItWas) {
  char filter[] = "Text files|*.txt|All files|*.*||";
  char file[260];
  std::memset(file, 'Q', sizeof file);
  std::strcpy(file, "report.txt");
  const std::string before(file, sizeof file);
  std::atomic<LRESULT> entries{-1};
  DialogWatchdog dog([&](HWND dlg) {
    entries = filter_count(dlg);
    DialogWatchdog::cancel(dlg);
  });
  EXPECT_FALSE(ZonSaveFileDlg(nullptr, file, filter, "Save"));
  EXPECT_TRUE(dog.acted());
  EXPECT_EQ(entries.load(), 2);
  EXPECT_EQ(std::string(file, sizeof file), before);
}

TEST(ZonSaveFileDlg, ChosenPath) {
  testing_support::TempDir dir;
  // The file is only named and not created, so the dialog has no existing file to ask about.
  const std::string path = dir.path() + "\\new.txt";
  char filter[] = "Text files|*.txt||";
  char file[260] = "x.txt";
  DialogWatchdog dog([&](HWND dlg) {
    type_file_name(dlg, path);
    DialogWatchdog::ok(dlg);
  });
  EXPECT_TRUE(ZonSaveFileDlg(nullptr, file, filter, "Save"));
  EXPECT_TRUE(dog.acted());
  EXPECT_EQ(_stricmp(file, path.c_str()), 0) << file;
  SetLastError(0);
  EXPECT_FALSE(ZonSaveFileDlg(nullptr, nullptr, filter, "Save"));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

// A TrueType screen font that is not the first in the list, so that the dialog
// ending on it shows the caller's font was the starting point.
int CALLBACK collect(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM lp) {
  // Each match overwrites the one before, so the last remains. Names that begin with @ are the
  // variants for vertical text and are skipped.
  if ((type & TRUETYPE_FONTTYPE) && lf->lfFaceName[0] != '@') *reinterpret_cast<LOGFONTA*>(lp) = *lf;
  // A nonzero result lets the enumeration go on.
  return 1;
}
LOGFONTA initial_font() {
  LOGFONTA want{};
  want.lfCharSet = ANSI_CHARSET;
  // Without any match the face name stays empty, and the caller's assertion stops the test.
  LOGFONTA last{};
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExA(dc, &want, collect, reinterpret_cast<LPARAM>(&last), 0);
  ReleaseDC(nullptr, dc);
  LOGFONTA lf{};
  // Only the face name comes from the enumeration; the remaining fields are fixed or zero, so two
  // calls give structures that can be compared byte by byte.
  lf.lfHeight = -13;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = ANSI_CHARSET;
  std::strcpy(lf.lfFaceName, last.lfFaceName);
  return lf;
}

TEST(ZonFontDlg, CancelAndOk) {
  LOGFONTA lf = initial_font();
  ASSERT_NE(lf.lfFaceName[0], 0) << "no TrueType font";
  COLORREF color = RGB(255, 0, 0);
  {
    DialogWatchdog dog(DialogWatchdog::cancel);
    EXPECT_FALSE(ZonFontDlg(nullptr, &lf, &color));
    EXPECT_TRUE(dog.acted());
  }
  // Built afresh as a reference, since lf itself was passed to the cancelled dialog.
  const LOGFONTA start = initial_font();
  EXPECT_EQ(std::memcmp(&lf, &start, sizeof lf), 0);
  EXPECT_EQ(color, RGB(255, 0, 0));
  {
    DialogWatchdog dog(DialogWatchdog::ok);
    EXPECT_TRUE(ZonFontDlg(nullptr, &lf, &color));
    EXPECT_TRUE(dog.acted());
  }
  EXPECT_STREQ(lf.lfFaceName, start.lfFaceName);  // started from the caller's font
  EXPECT_EQ(color, RGB(255, 0, 0));
  {
    DialogWatchdog dog(DialogWatchdog::ok);
    // The colour is optional, whereas a null font is refused below.
    EXPECT_TRUE(ZonFontDlg(nullptr, &lf, nullptr));
    EXPECT_TRUE(dog.acted());
  }
  SetLastError(0);
  EXPECT_FALSE(ZonFontDlg(nullptr, nullptr, &color));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(ZonColorDlg, CancelAndOk) {
  COLORREF color = RGB(10, 20, 30);
  {
    DialogWatchdog dog(DialogWatchdog::cancel);
    EXPECT_FALSE(ZonColorDlg(nullptr, &color));
    EXPECT_TRUE(dog.acted());
  }
  // After a cancel the caller's colour must be as it was.
  EXPECT_EQ(color, RGB(10, 20, 30));
  {
    DialogWatchdog dog(DialogWatchdog::ok);
    EXPECT_TRUE(ZonColorDlg(nullptr, &color));
    EXPECT_TRUE(dog.acted());
  }
  EXPECT_EQ(color, RGB(10, 20, 30)) << "the initial colour is the choice";
  SetLastError(0);
  EXPECT_FALSE(ZonColorDlg(nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

// Carries the start parameter from WM_INITDIALOG to the later button message, and lets the test
// see what arrived.
std::atomic<LPARAM> g_init{0};
INT_PTR CALLBACK probe_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    g_init = lp;
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    // The two results are easy to tell apart: OK gives twice the parameter, 21 becoming 42, and
    // Cancel gives -7 whatever the parameter was.
    EndDialog(dlg, LOWORD(wp) == IDOK ? g_init * 2 : -7);
    return TRUE;
  }
  return FALSE;
}

TEST(ZonDlgBoxParam, ResultOfTheDialogUnchanged) {
  HINSTANCE self = GetModuleHandleA(nullptr);
  {
    DialogWatchdog dog(DialogWatchdog::ok);
    EXPECT_EQ(ZonDlgBoxParam(self, nullptr, probe_proc, IDD_PROBE, 21), 42);
    EXPECT_TRUE(dog.acted());
    EXPECT_EQ(g_init.load(), 21);
  }
  {
    DialogWatchdog dog(DialogWatchdog::cancel);
    // The bits above the low 16 must be dropped, or the template would not be found.
    EXPECT_EQ(ZonDlgBoxParam(self, nullptr, probe_proc, 0x70000 | IDD_PROBE, 5), -7);  // low 16 bits
    EXPECT_TRUE(dog.acted());
  }
  // A missing template: whatever the platform answers, unchanged.
  const INT_PTR platform = DialogBoxParamA(self, MAKEINTRESOURCEA(ID_MISSING), nullptr, probe_proc, 0);
  // Compared with a direct platform call made just before, so no particular failure value is
  // assumed.
  EXPECT_EQ(ZonDlgBoxParam(self, nullptr, probe_proc, ID_MISSING, 0), platform);
}
}  // namespace
