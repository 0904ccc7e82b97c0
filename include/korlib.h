/* korlib: inspect MZ, NE, PE, LE and LX executables and type libraries; enumerate
   the running system; version information; program control. 32-bit, stdcall,
   ANSI texts. Records are byte-packed and little-endian. */
#ifndef KORLIB_H
#define KORLIB_H

#include <windows.h>
#include <stdint.h>

#include "korlib_records.h" /* records, error and classification codes, table ids */
#include "korlib_records_running.h" /* the running-system walks' records */
#include "korlib_records_sources.h" /* version, COM class and type-library records */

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

/* ==== 32-bit processes, modules, threads, heaps; where an opened file runs ==== */

/* Records in korlib_records_running.h, included above. */

/* Walks of the running system. Zero the record (at least its cursor word), call until
   0: 0 with last error 0 is the end of the list, 0 with another last error a failure;
   either way the walk is over and the record can start a new one. The End call stops
   a walk early and is harmless on a record whose cursor word is zero. The toolhelp
   functions are looked up in KERNEL32 by name at every call; where they are missing
   every walk fails with ERROR_PROC_NOT_FOUND. */
BOOL KORAPI KorEnumProcesses(KorProcessEntry* entry);
BOOL KORAPI KorEndEnumProcesses(KorProcessEntry* entry);
BOOL KORAPI KorEnumModules32(KorModule32Entry* entry);
BOOL KORAPI KorEndEnumModules32(KorModule32Entry* entry);
BOOL KORAPI KorEnumThreads(KorThreadEntry* entry);
BOOL KORAPI KorEndEnumThreads(KorThreadEntry* entry);
BOOL KORAPI KorEnumHeapLists(KorHeapListEntry* entry);
BOOL KORAPI KorEndEnumHeapLists(KorHeapListEntry* entry);
BOOL KORAPI KorEnumHeapEntries32(KorHeapEntry32* entry);
BOOL KORAPI KorEndEnumHeapEntries32(KorHeapEntry32* entry);

/* Relation queries of an opened file: arguments in the order context, input record
   (where the query has one), result record. Resumable queries return one match per
   call until 0 (0 with last error 0: no more; another last error: the walk failed);
   their End call stops early. Records handed back are full copies of the walk's
   record with the cursor word zero, usable as input to another query. An input
   record must be an instance of the context's file (its path the context's path),
   except for KorGetProcessHeapEntries and the two parent queries of processes and
   tasks. */
BOOL KORAPI KorGetProcessInstances(KorContext* ctx, KorProcessEntry* result);
BOOL KORAPI KorEndProcessInstances(KorContext* ctx);
BOOL KORAPI KorGetChildProcesses(KorContext* ctx, const KorProcessEntry* process, KorProcessEntry* result);
BOOL KORAPI KorEndChildProcesses(KorContext* ctx);
BOOL KORAPI KorGetModule32Instances(KorContext* ctx, KorModule32Entry* result);
BOOL KORAPI KorEndModule32Instances(KorContext* ctx);
BOOL KORAPI KorGetProcessChildModules(KorContext* ctx, const KorProcessEntry* process, KorModule32Entry* result);
BOOL KORAPI KorEndProcessChildModules(KorContext* ctx);
BOOL KORAPI KorGetThreads(KorContext* ctx, const KorProcessEntry* process, KorThreadEntry* result);
BOOL KORAPI KorEndThreads(KorContext* ctx);
BOOL KORAPI KorGetProcessHeapLists(KorContext* ctx, const KorProcessEntry* process, KorHeapListEntry* result);
BOOL KORAPI KorEndProcessHeapLists(KorContext* ctx);
/* The blocks of one heap; the heap must be one of the process's heaps. */
BOOL KORAPI KorGetProcessHeapEntries(KorContext* ctx, const KorHeapListEntry* heap, KorHeapEntry32* result);
BOOL KORAPI KorEndProcessHeapEntries(KorContext* ctx);
/* The running modules the context's file imports, one per found import; these
   resume the context's imported-modules walk. */
