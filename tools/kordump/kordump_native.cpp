// kordump on Linux: the file side of the Windows tool without Wine. The same
// tables, built by the same code (tables.h) from korlib's portable walkers, and
// the same text and JSON; what only Windows can answer says "not available".
// Many files are inspected on all cores, their outputs kept in order; --scan
// summarises every file under a folder tree, one JSON object per line.
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tools/kordump/cli.h"
#include "tools/kordump/mapped_file_native.h"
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
    "properties; version information and a type library's contents, read as Windows\n"
    "reads them. Where an imported module's file is, the short name, and what rests on\n"
    "Windows' own data (language names, several resource languages): \"not available\".\n"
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

constexpr std::size_t kCrcBeside = 1 << 20;  // bytes from which the CRC gets a thread

// Writes to a file descriptor; a reader that goes away is a failed write.
class FdOutput final : public Output {
public:
  explicit FdOutput(int fd) : fd_(fd) {}
  ~FdOutput() override { flush(); }

private:
  bool write_out(std::string_view s) override {
    for (std::size_t at = 0; at < s.size();) {
      const ssize_t n = ::write(fd_, s.data() + at, s.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
  int fd_;
};

std::string full_path(const std::string& p) {
  std::error_code ec;
  const auto a = std::filesystem::absolute(p, ec);
  return ec ? p : a.lexically_normal().string();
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
    src.set_compact(true);
    if (const Status st = src.open()) {
      r.error = st;
      r.message = native_error_text(st);
    } else {
      // One file at a time: a large one's CRC is worked out beside its tables.
      if (!print && f.bytes().size() >= kCrcBeside) src.begin_crc();
      try {
        inspect(src, opt.max_rows, opt.all, r);
      } catch (const std::bad_alloc&) {
        r = failed_report(name, suite::kOutOfMemory, native_error_text(suite::kOutOfMemory));
      }
    }
  }
  if (r.error) {
    res.ok = false;
    res.err = failure_line(r.file, r.message, r.error);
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
    // The used slots: unused ones fold into runs in the table.
    count("exports", Walk::kExports, exports, [](const void* r) { return static_cast<const KorPeExport*>(r)->kind != KOR_EXPORT_UNUSED; });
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

// Lines of a list file (or standard input).
bool read_list(const std::string& name, std::vector<std::string>& files, std::string& why) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (name != "-") {
    file.open(name, std::ios::binary);
    if (!file) {
      why = std::strerror(errno);
      return false;
    }
    in = &file;
  }
  const std::string data{std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>()};
  split_lines(data, files);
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
  ::signal(SIGPIPE, SIG_IGN);  // a reader that goes away is seen as a failed write
  // Memory touched for the first time costs a page fault a page, and a large
  // block the allocator maps on its own is handed back at its free: the next
  // one (a walk's tables are made again for each walk) would fault anew. Kept
  // in the heap, freed memory is used again.
  ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
  FdOutput out(1), err(2);
  Options opt;
  try {
    CommandLine cl;
    cl.scan = true;
    cl.read_list = read_list;
    opt = parse_options(std::vector<std::string>(argv + (argc > 0), argv + argc), cl);
  } catch (const UsageError& e) {
    err.text() += usage_line(e.what);
    return 2;
  }
  if (opt.help) {
    out.text() += kUsage;
    return 0;
  }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t jobs = opt.jobs ? opt.jobs : cores;
  if (!opt.scan.empty()) {
    bool all_ok = true;
    std::string warnings;
    const std::vector<std::string> found = files_under(opt.scan, warnings);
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
  const std::vector<std::string>& files = opt.files;
  // One file at a time: each prints straight into the output, written out in
  // blocks as it grows, so a large report never stands whole in memory twice.
  const std::size_t workers = files.size() <= 1 ? 1 : jobs;
  const Drain drain = [&](std::string_view s) { out.write(s); };
  ReportWriter writer(opt, out, err, &drain, suite::kOutOfMemory, native_error_text(suite::kOutOfMemory));
  writer.begin();
  std::size_t emitted = 0;
  run_ordered(files.size(), workers, [&](std::size_t i) { return dump_one(files[i], opt, workers > 1); },
              [&](Result& r) {
                const bool more = writer.write(r);
                // After the last file the process ends and its memory goes
                // back whole: the report is not taken apart first.
                if (++emitted == files.size()) static_cast<void>(r.report.release());
                return more;
              });
  writer.end_files();
  writer.end();
  return writer.all_ok() && !out.failed() ? 0 : 1;
}
