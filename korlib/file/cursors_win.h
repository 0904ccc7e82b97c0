// Cursors of the imported-module walks. The LE/LX cursor is shared with the
// imported procedures walk, which adds its state beside the module walk's.
#pragma once
#include "korlib/file/module_walks.h"
#include "korlib/file/pe_walks.h"
#include "korlib/file/shell_win.h"

namespace kor {
struct PeModuleCursor : ImageCursor {
  PeModuleWalk walk;  // also holds the procedures of the current module
};
struct NeModuleCursor : StreamCursor {
  NeModuleWalk walk;
};
struct LxModuleCursor : StreamCursor {
  LxModuleWalk walk;
};
}  // namespace kor
