// The platform's side of the file exports: where an imported module's file is
// found, the directory names of the string table, the table store of the NE
// exports walk, the type-library loader and the file services.
#define KORLIB_BUILD
#include <windows.h>

#include <cstring>
#include <string>

#include "korlib.h"
#include "korlib/file/module_search.h"
#include "korlib/file/shell_win.h"
#include "korlib/file/typelib_win.h"
#include "korlib/system/probe16.h"
#include "pelfile.h"
#include "tavstore.h"
#include "zonutil.h"

namespace kor {
namespace {
static_assert(sizeof(PelFileAttributes) == KOR_ATTRIBUTES_SIZE, "the context keeps the companion's record");

constexpr char kAppPaths[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";

bool search_path(const char* folders, const char* name, const char* ext, char (&out)[MAX_PATH]) {
  char* part = nullptr;
  const DWORD n = SearchPathA(folders, name, ext, MAX_PATH, out, &part);
  return n > 0 && n < MAX_PATH;
}

// The system's search as it runs with the opened file's folder current, without
// making it current: every other thread of the host would see the process's
// current directory change. The folder stands in the folder lists instead.
class Search {
public:
  explicit Search(std::string base) : base_(std::move(base)) {}
  // `folders` null or empty: the system's default order.
  bool operator()(const char* folders, const char* name, const char* ext, char (&out)[MAX_PATH]) const {
    const std::string n = name_against(name, base_);
    if (folders && *folders) return search_path(list_against(folders, base_).c_str(), n.c_str(), ext, out);
    // A DLL the active activation context redirects is found by its name alone.
    if (redirected(name, ext)) return search_path(nullptr, name, ext, out);
    return search_path(defaults().c_str(), n.c_str(), ext, out);
  }

private:
  static bool redirected(const char* name, const char* ext) {
    std::string file = name;
    const std::size_t last = file.find_last_of("\\/");
    if (last != std::string::npos) return false;  // a name with a path is looked at where it points
    if (ext && file.find('.') == std::string::npos) file += ext;
    ACTCTX_SECTION_KEYED_DATA data{};
    data.cbSize = sizeof data;
    return FindActCtxSectionStringA(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, file.c_str(), &data);
  }
  const std::string& defaults() const {
    if (!defaults_.empty()) return defaults_;
    DefaultFolders f;
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      f.program = buf;
      f.program.resize(f.program.find_last_of('\\') + 1);
    }
    n = GetSystemDirectoryA(buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) f.system = buf;
    n = GetWindowsDirectoryA(buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      f.windows = buf;
      f.system16 = f.windows + (f.windows.back() == '\\' ? "system" : "\\system");
    }
    const DWORD need = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (need) {
      f.path.resize(need);
      f.path.resize(GetEnvironmentVariableA("PATH", f.path.data(), need));
    }
    DWORD safe = 0, size = sizeof safe;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                     "SafeProcessSearchMode", RRF_RT_REG_DWORD, nullptr, &safe, &size) == ERROR_SUCCESS)
      f.safe_mode = safe != 0;
    defaults_ = default_list(f, base_);
    return defaults_;
  }
  std::string base_;
  mutable std::string defaults_;
};

bool search_ne(const Search& search, const KorModuleFile& rec, char (&found)[MAX_PATH]) {
  if (rec.running_modules) return find_running_module16(rec.module_name, found);
  // The loader finds the 16-bit kernel under its file's name.
  const char* name = lstrcmpiA(rec.module_name, "KERNEL") == 0 ? "KRNL386" : rec.module_name;
  std::string list;
  if (rec.extensions) {
    list = rec.extensions;
  } else {
    char text[MAX_PATH] = {};
    LoadStringA(g_module, KOR_IDS_EXTENSIONS, text, sizeof text);
    list = text;
  }
  list.push_back(0);
  ZonTrim(list.data());
  list.resize(std::strlen(list.c_str()));
  if (list.empty() || list.back() != ';') list.push_back(';');
  std::size_t at = 0;
  for (std::size_t semi; (semi = list.find(';', at)) != std::string::npos; at = semi + 1) {
    const std::string ext = list.substr(at, semi - at);
    if (search(rec.search_folder, name, ext.c_str(), found)) return true;
  }
  return false;
}

// Never fails the walk: a search that finds nothing leaves found at 0.
void locate(const KorContext& ctx, KorModuleFile& rec) {
  rec.found = 0;
  const std::size_t slash = ctx.path.find_last_of('\\');
  const std::string folder = ctx.path.substr(0, slash + 1);
  const std::string file_name = ctx.path.substr(slash + 1);
  const Search search(folder);
  char found[MAX_PATH] = {};
  bool ok = ctx.format == kFormatNe ? search_ne(search, rec, found)
                                    : search(rec.search_folder, rec.module_name, nullptr, found);
  if (!ok) ok = search(folder.c_str(), rec.module_name, nullptr, found);
  if (!ok) {
    const std::string key = std::string(kAppPaths) + "\\" + file_name;
    suite::UniqueKey k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, k.put()) == ERROR_SUCCESS) {
      char value[1024 + 1];  // the value's 1024 bytes, and room for a NUL it may lack
      DWORD type = 0, size = sizeof value - 1;
      if (RegQueryValueExA(k.get(), "Path", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS) {
        value[size < sizeof value ? size : sizeof value - 1] = 0;
        ok = search(value, rec.module_name, nullptr, found);
      }
    }
  }
  if (ok) {
    rec.found = 1;
    PelGetShortPath(found, rec.short_path);
    PelGetFullPath(found, rec.full_path);
  }
}

