// The cursor of the PE imported-module walk, which also holds the procedures of
// the module it stands on.
#pragma once
#include "korlib/file/pe_walks.h"
#include "korlib/file/shell_win.h"

namespace kor {
struct PeModuleCursor : ImageCursor {
  PeModuleWalk walk;  // also holds the procedures of the current module
};
}  // namespace kor
