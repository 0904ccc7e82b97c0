// The type-library test: does the platform's type-library loader accept the file?
#pragma once

namespace kor {
// Nothing the loader loads is kept. A fault inside the loader answers no.
bool type_library_test(const char* path);
}  // namespace kor
