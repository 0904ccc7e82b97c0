/* korlib: inspect MZ, NE, PE, LE and LX executables and type libraries; enumerate
   the running system; version information; program control. 32-bit, stdcall,
   ANSI texts. Records are byte-packed and little-endian. */
#ifndef KORLIB_H
#define KORLIB_H

#include <windows.h>
#include <stdint.h>

#include "korlib_records.h" /* records, error and classification codes, table ids */

#ifdef __cplusplus
extern "C" {
#endif

#ifdef KORLIB_BUILD
#define KORAPI __declspec(dllexport) WINAPI
#elif defined(_MSC_VER)
/* The Microsoft compilers take __declspec only before the declarator, not after
   a returned pointer's '*'; calls without it go through the import library's thunks. */
#define KORAPI WINAPI
#else
#define KORAPI __declspec(dllimport) WINAPI
#endif

typedef struct KorContext KorContext;

/* ==== Context, classification, headers, PE walks, imports and exports ==== */

/* String table ids */
#define KOR_IDS_DATA_DIRECTORY 7260 /* 7260..7275: the 16 directory names */
#define KOR_IDS_EXTENSIONS 7300     /* default extension list of the module search */


KorContext* KORAPI KorOpen(char* path);
BOOL KORAPI KorClose(KorContext* ctx);
DWORD KORAPI KorGetFormat(KorContext* ctx);
LONG KORAPI KorGetType(KorContext* ctx);
LONG KORAPI KorGetPlatform(KorContext* ctx);
BOOL KORAPI KorGetHeader(KorContext* ctx, DWORD kind, void* buffer);
DWORD KORAPI KorGetTableSize(const void* header, DWORD kind, DWORD table);

BOOL KORAPI KorGetSectionEntries(KorContext* ctx, KorSectionEntry* entry);
BOOL KORAPI KorEndSectionEntries(KorContext* ctx);
BOOL KORAPI KorGetDataDirectories(KorContext* ctx, KorDataDirectory* entry);
BOOL KORAPI KorEndDataDirectories(KorContext* ctx);

BOOL KORAPI KorGetImportedModules(KorContext* ctx, KorModuleFile* module);
BOOL KORAPI KorEndImportedModules(KorContext* ctx);
/* PE: record is a KorPeImport and name holds 260 characters. */
BOOL KORAPI KorGetImports(KorContext* ctx, void* record, char* name);
BOOL KORAPI KorEndImports(KorContext* ctx);
/* PE: record is a KorPeExport. */
BOOL KORAPI KorGetExports(KorContext* ctx, void* record);
BOOL KORAPI KorEndExports(KorContext* ctx);
BOOL KORAPI KorHasImports(KorContext* ctx);
BOOL KORAPI KorHasExports(KorContext* ctx);

/* ==== end of context section ==== */


/* ==== 16-bit tasks, modules and global heap ==== */

/* Listed by the outside probe program korprobe16.exe, started once per walk at its
   first call; it looks for it in the folder of korlib.dll first, then by the system's
   program search. Walk records follow the rule of the 32-bit walks: zero the record
   (at least its cursor word), call until 0; 0 with last error 0 is the end of the
   list; the End call stops early. A probe that cannot be run, or that reports
   nothing, gives an empty list. Fields marked probe-defined carry the probe's own
   data about the entry and are handed on unchanged. */

BOOL KORAPI KorEnumTasks(KorTaskEntry* entry);
BOOL KORAPI KorEndEnumTasks(KorTaskEntry* entry);
BOOL KORAPI KorEnumModules16(KorModule16Entry* entry);
BOOL KORAPI KorEndEnumModules16(KorModule16Entry* entry);
BOOL KORAPI KorEnumHeapEntries16(KorHeapEntry16* entry);
BOOL KORAPI KorEndEnumHeapEntries16(KorHeapEntry16* entry);
/* Asks the probe to end the task of the record's task handle; non-zero when the
   probe was run (whether the task ended is not known). */
BOOL KORAPI KorTerminateTask(const KorTaskEntry* task);


/* ==== end of 16-bit section ==== */


/* ==== NE, LE and LX tables, resources, file queries ==== */


BOOL KORAPI KorGetSegmentEntries(KorContext* ctx, KorSegmentEntry* entry);
BOOL KORAPI KorEndSegmentEntries(KorContext* ctx);
/* entry: KorNeName (NE) or KorLxName (LE, LX) */
BOOL KORAPI KorGetResidentEntries(KorContext* ctx, void* entry);
BOOL KORAPI KorEndResidentEntries(KorContext* ctx);
BOOL KORAPI KorGetNonResidentEntries(KorContext* ctx, void* entry);
BOOL KORAPI KorEndNonResidentEntries(KorContext* ctx);
BOOL KORAPI KorGetImportedNameEntries(KorContext* ctx, KorImportedName* entry);
BOOL KORAPI KorEndImportedNameEntries(KorContext* ctx);
BOOL KORAPI KorGetNamedExports(KorContext* ctx, KorNamedExport* entry);
BOOL KORAPI KorEndNamedExports(KorContext* ctx);
/* offset into the NE imported names table; buffer of 256 characters */
BOOL KORAPI KorGetImportedEntryName(KorContext* ctx, WORD offset, char* buffer);
/* name: 260 characters */
BOOL KORAPI KorGetImportedProcedures(KorContext* ctx, char* name);
BOOL KORAPI KorEndImportedProcedures(KorContext* ctx);
BOOL KORAPI KorGetObjectTableEntries(KorContext* ctx, KorObjectEntry* entry);
BOOL KORAPI KorEndObjectTableEntries(KorContext* ctx);
BOOL KORAPI KorGetObjectPageTableEntries(KorContext* ctx, KorObjectPageEntry* entry);
BOOL KORAPI KorEndObjectPageTableEntries(KorContext* ctx);
/* entry: KorNeResource (NE) or KorLxResource (LE, LX) */
BOOL KORAPI KorGetResources(KorContext* ctx, void* entry);
BOOL KORAPI KorEndResources(KorContext* ctx);
BOOL KORAPI KorGetResourceNames(KorContext* ctx, KorNeResourceName* entry);
BOOL KORAPI KorEndResourceNames(KorContext* ctx);

/* File queries; buffers of 260 characters unless said otherwise. */
#define KOR_RUNTIME_NONE 1
#define KOR_RUNTIME_VBRUN100 2
#define KOR_RUNTIME_VBRUN200 3
#define KOR_RUNTIME_VBRUN300 4
#define KOR_RUNTIME_VB40 5
#define KOR_RUNTIME_MSVBVM50 6
#define KOR_RUNTIME_MSVBVM60 7
BOOL KORAPI KorGetModuleName(KorContext* ctx, char* buffer);
BOOL KORAPI KorGetLongFileName(KorContext* ctx, char* buffer);
BOOL KORAPI KorGetShortFileName(KorContext* ctx, char* buffer);
BOOL KORAPI KorGetCRC(KorContext* ctx, DWORD* crc);
BOOL KORAPI KorGetAttributes(KorContext* ctx, void* attributes); /* 60 bytes */
/* NE: description and module-name buffers of 256 characters, either may be null */
BOOL KORAPI KorGetInternalModuleDesc(KorContext* ctx, char* description, char* module_name);
DWORD KORAPI KorGetVBType(KorContext* ctx);
DWORD KORAPI KorHasVersionInfo(KorContext* ctx);
BOOL KORAPI KorHasTypeLibrary(KorContext* ctx, DWORD file_ref);
BOOL KORAPI KorHasObjects(KorContext* ctx);
BOOL KORAPI KorCanRegister(KorContext* ctx, DWORD file_ref, BOOL reg);


/* ==== end of NE/LE/LX section ==== */

#ifdef __cplusplus
}
#endif

#endif
