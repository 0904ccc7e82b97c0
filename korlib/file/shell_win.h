// What the file-side exports share: result helpers that set the last error last,
// the walk-step driver, and the cursor types of the walks that hold a file image.
#pragma once
#include <windows.h>

#include <memory>

#include "common/win_export.h"
#include "korlib/file/context.h"
#include "korlib/file/file_image_win.h"

struct KorModuleFile;

namespace kor {
extern HMODULE g_module;

// A walk step: kOk is a record (1), kEndOfList the end (0, last error 0), anything
// else a failure (0, last error set).
template <class Body>
BOOL step(Body&& body) noexcept {
  const Status st = suite::guarded(body);
  SetLastError(st == kEndOfList ? 0 : st);
  return st == kOk;
}

// A value result (codes, sizes): the body fills `out` and returns a status.
template <class T, class Body>
T value(Body&& body) noexcept {
  T out{};
  const Status st = suite::guarded([&] { return body(out); });
  SetLastError(st);
  return st == kOk ? out : T{};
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

// Cursors of walks that read a file image.
struct ImageCursor : Cursor {
  FileImage image;
};
// NE and LE/LX walkers keep the new header's file offset beside the image.
struct StreamCursor : ImageCursor {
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
