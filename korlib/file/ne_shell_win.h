// The NE and LE/LX parts of walks whose exports also serve PE files: the
// relocations behind KorGetImports, the entry table behind KorGetExports, and the
// exports question of KorHasExports.
#pragma once
#include "korlib/file/ne_lx_core.h"
#include "korlib/file/shell_win.h"

namespace kor {
// A walk's open file: the image and the core's view of it. The header bytes are
// the context's copy, which detection took from the same place.
struct NxCursor : StreamCursor {
  nx::Image img;
};
// The context's NE or LE/LX header copy as the core sees it (no file yet).
nx::Image header_image(const KorContext& ctx);
// Reopens the file as the NE and LE/LX walkers do and fills c.img.
[[nodiscard]] Status open_nx(KorContext& ctx, NxCursor& c);

[[nodiscard]] Status ne_imports_step(KorContext& ctx, void* record);
[[nodiscard]] Status ne_exports_step(KorContext& ctx, void* record);
// NE: one exports step (a walk the caller had running is ended first); LE/LX:
// more than two names in the resident and non-resident tables together.
[[nodiscard]] Status nx_has_exports(KorContext& ctx, bool& yes);
// When the LE/LX imported-modules slot holds an imported-procedures walk, a
// modules Get goes on with it: true, with the step's status and the next name.
bool lx_procedures_continue(KorContext& ctx, char (&name)[260], Status& st);
}  // namespace kor
