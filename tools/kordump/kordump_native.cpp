// kordump on Linux: the file side of the Windows tool without Wine. The same
// tables, built by the same code (tables.h) from korlib's portable walkers, and
// the same text and JSON; what only Windows can answer says "not available".
// Many files are inspected on all cores, their outputs kept in order; --scan
// summarises every file under a folder tree, one JSON object per line.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/kordump/mapped_file_native.h"
#include "tools/kordump/options.h"
#include "tools/kordump/report.h"
#include "tools/kordump/source_native.h"
#include "tools/kordump/tables.h"

namespace {
using namespace kordump;

const char* kUsage =
    "usage: kordump [OPTION...] FILE...\n"
    "       kordump --scan DIR...\n"
    "Prints what korlib finds in each executable FILE (DOS, NE, PE, LE, LX or a type\n"
    "library): the classification; every header with its flags decoded; for PE files\n"
    "sections (long names resolved), data directories, imported modules, imports, delay\n"
    "imports, exports and resources; for NE, LE and LX files segments or objects, names\n"
    "tables, relocations (with their targets), entries and resources; and the file's\n"
    "properties. Where an imported module's file is, the short name, the version\n"
    "information and what the type-library loader says need Windows: \"not available\".\n"
    "  --json              one JSON document: {\"schema_version\": N, \"files\": [...]}\n"
    "  --max=N, --max N    at most N records per table (default 100000, at most 1000000)\n"
    "  --all               also every unused NE entry, one row each\n"
    "  --files-from=LIST   also the files named in LIST, one a line (- : standard input)\n"
    "  --jobs=N            inspect N files at once (default: one per core)\n"
    "  --scan DIR          every file under DIR, one JSON object a line: format, type,\n"
    "                      platform, counts of sections, imported modules, imports and\n"
    "                      exports (at most --max each; \"cut\" names those stopped\n"
    "                      there), or the error (may be given more than once)\n"
    "  --                  what follows is a FILE even if it begins with -\n"
    "  --help, -h          this text\n"
    "Exit status: 0 when every file was inspected, 1 otherwise, 2 for a usage error.\n";

constexpr std::size_t kMaxRows = 1000000;
constexpr std::size_t kCrcBeside = 1 << 20;  // bytes from which the CRC gets a thread
// Codes of the failures to open a file, as the Windows tool reports them.

struct Options {
  bool json = false;
  bool all = false;
  std::size_t max_rows = 100000;
  std::size_t jobs = 0;  // 0: one per core
};

// Writes in large blocks; stops for good once the reader has gone (`| head`).
class Output {
public:
  explicit Output(int fd) : fd_(fd) {}
  ~Output() { flush(); }
  std::string& text() { return buf_; }
  bool failed() const { return failed_; }
  void maybe_flush() {
    if (buf_.size() >= kBlock) flush();
  }
  // Writes `s` now, from where it is.
  void write(std::string_view s) { write_all(s.data(), s.size()); }
  // Appends `s`; a large one is written from where it is, not copied first.
  void put(const std::string& s) {
    if (s.size() < kBlock) {
      buf_ += s;
      maybe_flush();
      return;
    }
    flush();
    write_all(s.data(), s.size());
  }
  void flush() {
    write_all(buf_.data(), buf_.size());
    buf_.clear();
  }

private:
  void write_all(const char* p, std::size_t size) {
    for (std::size_t at = 0; at < size && !failed_;) {
      const ssize_t n = ::write(fd_, p + at, size - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        break;
      }
      at += static_cast<std::size_t>(n);
    }
  }
  static constexpr std::size_t kBlock = 1 << 18;
  int fd_;
  bool failed_ = false;
  std::string buf_;
};

std::string full_path(const std::string& p) {
  std::error_code ec;
  const auto a = std::filesystem::absolute(p, ec);
  return ec ? p : a.lexically_normal().string();
}

// One file: its report until it is printed, then its output (text or JSON);
// its line for standard error, and whether it was inspected.
struct Result {
  std::unique_ptr<Report> report;
  std::string out, err;
  bool ok = true;
};

void print_report(std::string& o, const Report& r, const Options& opt, const Drain* drain = nullptr) {
  if (opt.json) print_json(o, r, drain);
  else if (!r.error) print_text(o, r, drain);
}

// `print`: the output is made here; otherwise the report is left for the one
// who writes the outputs to print straight into its own.
Result dump_one(const std::string& name, const Options& opt, bool print) {
  Result res;
  res.report = std::make_unique<Report>();
  Report& r = *res.report;
  r.file = name;
  MappedFile f;
  if (f.open(name, r.error, r.message)) {
    NativeSource src(f.bytes(), full_path(name), f.size());
    src.set_measuring(!opt.json);
    if (const Status st = src.open()) {
      r.error = st;
      r.message = native_error_text(st);
    } else {
      // One file at a time: a large one's CRC is worked out beside its tables.
      if (!print && f.bytes().size() >= kCrcBeside) src.begin_crc();
      try {
        inspect(src, opt.max_rows, opt.all, r);
      } catch (const std::bad_alloc&) {
        r = Report{};
        r.file = name;
        r.error = suite::kOutOfMemory;
        r.message = native_error_text(r.error);
      }
    }
  }
  if (r.error) {
    res.ok = false;
    std::string shown_name;
    plain(shown_name, r.file);
    res.err = "kordump: " + shown_name + ": " + r.message + " (error " + error_code(r.error) + ")\n";
  }
  if (print) {
    print_report(res.out, r, opt);
    res.report.reset();
  }
  return res;
}

// --scan: the classification and the size of the main tables, walked to their
// ends without building rows.
Result scan_one(const std::string& name, std::size_t max_rows) {
  Result res;
  std::string& o = res.out;
  o += "{\"file\": ";
  json_string(o, name);
  auto error = [&](std::uint32_t code, const std::string& message) {
    o += ", \"error\": {\"code\": " + std::to_string(code) + ", \"message\": ";
    json_string(o, message);
    o += "}}\n";
    res.ok = false;
  };
  MappedFile f;
  std::uint32_t code = 0;
  std::string why;
  if (!f.open(name, code, why)) {
    error(code, why);
    return res;
  }
  NativeSource src(f.bytes(), full_path(name), f.size());
  if (const Status st = src.open()) {
    error(st, native_error_text(st));
    return res;
  }
  const std::uint32_t format = src.format();
  o += ", \"format\": ";
  json_string(o, format_name(format));
  o += ", \"type\": ";
  json_string(o, type_name(src.type()));
  o += ", \"platform\": ";
  json_string(o, platform_name(src.platform()));
  Status failed = kor::kOk;
  std::vector<std::string> cut;
  auto is_cut = [&](const char* key) { return std::find(cut.begin(), cut.end(), key) != cut.end(); };
  // Counts the records of a walk for which `keep` holds, at most `max_rows`
  // (one file chains 52431 import descriptors over one lookup table: billions
  // of imports); the first failure is kept.
  auto count = [&](const char* key, Walk w, std::size_t& n, const std::function<bool(const void*)>& keep = nullptr) {
    alignas(8) std::uint8_t rec[2048];
    char name_buf[KOR_PATH];
    for (;;) {
      std::memset(rec, 0, sizeof rec);
      const Status st = src.next(w, rec, name_buf);
      if (st != kor::kOk) {
        if (st != suite::kEndOfList && !failed) failed = st;
        return;
      }
      if (keep && !keep(rec)) continue;
      if (n >= max_rows) {
        if (!is_cut(key)) cut.push_back(key);
        src.end(w);
        return;
      }
      ++n;
    }
  };
  std::size_t sections = 0, modules = 0, imports = 0, exports = 0;
  const bool linear = format == KOR_FORMAT_LE || format == KOR_FORMAT_LX;
  if (format == KOR_FORMAT_PE) {
    count("sections", Walk::kSections, sections);
    // The procedures of each module, while the modules walk stands on it.
    count("imported_modules", Walk::kModules, modules, [&](const void*) {
      if (!is_cut("imports")) count("imports", Walk::kImports, imports);
      return true;
    });
    count("exports", Walk::kExports, exports);
  } else if (format == KOR_FORMAT_NE) {
    count("sections", Walk::kSegments, sections);
    count("imported_modules", Walk::kModules, modules);
    count("imports", Walk::kRelocations, imports, [](const void* r) {
      const unsigned kind = static_cast<const KorNeRelocation*>(r)->relocation_type & 3;
      return kind == 1 || kind == 2;  // by ordinal or by name
    });
    count("exports", Walk::kExports, exports, [](const void* r) { return static_cast<const KorNeExport*>(r)->kind != 0; });
  } else if (linear) {
    count("sections", Walk::kObjects, sections);
    count("imported_modules", Walk::kModules, modules);
    count("imports", Walk::kImportedProcedures, imports);
    // Names with an ordinal: the first of each table names the module instead.
    for (Walk w : {Walk::kResidentNames, Walk::kNonResidentNames})
      count("exports", w, exports, [](const void* r) { return static_cast<const KorLxName*>(r)->ordinal != 0; });
  }
  o += ", \"sections\": " + std::to_string(sections) + ", \"imported_modules\": " + std::to_string(modules) +
       ", \"imports\": " + std::to_string(imports) + ", \"exports\": " + std::to_string(exports) + ", \"cut\": [";
  for (std::size_t i = 0; i < cut.size(); ++i) {
    if (i) o += ", ";
    json_string(o, cut[i]);
  }
  o += "]";
  if (failed) {
    error(failed, native_error_text(failed));
    res.ok = true;  // classified and walked: the table's own fault is in the object
    return res;
  }
  o += ", \"error\": null}\n";
  return res;
}

// Runs `work` over items on `jobs` threads and hands the results to `emit` in
// item order, as soon as each one and all before it are done.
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


// Lines of a list file (or standard input): each a path; blank lines are passed over.
bool read_list(const std::string& name, std::vector<std::string>& files) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (name != "-") {
    file.open(name, std::ios::binary);
    if (!file) return false;
    in = &file;
  }
  for (std::string line; std::getline(*in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) files.push_back(line);
  }
  return true;
}

