#include "korlib/system/probe16_walk.h"

#include <cstring>
#include <new>

#include "korlib/file/byte_view.h"

namespace kor::probe16 {
using kor::ByteView;
namespace {
constexpr char kProgram[] = "korprobe16.exe ";
}  // namespace

// One block per walk: this header, then the record buffer of the walk's record size.
struct Walk {
  char path[kPath];     // the result file, deleted when the walk ends
  void* file;           // open result file, null when not open
  bool have_file_name;  // the temporary file exists and is ours to delete
  std::uint8_t* buffer() noexcept { return reinterpret_cast<std::uint8_t*>(this) + sizeof(Walk); }
};

std::uint32_t record_size(Kind kind) noexcept {
  switch (kind) {
  case Kind::tasks: return kTaskRecord;
  case Kind::modules: return kModuleRecord;
  case Kind::heap: return kHeapRecord;
  }
  return kHeapRecord;
}

const char* walk_command(Kind kind) noexcept {
  switch (kind) {
  case Kind::tasks: return "/TASKENTRY /FILE:";
  case Kind::modules: return "/MODULEENTRY /FILE:";
  case Kind::heap: return "/GLOBALENTRY /FILE:";
  }
  return "";
}

Status format_command_line(std::string_view command, char* out) noexcept {
  const std::size_t prefix = sizeof(kProgram) - 1;
  if (prefix + command.size() >= kPath) return suite::kFilenameTooLong;
  std::memcpy(out, kProgram, prefix);
  if (!command.empty()) std::memcpy(out + prefix, command.data(), command.size());
  out[prefix + command.size()] = 0;
  return suite::kOk;
}

Status walk_command_line(Kind kind, const char* result_path, char* out) noexcept {
  char command[kPath * 2];
  const std::string_view head = walk_command(kind);
  const std::size_t path_len = strnlen(result_path, kPath);
  if (path_len >= kPath) return suite::kFilenameTooLong;
  std::memcpy(command, head.data(), head.size());
  std::memcpy(command + head.size(), result_path, path_len);  // unchanged, without quotes
  return format_command_line(std::string_view(command, head.size() + path_len), out);
}

Status terminate_command_line(std::uint16_t task, char* out) noexcept {
  char command[32] = "/TASKTERM:";
  std::size_t n = std::strlen(command);
  char digits[8];
  std::size_t d = 0;
  unsigned v = task;
  do {
    digits[d++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (d) command[n++] = digits[--d];
  return format_command_line(std::string_view(command, n), out);
}

namespace {
// Reads exactly one record. A short read at the end of the file is the end of the
// list, so a trailing partial record is never handed out.
Status read_record(ProbeHost& host, void* file, std::uint8_t* buffer, std::uint32_t size) noexcept {
  std::uint32_t got = 0;
  if (host.read(file, buffer, size, got) != suite::kOk) return suite::kReadFault;
  if (got == size) return suite::kOk;
  if (got > size) return suite::kReadFault;
  // A stream read that stops short without an error has met the end of the file.
  return suite::kEndOfList;
}

void copy_out(const std::uint8_t* from, std::uint8_t* record, std::uint32_t size) noexcept {
  std::memcpy(record, from, size - kCursorSize);  // the cursor word keeps its value
}

// Releases everything a walk (or a failed first call) holds.
void release_walk(ProbeHost& host, Walk* w) noexcept {
  if (!w) return;
  if (w->file) host.close(w->file);
  w->file = nullptr;
  if (w->have_file_name) host.remove(w->path);
  host.release(w);
}

Status start(ProbeHost& host, Kind kind, Walk* w, std::uint32_t size) noexcept {
  if (auto st = host.temp_file(w->path)) return st;
  if (strnlen(w->path, kPath) >= kPath) {
    w->path[kPath - 1] = 0;  // never trust an unterminated buffer; the name is unusable
    return suite::kFilenameTooLong;
  }
  w->have_file_name = true;
  char line[kPath];
  if (auto st = walk_command_line(kind, w->path, line)) return st;
  if (auto st = host.run(line)) return st;
  void* file = nullptr;
  if (auto st = host.open(w->path, file)) return st;
  w->file = file;
  return read_record(host, w->file, w->buffer(), size);
}
}  // namespace

bool next(ProbeHost& host, Kind kind, Walk*& cursor, std::uint8_t* record, Status& error) noexcept {
  error = suite::kOk;
  if (!record) {
    error = suite::kInvalidParameter;
    return false;
  }
  const std::uint32_t size = record_size(kind);
  if (!cursor) {
    void* block = host.alloc(sizeof(Walk) + size);
    if (!block) {
      error = suite::kOutOfMemory;
      return false;
    }
    Walk* w = new (block) Walk{};
    if (start(host, kind, w, size) != suite::kOk) {
      // A probe that cannot be run or that writes nothing is an empty list.
      release_walk(host, w);
      return false;
    }
    copy_out(w->buffer(), record, size);
    cursor = w;
    return true;
  }
  const Status st = read_record(host, cursor->file, cursor->buffer(), size);
  if (st == suite::kOk) {
    copy_out(cursor->buffer(), record, size);
    return true;
  }
  end(host, cursor);
  error = st == suite::kEndOfList ? suite::kOk : st;
  return false;
}

void end(ProbeHost& host, Walk*& cursor) noexcept {
  release_walk(host, cursor);
  cursor = nullptr;
}

Status terminate(ProbeHost& host, const std::uint8_t* task_record) noexcept {
  if (!task_record) return suite::kInvalidParameter;
  const std::uint16_t task = ByteView(task_record, kTaskRecord).get16(offsetof(KorTaskEntry, task_handle));
  char line[kPath];
  if (auto st = terminate_command_line(task, line)) return st;
  return host.run(line);
}

bool module_name_is(const std::uint8_t* record, std::string_view name) noexcept {
  const char* field = reinterpret_cast<const char*>(record + offsetof(KorModule16Entry, module_name));
  const std::size_t len = strnlen(field, sizeof(KorModule16Entry::module_name));
  if (len != name.size()) return false;
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::size_t i = 0; i < len; ++i)
    if (fold(field[i]) != fold(name[i])) return false;
  return true;
}

bool find_module(ProbeHost& host, const char* name, char* path_out) noexcept {
  if (!name || !path_out) return false;
  const std::string_view wanted(name, strnlen(name, kPath));
  std::uint8_t record[kModuleRecord] = {};
  Walk* cursor = nullptr;
  Status error = suite::kOk;
  bool found = false;
  while (!found && next(host, Kind::modules, cursor, record, error)) {
    if (!module_name_is(record, wanted)) continue;
    const char* path = reinterpret_cast<const char*>(record + offsetof(KorModule16Entry, module_path));
    const std::size_t len = strnlen(path, sizeof(KorModule16Entry::module_path));
    // A path that fills its field without a terminator may have been cut: not usable.
    if (len >= sizeof(KorModule16Entry::module_path)) continue;
    std::memcpy(path_out, path, len);
    path_out[len] = 0;
    found = true;
  }
  end(host, cursor);
  return found;
}
}  // namespace kor::probe16
