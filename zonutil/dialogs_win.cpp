// Common dialogs (open, save, font, colour) and modal dialogs from resources.
#define ZONUTIL_BUILD
#include "common/export_win.h"
#include "zonutil.h"

#include <commdlg.h>

#include <cstring>

#include "zonutil/core/numbers.h"

namespace {
constexpr DWORD kPathChars = 260;

using suite::fail;

// Pairs written as "Text|*.txt|All|*.*||" become the platform's NUL-separated list.
void split_filter(char* filter) {
  if (!filter)
    return;
  // The step past a bar comes before the next test, so the NUL just written does not end the loop.
  // The split is made in the caller's own buffer, which must be writable; a second pass stops at
  // the first NUL.
  for (char* p = filter; *p; ++p)
    if (*p == '|') *p = 0;
}

// The dialog works on a copy, so a cancel leaves the caller's buffer as it was.
BOOL file_dialog(HWND owner, char* file, char* filter, const char* title, DWORD index, DWORD flags, bool open,
                 DWORD* chosen_index) {
  if (!file) return fail(ERROR_INVALID_PARAMETER);
  split_filter(filter);
  char work[kPathChars] = {};
  // At most 259 characters are taken, so the zero-filled copy keeps its final NUL even when the
  // buffer holds a longer text.
  std::memcpy(work, file, strnlen(file, kPathChars - 1));
  char no_ext[] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = index;
  ofn.lpstrFile = work;
  ofn.nMaxFile = kPathChars;
  ofn.lpstrTitle = title;
  ofn.Flags = flags;
  ofn.lpstrDefExt = no_ext;
  const BOOL ok = open ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn);
  if (!ok) return FALSE;
  work[kPathChars - 1] = 0;
  // The chosen path can be 259 characters and a NUL, so the caller's buffer needs 260 bytes
  // however short the name it came with.
  std::memcpy(file, work, std::strlen(work) + 1);
  CharToOemA(file, file);
  if (chosen_index) *chosen_index = ofn.nFilterIndex;
  return TRUE;
}
}  // namespace

extern "C" BOOL ZONAPI ZonOpenFileDlg(HWND owner, char* file, char* filter, const char* title,
                                      DWORD* filter_index, DWORD flags) {
  // filter_index goes in as the type to start with and comes back as the one picked, counted from
  // 1; a cancel leaves it alone.
  return file_dialog(owner, file, filter, title, filter_index ? *filter_index : 0,
                     OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | flags, true, filter_index);
}

extern "C" BOOL ZONAPI ZonSaveFileDlg(HWND owner, char* file, char* filter, const char* title) {
  return file_dialog(owner, file, filter, title, 1, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                     false, nullptr);
}

extern "C" BOOL ZONAPI ZonFontDlg(HWND owner, LOGFONTA* font, COLORREF* color) {
  if (!font) return fail(ERROR_INVALID_PARAMETER);
  LOGFONTA work = *font;
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = owner;
  cf.lpLogFont = &work;
  // Without CF_EFFECTS the dialog offers no colour choice, so it is set only when the caller has
  // somewhere to put the colour.
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | (color ? CF_EFFECTS : 0);
  cf.rgbColors = color ? *color : 0;
  cf.nFontType = SCREEN_FONTTYPE;
  if (!ChooseFontA(&cf)) return FALSE;
  *font = work;
  if (color) *color = cf.rgbColors;
  return TRUE;
}

extern "C" BOOL ZONAPI ZonColorDlg(HWND owner, COLORREF* color) {
  if (!color) return fail(ERROR_INVALID_PARAMETER);
  COLORREF custom[16];
  // The 16 custom colours are rebuilt for each call, so those the user defines last only while the
  // dialog is open.
  for (unsigned i = 0; i < 16; ++i) custom[i] = zon::grey_ramp(i);
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = owner;
  cc.rgbResult = *color;
  cc.lpCustColors = custom;
  cc.Flags = CC_FULLOPEN | CC_RGBINIT;
  if (!ChooseColorA(&cc)) return FALSE;
  *color = cc.rgbResult;
  return TRUE;
}

// Returns once the dialog has closed, with the value proc gave EndDialog. Only the low 16 bits of
// id count: 0x10065 picks template 101.
extern "C" INT_PTR ZONAPI ZonDlgBoxParam(HINSTANCE inst, HWND owner, DLGPROC proc, DWORD id, LPARAM init) {
  return DialogBoxParamA(inst, MAKEINTRESOURCEA(id & 0xFFFF), owner, proc, init);
}
