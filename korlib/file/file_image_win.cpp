#include "korlib/file/file_image_win.h"

#include "korlib/file/detect.h"
#include "korlib/file/file_window.h"

namespace kor {
Status FileImage::map(const char* path) {
  return view(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
}

Status FileImage::view(HANDLE file) {
  file_.reset(file);
  if (!file_) return GetLastError();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file_.get(), &size)) return GetLastError();
  if (size.QuadPart == 0) return kOk;  // nothing to map: an empty image
  mapping_.reset(CreateFileMappingA(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping_) return GetLastError();
  const std::uint64_t total = static_cast<std::uint64_t>(size.QuadPart);
  size_ = total;
  std::uint64_t extent = total;
  if (total > kViewWhole) {
    // A large file: its first bytes say how much of it the walks can read.
    const SIZE_T probe = static_cast<SIZE_T>(total < kViewProbe ? total : kViewProbe);
    view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, probe));
    if (!view_) return GetLastError();
    extent = view_extent(ByteView(static_cast<const std::uint8_t*>(view_.get()), static_cast<std::uint32_t>(probe)),
                         total);
    if (extent > probe) {
      // More than the address space gives keeps the probe: reads past it fail as past the end.
      suite::UniqueView more(MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(extent)));
      if (more) view_ = std::move(more);
      else extent = probe;
    }
  } else {
    view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0));
    if (!view_) return GetLastError();
  }
  bytes_ = ByteView(static_cast<const std::uint8_t*>(view_.get()), static_cast<std::uint32_t>(extent));
  return kOk;
}

Status FileImage::open_stream(const char* path) {
  const Status st = map(path);
  if (st == kOk) return kOk;
  view_.reset();
  mapping_.reset();
  file_.reset();
  if (st == ERROR_FILE_NOT_FOUND || st == ERROR_PATH_NOT_FOUND) return suite::kFileNotFound;
  if (st == ERROR_ACCESS_DENIED) return suite::kAccessDenied;
  return suite::kOpenFailed;
}

}  // namespace kor
