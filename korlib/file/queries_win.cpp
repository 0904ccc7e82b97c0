// The query exports of the file side: single questions about an opened file,
// answered by the portable file side (file_side.h). The two that also take a
// file reference open a context of their own on the path it stands for.
#define KORLIB_BUILD
#include "korlib.h"
#include "korlib/file/shell_win.h"
#include "pelfile.h"

namespace kor {
namespace {
// The context a query works on: the caller's, or a temporary one opened on the
// path that a file reference stands for (closed again when this goes).
class QueryContext {
public:
  QueryContext(KorContext* ctx, DWORD ref) : ctx_(ctx) {
    if (ctx_) return;
    char path[MAX_PATH] = {};
    if (!PelResolveFileRef(ref, path)) return;
    temp_ = KorOpen(path);
    ctx_ = temp_;
  }
  ~QueryContext() {
    if (temp_) KorClose(temp_);
  }
  KorContext* get() const { return ctx_; }

private:
  KorContext* ctx_ = nullptr;
  KorContext* temp_ = nullptr;
};

// A BOOL answer of the portable side.
template <class Ask>
BOOL answer_of(Ask&& ask) noexcept {
  return value<BOOL>([&](BOOL& out) -> Status {
    bool yes = false;
    const Status st = ask(yes);
    out = yes;
    return st;
  });
}
}  // namespace
}  // namespace kor

using namespace kor;

extern "C" BOOL WINAPI KorGetInternalModuleDesc(KorContext* ctx, char* description, char* module_name) {
  return publish([&] { return api::get_internal_module_desc(ctx, description, module_name); });
}
extern "C" BOOL WINAPI KorGetModuleName(KorContext* ctx, char* buffer) {
  return publish([&] { return api::get_module_name(ctx, buffer); });
}
extern "C" BOOL WINAPI KorGetLongFileName(KorContext* ctx, char* buffer) {
  return publish([&] { return api::get_long_file_name(ctx, buffer); });
}
extern "C" BOOL WINAPI KorGetShortFileName(KorContext* ctx, char* buffer) {
  return publish([&] { return api::get_short_file_name(ctx, buffer); });
}
extern "C" BOOL WINAPI KorGetCRC(KorContext* ctx, DWORD* crc) {
  return publish([&] {
    std::uint32_t value = 0;
    const Status st = api::get_crc(ctx, crc ? &value : nullptr);
    if (st == kOk) *crc = value;
    return st;
  });
}
extern "C" BOOL WINAPI KorGetAttributes(KorContext* ctx, void* attributes) {
  return publish([&] { return api::get_attributes(ctx, attributes); });
}
extern "C" DWORD WINAPI KorGetVBType(KorContext* ctx) {
  return value<DWORD>([&](DWORD& out) -> Status {
    std::uint32_t code = 0;
    const Status st = api::get_vb_type(ctx, code);
    out = code;
    return st;
  });
}
extern "C" DWORD WINAPI KorHasVersionInfo(KorContext* ctx) {
  return value<DWORD>([&](DWORD& out) -> Status {
    std::uint32_t size = 0;
    const Status st = api::has_version_info(ctx, size);
    out = size;
    return st;
  });
}
extern "C" BOOL WINAPI KorHasTypeLibrary(KorContext* ctx, DWORD file_ref) {
  return answer_of([&](bool& yes) -> Status {
    if (ctx)
      if (auto st = check_context(ctx)) return st;
    QueryContext q(ctx, file_ref);
    if (q.get()) (void)api::has_type_library(*q.get(), yes);
    return kOk;  // a test that cannot be made answers no, without an error
  });
}
extern "C" BOOL WINAPI KorHasObjects(KorContext* ctx) {
  return answer_of([&](bool& yes) { return api::has_objects(ctx, yes); });
}
extern "C" BOOL WINAPI KorCanRegister(KorContext* ctx, DWORD file_ref, BOOL reg) {
  return answer_of([&](bool& yes) -> Status {
    if (ctx)
      if (auto st = check_context(ctx)) return st;
    QueryContext q(ctx, file_ref);
    if (q.get()) (void)api::can_register(*q.get(), reg != 0, yes);
    return kOk;
  });
}
