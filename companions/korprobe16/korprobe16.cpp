// korprobe16: the stand-in for the 16-bit probe program. It takes one command:
//   /TASKENTRY /FILE:path     write the 16-bit tasks to path (299-byte records)
//   /MODULEENTRY /FILE:path   write the 16-bit modules (280-byte records)
//   /GLOBALENTRY /FILE:path   write the global-heap blocks (29-byte records)
//   /TASKTERM:n               end the 16-bit task with handle n
// A 32-bit program cannot reach a 16-bit subsystem, so on its own it reports empty
// lists. For tests, KORPROBE16_REPLAY may name a folder of recorded lists:
// tasks.bin, modules.bin and globalheap.bin are copied byte for byte into the result
// file (a missing one is an empty list), /TASKTERM removes the task's records from
// tasks.bin, and every command line received is appended to commands.log there.
// Exit codes: 0 done, 1 no such task, 2 unknown command, 3 a file could not be written.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/handle_win.h"

namespace {
constexpr DWORD kTaskRecord = 299;

std::string replay_folder() {
  char buf[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("KORPROBE16_REPLAY", buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return buf;
}

bool read_all(const std::string& path, std::string& out) {
  out.clear();
  const suite::UniqueFile h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return false;
  char buf[65536];
  DWORD n = 0;
  bool ok = true;
  while ((ok = ReadFile(h.get(), buf, sizeof buf, &n, nullptr) != 0) && n) out.append(buf, n);
  return ok;
}

bool write_all(const std::string& path, const std::string& bytes, DWORD disposition = CREATE_ALWAYS) {
  const suite::UniqueFile h(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, 0, nullptr));
  if (!h) return false;
  if (disposition == OPEN_ALWAYS) SetFilePointer(h.get(), 0, nullptr, FILE_END);
  DWORD n = 0;
  return bytes.empty() || (WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) &&
                           n == bytes.size());
}

// The command follows the program name (quoted or not) and one blank.
const char* command_of(const char* line) {
  if (*line == '"') {
    ++line;
    while (*line && *line != '"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != ' ' && *line != '\t') ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

int list(const std::string& replay, const char* source, const char* result_path) {
  std::string bytes;
  if (!replay.empty()) read_all(replay + "\\" + source, bytes);  // no recording: an empty list
  return write_all(result_path, bytes) ? 0 : 3;
}

int terminate(const std::string& replay, const char* number) {
  char* end = nullptr;
  const unsigned long task = std::strtoul(number, &end, 10);
  if (end == number || *end || task > 0xFFFF) return 2;
  if (replay.empty()) return 1;
  const std::string path = replay + "\\tasks.bin";
  std::string bytes, kept;
  if (!read_all(path, bytes)) return 1;
  bool found = false;
  std::size_t pos = 0;
  for (; pos + kTaskRecord <= bytes.size(); pos += kTaskRecord) {
    const auto handle = static_cast<unsigned>(static_cast<unsigned char>(bytes[pos + 1]) |
                                              static_cast<unsigned char>(bytes[pos + 2]) << 8);
    if (handle == task) found = true;
    else kept.append(bytes, pos, kTaskRecord);
  }
  kept.append(bytes, pos, std::string::npos);  // a recorded partial tail stays as it was
  if (!found) return 1;
  return write_all(path, kept) ? 0 : 3;
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const char* line = GetCommandLineA();
  const std::string replay = replay_folder();
  if (!replay.empty()) write_all(replay + "\\commands.log", std::string(line) + "\r\n", OPEN_ALWAYS);
  const char* cmd = command_of(line);
  if (starts_with(cmd, "/TASKENTRY /FILE:")) return list(replay, "tasks.bin", cmd + 17);
  if (starts_with(cmd, "/MODULEENTRY /FILE:")) return list(replay, "modules.bin", cmd + 19);
  if (starts_with(cmd, "/GLOBALENTRY /FILE:")) return list(replay, "globalheap.bin", cmd + 19);
  if (starts_with(cmd, "/TASKTERM:")) return terminate(replay, cmd + 10);
  return 2;
}
