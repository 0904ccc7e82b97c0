// Test helpers for the Windows test programs: scratch folders and files that
// remove themselves.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {
inline std::string temp_root() {
  char dir[MAX_PATH];
  // The system ends this path with a backslash, so callers append a name directly.
  GetTempPathA(MAX_PATH, dir);
  return dir;
}

class TempDir {
public:
  TempDir() {
    // Together with the process id this keeps names apart, both between running programs and
    // between objects in one: process 812 makes suite_test_812_1, then suite_test_812_2.
    static unsigned counter = 0;
    path_ = temp_root() + "suite_test_" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(++counter);
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempDir() { remove_tree(path_); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name, const std::string& bytes) const {
    const std::string p = path_ + "\\" + name;
    // A second call with the same name replaces the contents. The handle is closed before
    // returning, so the code under test can open the file.
    HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
    return p;
  }

private:
  static void remove_tree(const std::string& dir) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = fd.cFileName;
        // Without this skip the recursion would re-enter the same folder and climb into its
        // parent.
        if (name == "." || name == "..") continue;
        const std::string p = dir + "\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) remove_tree(p);
        else DeleteFileA(p.c_str());
      } while (FindNextFileA(h, &fd));
      FindClose(h);
    }
    // Works on an empty folder only, hence after the loop.
    RemoveDirectoryA(dir.c_str());
  }
  std::string path_;
};
}  // namespace testing_support
