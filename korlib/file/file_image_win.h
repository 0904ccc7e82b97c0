// A read-only image of a file: the file handle, its mapping and a view from the
// file's start (all of it, or of a large file what its headers place:
// file_window.h), released view first, then mapping, then file. Positions in the
// image are file offsets; all reads go through bytes() (a ByteView).
#pragma once
#include <windows.h>

#include "korlib/file/byte_view.h"
#include "korlib/file/pe_image.h"
#include "common/handle_win.h"

namespace kor {
class FileImage {
public:
  // The byte stream of the NE and LE/LX walkers and of detection: errors are
  // 2 (no such file), 5 (access refused) or 110 (any other failure).
  [[nodiscard]] Status open_stream(const char* path);
  // The stream, checked as a walker's reopened file: "MZ" and a non-zero new-header
  // offset (0x20000001), at least 64 bytes (30).
  [[nodiscard]] Status open_new_header(const char* path, std::uint32_t& nh);
  // The PE view: the platform's errors as they come, then the NT header checks.
  [[nodiscard]] Status open_pe(const char* path);

  // Views a file opened by the caller (its handle now owned here; an invalid
  // handle gives the last error): the platform's errors as they come.
  [[nodiscard]] Status view(HANDLE file);

  ByteView bytes() const { return bytes_; }
  const PeImage& pe() const { return pe_; }

private:
  [[nodiscard]] Status map(const char* path);
  suite::UniqueFile file_;
  suite::UniqueHandle mapping_;
  suite::UniqueView view_;
  ByteView bytes_;
  PeImage pe_;
};
}  // namespace kor
