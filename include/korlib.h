/* korlib: inspect MZ, NE, PE, LE and LX executables and type libraries; enumerate
   the running system; version information; program control. 32-bit, stdcall,
   ANSI texts. Records are byte-packed and little-endian. */
#ifndef KORLIB_H
#define KORLIB_H

#include <windows.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef KORLIB_BUILD
#define KORAPI __declspec(dllexport) WINAPI
#else
#define KORAPI __declspec(dllimport) WINAPI
#endif

/* Application error codes (bit 29 set) */
#define KOR_ERROR_NOT_EXECUTABLE 0x20000001u
#define KOR_ERROR_VERSION_ITEM 0x20000003u
#define KOR_ERROR_NO_VERSION 0x20000005u
#define KOR_ERROR_NOT_OPEN 0x20000006u
#define KOR_ERROR_NOT_APPLICABLE 0x20000008u
#define KOR_ERROR_REGISTER_NOTHING 0x20000009u

/* Classification codes */
#define KOR_FORMAT_TYPELIB 1
#define KOR_FORMAT_DOS 2
#define KOR_FORMAT_NE 3
#define KOR_FORMAT_PE 4
#define KOR_FORMAT_LE 5
#define KOR_FORMAT_LX 6
#define KOR_TYPE_DLL 2
#define KOR_TYPE_APPLICATION 3
#define KOR_TYPE_DRIVER 4
#define KOR_TYPE_TYPELIB 5
#define KOR_PLATFORM_DOS 2
#define KOR_PLATFORM_WINDOWS 3
#define KOR_PLATFORM_OS2 4

typedef struct KorContext KorContext;

/* ==== Context, classification, headers, PE walks, imports and exports ==== */

/* ==== end of context section ==== */


/* ==== 16-bit tasks, modules and global heap ==== */

/* ==== end of 16-bit section ==== */


/* ==== NE, LE and LX tables, resources, file queries ==== */

/* ==== end of NE/LE/LX section ==== */

#ifdef __cplusplus
}
#endif

#endif
