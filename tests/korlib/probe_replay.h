// Recorded 16-bit lists for the probe stand-in (korprobe16.exe beside korlib.dll):
// records built field by field, and a replay folder named by KORPROBE16_REPLAY for
// the length of a test, where the stand-in also logs every command line.
#pragma once
#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/win_temp.h"
#include "korlib.h"

namespace probe_replay {
using testing_support::TempDir;

inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

template <class R>
std::string bytes_of(const R& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

template <class R>
std::string data_part(const R& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r - 4);
}

inline KorTaskEntry task(WORD handle, WORD parent, WORD owner, const char* path) {
  KorTaskEntry t;
  std::memset(&t, 0, sizeof t);
  t.probe_0 = 0xA5;
  t.task_handle = handle;
  t.parent_handle = parent;
  t.probe_5[0] = 0x5A;
  t.second_owner = owner;
  for (int i = 0; i < 26; ++i) t.probe_9[i] = static_cast<BYTE>(handle + i);
  std::strcpy(t.exe_path, path);
  t.cursor = 0xFFFFFFFF;  // the probe's cursor bytes are never read
  return t;
}

inline KorModule16Entry module(WORD handle, const char* name, const char* path) {
  KorModule16Entry m;
  std::memset(&m, 0, sizeof m);
  m.probe_0[0] = 0x11;
  m.module_handle = handle;
  m.probe_4[1] = 0x22;
  std::strncpy(m.module_name, name, sizeof m.module_name);
  std::strcpy(m.module_path, path);
  return m;
}

inline KorHeapEntry16 block(WORD owner, BYTE fill) {
  KorHeapEntry16 h;
  std::memset(&h, 0, sizeof h);
  h.probe_0 = fill;
  h.owner_handle = owner;
  std::memset(h.probe_3, fill, sizeof h.probe_3);
  return h;
}

// A replay folder for the stand-in for the length of a test.
class Replay {
public:
  Replay() { SetEnvironmentVariableA("KORPROBE16_REPLAY", dir_.path().c_str()); }
  ~Replay() { SetEnvironmentVariableA("KORPROBE16_REPLAY", nullptr); }
  void put(const char* name, const std::string& bytes) const { dir_.file(name, bytes); }
  std::string get(const char* name) const { return read_file(dir_.path() + "\\" + name); }
  std::vector<std::string> commands() const {
    std::vector<std::string> lines;
    std::istringstream in(get("commands.log"));
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    return lines;
  }
  // The result file named by the n-th walk command.
  std::string result_file(std::size_t n) const {
    const auto c = commands();
    if (n >= c.size()) return {};
    const auto at = c[n].find("/FILE:");
    return at == std::string::npos ? std::string() : c[n].substr(at + 6);
  }

private:
  TempDir dir_;
};

}  // namespace probe_replay
