// Shell, help viewer, GUID texts, random numbers and threads.
#define ZONUTIL_BUILD
#include "common/export_win.h"
#include "zonutil.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "zonutil/core/numbers.h"

namespace {
constexpr int kTextChars = 260;
// sizeof counts the literal's NUL, hence the inner - 1: 7 characters of prefix, 252 of address and
// one NUL fill the 260 exactly.
constexpr std::size_t kMaxAddress = kTextChars - 1 - (sizeof "mailto:" - 1);  // 252

using suite::fail;

BOOL shell_open(const char* target, int show) {
  SHELLEXECUTEINFOA sei{};
  sei.cbSize = sizeof sei;
  sei.lpVerb = "open";
  sei.lpFile = target;
  sei.nShow = show;
  return ShellExecuteExA(&sei);
}

// The help viewer's popup record, as the viewer reads it.
struct HelpPopup {
  int size;
  HINSTANCE inst;
  UINT string_id;
  LPCSTR text;
  POINT at;
  COLORREF fore, back;
  RECT margins;
  LPCSTR font;
};
// Thirteen units of 4 bytes, which holds only where handles and pointers take 4 bytes; a 64-bit
// build stops here.
static_assert(sizeof(HelpPopup) == 52, "the viewer expects 52 bytes");
constexpr UINT kDisplayTextPopup = 14;
using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);

INIT_ONCE g_help_once = INIT_ONCE_STATIC_INIT;
// Written only inside bind_help and read only after InitOnceExecuteOnce has returned, so threads
// need no other lock.
HtmlHelpFn g_html_help = nullptr;

// Loaded once, from the system folder only, and kept for the life of the process;
// a failed binding is remembered and never retried.
BOOL CALLBACK bind_help(PINIT_ONCE, PVOID, PVOID*) {
  char path[MAX_PATH];
  const UINT n = GetSystemDirectoryA(path, MAX_PATH);
  // sizeof includes the NUL: a 19-character folder needs 19 + 12 = 31 bytes, and 248 characters is
  // the longest that fits.
  if (n == 0 || n + sizeof "\\hhctrl.ocx" > MAX_PATH) return TRUE;
  std::memcpy(path + n, "\\hhctrl.ocx", sizeof "\\hhctrl.ocx");
  if (HMODULE m = LoadLibraryA(path))
    g_html_help = reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void*>(GetProcAddress(m, "HtmlHelpA")));
  // TRUE even when nothing was bound: FALSE would leave the one-time step undone and make the next
  // call try again.
  return TRUE;
}
}  // namespace

extern "C" HWND ZONAPI ZonDisplayControlHelp(HWND wnd, HINSTANCE inst, const HELPINFO* help) {
  if (!help) return fail(ERROR_INVALID_PARAMETER), nullptr;
  InitOnceExecuteOnce(&g_help_once, bind_help, nullptr, nullptr);
  if (!g_html_help) return nullptr;
  HelpPopup popup{};
  popup.size = sizeof popup;
  popup.inst = inst;
  // The control's id doubles as the id of its help string in inst, so the two must be numbered
  // alike.
  popup.string_id = static_cast<UINT>(help->iCtrlId);
  popup.at = help->MousePos;
  // -1 asks the viewer for its default colours, and in the margins below for its default spacing.
  popup.fore = popup.back = static_cast<COLORREF>(-1);
  popup.margins = RECT{-1, -1, -1, -1};
  return g_html_help(wnd, nullptr, kDisplayTextPopup, reinterpret_cast<DWORD_PTR>(&popup));
}

extern "C" BOOL ZONAPI ZonSendEmail(const char* address) {
  if (!address || std::strlen(address) > kMaxAddress) return fail(ERROR_INVALID_PARAMETER);
  char target[kTextChars];
  std::snprintf(target, sizeof target, "mailto:%s", address);
  return shell_open(target, SW_SHOWNORMAL);
}

extern "C" BOOL ZONAPI ZonBrowseWeb(const char* target) {
  if (!target) return fail(ERROR_INVALID_PARAMETER);
  return shell_open(target, SW_SHOWMAXIMIZED);
}

extern "C" BOOL ZONAPI ZonStringFromGUID(const GUID* guid, char* text) {
  if (!guid || !text) return fail(ERROR_INVALID_PARAMETER);
  WCHAR wide[kTextChars];
  if (!StringFromGUID2(*guid, wide, kTextChars)) return FALSE;
  // The length -1 takes the NUL along; with its braces the text is 38 characters, so 39 bytes are
  // written.
  return WideCharToMultiByte(CP_ACP, 0, wide, -1, text, kTextChars, nullptr, nullptr) != 0;
}

// The caller's GUID changes only when the text converts.
extern "C" BOOL ZONAPI ZonGUIDFromString(const char* text, GUID* guid) {
  if (!text || !guid) return fail(ERROR_INVALID_PARAMETER);
  WCHAR wide[kTextChars];
  if (!MultiByteToWideChar(CP_ACP, 0, text, -1, wide, kTextChars)) return FALSE;
  GUID out;
  if (FAILED(CLSIDFromString(wide, &out))) return FALSE;
  *guid = out;
  return TRUE;
}

extern "C" DWORD ZONAPI ZonGetRandomNumber(DWORD seed) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  const unsigned long long ticks = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // FILETIME counts steps of 100 ns from 1601, and 10,000,000 of them make a second: 25,000,000
  // steps past the start of 1970 give 2. Calls within the same second differ only by seed.
  const unsigned long long since_1970 = (ticks - 116444736000000000ull) / 10000000ull;
  return zon::random_number(static_cast<std::uint32_t>(since_1970), seed);
}

extern "C" HANDLE ZONAPI ZonStartThread(LPVOID param, LPTHREAD_START_ROUTINE start, DWORD* id) {
  if (!start) return fail(ERROR_INVALID_PARAMETER), nullptr;
  DWORD tid = 0;
  // Created suspended so that the priority is set before start runs its first instruction. The
  // caller owns the returned handle and must close it.
  HANDLE h = CreateThread(nullptr, 0, start, param, CREATE_SUSPENDED, &tid);
  if (!h) return nullptr;
  SetThreadPriority(h, THREAD_PRIORITY_NORMAL);
  ResumeThread(h);
  if (id) *id = tid;
  return h;
}