BOOL KORAPI KorGetModule32ChildModules(KorContext* ctx, const KorModule32Entry* module, KorModule32Entry* result);
BOOL KORAPI KorEndModule32ChildModules(KorContext* ctx);
BOOL KORAPI KorGetTaskInstances(KorContext* ctx, KorTaskEntry* result);
BOOL KORAPI KorEndTaskInstances(KorContext* ctx);
BOOL KORAPI KorGetChildTasks(KorContext* ctx, const KorTaskEntry* task, KorTaskEntry* result);
BOOL KORAPI KorEndChildTasks(KorContext* ctx);
BOOL KORAPI KorGetTaskChildModules(KorContext* ctx, const KorTaskEntry* task, KorModule16Entry* result);
BOOL KORAPI KorEndTaskChildModules(KorContext* ctx);
BOOL KORAPI KorGetTaskHeapEntries(KorContext* ctx, const KorTaskEntry* task, KorHeapEntry16* result);
BOOL KORAPI KorEndTaskHeapEntries(KorContext* ctx);
BOOL KORAPI KorGetModule16HeapEntries(KorContext* ctx, const KorModule16Entry* module, KorHeapEntry16* result);
BOOL KORAPI KorEndModule16HeapEntries(KorContext* ctx);
BOOL KORAPI KorGetModule16ChildModules(KorContext* ctx, const KorModule16Entry* module, KorModule16Entry* result);
BOOL KORAPI KorEndModule16ChildModules(KorContext* ctx);
/* The tasks whose files import the input module's file. */
BOOL KORAPI KorGetModule16Parents(KorContext* ctx, const KorModule16Entry* module, KorTaskEntry* result);
BOOL KORAPI KorEndModule16Parents(KorContext* ctx);

/* One-shot queries: the first match, or 0 with the result record all zero. */
BOOL KORAPI KorGetProcessModule32(KorContext* ctx, const KorProcessEntry* process, KorModule32Entry* result);
BOOL KORAPI KorGetProcessParent(KorContext* ctx, const KorProcessEntry* process, KorProcessEntry* result);
BOOL KORAPI KorGetModule32Parent(KorContext* ctx, const KorModule32Entry* module, KorProcessEntry* result);
BOOL KORAPI KorGetModule16Instance(KorContext* ctx, KorModule16Entry* result);
BOOL KORAPI KorGetTaskParent(KorContext* ctx, const KorTaskEntry* task, KorTaskEntry* result);

/* Whether the file runs or is loaded anywhere; kind (when not null) is 1 process,
   2 32-bit module, 3 16-bit task, 4 16-bit module. 0 with last error 0: nowhere. */
#define KOR_LOADED_PROCESS 1
#define KOR_LOADED_MODULE32 2
#define KOR_LOADED_TASK 3
#define KOR_LOADED_MODULE16 4
BOOL KORAPI KorIsLoaded(KorContext* ctx, DWORD* kind);

/* Ends the record's process (exit code 1): 0 with the system's last error when it
   cannot be opened for ending or cannot be ended. */
BOOL KORAPI KorTerminateProcess(const KorProcessEntry* process);

/* ==== end of running-system section ==== */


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

/* ==== Version information, registry and COM sources, program control ==== */

/* Version information of an opened file; the first call reads the root block and
   the translations into the context. Description buffers hold 128 characters. */
#define KOR_VER_FILE_DESCRIPTION 0
#define KOR_VER_PRODUCT_NAME 1
#define KOR_VER_COMPANY_NAME 2
#define KOR_VER_FILE_VERSION 3
#define KOR_VER_PRODUCT_VERSION 4
#define KOR_VER_LEGAL_COPYRIGHT 5
#define KOR_VER_LEGAL_TRADEMARKS 6
#define KOR_VER_COMMENTS 7
#define KOR_VER_INTERNAL_NAME 8
#define KOR_VER_ORIGINAL_FILENAME 9
#define KOR_VER_PRIVATE_BUILD 10
#define KOR_VER_SPECIAL_BUILD 11
BOOL KORAPI KorGetVerLanguageCount(KorContext* ctx, DWORD* count);
BOOL KORAPI KorGetVerRootBlock(KorContext* ctx, void* buffer); /* a KorVerRootBlock */
/* *text: library-owned, valid until KorClose or until a call with a translation
   index out of range empties the cache; null on failure. */
