// The NE and LE/LX parts of walks whose exports also serve PE files: the
// relocations behind KorGetImports, the entry table behind KorGetExports, and the
// exports question of KorHasExports.
#pragma once
#include "korlib/file/ne_lx_core.h"
#include "korlib/file/shell_win.h"

namespace kor {
// A walk's file: the core's view of the context's bytes. The header bytes are
// the context's copy, which detection took from the same place.
struct NxCursor : StreamCursor {
  nx::Image img;
};
// The context's NE or LE/LX header copy as the core sees it (no file yet).
// Checks the context's view as the NE and LE/LX walkers read it and fills c.img.
[[nodiscard]] Status open_nx(KorContext& ctx, NxCursor& c);

[[nodiscard]] Status ne_imports_step(KorContext& ctx, void* record);
[[nodiscard]] Status ne_exports_step(KorContext& ctx, void* record);
// NE: one exports step (a walk the caller had running is ended first); LE/LX:
// more than two names in the resident and non-resident tables together.
[[nodiscard]] Status nx_has_exports(KorContext& ctx, bool& yes);
// NE imported modules: one step of the module-references walk; name holds
// KOR_PATH characters.
[[nodiscard]] Status ne_modules_step(KorContext& ctx, char* name, std::uint16_t& reference);
// LE/LX imported modules and imported procedures share one slot and one names
// walk: a Get of either continues the walk in progress, whichever list it walks.
// name holds KOR_PATH characters and is cleared first.
[[nodiscard]] Status lx_names_step(KorContext& ctx, nx::LxNameList list, char* name);
}  // namespace kor
