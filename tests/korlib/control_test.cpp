// Program control with fixtures of our own: DLLs whose registration entry points
// succeed, fail, leave a last error or fault; a DLL that carries only a type
// library; a program that registers on /regserver; a window program to start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "korlib/kor_util.h"
#include "korlib/reg_scratch.h"
#include "pelfile.h"

using kortest::Ctx;

namespace {
std::string bin_file(const std::string& name) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string p = exe;
  return p.substr(0, p.find_last_of('\\') + 1) + name;
}

// A DWORD under HKCU\Software\SuiteTests\<key>, or -1 when it is not there.
long long mark(const char* key, const char* name) {
  DWORD v = 0, n = sizeof v;
  const std::string path = std::string("Software\\SuiteTests\\") + key;
  if (RegGetValueA(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, &v, &n)) return -1;
  return v;
}
void clear_marks() {
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\SuiteTests\\RegFixture");
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\SuiteTests\\RegServer");
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\SuiteTests");
}
struct Marks {
  Marks() { clear_marks(); }
  ~Marks() { clear_marks(); }
};

TEST(KorRegister, DllEntryPointsJudgedByResultAndLastError) {
  Marks marks;
  const struct {
    int mode;
    DWORD reg;
    BOOL ok;
    long long mark;  // what the entry point left; -1: it never got to its end
  } rows[] = {
      {1, 1, TRUE, 1},  {1, 0, TRUE, 0},   // success, whatever stale error came before
      {2, 1, FALSE, 1},                    // failure result with last error 0
      {3, 1, FALSE, 1},                    // success result, but a last error left behind
      {4, 1, FALSE, -1}, {4, 0, FALSE, -1},  // a fault inside: caught, a failure
  };
  for (const auto& r : rows) {
    const std::string dll = bin_file("kor_reg_fixture" + std::to_string(r.mode) + ".dll");
    for (bool by_ref : {false, true}) {
      SCOPED_TRACE("mode " + std::to_string(r.mode) + (r.reg ? " register" : " unregister") +
                   (by_ref ? " by reference" : " by context"));
      clear_marks();
      Ctx ctx(dll);
      ASSERT_TRUE(ctx.get()) << ctx.error();
      const DWORD ref = by_ref ? PelRegisterFileRef(dll.c_str()) : 0;
      SetLastError(ERROR_ACCESS_DENIED);  // a stale error must not decide anything
      const BOOL ok = KorRegister(by_ref ? nullptr : ctx.get(), ref, r.reg);
      const DWORD err = GetLastError();
      if (by_ref) PelReleaseFileRef(ref);
      EXPECT_EQ(ok, r.ok);
      EXPECT_EQ(err, r.ok ? 0u : KOR_ERROR_REGISTER_NOTHING);
      EXPECT_EQ(mark("RegFixture", std::to_string(r.mode).c_str()), r.mark);
      EXPECT_FALSE(GetModuleHandleA(dll.c_str())) << "the library is freed again";
    }
  }
}

TEST(KorRegister, TypeLibrariesRegisterButDoNotUnregister) {
  kortest::ScratchRoot classes(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(classes.ok());
  const std::string lib = "TypeLib\\{5E0A1C00-1234-4A5B-9C0D-00000000A001}\\1.0";
  const std::string files[] = {bin_file("kor_typelib_only.dll"), bin_file("kor_fixture_v10_0.tlb")};
  for (const auto& f : files) {
    SCOPED_TRACE(f);
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "TypeLib");
    Ctx ctx(f);
    ASSERT_TRUE(ctx.get()) << ctx.error();
    SetLastError(0xDEADBEEF);
    EXPECT_TRUE(KorRegister(ctx, 0, 1)) << GetLastError();
    EXPECT_EQ(GetLastError(), 0u);
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, lib.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS) << "registered";
    if (k) RegCloseKey(k);
    SetLastError(0);
    EXPECT_FALSE(KorRegister(ctx, 0, 0)) << "unregistering does nothing with type libraries";
    EXPECT_EQ(GetLastError(), KOR_ERROR_REGISTER_NOTHING);
  }
}

TEST(KorRegister, ExecutablesBySwitch) {
  Marks marks;
  const std::string exe = bin_file("kor_regserver_fixture.exe");
  Ctx ctx(exe);
  ASSERT_TRUE(ctx.get()) << ctx.error();
  for (DWORD reg : {1u, 0u}) {
    SCOPED_TRACE(reg);
    SetLastError(0xDEADBEEF);
    ASSERT_TRUE(KorRegister(ctx, 0, reg));
    EXPECT_EQ(GetLastError(), 0u);
    // The wait ends once the program is idle or gone; it marks before it ends.
    long long state = -1;
    for (int i = 0; i < 100 && state != reg; ++i) {
      state = mark("RegServer", "state");
      if (state != reg) Sleep(100);
    }
    EXPECT_EQ(state, static_cast<long long>(reg));
  }
  // A program without the switch text starts nothing.
  kortest::TempFile plain(fixtures::PeBuilder().build(), "plain.exe");
  Ctx other(plain.path());
  ASSERT_TRUE(other.get());
  EXPECT_FALSE(KorRegister(other, 0, 1));
  EXPECT_EQ(GetLastError(), KOR_ERROR_REGISTER_NOTHING);
}

