// A monitor's snapshot of the programs in memory, and what changed between two: the
// comparison keys every record once (a hash of each kind), so comparing costs one
// pass over each snapshot whatever their sizes.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korview {

struct ProcessRow {
  std::uint32_t pid = 0, parent = 0, threads = 0;
  std::string name, path;
  // The platform's memory figures when the snapshot was taken (0: not readable).
  std::uint32_t working_set = 0, peak_working_set = 0, pagefile = 0;
  bool operator==(const ProcessRow&) const = default;
};
struct ModuleRow {
  std::uint32_t pid = 0, base = 0, size = 0, usage = 0;
  std::string name, path;
  bool operator==(const ModuleRow&) const = default;
};
struct ThreadRow {
  std::uint32_t tid = 0, pid = 0, priority = 0;
  bool operator==(const ThreadRow&) const = default;
};
// A 16-bit task or module (the probe's handles).
struct TaskRow {
  std::uint32_t handle = 0;
  std::string name, path;
  bool operator==(const TaskRow&) const = default;
};
// The 16-bit global heap's blocks of one owner.
struct HeapRow {
  std::uint32_t owner = 0, blocks = 0;
  bool operator==(const HeapRow&) const = default;
};

struct Snapshot {
  std::string time;  // when it was taken, as shown
  std::vector<ProcessRow> processes;
  std::vector<ModuleRow> modules;
  std::vector<ThreadRow> threads;
  std::vector<TaskRow> tasks, modules16;
  std::vector<HeapRow> heap16;
  bool operator==(const Snapshot&) const = default;
};

enum class Event : std::uint8_t { Started, Ended, Loaded, Unloaded, Changed };
enum class Item : std::uint8_t { Process, Module, Thread, Task, Module16 };

struct Change {
  Event event;
  Item item;
  std::uint32_t pid;    // the process (a thread's or module's owner); a task's handle
  std::string name;     // the process, module or task name; a thread's id
  std::string detail;   // what changed, or the path
};

// What started, ended, loaded, unloaded or changed from `before` to `after`, in the
// order of `after`'s records (ends in the order of `before`'s).
std::vector<Change> compare(const Snapshot& before, const Snapshot& after);

// Every change of a series of snapshots, oldest first, each with the time of the
// snapshot that saw it.
using TimedChange = std::pair<std::string, Change>;
std::vector<TimedChange> history(const std::vector<Snapshot>& snapshots);

const char* event_text(Event e);
const char* item_text(Item i);

}  // namespace korview