// The named exports of the exports walk, kept in a three-column table object:
// ordinal, resident flag, name; one item index addresses one named export.
class TavExportNames final : public nx::ExportNames {
public:
  ~TavExportNames() override {
    if (obj_) TavDestroy(obj_);
  }
  Status create() {
    obj_ = TavCreate(3);
    if (!obj_) return failed();
    const DWORD types[3] = {TAV_TYPE_WORD, TAV_TYPE_WORD, TAV_TYPE_TEXT};
    for (DWORD col = 0; col < 3; ++col)
      if (!TavDefineColumn(obj_, col, types[col], 0, 64, 0)) return failed();
    return kOk;
  }
  // A failed table call must never read as success, even if it left no code.
  static Status failed() {
    const DWORD e = GetLastError();
    return e ? e : ERROR_OUTOFMEMORY;
  }
  void add(std::uint16_t ordinal, std::uint8_t resident, std::string_view name) override {
    const WORD flag = resident;
    char text[sizeof(KorNamedExport::name)];
    const std::size_t n = std::min<std::size_t>(name.size(), 255);
    std::memcpy(text, name.data(), n);
    text[n] = 0;
    // The columns are appended in step even when one append fails, so that an item
    // index keeps addressing one export in all three.
    TavAddItem(obj_, 0, &ordinal);
    TavAddItem(obj_, 1, &flag);
    TavAddItem(obj_, 2, text);
  }
  bool find(std::uint16_t ordinal, std::uint8_t& source, char* name) override {
    DWORD item = 0;
    const WORD key = ordinal;
    if (!TavFindItem(obj_, 0, &key, 0, &item)) return false;
    WORD flag = 0;
    source = 0;
    name[0] = 0;
    if (TavGetItemFromItemIndex(obj_, 1, item, &flag)) {
      source = static_cast<std::uint8_t>(flag);
      char text[256] = {};
      if (TavGetItemFromItemIndex(obj_, 2, item, text)) {
        text[255] = 0;
        std::memcpy(name, text, 256);
      }
    }
    return true;
  }

private:
  TavObject* obj_ = nullptr;
};

// A failed component call must never read as success, even if it left no code.
Status last_error(Status otherwise) {
  const DWORD e = GetLastError();
  return e ? e : otherwise;
}

class WinHost final : public Host {
public:
  void locate(const KorContext& ctx, KorModuleFile& rec) override { kor::locate(ctx, rec); }
  void directory_name(std::uint32_t index, char* out, std::uint32_t size) override {
    LoadStringA(g_module, KOR_IDS_DATA_DIRECTORY + index, out, static_cast<int>(size));
  }
  Status export_names(std::unique_ptr<nx::ExportNames>& out) override {
    auto names = std::make_unique<TavExportNames>();
    if (auto st = names->create()) return st;
    out = std::move(names);
    return kOk;
  }
  Status type_library(const KorContext& ctx, bool& yes) override {
    yes = type_library_test(ctx.path.c_str(), ctx.bytes());
    return kOk;
  }
  Status short_path(const KorContext& ctx, std::string& out) override {
    char path[MAX_PATH] = {};
    SetLastError(0);
    if (!PelGetShortPath(ctx.path.c_str(), path)) return last_error(suite::kFileNotFound);
    path[MAX_PATH - 1] = 0;
    out = path;
    return kOk;
  }
  Status file_crc(const KorContext& ctx, std::uint32_t& crc) override {
    DWORD value = 0;
    SetLastError(0);
    if (!PelGetFileCrc(ctx.path.c_str(), &value)) return last_error(suite::kReadFault);
    crc = value;
    return kOk;
  }
  Status attributes(const KorContext& ctx, std::uint8_t* out) override {
    SetLastError(0);
    if (!PelGetFileAttributes(ctx.path.c_str(), reinterpret_cast<PelFileAttributes*>(out)))
      return last_error(suite::kReadFault);
    return kOk;
  }
  Status find_text(const KorContext& ctx, const char* text, bool& found) override {
    DWORD hit = 0;
    SetLastError(0);
    if (!PelFindTextInFile(ctx.path.c_str(), text, 1, 1, &hit)) return last_error(suite::kReadFault);
    found = hit != 0;
    return kOk;
  }
  Status version_info_size(KorContext& ctx, std::uint32_t& size) override {
    size = kor::version_info_size(ctx);
    return size ? kOk : ctx.version->read.error;
  }
};
}  // namespace

Host& win_host() {
  static WinHost host;
  return host;
}
}  // namespace kor
