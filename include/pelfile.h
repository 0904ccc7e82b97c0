/* pelfile: the companion file services that korlib binds to by ordinal.
   Texts are ANSI; path buffers hold 260 characters. A failing call returns 0
   with the thread's last error set; a succeeding one sets it to 0. */
#ifndef PELFILE_H
#define PELFILE_H

#include <windows.h>
#include <stdint.h>

#include "pelfile_records.h" /* PelFolderWalk, PelFileAttributes */

#ifdef __cplusplus
extern "C" {
#endif

#ifdef PELFILE_BUILD
#define PELAPI __declspec(dllexport) WINAPI
#elif defined(_MSC_VER)
/* The Microsoft compilers take __declspec only before the declarator, not after
   a returned pointer's '*'; calls without it go through the import library's thunks. */
#define PELAPI WINAPI
#else
#define PELAPI __declspec(dllimport) WINAPI
#endif

/* Full long path (out may equal path); 0 when the file does not exist. */
DWORD PELAPI PelGetFullPath(const char* path, char* out);
/* Short (8.3) path (out may equal path); 0 when the file does not exist. */
DWORD PELAPI PelGetShortPath(const char* path, char* out);
/* Creates a new empty temporary file and gives its path. */
DWORD PELAPI PelGetTempFileName(char* out);
BOOL PELAPI PelFindNextFile(PelFolderWalk* walk);
BOOL PELAPI PelEndFind(PelFolderWalk* walk);
/* File references: 32-bit numbers that stand for a file path. */
DWORD PELAPI PelRegisterFileRef(const char* path);
BOOL PELAPI PelReleaseFileRef(DWORD ref);
DWORD PELAPI PelResolveFileRef(DWORD ref, char* out);
/* Looks for text in the file's bytes, read in blocks. match_case 0 folds the
   ASCII letters; wide 1 also looks for the UTF-16LE form. *found is 1 or 0. */
BOOL PELAPI PelFindTextInFile(const char* path, const char* text, DWORD match_case, DWORD wide,
                              DWORD* found);
BOOL PELAPI PelGetFileAttributes(const char* path, PelFileAttributes* out);
/* Standard CRC-32 of the file's contents (0 for an empty file). */
BOOL PELAPI PelGetFileCrc(const char* path, DWORD* crc);
/* Reduces a server command line in place to the program's path (environment
   variables expanded, quotes and arguments removed). */
DWORD PELAPI PelGetCommandFile(char* buffer, char* out);

#ifdef __cplusplus
}
#endif

#endif
