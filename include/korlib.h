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

/* Listed by the outside probe program korprobe16.exe, started once per walk at its
   first call; it looks for it in the folder of korlib.dll first, then by the system's
   program search. Walk records follow the rule of the 32-bit walks: zero the record
   (at least its cursor word), call until 0; 0 with last error 0 is the end of the
   list; the End call stops early. A probe that cannot be run, or that reports
   nothing, gives an empty list. Fields marked probe-defined carry the probe's own
   data about the entry and are handed on unchanged. */
#pragma pack(push, 1)
typedef struct KorTaskEntry {
  BYTE probe_0;          /* probe-defined */
  WORD task_handle;
  WORD parent_handle;    /* parent task */
  BYTE probe_5[2];       /* probe-defined */
  WORD second_owner;     /* a further owner handle of the task's global-heap blocks */
  BYTE probe_9[26];      /* probe-defined */
  char exe_path[260];    /* executable path */
  DWORD cursor;          /* owned by korlib while a walk runs */
} KorTaskEntry;

typedef struct KorModule16Entry {
  BYTE probe_0[2];       /* probe-defined */
  WORD module_handle;
  BYTE probe_4[2];       /* probe-defined */
  char module_name[10];
  char module_path[260];
  DWORD cursor;
} KorModule16Entry;

typedef struct KorHeapEntry16 {
  BYTE probe_0;          /* probe-defined */
  WORD owner_handle;
  BYTE probe_3[22];      /* probe-defined */
  DWORD cursor;
} KorHeapEntry16;
#pragma pack(pop)

BOOL KORAPI KorEnumTasks(KorTaskEntry* entry);
BOOL KORAPI KorEndEnumTasks(KorTaskEntry* entry);
BOOL KORAPI KorEnumModules16(KorModule16Entry* entry);
BOOL KORAPI KorEndEnumModules16(KorModule16Entry* entry);
BOOL KORAPI KorEnumHeapEntries16(KorHeapEntry16* entry);
BOOL KORAPI KorEndEnumHeapEntries16(KorHeapEntry16* entry);
/* Asks the probe to end the task of the record's task handle; non-zero when the
   probe was run (whether the task ended is not known). */
BOOL KORAPI KorTerminateTask(const KorTaskEntry* task);

#ifdef __cplusplus
static_assert(sizeof(KorTaskEntry) == 299, "task record is 299 bytes");
static_assert(offsetof(KorTaskEntry, task_handle) == 1 && offsetof(KorTaskEntry, parent_handle) == 3 &&
                  offsetof(KorTaskEntry, second_owner) == 7 && offsetof(KorTaskEntry, exe_path) == 35 &&
                  offsetof(KorTaskEntry, cursor) == 295,
              "task record layout");
static_assert(sizeof(KorModule16Entry) == 280, "16-bit module record is 280 bytes");
static_assert(offsetof(KorModule16Entry, module_handle) == 2 && offsetof(KorModule16Entry, module_name) == 6 &&
                  offsetof(KorModule16Entry, module_path) == 16 && offsetof(KorModule16Entry, cursor) == 276,
              "16-bit module record layout");
static_assert(sizeof(KorHeapEntry16) == 29, "16-bit heap record is 29 bytes");
static_assert(offsetof(KorHeapEntry16, owner_handle) == 1 && offsetof(KorHeapEntry16, cursor) == 25,
              "16-bit heap record layout");
#endif

/* ==== end of 16-bit section ==== */


/* ==== NE, LE and LX tables, resources, file queries ==== */

/* ==== end of NE/LE/LX section ==== */

#ifdef __cplusplus
}
#endif

#endif
