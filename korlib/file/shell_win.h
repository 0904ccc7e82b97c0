// What the file-side exports share on top of the shell kit: the portable file
// side they call into (file_side.h), and the platform's Host behind it.
#pragma once
#include <windows.h>

#include "common/export_win.h"
#include "common/handle_win.h"
#include "korlib/file/context.h"
#include "korlib/file/file_image_win.h"
#include "korlib/file/file_side.h"

namespace kor {
extern HMODULE g_module;

// The platform's size of the file's version information (0 when it has none: the
// platform's error is then in ctx.version->read.error), asked once a context.
std::uint32_t version_info_size(KorContext& ctx);

using suite::pointer;
using suite::publish;
using suite::step;
using suite::value;

// The Host of every context the DLL opens: the module search, the string table,
// the table store, the type-library loader and the file services.
Host& win_host();

// Opens a context on a path as KorOpen does (the text is cleaned in place).
[[nodiscard]] Status open_context(char* path, KorContext& ctx);
}  // namespace kor
