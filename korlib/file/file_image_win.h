// A read-only image of a file: the file handle, its mapping and a view from the
// file's start (all of it, or of a large file what its headers place:
// file_window.h), released view first, then mapping, then file. Positions in the
// image are file offsets; all reads go through bytes() (a ByteView).
#pragma once
#include <windows.h>

#include "korlib/file/byte_view.h"
#include "korlib/file/context.h"
#include "common/handle_win.h"

namespace kor {
class FileImage {
public:
  // The context's view of its file, opened once by KorOpen: errors are 2 (no
  // such file), 5 (access refused) or 110 (any other failure).
  [[nodiscard]] Status open_stream(const char* path);

  // Views a file opened by the caller (its handle now owned here; an invalid
  // handle gives the last error): the platform's errors as they come.
  [[nodiscard]] Status view(HANDLE file);

  ByteView bytes() const { return bytes_; }
  std::uint64_t file_size() const { return size_; }

private:
  [[nodiscard]] Status map(const char* path);
  suite::UniqueFile file_;
  suite::UniqueHandle mapping_;
  suite::UniqueView view_;
  ByteView bytes_;
  std::uint64_t size_ = 0;
};

// The context's one view of its file (KorOpen's).
struct ContextFile : FileBytes {
  FileImage image;
};
}  // namespace kor
