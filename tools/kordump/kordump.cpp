// kordump: prints what korlib sees in executable files: the classification, every
// header, the tables korlib walks and, for PE files, what it reads itself (long
// section names, delay imports, resources), as aligned text or JSON.
#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "korlib.h"
#include "tools/kordump/cli.h"
#include "tools/kordump/report.h"
#include "tools/kordump/source_win.h"
#include "tools/kordump/system_win.h"
#include "tools/kordump/tables.h"
#include "tools/kordump/version_win.h"

namespace {
using namespace kordump;

const char* kUsage =
    "usage: kordump [OPTION...] [FILE...]\n"
    "Prints what korlib finds in each executable FILE (DOS, NE, PE, LE, LX or a type\n"
    "library): the classification; every header with its flags decoded; for PE files\n"
    "sections (long names resolved), data directories, imported modules with the files\n"
    "they resolve to, imports, delay imports, exports, resources and the contents of\n"
    "a type library; for NE, LE and LX files segments or objects, names tables,\n"
    "relocations (with their targets), entries and resources; and the file's\n"
    "properties (names, CRC-32, runtime, registration) and its version information.\n"
    "Without a FILE (and without the options below that list the system) it\n"
    "inspects its own korlib.dll. FILE may be a Linux path.\n"
    "  --json              one JSON document: {\"schema_version\": N, \"files\": [...]}\n"
    "  --max=N, --max N    at most N records per table (default 100000, at most 1000000)\n"
    "  --all               also every unused NE entry, one row each\n"
    "  --files-from=LIST   also the files named in LIST, one a line (- : standard input)\n"
    "  --jobs=N            inspect in N processes at once (default: up to 4 for many files)\n"
    "  --json-fragment     the JSON reports only, comma-separated (what --jobs combines)\n"
    "  --com               the registered COM classes, type libraries and AppIDs\n"
    "  --sources           shared DLLs, known DLLs (32 and 16-bit), App Paths, ODBC drivers\n"
    "  --processes         every running process, every module and every thread\n"
    "  --where=FILE, --where FILE\n"
    "                      every process, module, task and 16-bit module that is an\n"
    "                      instance of FILE, and whether korlib finds it loaded\n"
    "  --                  what follows is a FILE even if it begins with -\n"
    "  --help, -h          this text\n"
    "Exit status: 0 when every file was inspected, 1 otherwise, 2 for a usage error.\n";

// Under Wine every write to a console is a round trip of its own, so output is
// written in the large blocks Output gathers. A console gets UTF-16 text (so
// names outside ASCII show as they are), anything else UTF-8 bytes.
class HandleOutput final : public Output {
public:
  explicit HandleOutput(DWORD which) : handle_(GetStdHandle(which)) {
    DWORD mode;
    console_ = handle_ && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode);
  }
  ~HandleOutput() override { flush(); }

private:
  bool write_out(std::string_view s) override {
    if (!handle_ || handle_ == INVALID_HANDLE_VALUE) return true;  // nowhere to go: dropped
    if (console_) {
      const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
      std::wstring w(static_cast<std::size_t>(n), L'\0');
      MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
      for (std::size_t at = 0; at < w.size();) {
        DWORD done = 0;
        const DWORD part = static_cast<DWORD>(w.size() - at > kBlock ? kBlock : w.size() - at);
        if (!WriteConsoleW(handle_, w.data() + at, part, &done, nullptr) || !done) break;
        at += done;
      }
      return true;
    }
    for (std::size_t at = 0; at < s.size();) {
      DWORD done = 0;
      const DWORD part = static_cast<DWORD>(s.size() - at > kBlock ? kBlock : s.size() - at);
      // A reader that went away (`| head`): the rest would be lost too.
      if (!WriteFile(handle_, s.data() + at, part, &done, nullptr) || !done) return false;
      at += done;
    }
    return true;
  }
  HANDLE handle_;
  bool console_ = false;
};

