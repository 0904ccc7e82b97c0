/* pelsys: the companion system services that korlib binds to by ordinal. */
#ifndef PELSYS_H
#define PELSYS_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef PELSYS_BUILD
#define PELSYSAPI __declspec(dllexport) WINAPI
#elif defined(_MSC_VER)
/* The Microsoft compilers take __declspec only before the declarator, not after
   a returned pointer's '*'; calls without it go through the import library's thunks. */
#define PELSYSAPI WINAPI
#else
#define PELSYSAPI __declspec(dllimport) WINAPI
#endif

/* Folder kinds of PelsysGetFolder */
#define PELSYS_WINDOWS 0   /* the Windows folder */
#define PELSYS_KNOWNDLLS 1 /* the folder that holds the known DLLs */
#define PELSYS_SYSTEM 2    /* the system folder */
#define PELSYS_TEMP 3      /* the folder for temporary files */

/* Writes the folder (no trailing backslash) into a 260-character buffer; returns
   its length, or 0 with the last error set. */
DWORD PELSYSAPI PelsysGetFolder(char* out, DWORD kind);

#ifdef __cplusplus
}
#endif

#endif
