#include "tools/korview/sources_win.h"

#include <cstdio>
#include <cstring>

#include "korlib.h"

namespace korview {
namespace {

enum class Entry { Value, Subkey, Driver };

// Where each source lists its files: a value of the key, named by the file's path or
// holding its name (Value), a subkey named like the file (Subkey), or a subkey of the
// drivers' key whose "Driver" value is the file (Driver).
struct Source {
  UINT label;
  const char* key;  // under HKEY_LOCAL_MACHINE
  Entry entry;
  BOOL(WINAPI* next)(KorModuleFile*);
};

BOOL WINAPI next_known32(KorModuleFile* m) { return KorEnumKnownDlls(m, 1); }
BOOL WINAPI next_known16(KorModuleFile* m) { return KorEnumKnownDlls(m, 0); }

constexpr char kDrivers[] = "Software\\ODBC\\ODBCINST.INI";

const Source kSources[] = {
    {2002, "System\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs", Entry::Value, next_known32},
    {2003, "System\\CurrentControlSet\\Control\\Session Manager\\Known16DLLs", Entry::Value, next_known16},
    {2000, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths", Entry::Subkey, KorEnumAppPaths},
    {2001, "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", Entry::Value, KorEnumSharedDlls},
    {2011, "Software\\ODBC\\ODBCINST.INI\\ODBC Drivers", Entry::Driver, KorEnumDatabaseDrivers},
};

struct CloseKey {
  HKEY k = nullptr;
  ~CloseKey() {
    if (k) RegCloseKey(k);
  }
};

std::string data_text(DWORD type, const BYTE* data, DWORD size) {
  char buf[64];
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return "\"" + std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size)) +
             "\"";
    case REG_DWORD:
      if (size < 4) break;
      {
        DWORD v;
        std::memcpy(&v, data, 4);
        std::snprintf(buf, sizeof buf, "0x%08lX (%lu)", static_cast<unsigned long>(v), static_cast<unsigned long>(v));
      }
      return buf;
    default: break;
  }
  std::string hex;
  for (DWORD i = 0; i < size && i < 32; ++i) {
    std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", data[i]);
    hex += buf;
  }
  return size > 32 ? hex + " ..." : hex;
}

// Each value of `key` as "name = data", or only those `keep` accepts.
template <class Keep>
std::string values_of(HKEY key, Keep keep) {
  std::string out;
  for (DWORD i = 0;; ++i) {
    char name[16384];
    BYTE data[4096];
    DWORD name_len = sizeof name, size = sizeof data, type = 0;
    const LONG r = RegEnumValueA(key, i, name, &name_len, nullptr, &type, data, &size);
    if (r == ERROR_MORE_DATA) continue;  // a value too big to show whole is left out
    if (r != ERROR_SUCCESS) break;
    const std::string text = data_text(type, data, size);
    if (!keep(std::string(name, name_len), type, text)) continue;
    out += "\n" + (name_len ? std::string(name, name_len) : std::string("(Default)")) + " = " + text;
  }
  return out;
}

bool same(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// The drivers' subkey whose "Driver" value names `path`; empty when none does.
std::string driver_key(const std::string& path) {
  CloseKey list;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSources[4].key, 0, KEY_QUERY_VALUE, &list.k) != ERROR_SUCCESS) return {};
  for (DWORD i = 0;; ++i) {
    char name[1024];
    DWORD len = sizeof name;
    if (RegEnumValueA(list.k, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return {};
    const std::string sub = std::string(kDrivers) + "\\" + std::string(name, len);
    char driver[1024] = {};
    DWORD size = sizeof driver - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, sub.c_str(), "Driver", RRF_RT_REG_SZ, nullptr, driver, &size) == ERROR_SUCCESS &&
        same(driver, path))
      return sub;
  }
}

}  // namespace

std::size_t source_count() { return std::size(kSources); }
UINT source_label(std::size_t source) { return kSources[source].label; }

std::vector<SourceFile> source_files(std::size_t source) {
  std::vector<SourceFile> out;
  KorModuleFile m{};
  while (kSources[source].next(&m))
    out.push_back({std::string(m.module_name, strnlen(m.module_name, KOR_PATH)),
                   std::string(m.full_path, strnlen(m.full_path, KOR_PATH)),
                   std::string(m.short_path, strnlen(m.short_path, KOR_PATH)), m.found != 0});
  KorEndEnumKnownDlls(&m);  // every registry walk ends the same way
  return out;
}

std::string registry_entry(std::size_t source, const SourceFile& f) {
  const Source& s = kSources[source];
  std::string key = s.key;
  if (s.entry == Entry::Subkey) key += "\\" + f.name;
  if (s.entry == Entry::Driver) key = driver_key(f.path);
  const std::string shown = "HKEY_LOCAL_MACHINE\\" + (key.empty() ? std::string(s.key) : key);
  CloseKey k;
  if (key.empty() || RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &k.k) != ERROR_SUCCESS)
    return shown + "\n(no entry for " + (f.path.empty() ? f.name : f.path) + ")";
  if (s.entry != Entry::Value) return shown + values_of(k.k, [](const std::string&, DWORD, const std::string&) { return true; });
  // A list key holds every file of its source: only the values of this one.
  return shown + values_of(k.k, [&](const std::string& name, DWORD, const std::string& text) {
           return same(name, f.path) || same(name, f.name) || same(text, "\"" + f.name + "\"");
         });
}

}  // namespace korview