// The path korlib is given: the Windows form of what the user typed. A host path
// inside a drive's folder (such as the prefix's own C: drive) gets that drive's
// form, because some platform calls do not find such files through drive Z:.
// Wine's conversions look at every drive (several milliseconds), so each folder
// is converted once, for the whole run.
class Paths {
public:
  Paths() {
    if (HMODULE k = GetModuleHandleW(L"kernel32.dll")) {
      to_dos_ = reinterpret_cast<ToDos>(reinterpret_cast<void*>(GetProcAddress(k, "wine_get_dos_file_name")));
      to_unix_ = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(GetProcAddress(k, "wine_get_unix_file_name")));
    }
  }
  std::wstring windows_path(const std::wstring& arg) {
    const bool host = !arg.empty() && arg[0] == L'/';
    std::wstring p = arg;
    if (!host) {
      std::wstring full(32768, L'\0');
      const DWORD n = GetFullPathNameW(arg.c_str(), 32768, full.data(), nullptr);
      if (n > 0 && n < 32768) p.assign(full.data(), n);
    }
    const std::size_t cut = p.find_last_of(host ? L"/" : L"\\/");
    if (cut == std::wstring::npos || cut + 1 >= p.size()) return host ? dos_of_unix(utf8(p)) : p;
    return windows_folder(p.substr(0, cut), host) + L"\\" + p.substr(cut + 1);
  }

private:
  // Wine's own conversions between host and Windows paths, where they exist.
  using ToDos = WCHAR*(CDECL*)(const char*);
  using ToUnix = char*(CDECL*)(const WCHAR*);
  std::wstring dos_of_unix(const std::string& unix_path) {
    if (to_dos_) {
      if (WCHAR* w = to_dos_(unix_path.c_str())) {
        std::wstring r = w;
        HeapFree(GetProcessHeap(), 0, w);
        return r;
      }
    }
    std::wstring w = L"Z:" + wide(unix_path);
    for (wchar_t& c : w)
      if (c == L'/') c = L'\\';
    return w;
  }
  std::wstring windows_folder(const std::wstring& folder, bool host) {
    const std::wstring key = (host ? L"U" : L"W") + folder;
    if (auto it = folders_.find(key); it != folders_.end()) return it->second;
    std::wstring p = host ? dos_of_unix(utf8(folder.empty() ? L"/" : folder)) : folder;
    if (!host && to_unix_ && to_dos_) {
      if (char* u = to_unix_(p.c_str())) {
        const std::wstring back = dos_of_unix(u);
        HeapFree(GetProcessHeap(), 0, u);
        if (!back.empty()) p = back;
      }
    }
    if (!p.empty() && p.back() == L'\\') p.pop_back();
    folders_[key] = p;
    return p;
  }
  ToDos to_dos_ = nullptr;
  ToUnix to_unix_ = nullptr;
  std::map<std::wstring, std::wstring> folders_;
};

// The ANSI form for korlib: exact, or else the short (8.3) form of the same file.
bool ansi_path(const std::wstring& w, std::string& out, bool& shortened) {
  shortened = false;
  auto convert = [&](const std::wstring& s) {
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, 0, s.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy || n > MAX_PATH) return false;
    out.assign(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, s.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return true;
  };
  if (convert(w)) return true;
  wchar_t shrt[32768];
  const DWORD n = GetShortPathNameW(w.c_str(), shrt, 32768);
  shortened = true;
  return n > 0 && n < 32768 && convert(shrt);
}

// Says what is wrong with a path before korlib is asked: korlib reports a folder
// as "access denied" and a device as "not found".
bool check_path(const std::wstring& w, std::uint32_t& code, std::string& why) {
  const DWORD attr = GetFileAttributesW(w.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) {
    // Devices have no attributes here (error 87); opening them tells more.
    code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME) {
      why = "no such file";
      return false;
    }
  } else if (attr & FILE_ATTRIBUTE_DIRECTORY) {
    code = ERROR_DIRECTORY;
    why = "is a directory";
    return false;
  }
  const suite::UniqueFile h(
      CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) {
    code = GetLastError();
    why = error_text(code);
    return false;
  }
  const DWORD type = GetFileType(h.get());
  if (type != FILE_TYPE_DISK) {
    code = ERROR_BAD_FILE_TYPE;
    why = "not a regular file";
    return false;
  }
  return true;
}

