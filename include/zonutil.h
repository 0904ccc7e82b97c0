/* zonutil: small utilities: text, dates, registry, drawing, dialogs, clipboard,
   GUIDs, threads, number texts. 32-bit, stdcall, ANSI texts. */
#ifndef ZONUTIL_H
#define ZONUTIL_H

#include <windows.h>
#include <commctrl.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef ZONUTIL_BUILD
#define ZONAPI __declspec(dllexport) WINAPI
#elif defined(_MSC_VER)
/* The Microsoft compilers take __declspec only before the declarator, not after
   a returned pointer's '*'; calls without it go through the import library's thunks. */
#define ZONAPI WINAPI
#else
#define ZONAPI __declspec(dllimport) WINAPI
#endif

/* Text edits in place. Only the space character (32) is trimmed. */
char* ZONAPI ZonLTrim(char* text);
char* ZONAPI ZonRTrim(char* text);
char* ZONAPI ZonTrim(char* text);
/* Replaces every byte equal to the low 8 bits of `from` by the low 8 bits of `to`. */
void ZONAPI ZonReplaceChar(char* text, DWORD from, DWORD to);
/* D: becomes D:\ (the buffer needs room for 4 bytes), D:\ stays, others lose a final \. */
void ZONAPI ZonTrimPath(char* path);

/* Dates and times. Day numbers count from 1980-01-01 (day 1) and exist for the years
   1980 to 2049; time values are seconds since midnight. A SYSTEMTIME dated 1601-01-01 or
   0-0-0 is a null date and shows as "-". Flags are GetDateFormatA's (1 short, 2 long). */
BOOL ZONAPI ZonSystemTimeToString(const SYSTEMTIME* st, DWORD flags, char* buffer /* 80 */);
BOOL ZONAPI ZonGetDateTime(const SYSTEMTIME* st /* null: now */, DWORD flags, char* date /* 64 or null */,
                           char* time /* 16 or null */);
BOOL ZONAPI ZonGetFileDateTime(const FILETIME* utc, SYSTEMTIME* local);
DWORD ZONAPI ZonDaysInMonth(DWORD month, DWORD year);
BOOL ZONAPI ZonIsValidYear(DWORD year);
BOOL ZONAPI ZonIsValidMonth(DWORD month);
BOOL ZONAPI ZonIsValidDay(DWORD day, DWORD month, DWORD year);
BOOL ZONAPI ZonIsValidHour(DWORD hour);
BOOL ZONAPI ZonIsValidMinute(DWORD minute);
BOOL ZONAPI ZonIsValidSecond(DWORD second);
BOOL ZONAPI ZonDateValue(DWORD day, DWORD month, DWORD year, DWORD* day_number);
BOOL ZONAPI ZonTimeValue(DWORD hour, DWORD minute, DWORD second, DWORD* time_value);
DWORD ZONAPI ZonGetToday(void);

/* Registry. Load and Save join prefix and key name with nothing between them
   ("Control Panel\" + "International"); joined paths have at most 1023 characters.
   A failure leaves the registry call's code as the last error. */
BOOL ZONAPI ZonLoadRegEntry(HKEY root, const char* prefix, const char* key, const char* value,
                            void* data, DWORD size);
BOOL ZONAPI ZonSaveRegEntry(HKEY root, const char* prefix, const char* key, const char* value,
                            const void* data, DWORD size);
BOOL ZONAPI ZonGetRegValue(HKEY root, const char* path, const char* subkey, const char* value,
                           char* text /* 1024 */);
BOOL ZONAPI ZonDelRegEntry(HKEY root, const char* path, const char* subkey);
BOOL ZONAPI ZonDelRegKey(HKEY root, const char* path);

/* Drawing, measuring and common dialogs. */
BOOL ZONAPI ZonCalcStringLengthHdc(HDC dc, HFONT font, const char* text, DWORD* width);
BOOL ZONAPI ZonCalcStringLengthWnd(HWND wnd, HFONT font, const char* text, DWORD* width);
/* x and y are used as signed 16-bit values. */
BOOL ZONAPI ZonDrawTransparentBitmap(HDC dc, HBITMAP bitmap, LONG x, LONG y, COLORREF transparent);
BOOL ZONAPI ZonDrawStretchedTransparentBitmap(HDC dc, HBITMAP bitmap, const RECT* target,
                                              COLORREF transparent);
/* A 16 x 16 bitmap resource, magenta (0xFF00FF) transparent. */
BOOL ZONAPI ZonAddBitmap(HIMAGELIST list, HINSTANCE inst, DWORD id, int* index /* or null */);
/* file: 260 characters, in the initial name, out the chosen path in the OEM set.
   filter: pairs separated by '|' and ended by "||"; its '|' become NULs in place. */
BOOL ZONAPI ZonOpenFileDlg(HWND owner, char* file, char* filter, const char* title,
                           DWORD* filter_index, DWORD flags);
BOOL ZONAPI ZonSaveFileDlg(HWND owner, char* file, char* filter, const char* title);
BOOL ZONAPI ZonFontDlg(HWND owner, LOGFONTA* font, COLORREF* color /* or null */);
BOOL ZONAPI ZonColorDlg(HWND owner, COLORREF* color);
INT_PTR ZONAPI ZonDlgBoxParam(HINSTANCE inst, HWND owner, DLGPROC proc, DWORD id, LPARAM init);

/* Clipboard, shell, help, GUID texts, random numbers, threads. The open and close flags
   let several calls put several formats on the clipboard: open on the first, close on
   the last. */
BOOL ZONAPI ZonCopyStringToClipboard(HWND wnd, const char* text, UINT format, BOOL open, BOOL close);
BOOL ZONAPI ZonCopyFileToClipboard(HWND wnd, const char* path, UINT format, BOOL open, BOOL close);
HWND ZONAPI ZonDisplayControlHelp(HWND wnd, HINSTANCE inst, const HELPINFO* help);
/* At most 252 characters. */
BOOL ZONAPI ZonSendEmail(const char* address);
BOOL ZONAPI ZonBrowseWeb(const char* target);
BOOL ZONAPI ZonStringFromGUID(const GUID* guid, char* text /* 260 */);
BOOL ZONAPI ZonGUIDFromString(const char* text, GUID* guid);
DWORD ZONAPI ZonGetRandomNumber(DWORD seed);
HANDLE ZONAPI ZonStartThread(LPVOID param, LPTHREAD_START_ROUTINE start, DWORD* id /* or null */);

/* Number texts. Separators are the user's ("sThousand", "sDecimal" under
   HKEY_CURRENT_USER\Control Panel\International), "," and "." when unset. */
BOOL ZONAPI ZonAddCommas(char* buffer /* 14 */, DWORD value);
BOOL ZONAPI ZonGetDecimal(char* buffer /* 2 */);
/* The separator that ZonAddCommas would insert now, by the same rules: one character
   and a NUL, or the empty text when the user's setting is empty (no grouping). For a
   caller that groups many numbers and reads the setting once. */
BOOL ZONAPI ZonGetThousandSep(char* buffer /* 2 */);
void ZONAPI ZonByteToBin(DWORD value, char* buffer /* 9 */);
void ZONAPI ZonWordToBin(DWORD value, char* buffer /* 17 */);
void ZONAPI ZonDWordToBin(DWORD value, char* buffer /* 33 */);
BOOL ZONAPI ZonHexToDWord(const char* text /* at most 4 digits */, DWORD* value);
DWORD ZONAPI ZonHexValue(DWORD ch);

#ifdef __cplusplus
}
#endif

#endif
