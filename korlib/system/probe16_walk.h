// The 16-bit walks run an outside probe program once, at their first call, and then
// hand out the fixed-size records of the file it wrote. This is the portable part:
// the command lines, the walk's state machine and the record reading rules. The
// platform (heap, temporary file, starting the probe, file reads) comes in through
// ProbeHost, so the same logic runs in the DLL and in the native tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/status.h"
#include "korlib_records.h"

namespace kor::probe16 {
using suite::Status;

inline constexpr std::uint32_t kPath = KOR_PATH;  // result-file path and command-line buffers

enum class Kind : std::uint8_t { tasks, modules, heap };

// The records the probe writes and korlib hands out (korlib_records.h).
inline constexpr std::uint32_t kTaskRecord = sizeof(KorTaskEntry);
inline constexpr std::uint32_t kModuleRecord = sizeof(KorModule16Entry);
inline constexpr std::uint32_t kHeapRecord = sizeof(KorHeapEntry16);
inline constexpr std::uint32_t kCursorSize = sizeof(KorTaskEntry::cursor);  // the record's last bytes
static_assert(offsetof(KorTaskEntry, cursor) == kTaskRecord - kCursorSize &&
              offsetof(KorModule16Entry, cursor) == kModuleRecord - kCursorSize &&
              offsetof(KorHeapEntry16, cursor) == kHeapRecord - kCursorSize);

std::uint32_t record_size(Kind kind) noexcept;
// The probe's command for a walk, up to and including "/FILE:".
const char* walk_command(Kind kind) noexcept;

// "korprobe16.exe " + command in a buffer of kPath bytes. A command line that would
// not fit is refused (kFilenameTooLong) rather than cut: a cut result-file path
// would send the probe's output somewhere else.
[[nodiscard]] Status format_command_line(std::string_view command, char* out) noexcept;
[[nodiscard]] Status walk_command_line(Kind kind, const char* result_path, char* out) noexcept;
[[nodiscard]] Status terminate_command_line(std::uint16_t task, char* out) noexcept;

// What the walks need from the platform. Statuses are the platform's error codes.
class ProbeHost {
public:
  virtual void* alloc(std::size_t bytes) noexcept = 0;  // zero-filled, null on failure
  virtual void release(void* block) noexcept = 0;
  virtual Status temp_file(char* path) noexcept = 0;  // creates a new file, path[kPath]
  virtual Status run(char* command_line) noexcept = 0;  // starts the probe, waits for its end
  // Opens the result file for reading: 2 when it does not exist, 5 when access is
  // refused, 110 otherwise.
  virtual Status open(const char* path, void*& file) noexcept = 0;
  // Reads up to `bytes`; fewer with kOk means the file ended.
  virtual Status read(void* file, void* buffer, std::uint32_t bytes, std::uint32_t& got) noexcept = 0;
  virtual void close(void* file) noexcept = 0;
  virtual void remove(const char* path) noexcept = 0;

protected:
  ~ProbeHost() = default;
};

struct Walk;  // private state behind a record's cursor word

// One enumeration call. `cursor` is the walk's state (null before the first call and
// again once the walk has ended). `record` is the caller's record of record_size(kind)
// bytes; on true every byte but the cursor word holds the next entry. On false the
// walk is over and `error` is the last-error value to report: 0 for the end of the
// list (and for any failure of the first call, which looks like an empty list),
// kOutOfMemory when the state cannot be had, kReadFault for a short read before the
// end of the file.
bool next(ProbeHost& host, Kind kind, Walk*& cursor, std::uint8_t* record, Status& error) noexcept;

// Ends a walk early: closes and deletes the result file and releases the state.
// Harmless on a null cursor.
void end(ProbeHost& host, Walk*& cursor) noexcept;

// Runs the probe to end the task of a task record (handle at offset 1). kOk when the
// probe was run, else the platform's error from starting it.
[[nodiscard]] Status terminate(ProbeHost& host, const std::uint8_t* task_record) noexcept;

// Walks the running 16-bit modules for the first whose name equals `name` (ASCII
// letters compared without case) and copies its path (bounded by its field) into
// path_out[kPath]. False when none matches or the probe gave nothing.
bool find_module(ProbeHost& host, const char* name, char* path_out) noexcept;

// The name test of find_module on one module record.
bool module_name_is(const std::uint8_t* record, std::string_view name) noexcept;
}  // namespace kor::probe16
