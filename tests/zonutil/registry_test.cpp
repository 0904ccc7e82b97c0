/*
 * Checks the registry helpers against real keys under HKEY_CURRENT_USER. Each test builds a
 * ScratchKey, whose constructor creates a key of its own and whose destructor removes it with its
 * contents. The key's own helpers use the platform's registry calls directly, so what the library
 * writes is read back independently, and what it reads was put there independently. Failures are
 * checked through the thread's last error, which is expected to carry the registry's code or
 * ERROR_INVALID_PARAMETER.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/handle_win.h"
#include "zonutil.h"

namespace {
// A key under HKEY_CURRENT_USER made for one test and removed with everything in it.
class ScratchKey {
public:
  ScratchKey() {
    static int counter = 0;
    // The process id separates test runs going on at the same time, and the counter separates keys
    // made within one run.
    name_ = "k" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
    path_ = parent() + name_;
    suite::UniqueKey h;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, h.put(),
                              nullptr),
              ERROR_SUCCESS);
  }
  ~ScratchKey() {
    // The tree goes first, because a plain key delete fails while subkeys exist. For the same
    // reason the shared parent survives as long as another run still has a key in it.
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\ZonutilTest");  // only once it is empty
  }
  static std::string parent() { return "Software\\ZonutilTest\\"; }
  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  // An empty sub means the scratch key itself. Missing keys along the path are created, so
  // "tree\\child" makes both levels. The data is stored with exactly the size given, which lets a
  // test leave out the NUL.
  void set(const std::string& sub, const char* value, DWORD type, const void* data, DWORD size) const {
    HKEY h = nullptr;
    const std::string p = sub.empty() ? path_ : path_ + "\\" + sub;
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, p.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(h, value, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(h);
  }
  // A key that cannot be opened for whatever reason is reported as absent.
  bool exists(const std::string& sub) const {
    HKEY h = nullptr;
    const std::string p = sub.empty() ? path_ : path_ + "\\" + sub;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, p.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
  }
  // The raw value: type and bytes.
  bool get(const char* value, DWORD& type, std::vector<unsigned char>& bytes) const {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    LONG rc = RegQueryValueExA(h, value, nullptr, &type, nullptr, &size);
    bytes.assign(size, 0);
    if (rc == ERROR_SUCCESS && size) rc = RegQueryValueExA(h, value, nullptr, &type, bytes.data(), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
  }

private:
  std::string name_, path_;
};

TEST(ZonSaveRegEntry, WritesTextWhateverTheBytes) {
  ScratchKey key;
  // The parent path ends in a backslash, so joining it to the key's name gives the scratch key's
  // full path.
  const std::string prefix = ScratchKey::parent();
  // The key is created on the way; the 4 bytes of a number become a REG_SZ of those bytes.
  const DWORD number = 0x01020304;
  EXPECT_TRUE(ZonSaveRegEntry(HKEY_CURRENT_USER, (key.path() + "\\").c_str(), "made", "n", &number, 4));
  EXPECT_TRUE(key.exists("made"));
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (key.path() + "\\made").c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
  // size goes in as the buffer's capacity and comes back as the stored length.
  DWORD type = 0, size = 16;
  unsigned char got[16] = {};
  EXPECT_EQ(RegQueryValueExA(h, "n", nullptr, &type, got, &size), ERROR_SUCCESS);
  RegCloseKey(h);
  EXPECT_EQ(type, DWORD{REG_SZ});
  // The stored length may be more than the four bytes handed over, so the test asks for at least
  // four and compares just those.
  ASSERT_GE(size, 4u);
  EXPECT_EQ(std::memcmp(got, &number, 4), 0);

  // Prefix and key name are joined with nothing between them.
  EXPECT_TRUE(ZonSaveRegEntry(HKEY_CURRENT_USER, prefix.c_str(), key.name().c_str(), "text", "abc", 4));
  DWORD t = 0;
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(key.get("text", t, bytes));
  EXPECT_EQ(t, DWORD{REG_SZ});
  EXPECT_EQ(bytes, (std::vector<unsigned char>{'a', 'b', 'c', 0}));
  // Null and empty value names both mean the key's default value.
  EXPECT_TRUE(ZonSaveRegEntry(HKEY_CURRENT_USER, prefix.c_str(), key.name().c_str(), nullptr, "d", 2));
  // Written under a null name and read back under an empty one, which shows that both reach the
  // same value.
  ASSERT_TRUE(key.get("", t, bytes));
  EXPECT_EQ(bytes, (std::vector<unsigned char>{'d', 0}));
}

TEST(ZonLoadRegEntry, ReadsIntoTheCallersBuffer) {
  ScratchKey key;
  key.set("", "sDecimal", REG_SZ, ".", 2);
  key.set("", "sLong", REG_SZ, "::", 3);
  const std::string prefix = ScratchKey::parent();
  char buf[4] = {'Z', 'Z', 'Z', 'Z'};
  EXPECT_TRUE(ZonLoadRegEntry(HKEY_CURRENT_USER, prefix.c_str(), key.name().c_str(), "sDecimal", buf, 2));
  EXPECT_STREQ(buf, ".");
  EXPECT_EQ(buf[2], 'Z');
  // A value that does not fit fails, and the buffer past its size is untouched.
  SetLastError(0);
  EXPECT_FALSE(ZonLoadRegEntry(HKEY_CURRENT_USER, prefix.c_str(), key.name().c_str(), "sLong", buf, 2));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_MORE_DATA});
  EXPECT_EQ(buf[2], 'Z');
  // The same value succeeds once the size is 3, so the limit counts the two characters and their
  // NUL.
  EXPECT_TRUE(ZonLoadRegEntry(HKEY_CURRENT_USER, prefix.c_str(), key.name().c_str(), "sLong", buf, 3));
  EXPECT_STREQ(buf, "::");
  // Missing value and missing key leave the registry's code.
  EXPECT_FALSE(ZonLoadRegEntry(HKEY_CURRENT_USER, prefix.c_str(), key.name().c_str(), "none", buf, 4));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
  EXPECT_FALSE(ZonLoadRegEntry(HKEY_CURRENT_USER, prefix.c_str(), "no such key", "sDecimal", buf, 4));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
}

// Key names of up to 200 characters joined by backslashes, `total` characters in all.
std::string nested_name(std::size_t total) {
  std::string out;
  while (out.size() < total) {
    if (!out.empty()) out += '\\';
    out += std::string(std::min<std::size_t>(200, total - out.size()), 'k');
  }
  // With a total of 201 the separator uses up the last character and no name follows it. Replacing
  // it keeps the length and avoids a trailing backslash.
  if (out.back() == '\\') out.back() = 'k';
  return out;
}

TEST(ZonRegEntry, JoinedPathMustFitIn1024Characters) {
  ScratchKey key;
  const std::string prefix = key.path() + "\\";
  // The prefix counts towards the limit, its final backslash included. 1023 characters and a NUL
  // fill 1024 bytes exactly; too_long is one character more.
  const std::string fits = nested_name(1023 - prefix.size());
  const std::string too_long = nested_name(1024 - prefix.size());
  ASSERT_EQ(prefix.size() + fits.size(), 1023u);
  char buf[8] = {};
  // 1023 characters reach the registry. Its answer is its own: this platform's ANSI
  // registry calls stop at 260 characters with ERROR_MORE_DATA.
  SetLastError(0);
  const BOOL saved = ZonSaveRegEntry(HKEY_CURRENT_USER, prefix.c_str(), fits.c_str(), "v", "x", 2);
  const DWORD err = GetLastError();
  // Either outcome passes, as long as a failure is not the library's own refusal for length. That
  // shows the path got past the length check.
  EXPECT_TRUE(saved || (err != ERROR_SUCCESS && err != ERROR_INVALID_PARAMETER)) << err;
  if (saved) {
    EXPECT_TRUE(ZonLoadRegEntry(HKEY_CURRENT_USER, prefix.c_str(), fits.c_str(), "v", buf, sizeof buf));
    EXPECT_STREQ(buf, "x");
  }
  SetLastError(0);
  EXPECT_FALSE(ZonSaveRegEntry(HKEY_CURRENT_USER, prefix.c_str(), too_long.c_str(), "v", "y", 2));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  SetLastError(0);
  EXPECT_FALSE(ZonLoadRegEntry(HKEY_CURRENT_USER, prefix.c_str(), too_long.c_str(), "v", buf, sizeof buf));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(key.exists(too_long));
}

TEST(ZonGetRegValue, TextOrTheEmptyString) {
  ScratchKey key;
  key.set("", "top", REG_SZ, "top value", 10);
  key.set("sub", "inner", REG_SZ, "inner value", 12);
  // Six bytes larger than the 1024 the library may fill, so that a write beyond the limit lands in
  // the filler and can be seen.
  char buf[1030];
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_TRUE(ZonGetRegValue(HKEY_CURRENT_USER, key.path().c_str(), "", "top", buf));
  EXPECT_STREQ(buf, "top value");
  EXPECT_TRUE(ZonGetRegValue(HKEY_CURRENT_USER, key.path().c_str(), "sub", "inner", buf));
  EXPECT_STREQ(buf, "inner value");
  EXPECT_TRUE(ZonGetRegValue(HKEY_CURRENT_USER, key.path().c_str(), nullptr, "top", buf));
  EXPECT_STREQ(buf, "top value");

  // The refill makes sure that the empty string seen after a failure was written by that call and
  // is not left over from the last one.
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_FALSE(ZonGetRegValue(HKEY_CURRENT_USER, key.path().c_str(), "", "missing", buf));
  EXPECT_STREQ(buf, "");
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_FALSE(ZonGetRegValue(HKEY_CURRENT_USER, key.path().c_str(), "nosub", "top", buf));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
  EXPECT_STREQ(buf, "");

  // 1024 bytes without a NUL still read as a bounded text of 1023 characters; one byte
  // more does not fit the work buffer.
  const std::string full(1024, 'x');
  // Binary values are stored byte for byte, so the data really has no NUL at its end.
  key.set("", "full", REG_BINARY, full.data(), 1024);
  key.set("", "over", REG_BINARY, (full + "x").data(), 1025);
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_TRUE(ZonGetRegValue(HKEY_CURRENT_USER, key.path().c_str(), "", "full", buf));
  // The last of the 1024 bytes gives way to the terminator, leaving 1023 characters. Index 1024 is
  // the first byte past the limit.
  EXPECT_EQ(std::string(buf), std::string(1023, 'x'));
  EXPECT_EQ(buf[1024], 'Z');
  EXPECT_FALSE(ZonGetRegValue(HKEY_CURRENT_USER, key.path().c_str(), "", "over", buf));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_MORE_DATA});
  EXPECT_STREQ(buf, "");
}

TEST(ZonDelRegEntry, DeletesASubkeyNotAValue) {
  ScratchKey key;
  key.set("leaf", "v", REG_SZ, "x", 2);
  key.set("tree\\child", "v", REG_SZ, "x", 2);
  EXPECT_TRUE(ZonDelRegEntry(HKEY_CURRENT_USER, key.path().c_str(), "leaf"));
  EXPECT_FALSE(key.exists("leaf"));
  // The key is already gone, so a second delete must report that and not pass as success.
  EXPECT_FALSE(ZonDelRegEntry(HKEY_CURRENT_USER, key.path().c_str(), "leaf"));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});

  // A subkey with subkeys of its own fails just as the platform's call does.
  SetLastError(0);
  EXPECT_FALSE(ZonDelRegEntry(HKEY_CURRENT_USER, key.path().c_str(), "tree"));
  const DWORD ours = GetLastError();
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.path().c_str(), 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
  // Runs the platform's delete on the same key, which is still whole because the library's attempt
  // failed. The two error codes can then be compared without fixing a particular one in the test.
  const LONG platform = RegDeleteKeyA(h, "tree");
  RegCloseKey(h);
  EXPECT_NE(platform, ERROR_SUCCESS);
  EXPECT_EQ(ours, static_cast<DWORD>(platform));
  // The child must have outlived both attempts, so neither deleted part of the tree before
  // failing.
  EXPECT_TRUE(key.exists("tree\\child"));

  // No subkey named: refused, rather than deleting the opened key itself.
  EXPECT_FALSE(ZonDelRegEntry(HKEY_CURRENT_USER, (key.path() + "\\tree\\child").c_str(), ""));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(ZonDelRegEntry(HKEY_CURRENT_USER, (key.path() + "\\tree\\child").c_str(), nullptr));
  EXPECT_TRUE(key.exists("tree\\child"));
}

TEST(ZonDelRegKey, DeletesThePathUnderTheRoot) {
  ScratchKey key;
  key.set("gone", "v", REG_SZ, "x", 2);
  EXPECT_TRUE(ZonDelRegKey(HKEY_CURRENT_USER, (key.path() + "\\gone").c_str()));
  EXPECT_FALSE(key.exists("gone"));
  EXPECT_FALSE(ZonDelRegKey(HKEY_CURRENT_USER, (key.path() + "\\gone").c_str()));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
  // An empty path would name the root key itself.
  EXPECT_FALSE(ZonDelRegKey(HKEY_CURRENT_USER, ""));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(ZonDelRegKey(HKEY_CURRENT_USER, nullptr));
  // The scratch key still being there shows that the refused calls removed nothing around it.
  EXPECT_TRUE(key.exists(""));
}
}  // namespace