TEST(KorRegister, UnresolvedReferenceAndUnopenableFile) {
  SetLastError(0);
  EXPECT_FALSE(KorRegister(nullptr, 0xFFFFFF, 1));
  EXPECT_NE(GetLastError(), 0u);
  kortest::TempFile text(std::string(100, 't'), "notes.txt");
  const DWORD ref = PelRegisterFileRef(text.path().c_str());
  ASSERT_NE(ref, 0u);
  EXPECT_FALSE(KorRegister(nullptr, ref, 1));
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_EXECUTABLE);
  PelReleaseFileRef(ref);
}

TEST(KorLoad, LoadsOnceMoreEachTime) {
  const std::string dll = bin_file("kor_version_fixture.dll");
  ASSERT_FALSE(GetModuleHandleA(dll.c_str()));
  SetLastError(0xDEADBEEF);
  ASSERT_TRUE(KorLoad(nullptr, dll.c_str()));
  EXPECT_EQ(GetLastError(), 0u);
  Ctx ctx(dll);
  ASSERT_TRUE(KorLoad(ctx, nullptr));
  HMODULE h = GetModuleHandleA(dll.c_str());
  ASSERT_TRUE(h);
  FreeLibrary(h);
  EXPECT_TRUE(GetModuleHandleA(dll.c_str())) << "the second load holds it";
  FreeLibrary(h);
  EXPECT_FALSE(GetModuleHandleA(dll.c_str()));

  kortest::TempFile text(std::string(100, 't'), "not_a_library.dll");
  EXPECT_FALSE(KorLoad(nullptr, text.path().c_str()));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_BAD_FORMAT});
  EXPECT_FALSE(KorLoad(nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

// The helper writes its process id into the file once its window exists.
DWORD started_pid(const std::string& file, int tries) {
  for (int i = 0; i < tries; ++i) {
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      char buf[32] = {};
      DWORD n = 0;
      ReadFile(h, buf, sizeof buf - 1, &n, nullptr);
      CloseHandle(h);
      if (n) return std::strtoul(buf, nullptr, 10);
    }
    if (i + 1 < tries) Sleep(100);
  }
  return 0;
}

// The handles this process holds, counted by asking the platform about each handle
// value (the platform's own handle count answers 0 here).
unsigned open_handles() {
  unsigned n = 0;
  for (ULONG_PTR h = 4; h < 0x10000; h += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags)) ++n;
  }
  return n;
}

// Closes the helpers' windows (their programs end after that, on their own time).
void close_helpers() {
  for (int i = 0; i < 100; ++i) {
    HWND w = FindWindowA("KorGuiHelper", nullptr);
    if (!w) return;
    PostMessageA(w, WM_CLOSE, 0, 0);
    for (int k = 0; k < 500 && IsWindow(w); ++k) Sleep(10);
  }
}

TEST(KorExecute, StartsWithAndWithoutWaiting) {
  testing_support::TempDir dir;
  const std::string helper = bin_file("kor_gui_helper.exe");

  const std::string waited = dir.path() + "\\waited.txt";
  SetLastError(0xDEADBEEF);
  ASSERT_TRUE(KorExecute(nullptr, helper.c_str(), waited.c_str(), 1));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_NE(started_pid(waited, 1), 0u) << "waiting returns once the program waits for input";
  close_helpers();

  // Further starts, with a context and without waiting: the shell's process
  // handles are closed, so the process holds no more handles than before.
  Ctx ctx(helper);
  const unsigned before = open_handles();
  ASSERT_TRUE(ctx.get());
  for (int i = 0; i < 3; ++i) {
    const std::string later = dir.path() + "\\later" + std::to_string(i) + ".txt";
    ASSERT_TRUE(KorExecute(ctx, nullptr, later.c_str(), 0));
    EXPECT_NE(started_pid(later, 100), 0u);
    close_helpers();
  }
  EXPECT_EQ(open_handles(), before);

  SetLastError(0);
  EXPECT_FALSE(KorExecute(nullptr, "no_such_program_anywhere.exe", nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
  EXPECT_FALSE(KorExecute(nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}
}  // namespace
