/*
 * Wraps the registry's query and enumeration calls so that callers get std::string texts and a
 * status. The two value readers start with 1024 bytes and grow the buffer on ERROR_MORE_DATA until
 * the data fits or the buffer has reached 64 MB; both then pass the bytes through as_text. The two
 * enumerators take key and index from the caller, keep no position of their own, and turn
 * ERROR_NO_MORE_ITEMS into kEndOfList.
 */
#include <cstring>
#include <vector>

#include "common/handle_win.h"
#include "korlib/system/registry_win.h"
#include "pelfile.h"

namespace kor::reg {
namespace {
constexpr DWORD kMaxValueName = 16384;  // the registry's limit, with the NUL
constexpr DWORD kMaxKeyName = 256;
constexpr std::size_t kMaxData = 64u << 20;

// The registry may hold a text with no NUL or with several, so the length is capped at the buffer
// and the first NUL ends the text.
std::string as_text(const std::vector<char>& buf, DWORD len) {
  std::string s(buf.data(), len < buf.size() ? len : buf.size());
  const std::size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}
}  // namespace

Status read_text(HKEY root, const std::string& path, const char* name, std::string& out) {
  out.clear();
  suite::UniqueKey key;
  if (const LONG r = RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put())) return static_cast<Status>(r);
  std::vector<char> buf(1024);
  for (;;) {
    DWORD len = static_cast<DWORD>(buf.size());
    const LONG r = RegQueryValueExA(key.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()), &len);
    if (r == ERROR_MORE_DATA && buf.size() < kMaxData) {
      buf.resize(len > buf.size() ? len : 2 * buf.size());
      continue;
    }
    if (r) return static_cast<Status>(r);
    out = as_text(buf, len);
    return suite::kOk;
  }
}

std::string text_or_empty(HKEY root, const std::string& path, const char* name) {
  std::string s;
  if (read_text(root, path, name, s)) s.clear();
  return s;
}

bool exists(HKEY root, const std::string& path) {
  suite::UniqueKey key;
  return RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS;
}

Status value_at(HKEY key, DWORD index, std::string& name, std::string* data) {
  std::vector<char> n(kMaxValueName);
  std::vector<char> d(data ? 1024 : 0);
  for (;;) {
    // Both lengths are set again in each pass because RegEnumValueA overwrites them. The name
    // buffer already has the limit's size, so only the data buffer grows.
    DWORD nlen = kMaxValueName, dlen = static_cast<DWORD>(d.size());
    const LONG r = RegEnumValueA(key, index, n.data(), &nlen, nullptr, nullptr,
                                 data ? reinterpret_cast<BYTE*>(d.data()) : nullptr, data ? &dlen : nullptr);
    if (r == ERROR_MORE_DATA && data && d.size() < kMaxData) {
      d.resize(dlen > d.size() ? dlen : 2 * d.size());
      continue;
    }
    if (r == ERROR_NO_MORE_ITEMS) return suite::kEndOfList;
    if (r) return static_cast<Status>(r);
    name.assign(n.data(), nlen < kMaxValueName ? nlen : kMaxValueName - 1);
    if (data) *data = as_text(d, dlen);
    return suite::kOk;
  }
}

Status subkey_at(HKEY key, DWORD index, std::string& name) {
  char n[kMaxKeyName + 1];
  DWORD len = sizeof n;
  const LONG r = RegEnumKeyExA(key, index, n, &len, nullptr, nullptr, nullptr, nullptr);
  if (r == ERROR_NO_MORE_ITEMS) return suite::kEndOfList;
  if (r) return static_cast<Status>(r);
  name.assign(n, len < sizeof n ? len : sizeof n - 1);
  return suite::kOk;
}
std::string command_file(const std::string& command) {
  char in[PEL_PATH], out[PEL_PATH];
  suite::copy_cut(in, sizeof in, command.data(), command.size());
  // The output starts as the cut command, so there is a text to return even if the reduction
  // writes nothing.
  std::memcpy(out, in, sizeof out);
  PelGetCommandFile(in, out);
  out[PEL_PATH - 1] = 0;
  return out;
}
}  // namespace kor::reg
