#include "tools/kordump/cli.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace kordump {

std::string usage_line(const std::string& what) {
  std::string m;
  plain(m, what);
  return "kordump: " + m + " (try --help)\n";
}

std::size_t parse_number(const std::string& v, const std::string& opt, const char* unit) {
  if (v.empty()) throw UsageError{opt + " needs a number"};
  std::size_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') throw UsageError{opt + ": \"" + v + "\" is not " + unit};
    if (n > (static_cast<std::size_t>(-1) - 9) / 10) throw UsageError{opt + ": \"" + v + "\" is too large"};
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

void split_lines(std::string_view data, std::vector<std::string>& files) {
  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t end = data.find('\n', at);
    if (end == std::string_view::npos) end = data.size();
    std::string_view line = data.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) files.emplace_back(line);
    at = end + 1;
  }
}

Options parse_options(const std::vector<std::string>& args, const CommandLine& cl) {
  Options opt;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options || a.empty() || a[0] != '-') {
      opt.files.push_back(a);
      continue;
    }
    // "--name VALUE" or "--name=VALUE": true, with the value, when `a` is that option.
    std::string v;
    auto value = [&](const char* name) {
      const std::string n = name;
      if (a == n) {
        if (i + 1 >= args.size()) throw UsageError{n + " needs a value"};
        v = args[++i];
        return true;
      }
      if (a.rfind(n + "=", 0) == 0) {
        v = a.substr(n.size() + 1);
        return true;
      }
      return false;
    };
    if (a == "--") {
      options = false;
    } else if (a == "--help" || a == "-h") {
      opt.help = true;
      return opt;
    } else if (a == "--json") {
      opt.json = true;
    } else if (a == "--all") {
      opt.all = true;
    } else if (value("--jobs")) {
      opt.jobs = parse_number(v, "--jobs");
      if (!opt.jobs) throw UsageError{"--jobs: at least 1"};
    } else if (value("--max")) {
      // Every record is held until its table is printed: a bound keeps a file
      // whose tables repeat without end (one sample chains 52431 import
      // descriptors over one lookup table) inside memory.
      opt.max_rows = parse_number(v, "--max", "a number of records");
      if (opt.max_rows < 1 || opt.max_rows > kMaxRows) throw UsageError{"--max: from 1 to 1000000 records"};
    } else if (value("--files-from")) {
      if (v.empty()) throw UsageError{"--files-from needs a file name"};
      std::string why;
      if (!cl.read_list(v, opt.files, why)) throw UsageError{"--files-from: " + v + ": " + why};
    } else if (cl.scan && value("--scan")) {
      if (v.empty()) throw UsageError{"--scan needs a folder"};
      opt.scan.push_back(v);
    } else if (cl.system && a == "--json-fragment") {
      opt.json = opt.fragment = true;
    } else if (cl.system && a == "--com") {
      opt.com = true;
    } else if (cl.system && a == "--sources") {
      opt.sources = true;
    } else if (cl.system && a == "--processes") {
      opt.processes = true;
    } else if (cl.system && value("--where")) {
      if (v.empty()) throw UsageError{"--where needs a file name"};
      opt.where.push_back(v);
    } else {
      throw UsageError{"unknown option " + a};
    }
  }
  // The parts --jobs combines hold file reports only.
  if (opt.fragment && opt.system()) throw UsageError{"--json-fragment takes no --com, --sources, --processes or --where"};
  if (cl.scan) {
    if (!opt.scan.empty() && !opt.files.empty()) throw UsageError{"--scan takes folders, not files"};
    if (opt.scan.empty() && opt.files.empty()) throw UsageError{"no FILE given"};
  }
  return opt;
}

void Output::flush() {
  if (!buf_.empty() && !failed_ && !write_out(buf_)) failed_ = true;
  buf_.clear();
}
void Output::write(std::string_view s) {
  if (!s.empty() && !failed_ && !write_out(s)) failed_ = true;
}
void Output::put(const std::string& s) {
  if (s.size() < kBlock) {
    buf_ += s;
    maybe_flush();
    return;
  }
  flush();
  write(s);
}

std::string failure_line(const std::string& what, const std::string& message, std::uint32_t code) {
  std::string shown_name;
  plain(shown_name, what);
  return "kordump: " + shown_name + ": " + message + " (error " + error_code(code) + ")\n";
}

Report failed_report(const std::string& file, std::uint32_t code, std::string message) {
  Report r;
  r.file = file;
  r.error = code;
  r.message = std::move(message);
  return r;
}

void print_report(std::string& o, const Report& r, const Options& opt, const Drain* drain) {
  if (opt.json) print_json(o, r, drain);
  else if (!r.error) print_text(o, r, drain);
}

void ReportWriter::begin() {
  if (opt_.json && !opt_.fragment)
    out_.text() += "{\"schema_version\": " + std::to_string(kSchemaVersion) + ", \"files\": [\n";
}

void ReportWriter::failed(const std::string& line) {
  all_ok_ = false;
  out_.flush();  // what came before the message stays before it
  err_.text() += line;
  err_.flush();
}

bool ReportWriter::write(Result& r) {
  if (!r.ok) failed(r.err);
  if (opt_.json && !first_) out_.text() += ",\n";
  first_ = false;
  if (!r.report) {
    out_.put(r.out);
    return !out_.failed();
  }
  const std::size_t before = out_.text().size();
  try {
    print_report(out_.text(), *r.report, opt_, drain_);
  } catch (const std::bad_alloc&) {
    // The report is dropped whole; the file is reported as failed.
    out_.text().resize(before);
    const Report e = failed_report(r.report->file, oom_, oom_text_);
    r.report.reset();
    failed(failure_line(e.file, e.message, e.error));
    if (opt_.json) print_json(out_.text(), e);
  }
  out_.maybe_flush();
  return !out_.failed();
}

void ReportWriter::end_files() {
  if (opt_.json && !opt_.fragment) out_.text() += "\n]";
}
void ReportWriter::end() {
  if (opt_.json && !opt_.fragment) out_.text() += "}\n";
  out_.flush();
}

void run_ordered(std::size_t count, std::size_t jobs, const std::function<Result(std::size_t)>& work,
                 const std::function<bool(Result&)>& emit) {
  if (jobs <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      Result r = work(i);
      if (!emit(r)) return;
    }
    return;
  }
  std::vector<Result> results(count);
  std::vector<char> done(count, 0);
  std::mutex m;
  std::condition_variable cv;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < jobs && t < count; ++t)
    threads.emplace_back([&] {
      for (std::size_t i; !stop && (i = next++) < count;) {
        Result r = work(i);
        std::lock_guard<std::mutex> lock(m);
        results[i] = std::move(r);
        done[i] = 1;
        cv.notify_all();
      }
    });
  for (std::size_t i = 0; i < count; ++i) {
    Result r;
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return done[i] != 0; });
      r = std::move(results[i]);
    }
    if (!emit(r)) {
      stop = true;
      break;
    }
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace kordump
