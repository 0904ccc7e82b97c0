// The Linux kordump's read-only view of a file: a mapping from the file's start,
// of all of it or, for a large file, of what its headers place (korlib's
// file_window.h), so that every file that exists can be opened. The checks say
// why a path is no file to read.
#pragma once
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/status.h"
#include "korlib/file/byte_view.h"
#include "korlib/file/file_window.h"
#include "tools/kordump/source_native.h"

namespace kordump {
inline constexpr std::uint32_t kBadFileType = 222;  // ERROR_BAD_FILE_TYPE
inline constexpr std::uint32_t kIsDirectory = 267;  // ERROR_DIRECTORY

class MappedFile {
public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() { unmap(); }
  bool open(const std::string& path, std::uint32_t& code, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(errno, code, why);
    struct stat st {};
    const bool stat_ok = ::fstat(fd, &st) == 0;
    const int err = errno;
    if (!stat_ok || !S_ISREG(st.st_mode)) {
      ::close(fd);
      if (!stat_ok) return fail(err, code, why);
      code = S_ISDIR(st.st_mode) ? kIsDirectory : kBadFileType;
      why = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
      return false;
    }
    const std::uint64_t total = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t extent = total;
    if (total > kor::kViewWhole) {
      // A large file: its first bytes say how much of it the walks can read.
      const std::uint64_t probe = total < kor::kViewProbe ? total : kor::kViewProbe;
      if (!map(fd, probe, false)) return fail_closing(fd, code, why);
      extent = kor::view_extent(bytes(), total);
      if (extent > probe) {
        unmap();
        if (!map(fd, extent, false)) return fail_closing(fd, code, why);
      }
    } else if (total) {
      // Populated at once: every page is read anyway, and one call costs less
      // than a fault per page.
      if (!map(fd, total, true)) return fail_closing(fd, code, why);
    }
    total_ = total;
    ::close(fd);
    return true;
  }
  // The file's size (its view may hold less).
  std::uint64_t size() const { return total_; }
  kor::ByteView bytes() const {
    if (!size_) return {};
    return kor::ByteView(static_cast<const std::uint8_t*>(map_), static_cast<std::uint32_t>(size_));
  }

private:
  bool map(int fd, std::uint64_t size, bool populate) {
    void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0),
                     fd, 0);
    if (p == MAP_FAILED) return false;
    map_ = p;
    size_ = static_cast<std::size_t>(size);
    return true;
  }
  void unmap() {
    if (map_) ::munmap(map_, size_);
    map_ = nullptr;
    size_ = 0;
  }
  static bool fail_closing(int fd, std::uint32_t& code, std::string& why) {
    const int e = errno;
    ::close(fd);
    return fail(e, code, why);
  }
  static bool fail(int err, std::uint32_t& code, std::string& why) {
    if (err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG || err == ELOOP) {
      code = suite::kFileNotFound;
      why = "no such file";
    } else if (err == EACCES || err == EPERM) {
      code = suite::kAccessDenied;
      why = native_error_text(code);
    } else if (err == EISDIR) {
      code = kIsDirectory;
      why = "is a directory";
    } else {
      code = suite::kOpenFailed;
      why = native_error_text(code) + ": " + std::strerror(err);
    }
    return false;
  }
  void* map_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t total_ = 0;
};
}  // namespace kordump
