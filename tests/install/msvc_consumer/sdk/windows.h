/* There is no Windows SDK on the build machine: this stands in for its <windows.h>
   with the SDK's own definitions of exactly what the suite's headers and app.c use. */
#pragma once

typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned long DWORD;
typedef long LONG;
typedef int BOOL;
#define WINAPI __stdcall

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME;

__declspec(dllimport) void WINAPI ExitProcess(unsigned int code);
__declspec(dllimport) DWORD WINAPI GetModuleFileNameA(void* module, char* path, DWORD size);
__declspec(dllimport) DWORD WINAPI GetLastError(void);
