// What both kordump builds do around the reports: the options, the file lists,
// the output written in large blocks, and the reports written in the order of
// the files however many are inspected at once. Each build's main keeps what
// only its platform does (paths, opening files, writing to its outputs, its
// own options). Portable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/kordump/report.h"

namespace kordump {

// Every bad option or value is a usage error that says what was wrong.
struct UsageError {
  std::string what;
};
// What a usage error prints: one line naming the problem (made plain text here)
// and where the options are explained; the whole help would bury that line.
std::string usage_line(const std::string& what);
// A decimal count; `unit` names what it counts in the message.
std::size_t parse_number(const std::string& v, const std::string& opt, const char* unit = "a number");

inline constexpr std::size_t kDefaultMaxRows = 100000;
inline constexpr std::size_t kMaxRows = 1000000;

struct Options {
  bool help = false;
  bool json = false;
  bool fragment = false;  // JSON: the reports only, as one part of a document
  bool all = false;
  std::size_t max_rows = kDefaultMaxRows;
  std::size_t jobs = 0;  // 0: the build chooses
  std::vector<std::string> files;  // as given, UTF-8
  // The Linux tool's: folders to summarise.
  std::vector<std::string> scan;
  // The Windows tool's: the system's lists.
  bool com = false, sources = false, processes = false;
  std::vector<std::string> where;
  bool system() const { return com || sources || processes || !where.empty(); }
};

// What a build adds to the common options.
struct CommandLine {
  bool system = false;  // --json-fragment, --com, --sources, --processes, --where
  bool scan = false;    // --scan; a FILE or a folder must then be given
  // Appends the lines of a list file ("-": standard input); false with the reason.
  std::function<bool(const std::string& name, std::vector<std::string>& files, std::string& why)> read_list;
};
// The arguments after the program's name, UTF-8. Throws UsageError.
Options parse_options(const std::vector<std::string>& args, const CommandLine& cl);
// Lines of a list, each a path: blank lines are passed over, a CR before the LF goes.
void split_lines(std::string_view data, std::vector<std::string>& files);

// Output gathered and written in large blocks; once a write fails (the reader
// went away, `| head`), nothing more is written. A build says how bytes are written.
class Output {
public:
  virtual ~Output() = default;  // a build's output flushes in its own destructor
  std::string& text() { return buf_; }
  bool failed() const { return failed_; }
  void maybe_flush() {
    if (buf_.size() >= kBlock) flush();
  }
  void flush();
  // Writes `s` now, from where it is.
  void write(std::string_view s);
  // Appends `s`; a large one is written from where it is, not copied first.
  void put(const std::string& s);

protected:
  static constexpr std::size_t kBlock = 1 << 18;
  // Writes all of `s`: false when the rest cannot be written.
  virtual bool write_out(std::string_view s) = 0;

private:
  bool failed_ = false;
  std::string buf_;
};

// One file inspected: its report until it is printed, or its output already
// made; its line for standard error, and whether it was inspected.
struct Result {
  std::unique_ptr<Report> report;
  std::string out, err;
  bool ok = true;
};
// The line a file that could not be inspected gets on standard error.
std::string failure_line(const std::string& what, const std::string& message, std::uint32_t code);
// A report that is only the failure to inspect `file`.
Report failed_report(const std::string& file, std::uint32_t code, std::string message);

// Writes the files' results as they come, in order: a failure's line first on
// standard error, JSON reports apart by commas.
class ReportWriter {
public:
  // `drain`: a large report is handed to `out` in blocks as it is printed (may be null).
  // `out_of_memory`: the platform's code and text for a report that could not be printed.
  ReportWriter(const Options& opt, Output& out, Output& err, const Drain* drain, std::uint32_t out_of_memory,
               std::string out_of_memory_text)
      : opt_(opt), out_(out), err_(err), drain_(drain), oom_(out_of_memory), oom_text_(std::move(out_of_memory_text)) {}
  // `{"schema_version": N, "files": [` unless the output is one part of a document.
  void begin();
  // False once the output has failed: no more results are wanted.
  bool write(Result& r);
  // The end of the files' list; the document's end (after what the build adds) is end().
  void end_files();
  void end();
  bool all_ok() const { return all_ok_; }

private:
  void failed(const std::string& line);
  const Options& opt_;
  Output& out_;
  Output& err_;
  const Drain* drain_;
  std::uint32_t oom_;
  std::string oom_text_;
  bool first_ = true, all_ok_ = true;
};

// A report printed as the options say: JSON always, text only for a file inspected.
void print_report(std::string& o, const Report& r, const Options& opt, const Drain* drain = nullptr);

// Runs `work` over `count` items on `jobs` threads and hands the results to
// `emit` in item order, as soon as each one and all before it are done; stops
// when `emit` says false.
void run_ordered(std::size_t count, std::size_t jobs, const std::function<Result(std::size_t)>& work,
                 const std::function<bool(Result&)>& emit);

}  // namespace kordump