BOOL KORAPI KorGetVerValue(KorContext* ctx, DWORD index, DWORD translation, const char** text);
BOOL KORAPI KorGetVerLanguageDesc(KorContext* ctx, DWORD translation, char* buffer);
BOOL KORAPI KorGetVerLanguageCode(KorContext* ctx, DWORD translation, DWORD* code);
BOOL KORAPI KorGetVerCodePageDesc(KorContext* ctx, DWORD translation, char* buffer);
BOOL KORAPI KorGetVerCodePageCode(KorContext* ctx, DWORD translation, DWORD* code);
BOOL KORAPI KorGetVerFileFlagsDesc(KorContext* ctx, char* buffer);
BOOL KORAPI KorGetVerFileOSDesc(KorContext* ctx, char* buffer);
BOOL KORAPI KorGetVerFileTypeDesc(KorContext* ctx, char* buffer);
BOOL KORAPI KorGetVerFileSubtypeDesc(KorContext* ctx, char* buffer);
BOOL KORAPI KorGetVerFileProdVersion(KorContext* ctx, char* file_version, char* product_version);
DWORD KORAPI KorGetVerNumberAsString(DWORD high, DWORD low, char* buffer);

/* Registry sources (HKEY_LOCAL_MACHINE) in a KorModuleFile: zero the record, call
   until 0, then always call the End function (the walk stays open at its end and
   answers the end again). 0 with last error 0 is the end of the list; 0 with a
   non-zero last error is the registry's failure. Texts longer than their fields
   are cut to the field. */
BOOL KORAPI KorEnumSharedDlls(KorModuleFile* entry);
BOOL KORAPI KorEnumKnownDlls(KorModuleFile* entry, DWORD bits32); /* 0: Known16DLLs */
BOOL KORAPI KorEnumAppPaths(KorModuleFile* entry);
BOOL KORAPI KorEnumDatabaseDrivers(KorModuleFile* entry);
BOOL KORAPI KorEndEnumSharedDlls(KorModuleFile* entry);
BOOL KORAPI KorEndEnumKnownDlls(KorModuleFile* entry);
BOOL KORAPI KorEndEnumAppPaths(KorModuleFile* entry);
BOOL KORAPI KorEndEnumDatabaseDrivers(KorModuleFile* entry);
/* The executables of a folder: walk is pelfile's folder-walk record, prepared by
   the caller; files that do not open as executables are passed over. */
struct PelFolderWalk;
BOOL KORAPI KorEnumFolder(struct PelFolderWalk* walk);
BOOL KORAPI KorEndEnumFolder(struct PelFolderWalk* walk);

/* The COM registry (HKEY_CLASSES_ROOT). The class and type-library walks end
   themselves at the end of their lists (the cursor word is 0 again); the AppID walk
   stays open until KorEndEnumComDistObjects. Filters: KOR_COM_FILTER_LOCAL_ONLY,
   KOR_COM_FILTER_INPROC or one kind flag; any other value lists every class. */
BOOL KORAPI KorEnumComObjects(KorComClassEntry* entry, DWORD filter);
BOOL KORAPI KorEndEnumComObjects(KorComClassEntry* entry);
/* Fills every field for the class identifier in entry; 0 for a class without a server. */
BOOL KORAPI KorGetFullClassEntry(KorComClassEntry* entry);
BOOL KORAPI KorEnumComTypeLibraries(KorTypeLibEntry* entry);
BOOL KORAPI KorEndEnumComTypeLibraries(KorTypeLibEntry* entry);
/* The type-library walk limited to the class's type library. */
BOOL KORAPI KorGetComTypeLibrariesFromClass(const KorComClassEntry* cls, KorTypeLibEntry* entry);
BOOL KORAPI KorEndComTypeLibrariesFromClass(const KorComClassEntry* cls, KorTypeLibEntry* entry);
/* AppIDs whose class has a server: server file name, short and full path, AppID. */
BOOL KORAPI KorEnumComDistObjects(KorModuleFile* entry);
BOOL KORAPI KorEndEnumComDistObjects(KorModuleFile* entry);

/* Program control. These run the target's code: that is their job.
   KorExecute: the context's file, else `file` searched on the system's path; with
   `wait`, until the started program waits for input. KorRegister: the context's
   file, else the file a pelfile reference stands for; registers (reg non-zero) or
   unregisters its type library, its DLL entry point or its /regserver switch; 0
   with KOR_ERROR_REGISTER_NOTHING when nothing succeeded. A DLL's entry point
   succeeds when it returns a success code and leaves the last error 0. KorLoad
   loads the library into the calling process and keeps it loaded. */
BOOL KORAPI KorExecute(KorContext* ctx, const char* file, const char* params, DWORD wait);
BOOL KORAPI KorRegister(KorContext* ctx, DWORD file_ref, DWORD reg);
BOOL KORAPI KorLoad(KorContext* ctx, const char* file);

/* ==== end of sources section ==== */

#ifdef __cplusplus
}
#endif

#endif
