/*
 * Checks GUID text, random numbers, threads and the calls that hand work to the Windows shell or
 * the help viewer. Launched programs run on their own, so those tests have a script write a marker
 * file and poll for it with a time limit. The mail test first swaps the registered mailto command
 * through MailHandlerGuard, which restores it when the test ends. The remaining tests compare
 * return values, outputs and the last error directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>

#include "common/win_temp.h"
#include "common/watchdog.h"
#include "zonutil.h"

namespace {
TEST(ZonGUIDText, RoundTrip) {
  char text[260];
  std::memset(text, 'Z', sizeof text);
  const GUID zero{};
  EXPECT_TRUE(ZonStringFromGUID(&zero, text));
  EXPECT_STREQ(text, "{00000000-0000-0000-0000-000000000000}");
  GUID back;
  // The GUID expected back is all zeros, so the variable starts with other bytes; otherwise a call
  // that wrote nothing could go unnoticed.
  std::memset(&back, 0xAB, sizeof back);
  EXPECT_TRUE(ZonGUIDFromString(text, &back));
  EXPECT_EQ(std::memcmp(&back, &zero, sizeof back), 0);

  const GUID some{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  EXPECT_TRUE(ZonStringFromGUID(&some, text));
  // The first three fields print as numbers and the last eight bytes in memory order, split two
  // and six. The lower-case form below must parse to the same bytes.
  EXPECT_STREQ(text, "{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  EXPECT_TRUE(ZonGUIDFromString("{12345678-9abc-def0-0123-456789abcdef}", &back));
  EXPECT_EQ(std::memcmp(&back, &some, sizeof back), 0);
}

TEST(ZonGUIDText, NotAGuid) {
  GUID g;
  std::memset(&g, 0x5A, sizeof g);
  GUID before = g;
  const std::string long_text(300, '{');
  // The second text is one digit short in its last group, and the last one is 300 characters long,
  // far beyond a GUID's 38. A failed parse must leave the output as it was.
  for (const char* text : {"not a guid", "{12345678-9ABC-DEF0-0123-456789ABCDE}", "", long_text.c_str()}) {
    SCOPED_TRACE(std::string(text).substr(0, 40));
    EXPECT_FALSE(ZonGUIDFromString(text, &g));
    EXPECT_EQ(std::memcmp(&g, &before, sizeof g), 0);
  }
  SetLastError(0);
  EXPECT_FALSE(ZonGUIDFromString(nullptr, &g));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  char text[260];
  EXPECT_FALSE(ZonStringFromGUID(nullptr, text));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

// The first value that rand() of the Microsoft C runtime gives after srand(s). Unsigned arithmetic
// wraps at 32 bits, and the result has 15 bits, so it runs from 0 to 32767. For s = 0 it is
// 2531011 >> 16, which is 38.
DWORD lcg_first(DWORD s) { return ((s * 214013u + 2531011u) >> 16) & 0x7FFF; }

TEST(ZonGetRandomNumber, ReseedsFromTheClockEveryCall) {
  // The expected numbers depend on the current second, so an attempt counts only when the clock
  // reads the same before and after the calls. Five attempts make a run of bad luck unlikely to
  // fail the test.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const DWORD t0 = static_cast<DWORD>(std::time(nullptr));
    // The low 16 bits of 65536 are zero, so it must act like 0. From 0x12345 only 0x2345 is left
    // to be added to the time.
    const DWORD a = ZonGetRandomNumber(0), b = ZonGetRandomNumber(65536), c = ZonGetRandomNumber(0x12345);
    const DWORD t1 = static_cast<DWORD>(std::time(nullptr));
    if (t0 != t1) continue;  // a second boundary fell between the calls
    EXPECT_EQ(a, b) << "only the low 16 bits of the seed count";
    EXPECT_EQ(a, lcg_first(t0));
    EXPECT_EQ(c, lcg_first(t0 + 0x2345));
    EXPECT_LE(c, 32767u);
    return;
  }
  FAIL() << "could not make the calls within one second";
}

// Atomic because the worker thread writes it while the test's thread reads it.
std::atomic<int> g_ran{0};
DWORD WINAPI worker(void* p) {
  g_ran = *static_cast<int*>(p);
  return 7;
}

TEST(ZonStartThread, RunsTheRoutineWithItsParameter) {
  int param = 1234;
  DWORD id = 0;
  HANDLE h = ZonStartThread(&param, worker, &id);
  ASSERT_NE(h, nullptr);
  // The worker reads param through a pointer, so the test must wait for it to finish before
  // changing param or leaving the function.
  ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(g_ran.load(), 1234);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(id, GetThreadId(h));
  EXPECT_NE(id, 0u);
  CloseHandle(h);

  param = 99;
  // The thread id is optional. The new parameter value shows that the routine ran again and that
  // the result is not left from the first run.
  h = ZonStartThread(&param, worker, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(g_ran.load(), 99);
  CloseHandle(h);
  SetLastError(0);
  EXPECT_EQ(ZonStartThread(&param, nullptr, &id), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(ZonSendEmail, AddressBound) {
  // One character over the longest accepted address, which OpensTheMailtoTarget sends with 252.
  const std::string too_long(253, 'a');
  SetLastError(0);
  EXPECT_FALSE(ZonSendEmail(too_long.c_str()));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  SetLastError(0);
  EXPECT_FALSE(ZonSendEmail(nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

bool wait_for_file(const std::string& path, DWORD ms) {
  const DWORD start = GetTickCount();
  // Unsigned subtraction gives the right elapsed time even if the tick counter wraps. Success
  // means that the file exists, not that its content is complete.
  while (GetTickCount() - start < ms) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}

TEST(ZonBrowseWeb, OpensTheTargetThroughTheShell) {
  testing_support::TempDir dir;
  const std::string marker = dir.path() + "\\opened.txt";
  const std::string script = dir.file("open.bat", "@echo opened> \"" + marker + "\"\r\n");
  EXPECT_TRUE(ZonBrowseWeb(script.c_str()));
  // The call returns without waiting for the script, so the marker is polled for up to 20 seconds.
  EXPECT_TRUE(wait_for_file(marker, 20000)) << "the script did not run";
  Sleep(300);  // let the script's shell let go of the folder
  SetLastError(0);
  EXPECT_FALSE(ZonBrowseWeb(nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(ZonBrowseWeb, MissingTargetFails) {
  testing_support::TempDir dir;
  // The shell may tell the user in a message box; the watchdog answers it.
  DialogWatchdog dog(DialogWatchdog::cancel, 3000);
  EXPECT_FALSE(ZonBrowseWeb((dir.path() + "\\missing.htm").c_str()));
}

// The mail handler's command, replaced for one test by a script that records what it
// was given (so no mail program starts), and put back afterwards whatever happens.
class MailHandlerGuard {
public:
  explicit MailHandlerGuard(const std::string& command) {
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kKey, 0, KEY_ALL_ACCESS, &key_) != ERROR_SUCCESS) {
      // A null key tells the destructor and active() that nothing was opened.
      key_ = nullptr;
      return;
    }
    DWORD size = sizeof old_;
    had_ = RegQueryValueExA(key_, nullptr, nullptr, &type_, reinterpret_cast<BYTE*>(old_), &size) == ERROR_SUCCESS;
    old_size_ = size;
    set_ = RegSetValueExA(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                          static_cast<DWORD>(command.size() + 1)) == ERROR_SUCCESS;
  }
  ~MailHandlerGuard() {
    if (!key_) return;
    // The old bytes go back with their own type and size. A command stored as REG_EXPAND_SZ would
    // lose the expansion of its variables if it came back as REG_SZ.
    if (had_) RegSetValueExA(key_, nullptr, 0, type_, reinterpret_cast<const BYTE*>(old_), old_size_);
    else RegDeleteValueA(key_, nullptr);
    RegCloseKey(key_);
  }
  // A test must check this before sending; if the command was not replaced, the user's real mail
  // program could start.
  bool active() const { return key_ && set_; }

private:
  static constexpr const char* kKey = "mailto\\shell\\open\\command";
  HKEY key_ = nullptr;
  bool had_ = false, set_ = false;
  DWORD type_ = REG_SZ, old_size_ = 0;
  char old_[1024] = {};
};

// Sharing for writing lets the file be opened while the script still has it open. A file that
// cannot be opened or read gives an empty string, which the caller can simply retry. At most 512
// bytes are read.
std::string read_file(const std::string& path) {
  std::string out;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  char buf[512];
  DWORD n = 0;
  if (ReadFile(h, buf, sizeof buf, &n, nullptr)) out.assign(buf, n);
  CloseHandle(h);
  return out;
}

TEST(ZonSendEmail, OpensTheMailtoTarget) {
  testing_support::TempDir dir;
  const std::string marker = dir.path() + "\\mail.txt";
  char cmd[MAX_PATH];
  GetSystemDirectoryA(cmd, MAX_PATH);
  // The shell puts the mailto target in place of %1, so echo records exactly what the handler was
  // given.
  MailHandlerGuard guard(std::string(cmd) + "\\cmd.exe /c echo %1> \"" + marker + "\"");
  if (!guard.active()) GTEST_SKIP() << "no mail handler registered to replace";
  // "@example.org" takes 12 characters, which leaves 240 for the name.
  const std::string address(252 - 12, 'a');
  EXPECT_TRUE(ZonSendEmail((address + "@example.org").c_str()));  // 252 characters: the longest
  ASSERT_TRUE(wait_for_file(marker, 20000));
  std::string got;
  // The redirection creates the file before echo has written to it. This loop rereads it for about
  // two seconds until the line's end shows that the text is complete.
  for (int i = 0; i < 40 && got.find('\n') == std::string::npos; ++i, Sleep(50)) got = read_file(marker);
  EXPECT_EQ(got.substr(0, got.find_first_of(" \r\n")), "mailto:" + address + "@example.org");
  Sleep(300);  // let the script's shell let go of the folder
}

TEST(ZonDisplayControlHelp, BindsTheViewerAtRunTime) {
  // This holds only while nothing earlier in the process has loaded the viewer, so a test that
  // does so must not run before this one.
  EXPECT_EQ(GetModuleHandleA("hhctrl.ocx"), nullptr) << "the viewer must not be linked";
  SetLastError(0);
  EXPECT_EQ(ZonDisplayControlHelp(nullptr, GetModuleHandleA(nullptr), nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  HELPINFO hi{};
  hi.cbSize = sizeof hi;
  hi.iContextType = HELPINFO_WINDOW;
  hi.iCtrlId = 1;
  hi.MousePos = POINT{100, 100};
  // What the popup call answers is the viewer's; this platform's viewer shows no text
  // popups. The binding itself must have happened, once.
  HWND popup = ZonDisplayControlHelp(nullptr, GetModuleHandleA(nullptr), &hi);
  EXPECT_NE(GetModuleHandleA("hhctrl.ocx"), nullptr);
  if (popup) DestroyWindow(popup);
  HWND again = ZonDisplayControlHelp(nullptr, GetModuleHandleA(nullptr), &hi);
  // The second call must agree with the first, whether both give a window or both give null.
  EXPECT_EQ(again == nullptr, popup == nullptr);
  if (again) DestroyWindow(again);
}
}  // namespace
