// A scratch registry tree under HKEY_CURRENT_USER that stands in for one of the
// predefined roots of this process while it lives (the platform's own
// RegOverridePredefKey), and is removed afterwards. The library reads its fixed
// keys unchanged; the test decides what they hold.
#pragma once
#include <windows.h>

#include <string>

namespace kortest {
class ScratchRoot {
public:
  explicit ScratchRoot(HKEY predefined) : predefined_(predefined) {
    static unsigned counter = 0;
    path_ = "Software\\SuiteTests\\root_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
    RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    ok_ = key_ && RegOverridePredefKey(predefined_, key_) == ERROR_SUCCESS;
  }
  ~ScratchRoot() {
    RegOverridePredefKey(predefined_, nullptr);
    if (key_) RegCloseKey(key_);
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\SuiteTests");  // only once it is empty
  }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;
  bool ok() const { return ok_; }

  // Sets a text value (the default value for an empty name), making the key.
  void text(const std::string& key, const std::string& name, const std::string& value) const {
    HKEY k = nullptr;
    RegCreateKeyExA(key_, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExA(k, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
  }
  void key(const std::string& key) const {
    HKEY k = nullptr;
    RegCreateKeyExA(key_, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegCloseKey(k);
  }

private:
  HKEY predefined_;
  HKEY key_ = nullptr;
  std::string path_;
  bool ok_ = false;
};
}  // namespace kortest