// Lines of a list file (or standard input).
bool read_list(Paths& paths, const std::string& name, std::vector<std::string>& files, std::string& why) {
  // The list file is ours to close; standard input is not.
  suite::UniqueFile file;
  if (name != "-")
    file.reset(CreateFileW(paths.windows_path(wide(name)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr));
  const HANDLE h = name == "-" ? GetStdHandle(STD_INPUT_HANDLE) : file.get();
  if (h == INVALID_HANDLE_VALUE || !h) {
    why = error_text(GetLastError());
    return false;
  }
  std::string data;
  char buf[65536];
  DWORD n;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) data.append(buf, n);
  split_lines(data, files);
  return true;
}

// What every file of a run shares: the paths' forms and where modules were found.
struct Run {
  const Options& opt;
  Paths& paths;
  ModuleSearches searches;
};

// Opens `given` for korlib as the file reports and --where open theirs: the
// context, or a report of the failure.
KorContext* open_file(Run& run, const std::string& given, std::wstring& path, Report& r) {
  r.file = given;
  path = run.paths.windows_path(wide(given));
  std::string ansi;
  bool shortened = false;
  if (!check_path(path, r.error, r.message)) return nullptr;
  if (!ansi_path(path, ansi, shortened)) {
    r.error = ERROR_FILENAME_EXCED_RANGE;
    r.message = "the path has no form korlib can open (too long, or not in the ANSI code page)";
    return nullptr;
  }
  KorContext* ctx = KorOpen(ansi.data());
  if (!ctx) {
    r.error = GetLastError();
    r.message = error_text(r.error);
    // korlib takes ANSI paths and works on the long form of the short one given.
    if (shortened)
      r.message += ": korlib opens ANSI paths only, and this name has characters outside code page " +
                   std::to_string(GetACP());
  }
  return ctx;
}

Result dump_one(Run& run, const std::string& given) {
  Result res;
  res.report = std::make_unique<Report>();
  Report& r = *res.report;
  std::wstring path;
  if (KorContext* ctx = open_file(run, given, path, r)) {
    try {
      WinSource src(ctx, path, run.opt.max_rows, &run.searches);
      src.set_measuring(!run.opt.json);
      inspect(src, run.opt.max_rows, run.opt.all, r);
    } catch (const std::bad_alloc&) {
      r = failed_report(given, ERROR_OUTOFMEMORY, error_text(ERROR_OUTOFMEMORY));
    }
    KorClose(ctx);
  }
  if (r.error) {
    res.ok = false;
    res.err = failure_line(r.file, r.message, r.error);
  }
  return res;
}

// Inspects the files one after the other; false when some file was not inspected.
bool dump(Run& run, const std::vector<std::string>& files, const Options& opt, Output& out, Output& err) {
  ReportWriter writer(opt, out, err, nullptr, ERROR_OUTOFMEMORY, error_text(ERROR_OUTOFMEMORY));
  run_ordered(files.size(), 1, [&](std::size_t i) { return dump_one(run, files[i]); },
              [&](Result& r) { return writer.write(r); });
  return writer.all_ok();
}

// --where FILE: the file is opened as the file reports open theirs.
Report where_one(Run& run, const std::string& given) {
  Report r;
  std::wstring path;
  KorContext* ctx = open_file(run, given, path, r);
  if (!ctx) return r;
  try {
    r.facts = {{"format", text(format_name(KorGetFormat(ctx)))}};
    where_report(ctx, run.opt.max_rows, error_text, r);
  } catch (const std::bad_alloc&) {
    r = failed_report(given, ERROR_OUTOFMEMORY, error_text(ERROR_OUTOFMEMORY));
  }
  KorClose(ctx);
  return r;
}

