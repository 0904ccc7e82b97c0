// Helpers of the korlib tests: sample paths in Windows form, temporary files from
// fixture bytes, a context that closes itself, and a run of kordump.
#pragma once
#include <windows.h>

#include <string>

#include "common/win_temp.h"
#include "fixtures/pe_builder.h"
#include "korlib.h"

namespace kortest {
inline std::string backslashes(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}
inline std::string sample(const char* rel) { return backslashes(std::string("Z:") + SAMPLES_DIR + "/" + rel); }

inline std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Opens a copy of the path (KorOpen edits its argument) and closes at scope end.
class Ctx {
public:
  explicit Ctx(const std::string& path) {
    std::string p = path;
    ctx_ = KorOpen(p.data());
    error_ = GetLastError();
  }
  ~Ctx() {
    if (ctx_) KorClose(ctx_);
  }
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;
  KorContext* get() const { return ctx_; }
  operator KorContext*() const { return ctx_; }
  DWORD error() const { return error_; }

private:
  KorContext* ctx_ = nullptr;
  DWORD error_ = 0;
};

// A file of fixture bytes in a fresh temporary folder.
class TempFile {
public:
  explicit TempFile(const fixtures::Bytes& bytes, const std::string& name = "image.exe")
      : path_(dir_.file(name, bytes)) {}
  const std::string& path() const { return path_; }
  const std::string& folder() const { return dir_.path(); }
  std::string add(const std::string& name, const fixtures::Bytes& bytes) const { return dir_.file(name, bytes); }

private:
  testing_support::TempDir dir_;
  std::string path_;
};
// kordump, the command-line explorer beside the test program.
struct ToolRun {
  DWORD exit_code = 0xFFFFFFFF;
  std::string out;
};
inline ToolRun kordump(const std::string& args) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string dir = exe;
  dir = dir.substr(0, dir.find_last_of('\\') + 1);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE rd, wr;
  ToolRun r;
  if (!CreatePipe(&rd, &wr, &sa, 0)) return r;
  SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = wr;
  si.hStdError = wr;
  PROCESS_INFORMATION pi{};
  std::string cmd = "\"" + dir + "kordump.exe\" " + args;
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(rd);
    CloseHandle(wr);
    return r;
  }
  CloseHandle(wr);
  char buf[4096];
  DWORD n;
  while (ReadFile(rd, buf, sizeof buf, &n, nullptr) && n) r.out.append(buf, n);
  WaitForSingleObject(pi.hProcess, 30000);
  GetExitCodeProcess(pi.hProcess, &r.exit_code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(rd);
  return r;
}
}  // namespace kortest
