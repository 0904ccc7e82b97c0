// Helpers of the korlib tests: sample paths in Windows form, temporary files from
// fixture bytes, and a context that closes itself.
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
}  // namespace kortest
