// A monitor's snapshot of the programs in memory, and what changed between two: the
// comparison keys every record once (a hash of each kind), so comparing costs one
// pass over each snapshot whatever their sizes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace korview {

struct ProcessRow {
  std::uint32_t pid = 0, parent = 0, threads = 0;
  std::string name, path;
};
struct ModuleRow {
  std::uint32_t pid = 0, base = 0, size = 0, usage = 0;
  std::string name, path;
};
struct ThreadRow {
  std::uint32_t tid = 0, pid = 0, priority = 0;
};
// A 16-bit task or module (the probe's handles).
struct TaskRow {
  std::uint32_t handle = 0;
  std::string name, path;
};

struct Snapshot {
  std::string time;  // when it was taken, as shown
  std::vector<ProcessRow> processes;
  std::vector<ModuleRow> modules;
  std::vector<ThreadRow> threads;
  std::vector<TaskRow> tasks, modules16;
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

const char* event_text(Event e);
const char* item_text(Item i);

}  // namespace korview
