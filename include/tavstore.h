/* tavstore: in-memory typed column tables with shared values, sort order, find,
   undo and redo; the packed time value and text checksums. 32-bit, stdcall. */
#ifndef TAVSTORE_H
#define TAVSTORE_H

#include <windows.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef TAVSTORE_BUILD
#define TAVAPI __declspec(dllexport) WINAPI
#else
#define TAVAPI __declspec(dllimport) WINAPI
#endif

/* Packed time: minute bits 0-5, hour 6-10, day 11-15, month 16-19, year 20-31.
   Unsigned comparison orders values in time. */
typedef uint32_t TavTime;
#define TAV_NULL_TIME 0x64110800u /* 1601-01-01 00:00 */

/* Case modes of TavGetCRC */
#define TAV_CASE_EXACT 0
#define TAV_CASE_LOWER 1
#define TAV_CASE_UPPER 2

void TAVAPI TavGetVersion(DWORD* major, DWORD* minor);

BOOL TAVAPI TavSystemTimeToTavTime(const SYSTEMTIME* st, TavTime* out);
BOOL TAVAPI TavTavTimeToSystemTime(const TavTime* in, SYSTEMTIME* out);
BOOL TAVAPI TavGetCRC(const char* text, DWORD mode, DWORD* out);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(TavTime) == 4, "TavTime is 32 bits");
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME layout");
#endif

#endif
