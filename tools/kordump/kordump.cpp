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
#include "tools/kordump/options.h"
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

// All output goes through here: gathered in large blocks, because under Wine every
// write to a console is a round trip of its own. A console gets UTF-16 text (so
// names outside ASCII show as they are), anything else UTF-8 bytes.
class Output {
public:
  explicit Output(DWORD which) : handle_(GetStdHandle(which)) {
    DWORD mode;
    console_ = handle_ && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode);
  }
  ~Output() { flush(); }
  std::string& text() { return buf_; }
  bool failed() const { return failed_; }
  void maybe_flush() {
    if (buf_.size() >= kBlock) flush();
  }
  void flush() {
    if (buf_.empty() || !handle_ || handle_ == INVALID_HANDLE_VALUE) {
      buf_.clear();
      return;
    }
    if (console_) {
      const int n = MultiByteToWideChar(CP_UTF8, 0, buf_.data(), static_cast<int>(buf_.size()), nullptr, 0);
      std::wstring w(static_cast<std::size_t>(n), L'\0');
      MultiByteToWideChar(CP_UTF8, 0, buf_.data(), static_cast<int>(buf_.size()), w.data(), n);
      for (std::size_t at = 0; at < w.size();) {
        DWORD done = 0;
        const DWORD part = static_cast<DWORD>(w.size() - at > kBlock ? kBlock : w.size() - at);
        if (!WriteConsoleW(handle_, w.data() + at, part, &done, nullptr) || !done) break;
        at += done;
      }
    } else {
      for (std::size_t at = 0; at < buf_.size();) {
        DWORD done = 0;
        const DWORD part = static_cast<DWORD>(buf_.size() - at > kBlock ? kBlock : buf_.size() - at);
        if (!WriteFile(handle_, buf_.data() + at, part, &done, nullptr) || !done) {
          failed_ = true;  // a reader that went away (`| head`): the rest would be lost too
          break;
        }
        at += done;
      }
    }
    buf_.clear();
  }

private:
  static constexpr std::size_t kBlock = 1 << 18;
  HANDLE handle_;
  bool console_ = false;
  bool failed_ = false;
  std::string buf_;
};

// --- paths ---------------------------------------------------------------

// Wine's own conversions between host and Windows paths, where they exist.
using ToDos = WCHAR*(CDECL*)(const char*);
using ToUnix = char*(CDECL*)(const WCHAR*);
ToDos g_to_dos = nullptr;
ToUnix g_to_unix = nullptr;

