// What the file-side exports share on top of the shell kit: the context prologue
// (context, record and format checks), the slot-walk driver, and the cursor types of
// the walks that hold a file image.
#pragma once
#include <windows.h>

#include <memory>

#include "common/export_win.h"
#include "common/handle_win.h"
#include "korlib/file/context.h"
#include "korlib/file/file_image_win.h"
#include "korlib/file/pe_image.h"

struct KorModuleFile;

namespace kor {
extern HMODULE g_module;

// The platform's size of the file's version information (0 when it has none: the
// platform's error is then in ctx.version->read.error), asked once a context.
std::uint32_t version_info_size(KorContext& ctx);

using suite::pointer;
using suite::publish;
using suite::step;
using suite::value;

// The formats a file-side export applies to.
inline bool is_ne(const KorContext& c) { return c.format == kFormatNe; }
inline bool is_pe(const KorContext& c) { return c.format == kFormatPe; }
inline bool is_linear(const KorContext& c) { return c.format == kFormatLe || c.format == kFormatLx; }
inline bool is_lx(const KorContext& c) { return c.format == kFormatLx; }
inline bool is_ne_or_linear(const KorContext& c) { return is_ne(c) || is_linear(c); }
using Applies = bool (*)(const KorContext&);

// The checks that open the exports, in their order: the context (87 null,
// 0x20000006 not open), the caller's record (87), the file's format (0x20000008).
inline Status open_checks(const KorContext* ctx, const void* record, Applies applies) {
  if (auto st = check_context(ctx)) return st;
  if (!record) return suite::kInvalidParameter;
  if (applies && !applies(*ctx)) return kNotApplicable;
  return kOk;
}
inline Status open_checks(const KorContext* ctx, Applies applies) {
  if (auto st = check_context(ctx)) return st;
  if (applies && !applies(*ctx)) return kNotApplicable;
  return kOk;
}

// Runs one step of the walk in `slot`: a missing cursor is made and started first.
// `start(cursor)` returns kOk, kEndOfList (nothing to walk) or a failure;
// `produce(cursor)` gives the next record. Whatever ends the walk (its end, a
// failure) empties the slot, which releases the cursor's file image.
template <class C, class Start, class Produce>
Status walk_step(KorContext& ctx, Slot slot, Start&& start, Produce&& produce) {
  C* c = ctx.cursor<C>(slot);
  if (!c) {
    auto owned = std::make_unique<C>();
    if (auto st = start(*owned)) return st;
    c = owned.get();
    ctx.cursors[slot] = std::move(owned);
  }
  const Status st = produce(*c);
  if (st != kOk) ctx.end_walk(slot);
  return st;
}

// The End call of a walk: 1 when one was in progress, else 0x20000006.
inline Status end_step(KorContext& ctx, Slot slot) { return ctx.end_walk(slot) ? kOk : kNotOpen; }

// A Get export of a walk: the checks, then one step of `body(ctx)`.
template <class Body>
BOOL get_export(KorContext* ctx, const void* record, Applies applies, Body&& body) noexcept {
  return step([&]() -> Status {
    if (auto st = open_checks(ctx, record, applies)) return st;
    return body(*ctx);
  });
}
// The End export of a walk kept in one slot.
inline BOOL end_export(KorContext* ctx, Applies applies, Slot slot) noexcept {
  return publish([&]() -> Status {
    if (auto st = open_checks(ctx, applies)) return st;
    return end_step(*ctx, slot);
  });
}

// Cursors of the PE walks: the NT headers located in the context's view.
struct ImageCursor : Cursor {
  PeImage pe;
};
// NE and LE/LX walkers keep the new header's file offset.
struct StreamCursor : Cursor {
  std::uint32_t nh = 0;
};

// Imports known? Filled into the context's cache; a failure to look is not cached.
[[nodiscard]] Status has_imports(KorContext& ctx, bool& yes);

// The imported-modules walk and its end as the exports run them, for the relation
// queries that resume a context's own walk.
[[nodiscard]] Status imported_modules_next(KorContext& ctx, KorModuleFile& rec);
[[nodiscard]] Status imported_modules_end(KorContext& ctx);
// Opens a context on a path as KorOpen does (the text is cleaned in place).
[[nodiscard]] Status open_context(char* path, KorContext& ctx);
}  // namespace kor
