/* A C program of the Microsoft toolchain's kind against the suite's .lib files,
   with no C runtime: the exit code says which answer was wrong (0: none). */
#include <korlib.h>
#include <tavstore.h>

int main(void) {
  DWORD crc = 0;
  char self[260];
  KorContext* ctx;
  DWORD format;
  if (!TavGetCRC("123456789", TAV_CASE_EXACT, &crc) || crc != 0xCBF43926u) ExitProcess(10);
  /* Lower-case mode folds the text first. */
  if (!TavGetCRC("ABC", TAV_CASE_LOWER, &crc) || crc != 0x352441C2u) ExitProcess(11);
  if (!GetModuleFileNameA(0, self, sizeof self)) ExitProcess(12);
  ctx = KorOpen(self);
  if (!ctx) ExitProcess(20 + (GetLastError() != 0));
  format = KorGetFormat(ctx);
  if (!KorClose(ctx)) ExitProcess(30);
  ExitProcess(format == 4 ? 0 : 40);
  return 0;
}