// Every regular file under the folders, in a stable order; folders that cannot
// be read are passed over (named on standard error).
std::vector<std::string> files_under(const std::vector<std::string>& dirs, std::string& warnings) {
  std::vector<std::string> out;
  namespace fs = std::filesystem;
  for (const std::string& d : dirs) {
    std::error_code ec;
    fs::recursive_directory_iterator it(d, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) {
      warnings += "kordump: " + d + ": " + ec.message() + "\n";
      continue;
    }
    std::vector<std::string> here;
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code se;
      if (it->is_regular_file(se)) here.push_back(it->path().string());
    }
    std::sort(here.begin(), here.end());
    out.insert(out.end(), here.begin(), here.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  // A reader that goes away is seen as a failed write.
  Output out(1), err(2);
  Options opt;
  std::vector<std::string> files, scan;
  try {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (!options || a.empty() || a[0] != '-') {
        files.push_back(a);
        continue;
      }
      auto value = [&](const char* name, std::string& v) {
        return option_value(a, name, v, [&](const std::string& n) -> std::string {
          if (i + 1 >= argc) throw UsageError{n + " needs a value"};
          return argv[++i];
        });
      };
      std::string v;
      if (a == "--") options = false;
      else if (a == "--help" || a == "-h") {
        out.text() += kUsage;
        return 0;
      } else if (a == "--json") opt.json = true;
      else if (a == "--all") opt.all = true;
      else if (value("--jobs", v)) {
        opt.jobs = parse_number(v, "--jobs");
        if (!opt.jobs) throw UsageError{"--jobs: at least 1"};
      } else if (value("--max", v)) {
        // Every record is held until its table is printed: a file whose tables
        // repeat without end must not take all memory.
        opt.max_rows = parse_number(v, "--max");
        if (opt.max_rows < 1 || opt.max_rows > kMaxRows) throw UsageError{"--max: from 1 to 1000000 records"};
      } else if (value("--files-from", v)) {
        if (v.empty()) throw UsageError{"--files-from needs a file name"};
        if (!read_list(v, files)) throw UsageError{"--files-from: " + v + ": " + std::strerror(errno)};
      } else if (value("--scan", v)) {
        if (v.empty()) throw UsageError{"--scan needs a folder"};
        scan.push_back(v);
      } else {
        throw UsageError{"unknown option " + a};
      }
    }
    if (!scan.empty() && !files.empty()) throw UsageError{"--scan takes folders, not files"};
    if (scan.empty() && files.empty()) throw UsageError{"no FILE given"};
  } catch (const UsageError& e) {
    std::string m;
    plain(m, e.what);
    err.text() += usage_line(m);
    return 2;
  }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t jobs = opt.jobs ? opt.jobs : cores;
  bool all_ok = true;
  if (!scan.empty()) {
    std::string warnings;
    const std::vector<std::string> found = files_under(scan, warnings);
    if (!warnings.empty()) {
      all_ok = false;
      err.text() += warnings;
      err.flush();
    }
    run_ordered(found.size(), jobs, [&](std::size_t i) { return scan_one(found[i], opt.max_rows); },
                [&](Result& r) {
                  out.put(r.out);
                  return !out.failed();
                });
    out.flush();
    return all_ok && !out.failed() ? 0 : 1;
  }
  if (opt.json) out.text() += "{\"schema_version\": " + std::to_string(kSchemaVersion) + ", \"files\": [\n";
  bool first = true;
  // One file at a time: each prints straight into the output, written out in
  // blocks as it grows, so a large report never stands whole in memory twice.
  const std::size_t workers = files.size() <= 1 ? 1 : jobs;
  const Drain drain = [&](std::string_view s) { out.write(s); };
  std::size_t emitted = 0;
  run_ordered(files.size(), workers, [&](std::size_t i) { return dump_one(files[i], opt, workers > 1); },
              [&](Result& r) {
                if (!r.ok) {
                  all_ok = false;
                  out.flush();  // what came before the message stays before it
                  err.text() += r.err;
                  err.flush();
                }
                if (opt.json && !first) out.text() += ",\n";
                first = false;
                if (r.report) {
                  print_report(out.text(), *r.report, opt, &drain);
                  out.maybe_flush();
                  // After the last file the process ends and its memory goes
                  // back whole: the report is not taken apart first.
                  if (++emitted == files.size()) static_cast<void>(r.report.release());
                } else {
                  out.put(r.out);
                }
                return !out.failed();
              });
  if (opt.json) out.text() += "\n]}\n";
  out.flush();
  return all_ok && !out.failed() ? 0 : 1;
}