std::wstring dos_of_unix(const std::string& unix_path) {
  if (g_to_dos) {
    if (WCHAR* w = g_to_dos(unix_path.c_str())) {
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

// The path korlib is given: the Windows form of what the user typed. A host path
// inside a drive's folder (such as the prefix's own C: drive) gets that drive's
// form, because some platform calls do not find such files through drive Z:.
// Wine's conversions look at every drive (several milliseconds), so each folder
// is converted once.
std::map<std::wstring, std::wstring> g_folders;

std::wstring windows_folder(const std::wstring& folder, bool host) {
  const std::wstring key = (host ? L"U" : L"W") + folder;
  if (auto it = g_folders.find(key); it != g_folders.end()) return it->second;
  std::wstring p = host ? dos_of_unix(utf8(folder.empty() ? L"/" : folder)) : folder;
  if (!host && g_to_unix && g_to_dos) {
    if (char* u = g_to_unix(p.c_str())) {
      const std::wstring back = dos_of_unix(u);
      HeapFree(GetProcessHeap(), 0, u);
      if (!back.empty()) p = back;
    }
  }
  if (!p.empty() && p.back() == L'\\') p.pop_back();
  g_folders[key] = p;
  return p;
}

std::wstring windows_path(const std::wstring& arg) {
  const bool host = !arg.empty() && arg[0] == L'/';
  std::wstring p = arg;
  if (!host) {
    static wchar_t full[32768];
    const DWORD n = GetFullPathNameW(arg.c_str(), 32768, full, nullptr);
    if (n > 0 && n < 32768) p = full;
  }
  const std::size_t cut = p.find_last_of(host ? L"/" : L"\\/");
  if (cut == std::wstring::npos || cut + 1 >= p.size()) return host ? dos_of_unix(utf8(p)) : p;
  return windows_folder(p.substr(0, cut), host) + L"\\" + p.substr(cut + 1);
}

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

// --- the dump ------------------------------------------------------------

constexpr std::size_t kMaxRows = 1000000;

struct Options {
  bool json = false;
  bool fragment = false;  // JSON: the reports only, as one part of a document
  bool all = false;
  std::size_t max_rows = 100000;
  std::size_t jobs = 0;   // 0: chosen by the number of files
  bool com = false, sources = false, processes = false;
  std::vector<std::wstring> where;
  bool system() const { return com || sources || processes || !where.empty(); }
};

// --- options -------------------------------------------------------------


// Lines of a list file (or standard input): each a path; blank lines are passed over.
bool read_list(const std::wstring& name, std::vector<std::wstring>& files, std::string& why) {
  // The list file is ours to close; standard input is not.
  suite::UniqueFile file;
  if (name != L"-")
    file.reset(CreateFileW(windows_path(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr));
  const HANDLE h = name == L"-" ? GetStdHandle(STD_INPUT_HANDLE) : file.get();
  if (h == INVALID_HANDLE_VALUE || !h) {
    why = error_text(GetLastError());
    return false;
  }
  std::string data;
  char buf[65536];
  DWORD n;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) data.append(buf, n);
  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t end = data.find('\n', at);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) files.push_back(wide(line));
    at = end + 1;
  }
  return true;
}

// Inspects the files one after the other; false when some file was not inspected.
bool dump(const std::vector<std::wstring>& files, const Options& opt, ModuleSearches& searches, Output& out,
          Output& err) {
  bool all_ok = true;
  for (std::size_t i = 0; i < files.size() && !out.failed(); ++i) {
    Report r;
    r.file = utf8(files[i]);
    const std::wstring path = windows_path(files[i]);
    std::string ansi;
    bool shortened = false;
    if (!check_path(path, r.error, r.message)) {
    } else if (!ansi_path(path, ansi, shortened)) {
      r.error = ERROR_FILENAME_EXCED_RANGE;
      r.message = "the path has no form korlib can open (too long, or not in the ANSI code page)";
    } else if (KorContext* ctx = KorOpen(ansi.data())) {
      try {
        WinSource src(ctx, path, opt.max_rows, &searches);
        src.set_measuring(!opt.json);
        inspect(src, opt.max_rows, opt.all, r);
      } catch (const std::bad_alloc&) {
        r = Report{};
        r.file = utf8(files[i]);
        r.error = ERROR_OUTOFMEMORY;
        r.message = error_text(ERROR_OUTOFMEMORY);
      }
      KorClose(ctx);
    } else {
      r.error = GetLastError();
      r.message = error_text(r.error);
      // korlib takes ANSI paths and works on the long form of the short one given.
      if (shortened)
        r.message += ": korlib opens ANSI paths only, and this name has characters outside code page " +
                     std::to_string(GetACP());
    }
    if (r.error) {
      all_ok = false;
      out.flush();  // what came before the message stays before it
      std::string f;
      plain(f, r.file);
      err.text() += "kordump: " + f + ": " + r.message + " (error " + error_code(r.error) + ")\n";
      err.flush();
    }
    if (opt.json && i) out.text() += ",\n";
    const std::size_t before = out.text().size();
    try {
      if (opt.json) print_json(out.text(), r);
      else if (!r.error) print_text(out.text(), r);
    } catch (const std::bad_alloc&) {
      // The report is dropped whole; the file is reported as failed.
      out.text().resize(before);
      Report e;
      e.file = r.file;
      e.error = ERROR_OUTOFMEMORY;
      e.message = error_text(ERROR_OUTOFMEMORY);
      r = Report{};
      all_ok = false;
      std::string f;
      plain(f, e.file);
      err.text() += "kordump: " + f + ": " + e.message + " (error 14)\n";
      err.flush();
      if (opt.json) print_json(out.text(), e);
    }
    out.maybe_flush();
  }
  return all_ok;
}

// --where FILE: the file is opened as the file reports open theirs.
Report where_one(const std::wstring& given, const Options& opt) {
  Report r;
  r.file = utf8(given);
  const std::wstring path = windows_path(given);
  std::string ansi;
  bool shortened = false;
  if (!check_path(path, r.error, r.message)) return r;
  if (!ansi_path(path, ansi, shortened)) {
    r.error = ERROR_FILENAME_EXCED_RANGE;
    r.message = "the path has no form korlib can open (too long, or not in the ANSI code page)";
    return r;
  }
  KorContext* ctx = KorOpen(ansi.data());
  if (!ctx) {
    r.error = GetLastError();
    r.message = error_text(r.error);
    return r;
  }
  try {
    r.facts = {{"format", text(format_name(KorGetFormat(ctx)))}};
    where_report(ctx, opt.max_rows, error_text, r);
  } catch (const std::bad_alloc&) {
    r = Report{};
    r.file = utf8(given);
    r.error = ERROR_OUTOFMEMORY;
    r.message = error_text(ERROR_OUTOFMEMORY);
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

bool system_sections(const Options& opt, Output& out, Output& err) {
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
    const Report r = where_one(opt.where[i], opt);
    if (r.error) {
      all_ok = false;
      out.flush();
      std::string f;
      plain(f, r.file);
      err.text() += "kordump: --where " + f + ": " + r.message + " (error " + error_code(r.error) + ")\n";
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
bool dump_in_parts(const std::vector<std::wstring>& files, const Options& opt, std::size_t jobs, Output& out,
                   Output& err) {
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
    for (std::size_t i = p.begin; i < p.end; ++i) list += utf8(files[i]) + "\n";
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
      const std::vector<std::wstring> mine(files.begin() + static_cast<std::ptrdiff_t>(p.begin),
                                           files.begin() + static_cast<std::ptrdiff_t>(p.end));
      Options one = opt;
      one.fragment = true;
      std::swap(out.text(), data);
      ModuleSearches searches;
      if (!dump(mine, one, searches, out, err)) all_ok = false;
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
  if (HMODULE k = GetModuleHandleW(L"kernel32.dll")) {
    g_to_dos = reinterpret_cast<ToDos>(reinterpret_cast<void*>(GetProcAddress(k, "wine_get_dos_file_name")));
    g_to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(GetProcAddress(k, "wine_get_unix_file_name")));
  }
  Output out(STD_OUTPUT_HANDLE), err(STD_ERROR_HANDLE);
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) {
    err.text() += "kordump: cannot read the command line: " + error_text(GetLastError()) + "\n";
    return 2;
  }
  Options opt;
  std::vector<std::wstring> files;
  try {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
      const std::wstring wa = argv[i];
      const std::string a = utf8(wa);
      if (!options || a.empty() || a[0] != '-') {
        files.push_back(wa);
        continue;
      }
      auto value = [&](const char* name, std::string& v) {
        return option_value(a, name, v, [&](const std::string& n) -> std::string {
          if (i + 1 >= argc) throw UsageError{n + " needs a value"};
          return utf8(argv[++i]);
        });
      };
      std::string v;
      if (a == "--") options = false;
      else if (a == "--help" || a == "-h") {
        out.text() += kUsage;
        return 0;
      } else if (a == "--json") opt.json = true;
      else if (a == "--all") opt.all = true;
      else if (a == "--json-fragment") opt.json = opt.fragment = true;
      else if (a == "--com") opt.com = true;
      else if (a == "--sources") opt.sources = true;
      else if (a == "--processes") opt.processes = true;
      else if (value("--where", v)) {
        if (v.empty()) throw UsageError{"--where needs a file name"};
        opt.where.push_back(wide(v));
      }
      else if (value("--jobs", v)) {
        opt.jobs = parse_number(v, "--jobs", "a number of records");
        if (!opt.jobs) throw UsageError{"--jobs: at least 1"};
      }
      else if (value("--max", v)) {
        // Every record is held until its table is printed: a bound keeps a file
        // whose tables repeat without end (one sample chains 52431 import
        // descriptors over one lookup table) inside a 32-bit process.
        opt.max_rows = parse_number(v, "--max", "a number of records");
        if (opt.max_rows < 1 || opt.max_rows > kMaxRows) throw UsageError{"--max: from 1 to 1000000 records"};
      }
      else if (value("--files-from", v)) {
        std::string why;
        if (v.empty()) throw UsageError{"--files-from needs a file name"};
        if (!read_list(wide(v), files, why)) throw UsageError{"--files-from: " + v + ": " + why};
      } else {
        throw UsageError{"unknown option " + a};
      }
    }
    // The parts --jobs combines hold file reports only.
    if (opt.fragment && opt.system()) throw UsageError{"--json-fragment takes no --com, --sources, --processes or --where"};
  } catch (const UsageError& e) {
    LocalFree(argv);
    std::string m;
    plain(m, e.what);
    err.text() += usage_line(m);
    return 2;
  }
  LocalFree(argv);
  if (files.empty() && !opt.system()) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(GetModuleHandleW(L"korlib.dll"), self, MAX_PATH);
    files.push_back(self);
  }
  const std::size_t jobs = opt.jobs ? opt.jobs : auto_jobs(files.size());
  bool all_ok = true;
  if (opt.json && !opt.fragment)
    out.text() += "{\"schema_version\": " + std::to_string(kSchemaVersion) + ", \"files\": [\n";
  if (jobs > 1 && files.size() > 1) all_ok = dump_in_parts(files, opt, jobs, out, err);
  else {
    ModuleSearches searches;
    all_ok = dump(files, opt, searches, out, err);
  }
  if (opt.json && !opt.fragment) out.text() += "\n]";
  if (!system_sections(opt, out, err)) all_ok = false;
  if (opt.json && !opt.fragment) out.text() += "}\n";
  return all_ok ? 0 : 1;
}
