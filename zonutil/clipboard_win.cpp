// Text and file bytes to the clipboard, in movable zero-filled global blocks.
#define ZONUTIL_BUILD
#include "common/export_win.h"
#include "common/handle_win.h"
#include "zonutil.h"

namespace {
using suite::fail;

// A locked block that is freed unless the clipboard took it.
class Block {
public:
  explicit Block(SIZE_T bytes) : h_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes)) {
    if (h_) p_ = static_cast<char*>(GlobalLock(h_.get()));
  }
  ~Block() {
    const suite::KeepLastError keep;  // the unlock answers with an error code of its own
    unlock();
  }
  char* data() const { return p_; }
  void unlock() {
    if (p_) GlobalUnlock(h_.get());
    p_ = nullptr;
  }
  HGLOBAL release() { return h_.release(); }
  HGLOBAL get() const { return h_.get(); }

private:
  suite::UniqueGlobal h_;  // freed last, after the unlock
  char* p_ = nullptr;
};

// The open flag opens and empties the clipboard first, the close flag closes it after
// a successful hand-over, so a caller can leave several formats with several calls.
BOOL hand_over(HWND wnd, Block& block, UINT format, BOOL open, BOOL close) {
  if (open) {
    if (!OpenClipboard(wnd)) return FALSE;
    EmptyClipboard();
  }
  block.unlock();
  if (SetClipboardData(format, block.get())) {
    (void)block.release();  // the clipboard owns it now
    if (close) CloseClipboard();
    return suite::answer(suite::kOk);
  }
  const suite::KeepLastError keep;
  CloseClipboard();
  return FALSE;
}
}  // namespace

extern "C" BOOL ZONAPI ZonCopyStringToClipboard(HWND wnd, const char* text, UINT format, BOOL open, BOOL close) {
  if (!text) return fail(ERROR_INVALID_PARAMETER);
  const SIZE_T len = static_cast<SIZE_T>(lstrlenA(text));
  Block block(len + 1);
  if (!block.data()) return FALSE;
  CopyMemory(block.data(), text, len + 1);
  return hand_over(wnd, block, format, open, close);
}

extern "C" BOOL ZONAPI ZonCopyFileToClipboard(HWND wnd, const char* path, UINT format, BOOL open, BOOL close) {
  if (!path) return fail(ERROR_INVALID_PARAMETER);
  WIN32_FIND_DATAA fd;
  if (!suite::UniqueFind(FindFirstFileA(path, &fd))) return fail(ERROR_FILE_NOT_FOUND);
  const DWORD size = fd.nFileSizeLow;
  // size + 1 must not wrap: the block holds the bytes and a NUL after them.
  if (size == MAXDWORD) return fail(ERROR_OUTOFMEMORY);
  Block block(static_cast<SIZE_T>(size) + 1);
  if (!block.data()) return FALSE;
  const suite::UniqueFile file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return fail(GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES ? ERROR_FILE_NOT_FOUND : ERROR_OPEN_FAILED);
  DWORD total = 0;
  while (total < size) {
    DWORD n = 0;
    if (!ReadFile(file.get(), block.data() + total, size - total, &n, nullptr) || n == 0) break;
    total += n;
  }
  if (total < size) return fail(ERROR_READ_FAULT);
  return hand_over(wnd, block, format, open, close);
}
