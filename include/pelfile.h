/* pelfile: the companion file services that korlib binds to by ordinal.
   Texts are ANSI; path buffers hold 260 characters. A failing call returns 0
   with the thread's last error set; a succeeding one sets it to 0. */
#ifndef PELFILE_H
#define PELFILE_H

#include <windows.h>
#include <stdint.h>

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

#define PEL_PATH 260

/* Folder walk: the caller fills folder (and optionally pattern, default "*.*")
   and zeroes handle; each PelFindNextFile puts the full path of the next file
   (folders are passed over) into path. handle is non-zero while the walk is open;
   PelEndFind closes it. Files whose full path would not fit 260 characters are
   passed over. */
#pragma pack(push, 1)
typedef struct PelFolderWalk {
  char folder[PEL_PATH];
  char pattern[PEL_PATH];
  char path[PEL_PATH];
  DWORD handle;
} PelFolderWalk;

/* File attributes: the platform's by-handle file information followed by the
   executable kind (GetBinaryType's SCS_ code, or 0xFFFFFFFF when the file is not
   an executable) and a reserved zero. */
typedef struct PelFileAttributes {
  DWORD attributes;
  FILETIME creation;
  FILETIME last_access;
  FILETIME last_write;
  DWORD volume_serial;
  DWORD size_high;
  DWORD size_low;
  DWORD links;
  DWORD index_high;
  DWORD index_low;
  DWORD binary_type;
  DWORD reserved;
} PelFileAttributes;
#pragma pack(pop)

#define PEL_NOT_EXECUTABLE 0xFFFFFFFFu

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
static_assert(sizeof(PelFolderWalk) == 784 && offsetof(PelFolderWalk, path) == 520 &&
                  offsetof(PelFolderWalk, handle) == 780,
              "folder walk record layout");
static_assert(sizeof(PelFileAttributes) == 60, "attributes record is 60 bytes");
#endif

#endif
