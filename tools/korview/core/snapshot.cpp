/*
 * Finds what changed between snapshots. compare runs compare_rows over one kind of record after
 * another, and that template relies on overloads for each row type: key_of to match rows, differ
 * to describe a change, change_of to build the entry. history applies compare to neighbouring
 * snapshots and adds times. A new kind of row needs all three overloads and a call in compare.
 */
#include "tools/korview/core/snapshot.h"

#include <string_view>
#include <unordered_map>

namespace korview {
namespace {

// One key a record: what makes a record the same one in the next snapshot.
std::string key_of(const ProcessRow& p) { return std::to_string(p.pid) + '\n' + p.name; }
// The line breaks keep numbers apart: process 1 with base 23 and process 12 with base 3 would
// otherwise both start with "123". A module at another base counts as a different record.
std::string key_of(const ModuleRow& m) { return std::to_string(m.pid) + '\n' + std::to_string(m.base) + '\n' + m.path; }
std::string key_of(const ThreadRow& t) { return std::to_string(t.tid) + '\n' + std::to_string(t.pid); }
std::string key_of(const TaskRow& t) { return std::to_string(t.handle) + '\n' + t.name; }

std::string changed(const char* what, std::uint32_t from, std::uint32_t to) {
  return std::string(what) + " " + std::to_string(from) + " -> " + std::to_string(to);
}

// Only the thread count makes a process "Changed"; differing memory figures are passed over.
std::string differ(const ProcessRow& a, const ProcessRow& b) {
  return a.threads != b.threads ? changed("threads", a.threads, b.threads) : std::string();
}
std::string differ(const ModuleRow& a, const ModuleRow& b) {
  // One change a row: when size and usage both differ, the size is reported.
  if (a.size != b.size) return changed("size", a.size, b.size);
  return a.usage != b.usage ? changed("usage", a.usage, b.usage) : std::string();
}
std::string differ(const ThreadRow& a, const ThreadRow& b) {
  return a.priority != b.priority ? changed("priority", a.priority, b.priority) : std::string();
}
// Tasks and 16-bit modules are never "Changed", but compare_rows needs this overload to compile
// for TaskRow.
std::string differ(const TaskRow&, const TaskRow&) { return std::string(); }

Change change_of(Event e, Item i, const ProcessRow& p, std::string detail) {
  return Change{e, i, p.pid, p.name, detail.empty() ? p.path : detail};
}
Change change_of(Event e, Item i, const ModuleRow& m, std::string detail) {
  return Change{e, i, m.pid, m.name, detail.empty() ? m.path : detail};
}
// Threads have no path to fall back on, so the detail stays empty when one starts or ends.
Change change_of(Event e, Item i, const ThreadRow& t, std::string detail) {
  return Change{e, i, t.pid, std::to_string(t.tid), detail};
}
Change change_of(Event e, Item i, const TaskRow& t, std::string detail) {
  return Change{e, i, t.handle, t.name, detail.empty() ? t.path : detail};
}

template <class Row>
void compare_rows(const std::vector<Row>& before, const std::vector<Row>& after, Item item, Event up, Event down,
                  std::vector<Change>& out) {
  std::unordered_map<std::string, std::size_t> old;
  old.reserve(before.size());
  for (std::size_t i = 0; i < before.size(); ++i) old.emplace(key_of(before[i]), i);
  // Marks rows of `before` by index; those left unmarked are gone from `after`. With A, B before
  // and B, C after, C is reported as `up` first, then A as `down`.
  std::vector<bool> seen(before.size());
  for (const Row& r : after) {
    auto it = old.find(key_of(r));
    if (it == old.end()) {
      out.push_back(change_of(up, item, r, std::string()));
      continue;
    }
    seen[it->second] = true;
    std::string d = differ(before[it->second], r);
    if (!d.empty()) out.push_back(change_of(Event::Changed, item, r, std::move(d)));
  }
  for (std::size_t i = 0; i < before.size(); ++i)
    if (!seen[i]) out.push_back(change_of(down, item, before[i], std::string()));
}

}  // namespace

// Changes are grouped by kind in this order, not by process. Heap rows are not compared.
std::vector<Change> compare(const Snapshot& before, const Snapshot& after) {
  std::vector<Change> out;
  compare_rows(before.processes, after.processes, Item::Process, Event::Started, Event::Ended, out);
  compare_rows(before.modules, after.modules, Item::Module, Event::Loaded, Event::Unloaded, out);
  compare_rows(before.threads, after.threads, Item::Thread, Event::Started, Event::Ended, out);
  compare_rows(before.tasks, after.tasks, Item::Task, Event::Started, Event::Ended, out);
  compare_rows(before.modules16, after.modules16, Item::Module16, Event::Loaded, Event::Unloaded, out);
  return out;
}

std::vector<TimedChange> history(const std::vector<Snapshot>& snapshots) {
  std::vector<TimedChange> out;
  // Starts at 1 because the first snapshot has nothing before it, so fewer than two give no
  // changes. Each change gets the time of the later snapshot.
  for (std::size_t i = 1; i < snapshots.size(); ++i)
    for (Change& c : compare(snapshots[i - 1], snapshots[i])) out.emplace_back(snapshots[i].time, std::move(c));
  return out;
}

const char* event_text(Event e) {
  // Indexed by the enumerator's value, so the texts must stay in the order of Event, with one for
  // each enumerator.
  static const char* n[] = {"Started", "Ended", "Loaded", "Unloaded", "Changed"};
  return n[static_cast<int>(e)];
}

const char* item_text(Item i) {
  // Must follow the order of Item in the same way.
  static const char* n[] = {"Process", "Module", "Thread", "16-bit Task", "16-bit Module"};
  return n[static_cast<int>(i)];
}

}  // namespace korview
