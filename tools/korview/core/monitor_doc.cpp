/*
 * Turns the text of a monitor document into a MonitorDocument and back. Reading runs through one
 * LineReader: the header, the "Monitored" line, then a callback that opens a snapshot or passes a
 * record line to read_record. That picks the row type by its key, and read_row splits the line,
 * checks the fields and appends the row. Faults come back as a Result with a line number, and the
 * caller's document is replaced only once the whole text has passed. The writer uses the same keys
 * and field order, so a change to one half needs the same change in the other.
 */
#include "tools/korview/core/monitor_doc.h"

#include <array>
#include <cstdio>

namespace korview {
namespace {

using doc::Result;

// Strips blanks but not tabs. The result is a view into the caller's text, and a field of blanks
// alone becomes empty.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The "|"-separated fields of a record line, exactly N of them.
template <std::size_t N>
bool split_fields(std::string_view value, std::array<std::string_view, N>& out) {
  std::size_t i = 0;
  for (;;) {
    const std::size_t bar = value.find('|');
    // Tested before the store, so a surplus field is refused rather than written past the array:
    // with N = 2, "1|2|3" fills two places and fails at the third.
    if (i == N) return false;
    out[i++] = trimmed(value.substr(0, bar));
    // The last field has no bar after it, so too few fields show here as i < N. An empty field
    // still counts: "5||8" has three.
    if (bar == std::string_view::npos) return i == N;
    value.remove_prefix(bar + 1);
  }
}

// One record line's fields, read in order; the first fault names its field.
class Fields {
 public:
  // `f` must hold at least as many fields as the chain of num and text calls reads, because at_ is
  // not checked against a count. In read_row this means that N and the calls in `read` have to
  // agree.
  Fields(const std::string_view* f, std::size_t line) : f_(f), line_(line) {}
  Fields& num(std::uint32_t& out, const char* what) {
    // Once r_ holds a fault, later calls in the chain parse nothing and keep it, so the message
    // names the leftmost bad field.
    if (r_.ok && !doc::parse_u32(f_[at_], out)) r_ = Result::fail(line_, std::string("the ") + what + " is not a number");
    ++at_;
    return *this;
  }
  Fields& text(std::string& out, const char* what) {
    if (r_.ok && !doc::plain_text(f_[at_], doc::kMaxPathChars))
      r_ = Result::fail(line_, std::string("the ") + what + " holds control characters or is longer than " +
                                   std::to_string(doc::kMaxPathChars) + " characters");
    if (r_.ok) out.assign(f_[at_]);
    ++at_;
    return *this;
  }
  Result result() const { return r_; }

 private:
  const std::string_view* f_;
  std::size_t line_, at_ = 0;
  Result r_;
};

template <std::size_t N, class Row, class Read>
Result read_row(std::string_view value, std::size_t line, const char* kind, std::vector<Row>& rows, Read read) {
  std::array<std::string_view, N> f;
  if (!split_fields(value, f))
    return Result::fail(line, std::string("a ") + kind + " line needs " + std::to_string(N) + " fields separated by \"|\"");
  // `rows` is the list of one kind in one snapshot, so the limit starts afresh with each
  // "Snapshot:" line.
  if (rows.size() == kMaxSnapshotRows)
    return Result::fail(line, "more than " + std::to_string(kMaxSnapshotRows) + " " + kind + " lines in one snapshot");
  Row row;
  Fields in(f.data(), line);
  read(in, row);
  // A row with a bad field is dropped here, before it can reach the snapshot.
  if (Result r = in.result(); !r.ok) return r;
  rows.push_back(std::move(row));
  return Result{};
}

// The order of the calls in each lambda is the order of the fields on the line, and it has to
// match what write_monitor_document joins for the same key.
Result read_record(std::string_view key, std::string_view value, std::size_t line, Snapshot& s) {
  if (key == "Process")
    return read_row<8>(value, line, "Process", s.processes, [](Fields& in, ProcessRow& p) {
      in.num(p.pid, "process id").num(p.parent, "parent id").num(p.threads, "thread count");
      in.num(p.working_set, "working set").num(p.peak_working_set, "peak working set").num(p.pagefile, "pagefile use");
      in.text(p.name, "name").text(p.path, "path");
    });
  if (key == "Module")
    return read_row<6>(value, line, "Module", s.modules, [](Fields& in, ModuleRow& m) {
      in.num(m.pid, "process id").num(m.base, "base address").num(m.size, "size").num(m.usage, "usage");
      in.text(m.name, "name").text(m.path, "path");
    });
  if (key == "Thread")
    return read_row<3>(value, line, "Thread", s.threads, [](Fields& in, ThreadRow& t) {
      in.num(t.tid, "thread id").num(t.pid, "process id").num(t.priority, "priority");
    });
  // Both kinds have the same fields and row type; the key selects the label for messages and the
  // list that receives the row.
  if (key == "Task" || key == "Module16")
    return read_row<3>(value, line, key == "Task" ? "Task" : "Module16", key == "Task" ? s.tasks : s.modules16,
                       [](Fields& in, TaskRow& t) { in.num(t.handle, "handle").text(t.name, "name").text(t.path, "path"); });
  if (key == "Heap16")
    return read_row<2>(value, line, "Heap16", s.heap16,
                       [](Fields& in, HeapRow& h) { in.num(h.owner, "owner handle").num(h.blocks, "block count"); });
  return Result::fail(line, "unknown key \"" + std::string(key.substr(0, 40)) + "\"");
}

// `digits` is a minimum width: 0x1A27 with 4 gives "0x1A27", while a larger value is written in
// full. With at most 8 digits the text takes 10 characters and a null, which fits the buffer.
std::string hex(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, static_cast<unsigned>(v));
  return buf;
}

// The separator depends on whether `s` is still empty, so the first part must not be empty or its
// bar would be lost. The callers here all start with a number.
template <class... T>
std::string joined(const T&... parts) {
  std::string s;
  ((s += (s.empty() ? "" : " | "), s += parts), ...);
  return s;
}

std::string dec(std::uint32_t v) { return std::to_string(v); }

}  // namespace

