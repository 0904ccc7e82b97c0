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

#pragma pack(push, 1)
/* NE segment (KorGetSegmentEntries). */
#define KOR_SEGMENT_RELOCATIONS 0x0100 /* flags: relocation data present */
typedef struct KorSegmentEntry {
  WORD number;            /* from 1 */
  WORD sector;            /* in alignment units, as stored */
  WORD length;            /* as stored; 0xFFFF for a stored 0 with relocation data */
  WORD flags;
  WORD min_alloc;
  DWORD file_offset;      /* sector times the alignment unit */
  WORD relocation_count;  /* stored after the segment's data; 0 without relocation data */
  BYTE reserved[4];
} KorSegmentEntry;

/* Resident and non-resident names: NE files use KorNeName, LE and LX files KorLxName. */
typedef struct KorNeName {
  BYTE length;
  char name[256];
  WORD ordinal;
} KorNeName;
typedef struct KorLxName {
  BYTE length; /* a stored length with bit 7 set counts as 127 */
  char name[128];
  WORD ordinal;
} KorLxName;

/* NE imported names table entry (KorGetImportedNameEntries). */
typedef struct KorImportedName {
  BYTE length;
  char name[256];
} KorImportedName;

/* NE relocation (KorGetImports on an NE file; its name argument is not used). */
typedef struct KorNeRelocation {
  WORD segment; /* 0 in the empty record of a segment without relocations */
  BYTE address_type;
  BYTE relocation_type;
  WORD offset;
  WORD target1; /* imports: module index */
  WORD target2; /* imports: ordinal, or the name's offset in the imported names table */
  BYTE reserved[4];
} KorNeRelocation;

/* NE named export (KorGetNamedExports). */
typedef struct KorNamedExport {
  BYTE resident; /* 1: resident names table, 0: non-resident */
  WORD ordinal;
  char name[256];
} KorNamedExport;

/* NE entry-table entry with its name (KorGetExports on an NE file). */
#define KOR_NE_ENTRY_UNUSED 0
#define KOR_NE_ENTRY_MOVABLE 1
#define KOR_NE_ENTRY_FIXED 2
#define KOR_NE_NAME_NONRESIDENT 0
#define KOR_NE_NAME_RESIDENT 1
#define KOR_NE_NAME_NONE_EXPORTED 2 /* no name, entry flag bit 0 set */
#define KOR_NE_NAME_UNUSED 3
#define KOR_NE_NAME_NONE 4          /* no name, entry flag bit 0 clear */
typedef struct KorNeExport {
  WORD segment;
  WORD offset;
  WORD ordinal;
  BYTE kind;
  BYTE entry_flags;
  BYTE name_source;
  char name[256];
  BYTE bundle_header[2]; /* count and type, in the first record of each bundle */
  BYTE raw_entry[6];     /* 6 bytes of a movable entry, 3 of a fixed one */
  BYTE reserved[4];
} KorNeExport;

/* LE/LX object table entry, as stored. */
typedef struct KorObjectEntry {
  DWORD virtual_size;
  DWORD base_address;
  DWORD flags;
  DWORD page_index;
  DWORD page_count;
  DWORD reserved;
} KorObjectEntry;

/* LX object page table entry, as stored. */
typedef struct KorObjectPageEntry {
  DWORD data_offset;
  WORD data_size;
  WORD flags;
} KorObjectPageEntry;

/* NE resource with the names of named types and resources resolved. */
typedef struct KorNeResource {
  WORD align_shift;
  WORD type_id;
  WORD type_count;
  DWORD type_reserved;
  WORD offset; /* in alignment units */
  WORD length; /* in alignment units */
  WORD flags;
  WORD id;
  WORD handle;
  WORD usage;
  char type_name[256];
  char resource_name[256];
} KorNeResource;

/* NE resource name string. */
typedef struct KorNeResourceName {
  WORD offset; /* from the start of the resource table */
  BYTE length;
  char name[256];
} KorNeResourceName;

/* LE/LX resource table entry, as stored. */
typedef struct KorLxResource {
  WORD type_id;
  WORD name_id;
  DWORD size;
  WORD object;
  DWORD offset;
} KorLxResource;
#pragma pack(pop)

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

#ifdef __cplusplus
static_assert(sizeof(KorSegmentEntry) == 20 && offsetof(KorSegmentEntry, file_offset) == 10 &&
                  offsetof(KorSegmentEntry, relocation_count) == 14, "segment record");
static_assert(sizeof(KorNeName) == 259 && offsetof(KorNeName, ordinal) == 257, "NE names record");
static_assert(sizeof(KorLxName) == 131 && offsetof(KorLxName, ordinal) == 129, "LE/LX names record");
static_assert(sizeof(KorImportedName) == 257, "imported name record");
static_assert(sizeof(KorNeRelocation) == 14 && offsetof(KorNeRelocation, target2) == 8, "NE relocation record");
static_assert(sizeof(KorNamedExport) == 259 && offsetof(KorNamedExport, name) == 3, "named export record");
static_assert(sizeof(KorNeExport) == 277 && offsetof(KorNeExport, name) == 9 &&
                  offsetof(KorNeExport, bundle_header) == 265 && offsetof(KorNeExport, raw_entry) == 267,
              "NE export record");
static_assert(sizeof(KorObjectEntry) == 24 && sizeof(KorObjectPageEntry) == 8, "object records");
static_assert(sizeof(KorNeResource) == 534 && offsetof(KorNeResource, offset) == 10 &&
                  offsetof(KorNeResource, type_name) == 22 && offsetof(KorNeResource, resource_name) == 278,
              "NE resource record");
static_assert(sizeof(KorNeResourceName) == 259 && offsetof(KorNeResourceName, name) == 3, "resource name record");
static_assert(sizeof(KorLxResource) == 14 && offsetof(KorLxResource, offset) == 10, "LE/LX resource record");
#endif

/* ==== end of NE/LE/LX section ==== */

#ifdef __cplusplus
}
#endif

#endif
