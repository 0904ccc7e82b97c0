// The type-library test: does the platform's type-library loader accept the file?
#pragma once
#include "korlib/file/byte_view.h"

namespace kor {
// Nothing the loader loads is kept. A fault inside the loader answers no. The
// file's structure is checked first in `bytes`, its view.
bool type_library_test(const char* path, ByteView bytes);
// Runs fn(arg) under a frame handler that turns a fault inside it into false; what
// fn held at that moment is lost. For code that is not ours: the type-library
// loader, a DLL's registration entry points.
bool fault_guarded(bool (*fn)(void*), void* arg);
}  // namespace kor
