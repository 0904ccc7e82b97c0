// Keeps the user's number separators as they were and puts them back after a test.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

constexpr char kIntl[] = "Control Panel\\International";

// Keeps the user's two separators as they were (present or not, type and bytes) and
// puts them back when the test ends, whether it passed or not.
class SeparatorGuard {
public:
  SeparatorGuard() {
    for (Saved& s : saved_) save(s);
  }
  ~SeparatorGuard() {
    for (const Saved& s : saved_) restore(s);
  }
  SeparatorGuard(const SeparatorGuard&) = delete;
  SeparatorGuard& operator=(const SeparatorGuard&) = delete;

  // Sets a value to the given bytes (as REG_SZ), or removes it when bytes is null.
  static void set(const char* name, const char* bytes, DWORD size) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kIntl, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    if (bytes) EXPECT_EQ(RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes), size), ERROR_SUCCESS);
    else RegDeleteValueA(h, name);
    RegCloseKey(h);
  }

private:
  struct Saved {
    const char* name;
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> bytes;
  };
  static void save(Saved& s) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kIntl, 0, KEY_READ, &h) != ERROR_SUCCESS) return;
    DWORD size = 0;
    if (RegQueryValueExA(h, s.name, nullptr, &s.type, nullptr, &size) == ERROR_SUCCESS) {
      s.bytes.resize(size);
      s.present = RegQueryValueExA(h, s.name, nullptr, &s.type, s.bytes.data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(h);
  }
  static void restore(const Saved& s) {
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kIntl, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr))
      return;
    if (s.present) RegSetValueExA(h, s.name, 0, s.type, s.bytes.data(), static_cast<DWORD>(s.bytes.size()));
    else RegDeleteValueA(h, s.name);
    RegCloseKey(h);
  }
  Saved saved_[2] = {{"sThousand", false, 0, {}}, {"sDecimal", false, 0, {}}};
};