doc::Result parse_monitor_document(std::string_view text, MonitorDocument& out) {
  // The title first: a foreign file is named as such, whatever bytes it holds.
  doc::LineReader in(text);
  std::uint32_t version = 0;
  if (Result r = doc::read_header(in, kMonitorTitle, kMonitorVersion, version); !r.ok) return r;
  // Checks the whole text, while `in` keeps its place just after the header.
  if (Result r = doc::check_lines(text); !r.ok) return r;
  MonitorDocument d;
  std::string_view line, key, value;
  if (!in.next_filled(line) || !doc::split_field(line, key, value) || key != "Monitored")
    return Result::fail(in.line_no(), "the \"Monitored:\" line is missing");
  if (!doc::parse_u32(value, d.target)) return Result::fail(in.line_no(), "the monitored process is not a number");
  // Records carry no snapshot number: a line belongs to the snapshot opened last, which is why the
  // callback works on d.snapshots.back().
  const Result r = doc::read_fields(in, [&d](std::string_view key, std::string_view value, std::size_t line) {
    if (key == "Snapshot") {
      if (d.snapshots.size() == kMaxSnapshots)
        return Result::fail(line, "more than " + std::to_string(kMaxSnapshots) + " snapshots");
      if (!doc::plain_text(value, kMaxTimeChars))
        return Result::fail(line, "the snapshot's time holds control characters or is longer than " +
                                      std::to_string(kMaxTimeChars) + " characters");
      d.snapshots.emplace_back().time.assign(value);
      return Result{};
    }
    if (d.snapshots.empty()) return Result::fail(line, "a record before the first \"Snapshot:\" line");
    return read_record(key, value, line, d.snapshots.back());
  });
  if (!r.ok) return r;
  if (d.snapshots.empty()) return Result::fail(0, "the document holds no snapshot");
  out = std::move(d);
  return Result{};
}

std::string write_monitor_document(const MonitorDocument& d) {
  std::string s(kMonitorTitle);
  s += "\r\nVersion: " + dec(kMonitorVersion) + "\r\nMonitored: " + dec(d.target) + "\r\n";
  auto put = [&s](const char* key, const std::string& fields) { s += std::string(key) + ": " + fields + "\r\n"; };
  // The kinds are written in a fixed order, but a reader may meet them mixed, since each row goes
  // to the list of its own kind.
  for (const Snapshot& n : d.snapshots) {
    put("Snapshot", n.time);
    for (const ProcessRow& p : n.processes)
      put("Process", joined(dec(p.pid), dec(p.parent), dec(p.threads), dec(p.working_set), dec(p.peak_working_set),
                            dec(p.pagefile), p.name, p.path));
    for (const ModuleRow& m : n.modules)
      put("Module", joined(dec(m.pid), hex(m.base, 8), hex(m.size, 8), dec(m.usage), m.name, m.path));
    for (const ThreadRow& t : n.threads) put("Thread", joined(dec(t.tid), dec(t.pid), dec(t.priority)));
    for (const TaskRow& t : n.tasks) put("Task", joined(hex(t.handle, 4), t.name, t.path));
    for (const TaskRow& m : n.modules16) put("Module16", joined(hex(m.handle, 4), m.name, m.path));
    for (const HeapRow& h : n.heap16) put("Heap16", joined(hex(h.owner, 4), dec(h.blocks)));
  }
  return s + "End\r\n";
}

}  // namespace korview