// The system's lists after the files: in JSON each under its own key beside
// "files", in text each as a block titled like a file. False when a --where file
// could not be opened.
// A list the registry does not hold on this system is said to be missing.
std::string registry_error_text(DWORD e) {
  return e == ERROR_FILE_NOT_FOUND ? "the registry key does not exist on this system" : error_text(e);
}

bool system_sections(Run& run, Output& out, Output& err) {
  const Options& opt = run.opt;
  struct Section {
    bool wanted;
    const char* key;
    const char* title;
    std::vector<Table> (*tables)(std::size_t, ErrorText);
    ErrorText texts;
  };
  const Section sections[] = {{opt.com, "com", "COM registry", com_tables, registry_error_text},
                              {opt.sources, "sources", "registry sources", source_tables, registry_error_text},
                              {opt.processes, "running", "running processes", running_tables, error_text}};
  for (const Section& s : sections) {
    if (!s.wanted || out.failed()) continue;
    std::vector<Table> tables = s.tables(opt.max_rows, s.texts);
    if (opt.json) {
      out.text() += ",\n";
      print_json_tables(out.text(), s.key, tables);
    } else {
      Report r;
      r.file = s.title;
      r.tables = std::move(tables);
      print_text(out.text(), r);
    }
    out.maybe_flush();
  }
  bool all_ok = true;
  if (opt.where.empty()) return all_ok;
  if (opt.json) out.text() += ",\n\"where\": [\n";
  for (std::size_t i = 0; i < opt.where.size() && !out.failed(); ++i) {
    const Report r = where_one(run, opt.where[i]);
    if (r.error) {
      all_ok = false;
      out.flush();
      err.text() += failure_line("--where " + r.file, r.message, r.error);
      err.flush();
    }
    if (opt.json) {
      if (i) out.text() += ",\n";
      print_json(out.text(), r);
    } else if (!r.error) {
      Report titled = r;
      titled.file = "where " + r.file + " runs";
      print_text(out.text(), titled);
    }
    out.maybe_flush();
  }
  if (opt.json) out.text() += "\n]";
  return all_ok;
}

// Many files go faster in several processes: the work is mostly waiting on the
// platform (opening, mapping, searching), and korlib's module search changes
// the process's current folder, so one process inspects one file at a time.
std::size_t auto_jobs(std::size_t files) {
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  std::size_t n = files / 16;
  if (n > 4) n = 4;
  if (n > si.dwNumberOfProcessors) n = si.dwNumberOfProcessors;
  return n ? n : 1;
}

