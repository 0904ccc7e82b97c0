// Opening, classifying and closing an executable context.
#define KORLIB_BUILD
#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <memory>

#include "korlib.h"
#include "korlib/file/detect.h"
#include "korlib/file/shell_win.h"
#include "korlib/file/table_size.h"
#include "korlib/file/typelib_win.h"
#include "pelfile.h"
#include "zonutil.h"

namespace kor {
namespace {
// Trims, then removes one double quote at each end, in the caller's buffer.
Status clean_path(char* path) {
  // The test runs before trimming, so a bare name such as app.exe is refused with kInvalidName,
  // while .\app.exe passes.
  if (!std::strchr(path, '\\')) return suite::kInvalidName;
  ZonTrim(path);
  std::size_t n = std::strlen(path);
  if (n == 0) return suite::kInvalidName;
  if (path[0] == '"') {
    std::memmove(path, path + 1, n);  // the NUL moves too
    --n;
  }
  if (n && path[n - 1] == '"') path[n - 1] = 0;
  return kOk;
}
}  // namespace

Status open_context(char* path, KorContext& ctx) {
  if (auto st = clean_path(path)) return st;
  char full[MAX_PATH] = {};
  if (!PelGetFullPath(path, full)) {
    const DWORD err = GetLastError();
    return err ? err : suite::kFileNotFound;
  }
  full[MAX_PATH - 1] = 0;
  // The one view of the file: detection reads it, and so does every walk and
  // query of the context until KorClose.
  auto file = std::make_unique<ContextFile>();
  if (auto st = file->image.open_stream(full)) return st;
  file->view = file->image.bytes();
  file->file_size = file->image.file_size();
  const ByteView view = file->view;
  return open_file(ctx, full, win_host(), std::move(file), [&] {
    ctx.typelib_known = true;  // a file without "MZ" opens only as a type library
    ctx.has_typelib = type_library_test(ctx.path.c_str(), view);
    return ctx.has_typelib;
  });
}
}  // namespace kor

using namespace kor;

extern "C" KorContext* WINAPI KorOpen(char* path) {
  return pointer<KorContext>([&](KorContext*& out) -> Status {
    if (!path) return suite::kInvalidParameter;
    // The unique_ptr frees a half-filled context when opening fails. Ownership passes to the
    // caller only at release, and KorClose deletes it.
    auto ctx = std::make_unique<KorContext>();
    if (auto st = open_context(path, *ctx)) return st;
    out = ctx.release();
    return kOk;
  });
}

extern "C" BOOL WINAPI KorClose(KorContext* ctx) {
  return publish([&] {
    if (auto st = check_context(ctx)) return st;
    ctx->end_all_walks();  // cursors release their streams and views; relation queries end
    delete ctx;
    return kOk;
  });
}

extern "C" DWORD WINAPI KorGetFormat(KorContext* ctx) {
  return value<DWORD>([&](DWORD& out) {
    if (auto st = check_context(ctx)) return st;
    out = ctx->format;
    return kOk;
  });
}

extern "C" LONG WINAPI KorGetType(KorContext* ctx) {
  return value<LONG>([&](LONG& out) {
    if (auto st = check_context(ctx)) return st;
    out = ctx->type;
    return kOk;
  });
}

extern "C" LONG WINAPI KorGetPlatform(KorContext* ctx) {
  return value<LONG>([&](LONG& out) {
    if (auto st = check_context(ctx)) return st;
    out = ctx->platform;
    return kOk;
  });
}

extern "C" BOOL WINAPI KorGetHeader(KorContext* ctx, DWORD kind, void* buffer) {
  return publish([&] { return api::header(ctx, kind, buffer); });
}

extern "C" DWORD WINAPI KorGetTableSize(const void* header, DWORD kind, DWORD table) {
  const TableSize t = table_size(ByteView(static_cast<const std::uint8_t*>(header), table_header_size(kind)), kind, table);
  // Failure returns 0 as well, so the last error is what separates it from a present table of size
  // 0.
  if (t.status) {
    SetLastError(t.status);
    return 0;
  }
  if (t.present) SetLastError(0);  // an absent table leaves the last error as it was
  return t.size;
}
