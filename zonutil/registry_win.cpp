// Registry exports: each opens what it needs, does one thing and closes it again.
#define ZONUTIL_BUILD
#include "common/export_win.h"
#include "zonutil/registry_win.h"

#include <cstdio>
#include <cstring>

#include "common/handle_win.h"
#include "zonutil.h"

namespace {
using Key = suite::UniqueKey;

const char* text_or_empty(const char* s) { return s ? s : ""; }

// prefix + key into a zero-filled path buffer; false when it would not fit.
bool join(char (&path)[zon::kKeyPathChars], const char* prefix, const char* key) {
  const std::size_t a = std::strlen(text_or_empty(prefix));
  const std::size_t b = std::strlen(text_or_empty(key));
  if (a + b >= zon::kKeyPathChars) return false;
  std::memcpy(path, text_or_empty(prefix), a);
  std::memcpy(path + a, text_or_empty(key), b);
  return true;
}

// The registry's own code becomes the thread's last error; the result is 1 on success.
BOOL finish(LONG rc) { return suite::answer(static_cast<suite::Status>(rc)); }
}  // namespace

namespace zon {
LONG load_reg_entry(HKEY root, const char* prefix, const char* key, const char* value, void* data,
                    DWORD size, DWORD* got) {
  if (!data) return ERROR_INVALID_PARAMETER;
  char path[kKeyPathChars] = {};
  if (!join(path, prefix, key)) return ERROR_INVALID_PARAMETER;
  Key k;
  LONG rc = RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, k.put());
  if (rc != ERROR_SUCCESS) return rc;
  DWORD n = size;
  rc = RegQueryValueExA(k.get(), value, nullptr, nullptr, static_cast<BYTE*>(data), &n);
  if (rc == ERROR_SUCCESS && got) *got = n;
  return rc;
}
}  // namespace zon

extern "C" BOOL ZONAPI ZonLoadRegEntry(HKEY root, const char* prefix, const char* key, const char* value,
                                       void* data, DWORD size) {
  return finish(zon::load_reg_entry(root, prefix, key, value, data, size));
}

extern "C" BOOL ZONAPI ZonSaveRegEntry(HKEY root, const char* prefix, const char* key, const char* value,
                                       const void* data, DWORD size) {
  if (!data && size) return finish(ERROR_INVALID_PARAMETER);
  char path[zon::kKeyPathChars] = {};
  if (!join(path, prefix, key)) return finish(ERROR_INVALID_PARAMETER);
  Key k;
  char no_class[] = "";
  LONG rc = RegCreateKeyExA(root, path, 0, no_class, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, k.put(),
                            nullptr);
  if (rc != ERROR_SUCCESS) return finish(rc);
  // Stored as text whatever the bytes are: callers keep numbers this way too.
  return finish(RegSetValueExA(k.get(), value, 0, REG_SZ, static_cast<const BYTE*>(data), size));
}

extern "C" BOOL ZONAPI ZonGetRegValue(HKEY root, const char* path, const char* subkey, const char* value,
                                      char* text) {
  if (!text) return finish(ERROR_INVALID_PARAMETER);
  text[0] = 0;
  char full[zon::kKeyPathChars] = {};
  const char* sub = text_or_empty(subkey);
  const int n = *sub ? std::snprintf(full, sizeof full, "%s\\%s", text_or_empty(path), sub)
                     : std::snprintf(full, sizeof full, "%s", text_or_empty(path));
  if (n < 0 || static_cast<DWORD>(n) >= zon::kKeyPathChars) return finish(ERROR_INVALID_PARAMETER);
  Key k;
  LONG rc = RegOpenKeyExA(root, full, 0, KEY_QUERY_VALUE, k.put());
  if (rc != ERROR_SUCCESS) return finish(rc);
  // One byte more than the query may fill, so a value of exactly 1024 bytes without
  // its own NUL still reads as a bounded text.
  char work[zon::kKeyPathChars + 1] = {};
  DWORD size = zon::kKeyPathChars;
  rc = RegQueryValueExA(k.get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(work), &size);
  if (rc != ERROR_SUCCESS) return finish(rc);
  const std::size_t len = strnlen(work, zon::kKeyPathChars - 1);  // the caller has 1024 characters
  std::memcpy(text, work, len);
  text[len] = 0;
  return finish(ERROR_SUCCESS);
}

// An empty subkey name would make RegDeleteKeyA delete the opened key itself.
extern "C" BOOL ZONAPI ZonDelRegEntry(HKEY root, const char* path, const char* subkey) {
  if (!subkey || !*subkey) return finish(ERROR_INVALID_PARAMETER);
  Key k;
  LONG rc = RegOpenKeyExA(root, text_or_empty(path), 0, KEY_ALL_ACCESS, k.put());
  if (rc != ERROR_SUCCESS) return finish(rc);
  return finish(RegDeleteKeyA(k.get(), subkey));
}

// An empty path would name the root key itself.
extern "C" BOOL ZONAPI ZonDelRegKey(HKEY root, const char* path) {
  if (!path || !*path) return finish(ERROR_INVALID_PARAMETER);
  return finish(RegDeleteKeyA(root, path));
}
