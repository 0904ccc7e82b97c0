// Calls into two of the suite's DLLs through the installed package and reports
// what it got; any unexpected answer ends it with a non-zero exit code.
#include <korlib.h>
#include <tavstore.h>

#include <cstdio>
#include <cstring>

int main() {
  DWORD crc = 0;
  if (!TavGetCRC("123456789", TAV_CASE_EXACT, &crc) || crc != 0xCBF43926u) {
    std::printf("TavGetCRC gave %08lX, last error %lu\n", crc, GetLastError());
    return 1;
  }
  char self[MAX_PATH];
  if (!GetModuleFileNameA(nullptr, self, MAX_PATH)) return 2;
  KorContext* ctx = KorOpen(self);
  if (!ctx) {
    std::printf("KorOpen failed, last error %lu\n", GetLastError());
    return 3;
  }
  const DWORD format = KorGetFormat(ctx);
  const LONG type = KorGetType(ctx);
  // The program's own imports must name both DLLs, found beside it.
  int found = 0;
  KorModuleFile module{};
  module.locate = 1;
  while (KorGetImportedModules(ctx, &module)) {
    if ((_stricmp(module.module_name, "tavstore.dll") == 0 || _stricmp(module.module_name, "korlib.dll") == 0) &&
        module.found)
      ++found;
  }
  const DWORD walk_error = GetLastError();
  KorClose(ctx);
  std::printf("crc %08lX format %lu type %ld suite modules found %d\n", crc, format, type, found);
  if (format != 4 || type != 3) return 4;
  if (walk_error != 0 || found != 2) return 5;
  return 0;
}
