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
#elif defined(_MSC_VER)
/* The Microsoft compilers take __declspec only before the declarator, not after
   a returned pointer's '*'; calls without it go through the import library's thunks. */
#define KORAPI WINAPI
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

/* Header kinds of KorGetHeader and KorGetTableSize: the format code minus one. */
#define KOR_HEADER_DOS 1 /* 64 bytes */
#define KOR_HEADER_NE 2  /* 64 bytes */
#define KOR_HEADER_PE 3  /* 248 bytes: signature, file header, 32-bit optional header */
#define KOR_HEADER_LE 4  /* 196 bytes */
#define KOR_HEADER_LX 5  /* 196 bytes */

/* Table ids of KorGetTableSize: NE header (kind 2) */
#define KOR_NE_RESOURCES 3
#define KOR_NE_RESIDENT_NAMES 4
#define KOR_NE_ENTRY_TABLE 5
#define KOR_NE_IMPORTED_NAMES 10
#define KOR_NE_NONRESIDENT_NAMES 12
#define KOR_NE_SEGMENTS 13
#define KOR_NE_MODULE_REFERENCES 14
/* LE and LX headers (kinds 4 and 5) */
#define KOR_LX_OBJECTS 1
#define KOR_LX_OBJECT_PAGES 2
#define KOR_LX_RESOURCES 3
#define KOR_LX_RESIDENT_NAMES 4
#define KOR_LX_ENTRY_TABLE 5
#define KOR_LX_MODULE_DIRECTIVES 6
#define KOR_LX_PAGE_CHECKSUMS 7
#define KOR_LX_FIXUP_PAGES 8
#define KOR_LX_FIXUP_RECORDS 9
#define KOR_LX_IMPORTED_MODULES 10
#define KOR_LX_IMPORTED_PROCEDURES 11
#define KOR_LX_NONRESIDENT_NAMES 12

/* String table ids */
#define KOR_IDS_DATA_DIRECTORY 7260 /* 7260..7275: the 16 directory names */
#define KOR_IDS_EXTENSIONS 7300     /* default extension list of the module search */

#pragma pack(push, 1)
/* A PE section header, as stored in the file. */
typedef struct KorSectionEntry {
  char name[8]; /* not necessarily NUL-terminated */
  DWORD virtual_size;
  DWORD virtual_address;
  DWORD raw_size;
  DWORD raw_offset;
  DWORD relocations_offset;
  DWORD line_numbers_offset;
  WORD relocation_count;
  WORD line_number_count;
  DWORD characteristics;
} KorSectionEntry;

/* One of the 16 PE data directories (the whole 81 bytes are rewritten). */
typedef struct KorDataDirectory {
  DWORD size;
  DWORD address;
  char name[64];
  char section[9]; /* section holding the address, empty when none or address 0 */
} KorDataDirectory;

/* Imported modules (and the registry enumerations). The caller zeroes it before a
   walk and sets the inputs. */
typedef struct KorModuleFile {
  char module_name[260];
  char short_path[260];
  char full_path[260];
  char app_id[39];
  const char* search_folder; /* in: folder list of the system search, or null */
  DWORD locate;              /* in: non-zero: search the module's file */
  DWORD found;               /* out: 1 when located (written when locate is set) */
  WORD module_reference;     /* out, NE: offset of the name in the imported names table */
  const char* extensions;    /* in, NE: ";"-separated extensions, or null for the default */
  DWORD running_modules;     /* in, NE: first look among the running 16-bit modules */
  DWORD enum_state;          /* registry enumerations only */
} KorModuleFile;

/* A procedure imported by a PE file, with its name in a separate 260-byte buffer. */
#define KOR_BOUND_STAMP 0x01     /* the descriptor's time stamp is 0xFFFFFFFF */
#define KOR_BOUND_FORWARDER 0x02 /* ...and its forwarder chain is not 0xFFFFFFFF */
typedef struct KorPeImport {
  DWORD slot_address; /* RVA of the import address table entry */
  WORD ordinal;       /* by ordinal: the ordinal, else 0 */
  WORD hint;          /* by name: the hint, else 0 */
  WORD reserved1;
  BYTE by_name;
  BYTE bound_flags;
  DWORD reserved2;
} KorPeImport;

/* A PE export. */
#define KOR_EXPORT_NAMED 0
#define KOR_EXPORT_UNUSED 1     /* address 0, no name */
#define KOR_EXPORT_BY_ORDINAL 2 /* no name */
#define KOR_EXPORT_FORWARDED 0x01
typedef struct KorPeExport {
  DWORD address;
  WORD ordinal;
  BYTE kind;
  BYTE flags;
  char name[256];
  char forwarder[260];
  DWORD reserved;
} KorPeExport;
#pragma pack(pop)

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
static_assert(sizeof(KorSectionEntry) == 40, "section header record");
static_assert(sizeof(KorDataDirectory) == 81 && offsetof(KorDataDirectory, name) == 8 &&
                  offsetof(KorDataDirectory, section) == 72,
              "data directory record");
static_assert(
                  (sizeof(KorModuleFile) == 845 && offsetof(KorModuleFile, short_path) == 260 &&
                   offsetof(KorModuleFile, full_path) == 520 && offsetof(KorModuleFile, app_id) == 780 &&
                   offsetof(KorModuleFile, search_folder) == 819 && offsetof(KorModuleFile, locate) == 823 &&
                   offsetof(KorModuleFile, found) == 827 && offsetof(KorModuleFile, module_reference) == 831 &&
                   offsetof(KorModuleFile, extensions) == 833 && offsetof(KorModuleFile, running_modules) == 837 &&
                   offsetof(KorModuleFile, enum_state) == 841),
              "module file record");
static_assert(sizeof(KorPeImport) == 16 && offsetof(KorPeImport, by_name) == 10 &&
                  offsetof(KorPeImport, bound_flags) == 11,
              "PE import record");
static_assert(sizeof(KorPeExport) == 528 && offsetof(KorPeExport, name) == 8 &&
                  offsetof(KorPeExport, forwarder) == 264,
              "PE export record");
#endif

#endif
