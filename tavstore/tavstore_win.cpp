// tavstore exports: time conversions, text checksums, the version and messages.
#define TAVSTORE_BUILD
#include "tavstore.h"

#include <cstring>

#include "common/export_win.h"
#include "tavstore/core/checksum.h"

// Both conversions below copy the whole structure with memcpy, so the two types must agree in size
// and field order. Equal size alone would let two fields trade places unseen; the second check
// pins one field from the middle.
static_assert(sizeof(tav::SystemTime) == sizeof(SYSTEMTIME));
static_assert(offsetof(SYSTEMTIME, wMinute) == offsetof(tav::SystemTime, minute));

namespace {
// Set on process attach and read by TavGetErrorMessage, which looks for its strings in this
// module.
HMODULE g_module = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = inst;
    tav::init_crc_table();
    DisableThreadLibraryCalls(inst);
  }
  return TRUE;
}

extern "C" void TAVAPI TavGetVersion(DWORD* major, DWORD* minor) {
  if (major) *major = 1;
  if (minor) *minor = 0;
}

extern "C" BOOL TAVAPI TavSystemTimeToTavTime(const SYSTEMTIME* st, TavTime* out) {
  return suite::publish([&]() -> suite::Status {
    if (!st || !out) return suite::kInvalidParameter;
    tav::SystemTime t;
    std::memcpy(&t, st, sizeof t);
    *out = tav::to_tav_time(t);
    return suite::kOk;
  });
}

extern "C" BOOL TAVAPI TavTavTimeToSystemTime(const TavTime* in, SYSTEMTIME* out) {
  return suite::publish([&]() -> suite::Status {
    if (!in || !out) return suite::kInvalidParameter;
    const tav::SystemTime t = tav::from_tav_time(*in);
    std::memcpy(out, &t, sizeof t);
    return suite::kOk;
  });
}

extern "C" BOOL TAVAPI TavGetCRC(const char* text, DWORD mode, DWORD* out) {
  return suite::publish([&]() -> suite::Status {
    if (!out) return suite::kInvalidParameter;
    std::uint32_t crc = 0;
    // A status other than kOk leaves here, so the caller's value is written on success only.
    if (auto st = tav::text_crc(text, mode, crc)) return st;
    *out = crc;
    return suite::kOk;
  });
}

extern "C" BOOL TAVAPI TavGetErrorMessage(char* buffer, DWORD id) {
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The library carries no string table today; whatever it gains is found here.
  char text[256];
  // Text longer than 255 characters is cut to fit; n excludes the terminator.
  const int n = LoadStringA(g_module, id, text, sizeof text);
  if (n <= 0) return FALSE;
  // Runs to n inclusive to copy the terminator: the caller's buffer needs n + 1 bytes, at most
  // 256.
  for (int i = 0; i <= n; ++i) buffer[i] = text[i];
  return TRUE;
}