// Runs this program on consecutive parts of the list, each part's list on its
// standard input, and writes their outputs in order. A part whose process
// cannot be started is inspected here.
bool dump_in_parts(Run& run, const std::vector<std::string>& files, std::size_t jobs, Output& out, Output& err) {
  const Options& opt = run.opt;
  struct Part {
    std::size_t begin, end;
    suite::UniqueHandle process;
    suite::UniqueHandle output;
    std::string data;
    std::thread reader;
  };
  wchar_t exe[32768];
  const DWORD n = GetModuleFileNameW(nullptr, exe, 32768);
  std::wstring args = L" --jobs=1 --files-from=- --max=" + std::to_wstring(opt.max_rows);
  if (opt.json) args += L" --json-fragment";
  if (opt.all) args += L" --all";
  std::vector<Part> parts(jobs);
  for (std::size_t k = 0; k < jobs; ++k) {
    Part& p = parts[k];
    p.begin = files.size() * k / jobs;
    p.end = files.size() * (k + 1) / jobs;
    if (n == 0 || n >= 32768) continue;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    suite::UniqueHandle in_rd, in_wr, out_rd, out_wr;
    if (!CreatePipe(in_rd.put(), in_wr.put(), &sa, 0)) continue;
    if (!CreatePipe(out_rd.put(), out_wr.put(), &sa, 0)) continue;
    // Only the child's ends are inherited, so each pipe ends when its child does.
    SetHandleInformation(in_wr.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_rd.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_rd.get();
    si.hStdOutput = out_wr.get();
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    suite::ProcessInfo pi;
    std::wstring cmd = L"\"" + std::wstring(exe) + L"\"" + args;
    const bool started = CreateProcessW(exe, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, pi.put());
    in_rd.reset();  // the child's ends: ours go, so each pipe ends with the child
    out_wr.reset();
    if (!started) continue;
    p.process.reset(pi.release_process());
    p.output = std::move(out_rd);
    std::string list;
    for (std::size_t i = p.begin; i < p.end; ++i) list += files[i] + "\n";
    // The child reads its whole list before it writes anything.
    for (std::size_t at = 0; at < list.size();) {
      DWORD done = 0;
      if (!WriteFile(in_wr.get(), list.data() + at, static_cast<DWORD>(list.size() - at), &done, nullptr) || !done) break;
      at += done;
    }
    in_wr.reset();
    p.reader = std::thread([&p] {
      char buf[65536];
      DWORD got;
      while (ReadFile(p.output.get(), buf, sizeof buf, &got, nullptr) && got) p.data.append(buf, got);
    });
  }
  bool all_ok = true, first = true;
  for (Part& p : parts) {
    std::string data;
    if (out.failed() && p.process) {
      // Nobody reads the output any more: the remaining parts are stopped.
      TerminateProcess(p.process.get(), 1);
      p.reader.join();
      p.process.reset();
      p.output.reset();
      continue;
    }
    if (out.failed()) continue;
    if (p.process) {
      p.reader.join();
      WaitForSingleObject(p.process.get(), INFINITE);
      DWORD code = 1;
      GetExitCodeProcess(p.process.get(), &code);
      p.process.reset();
      p.output.reset();
      if (code != 0) all_ok = false;
      data = std::move(p.data);
    } else {
      const std::vector<std::string> mine(files.begin() + static_cast<std::ptrdiff_t>(p.begin),
                                          files.begin() + static_cast<std::ptrdiff_t>(p.end));
      Options one = opt;
      one.fragment = true;
      std::swap(out.text(), data);
      if (!dump(run, mine, one, out, err)) all_ok = false;
      std::swap(out.text(), data);
    }
    if (data.empty()) continue;
    if (opt.json && !first) out.text() += ",\n";
    first = false;
    out.text() += data;
    out.maybe_flush();
  }
  return all_ok;
}

}  // namespace

int main() {
  HandleOutput out(STD_OUTPUT_HANDLE), err(STD_ERROR_HANDLE);
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) {
    err.text() += "kordump: cannot read the command line: " + error_text(GetLastError()) + "\n";
    return 2;
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(utf8(argv[i]));
  LocalFree(argv);
  Paths paths;
  Options opt;
  try {
    CommandLine cl;
    cl.system = true;
    cl.read_list = [&paths](const std::string& name, std::vector<std::string>& files, std::string& why) {
      return read_list(paths, name, files, why);
    };
    opt = parse_options(args, cl);
  } catch (const UsageError& e) {
    err.text() += usage_line(e.what);
    return 2;
  }
  if (opt.help) {
    out.text() += kUsage;
    return 0;
  }
  if (opt.files.empty() && !opt.system()) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(GetModuleHandleW(L"korlib.dll"), self, MAX_PATH);
    opt.files.push_back(utf8(self));
  }
  Run run{opt, paths, {}};
  const std::size_t jobs = opt.jobs ? opt.jobs : auto_jobs(opt.files.size());
  ReportWriter document(opt, out, err, nullptr, ERROR_OUTOFMEMORY, error_text(ERROR_OUTOFMEMORY));
  document.begin();
  bool all_ok = jobs > 1 && opt.files.size() > 1 ? dump_in_parts(run, opt.files, jobs, out, err)
                                                  : dump(run, opt.files, opt, out, err);
  document.end_files();
  if (!system_sections(run, out, err)) all_ok = false;
  document.end();
  return all_ok ? 0 : 1;
}
