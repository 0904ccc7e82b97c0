/* korlib's interface records and codes, laid out once: the public header
   (korlib.h) and the portable core both use these declarations. Plain C, fixed-width
   types, byte-packed, little-endian. Every field offset the interface fixes is
   pinned below, so a field moved or swapped fails the build. */
#ifndef KORLIB_RECORDS_H
#define KORLIB_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KOR_LAYOUT(cond) static_assert(cond, #cond)
#else
#define KOR_LAYOUT(cond) _Static_assert(cond, #cond)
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
#define KOR_TYPE_UNKNOWN 1 /* an LE/LX module type field of no defined value */
#define KOR_TYPE_DLL 2
#define KOR_TYPE_APPLICATION 3
#define KOR_TYPE_DRIVER 4
#define KOR_TYPE_TYPELIB 5
#define KOR_PLATFORM_DOS 2
#define KOR_PLATFORM_WINDOWS 3
#define KOR_PLATFORM_OS2 4

/* Header kinds of KorGetHeader and KorGetTableSize: the format code minus one;
   each with the size of its copy. */
#define KOR_HEADER_DOS 1
#define KOR_HEADER_NE 2
#define KOR_HEADER_PE 3 /* signature, file header, 32-bit optional header */
#define KOR_HEADER_LE 4
#define KOR_HEADER_LX 5
#define KOR_HEADER_DOS_SIZE 64
#define KOR_HEADER_NE_SIZE 64
#define KOR_HEADER_PE_SIZE 248
#define KOR_HEADER_LX_SIZE 196 /* LE and LX */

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

/* The Basic runtime a file needs (KorGetVBType) */
#define KOR_RUNTIME_NONE 1
#define KOR_RUNTIME_VBRUN100 2
#define KOR_RUNTIME_VBRUN200 3
#define KOR_RUNTIME_VBRUN300 4
#define KOR_RUNTIME_VB40 5
#define KOR_RUNTIME_MSVBVM50 6
#define KOR_RUNTIME_MSVBVM60 7

/* Text fields of the records */
#define KOR_PATH 260            /* paths and module names: 259 characters and a NUL */
#define KOR_ATTRIBUTES_SIZE 60  /* the file attributes record of KorGetAttributes */

/* An input text of KorModuleFile. The interface is 32-bit: in the library it is
   the caller's pointer; a native build of the portable core sees the same four
   bytes as a number it never follows. */
#if defined(_WIN32) && !defined(_WIN64)
typedef const char* KorTextIn;
#else
typedef uint32_t KorTextIn;
#endif

#pragma pack(push, 1)

/* ==== PE tables ==== */

/* A PE section header, as stored in the file. */
typedef struct KorSectionEntry {
  char name[8]; /* not necessarily NUL-terminated */
  uint32_t virtual_size;
  uint32_t virtual_address;
  uint32_t raw_size;
  uint32_t raw_offset;
  uint32_t relocations_offset;
  uint32_t line_numbers_offset;
  uint16_t relocation_count;
  uint16_t line_number_count;
  uint32_t characteristics;
} KorSectionEntry;

/* One of the 16 PE data directories (the whole 81 bytes are rewritten). */
typedef struct KorDataDirectory {
  uint32_t size;
  uint32_t address;
  char name[64];
  char section[9]; /* section holding the address, empty when none or address 0 */
} KorDataDirectory;

/* Imported modules (and the registry enumerations). The caller zeroes it before a
   walk and sets the inputs. */
typedef struct KorModuleFile {
  char module_name[KOR_PATH];
  char short_path[KOR_PATH];
  char full_path[KOR_PATH];
  char app_id[39];
  KorTextIn search_folder;  /* in: folder list of the system search, or null */
  uint32_t locate;          /* in: non-zero: search the module's file */
  uint32_t found;           /* out: 1 when located (written when locate is set) */
  uint16_t module_reference; /* out, NE: offset of the name in the imported names table */
  KorTextIn extensions;     /* in, NE: ";"-separated extensions, or null for the default */
  uint32_t running_modules; /* in, NE: first look among the running 16-bit modules */
  uint32_t enum_state;      /* registry enumerations only */
} KorModuleFile;

/* A procedure imported by a PE file, with its name in a separate 260-byte buffer. */
#define KOR_BOUND_STAMP 0x01     /* the descriptor's time stamp is 0xFFFFFFFF */
#define KOR_BOUND_FORWARDER 0x02 /* ...and its forwarder chain is not 0xFFFFFFFF */
typedef struct KorPeImport {
  uint32_t slot_address; /* RVA of the import address table entry */
  uint16_t ordinal;      /* by ordinal: the ordinal, else 0 */
  uint16_t hint;         /* by name: the hint, else 0 */
  uint16_t reserved1;
  uint8_t by_name;
  uint8_t bound_flags;
  uint32_t reserved2;
} KorPeImport;

/* A PE export. */
#define KOR_EXPORT_NAMED 0
#define KOR_EXPORT_UNUSED 1     /* address 0, no name */
#define KOR_EXPORT_BY_ORDINAL 2 /* no name */
#define KOR_EXPORT_FORWARDED 0x01
typedef struct KorPeExport {
  uint32_t address;
  uint16_t ordinal;
  uint8_t kind;
  uint8_t flags;
  char name[256];
  char forwarder[KOR_PATH];
  uint32_t reserved;
} KorPeExport;

/* ==== 16-bit probe records: fields marked probe-defined carry the probe's own
   data about the entry and are handed on unchanged; the last four bytes are the
   cursor word, owned by korlib while a walk runs. ==== */

typedef struct KorTaskEntry {
  uint8_t probe_0;          /* probe-defined */
  uint16_t task_handle;
  uint16_t parent_handle;   /* parent task */
  uint8_t probe_5[2];       /* probe-defined */
  uint16_t second_owner;    /* a further owner handle of the task's global-heap blocks */
  uint8_t probe_9[26];      /* probe-defined */
  char exe_path[KOR_PATH];  /* executable path */
  uint32_t cursor;
} KorTaskEntry;

typedef struct KorModule16Entry {
  uint8_t probe_0[2];       /* probe-defined */
  uint16_t module_handle;
  uint8_t probe_4[2];       /* probe-defined */
  char module_name[10];
  char module_path[KOR_PATH];
  uint32_t cursor;
} KorModule16Entry;

typedef struct KorHeapEntry16 {
  uint8_t probe_0;          /* probe-defined */
  uint16_t owner_handle;
  uint8_t probe_3[22];      /* probe-defined */
  uint32_t cursor;
} KorHeapEntry16;

/* ==== NE, LE and LX tables ==== */

/* NE segment (KorGetSegmentEntries). */
#define KOR_SEGMENT_RELOCATIONS 0x0100 /* flags: relocation data present */
typedef struct KorSegmentEntry {
  uint16_t number;           /* from 1 */
  uint16_t sector;           /* in alignment units, as stored */
  uint16_t length;           /* as stored; 0xFFFF for a stored 0 with relocation data */
  uint16_t flags;
  uint16_t min_alloc;
  uint32_t file_offset;      /* sector times the alignment unit */
  uint16_t relocation_count; /* stored after the segment's data; 0 without relocation data */
  uint8_t reserved[4];
} KorSegmentEntry;

/* Resident and non-resident names: NE files use KorNeName, LE and LX files KorLxName. */
typedef struct KorNeName {
  uint8_t length;
  char name[256];
  uint16_t ordinal;
} KorNeName;
typedef struct KorLxName {
  uint8_t length; /* a stored length with bit 7 set counts as 127 */
  char name[128];
  uint16_t ordinal;
} KorLxName;

/* NE imported names table entry (KorGetImportedNameEntries). */
typedef struct KorImportedName {
  uint8_t length;
  char name[256];
} KorImportedName;

/* NE relocation (KorGetImports on an NE file; its name argument is not used). */
typedef struct KorNeRelocation {
  uint16_t segment; /* 0 in the empty record of a segment without relocations */
  uint8_t address_type;
  uint8_t relocation_type;
  uint16_t offset;
  uint16_t target1; /* imports: module index */
  uint16_t target2; /* imports: ordinal, or the name's offset in the imported names table */
  uint8_t reserved[4];
} KorNeRelocation;

/* NE named export (KorGetNamedExports). */
typedef struct KorNamedExport {
  uint8_t resident; /* 1: resident names table, 0: non-resident */
  uint16_t ordinal;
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
  uint16_t segment;
  uint16_t offset;
  uint16_t ordinal;
  uint8_t kind;
  uint8_t entry_flags;
  uint8_t name_source;
  char name[256];
  uint8_t bundle_header[2]; /* count and type, in the first record of each bundle */
  uint8_t raw_entry[6];     /* 6 bytes of a movable entry, 3 of a fixed one */
  uint8_t reserved[4];
} KorNeExport;

/* LE/LX object table entry, as stored. */
typedef struct KorObjectEntry {
  uint32_t virtual_size;
  uint32_t base_address;
  uint32_t flags;
  uint32_t page_index;
  uint32_t page_count;
  uint32_t reserved;
} KorObjectEntry;

/* LX object page table entry, as stored. */
typedef struct KorObjectPageEntry {
  uint32_t data_offset;
  uint16_t data_size;
  uint16_t flags;
} KorObjectPageEntry;

/* NE resource with the names of named types and resources resolved. */
typedef struct KorNeResource {
  uint16_t align_shift;
  uint16_t type_id;
  uint16_t type_count;
  uint32_t type_reserved;
  uint16_t offset; /* in alignment units */
  uint16_t length; /* in alignment units */
  uint16_t flags;
  uint16_t id;
  uint16_t handle;
  uint16_t usage;
  char type_name[256];
  char resource_name[256];
} KorNeResource;

/* NE resource name string. */
typedef struct KorNeResourceName {
  uint16_t offset; /* from the start of the resource table */
  uint8_t length;
  char name[256];
} KorNeResourceName;

/* LE/LX resource table entry, as stored. */
typedef struct KorLxResource {
  uint16_t type_id;
  uint16_t name_id;
  uint32_t size;
  uint16_t object;
  uint32_t offset;
} KorLxResource;

#pragma pack(pop)

KOR_LAYOUT(sizeof(KorSectionEntry) == 40);
KOR_LAYOUT(offsetof(KorSectionEntry, name) == 0 && offsetof(KorSectionEntry, virtual_size) == 8 &&
           offsetof(KorSectionEntry, virtual_address) == 12 && offsetof(KorSectionEntry, raw_size) == 16 &&
           offsetof(KorSectionEntry, raw_offset) == 20 && offsetof(KorSectionEntry, relocations_offset) == 24 &&
           offsetof(KorSectionEntry, line_numbers_offset) == 28 &&
           offsetof(KorSectionEntry, relocation_count) == 32 &&
           offsetof(KorSectionEntry, line_number_count) == 34 && offsetof(KorSectionEntry, characteristics) == 36);

KOR_LAYOUT(sizeof(KorDataDirectory) == 81);
KOR_LAYOUT(offsetof(KorDataDirectory, size) == 0 && offsetof(KorDataDirectory, address) == 4 &&
           offsetof(KorDataDirectory, name) == 8 && offsetof(KorDataDirectory, section) == 72);

KOR_LAYOUT(sizeof(KorTextIn) == 4);
KOR_LAYOUT(sizeof(KorModuleFile) == 845);
KOR_LAYOUT(offsetof(KorModuleFile, module_name) == 0 && offsetof(KorModuleFile, short_path) == 260 &&
           offsetof(KorModuleFile, full_path) == 520 && offsetof(KorModuleFile, app_id) == 780 &&
           offsetof(KorModuleFile, search_folder) == 819 && offsetof(KorModuleFile, locate) == 823 &&
           offsetof(KorModuleFile, found) == 827 && offsetof(KorModuleFile, module_reference) == 831 &&
           offsetof(KorModuleFile, extensions) == 833 && offsetof(KorModuleFile, running_modules) == 837 &&
           offsetof(KorModuleFile, enum_state) == 841);

KOR_LAYOUT(sizeof(KorPeImport) == 16);
KOR_LAYOUT(offsetof(KorPeImport, slot_address) == 0 && offsetof(KorPeImport, ordinal) == 4 &&
           offsetof(KorPeImport, hint) == 6 && offsetof(KorPeImport, reserved1) == 8 &&
           offsetof(KorPeImport, by_name) == 10 && offsetof(KorPeImport, bound_flags) == 11 &&
           offsetof(KorPeImport, reserved2) == 12);

KOR_LAYOUT(sizeof(KorPeExport) == 528);
KOR_LAYOUT(offsetof(KorPeExport, address) == 0 && offsetof(KorPeExport, ordinal) == 4 &&
           offsetof(KorPeExport, kind) == 6 && offsetof(KorPeExport, flags) == 7 &&
           offsetof(KorPeExport, name) == 8 && offsetof(KorPeExport, forwarder) == 264 &&
           offsetof(KorPeExport, reserved) == 524);

KOR_LAYOUT(sizeof(KorTaskEntry) == 299);
KOR_LAYOUT(offsetof(KorTaskEntry, probe_0) == 0 && offsetof(KorTaskEntry, task_handle) == 1 &&
           offsetof(KorTaskEntry, parent_handle) == 3 && offsetof(KorTaskEntry, probe_5) == 5 &&
           offsetof(KorTaskEntry, second_owner) == 7 && offsetof(KorTaskEntry, probe_9) == 9 &&
           offsetof(KorTaskEntry, exe_path) == 35 && offsetof(KorTaskEntry, cursor) == 295);
KOR_LAYOUT(sizeof(KorModule16Entry) == 280);
KOR_LAYOUT(offsetof(KorModule16Entry, probe_0) == 0 && offsetof(KorModule16Entry, module_handle) == 2 &&
           offsetof(KorModule16Entry, probe_4) == 4 && offsetof(KorModule16Entry, module_name) == 6 &&
           offsetof(KorModule16Entry, module_path) == 16 && offsetof(KorModule16Entry, cursor) == 276);
KOR_LAYOUT(sizeof(KorHeapEntry16) == 29);
KOR_LAYOUT(offsetof(KorHeapEntry16, probe_0) == 0 && offsetof(KorHeapEntry16, owner_handle) == 1 &&
           offsetof(KorHeapEntry16, probe_3) == 3 && offsetof(KorHeapEntry16, cursor) == 25);

KOR_LAYOUT(sizeof(KorSegmentEntry) == 20);
KOR_LAYOUT(offsetof(KorSegmentEntry, number) == 0 && offsetof(KorSegmentEntry, sector) == 2 &&
           offsetof(KorSegmentEntry, length) == 4 && offsetof(KorSegmentEntry, flags) == 6 &&
           offsetof(KorSegmentEntry, min_alloc) == 8 && offsetof(KorSegmentEntry, file_offset) == 10 &&
           offsetof(KorSegmentEntry, relocation_count) == 14 && offsetof(KorSegmentEntry, reserved) == 16);

KOR_LAYOUT(sizeof(KorNeName) == 259);
KOR_LAYOUT(offsetof(KorNeName, length) == 0 && offsetof(KorNeName, name) == 1 && offsetof(KorNeName, ordinal) == 257);
KOR_LAYOUT(sizeof(KorLxName) == 131);
KOR_LAYOUT(offsetof(KorLxName, length) == 0 && offsetof(KorLxName, name) == 1 && offsetof(KorLxName, ordinal) == 129);
KOR_LAYOUT(sizeof(KorImportedName) == 257);
KOR_LAYOUT(offsetof(KorImportedName, length) == 0 && offsetof(KorImportedName, name) == 1);

KOR_LAYOUT(sizeof(KorNeRelocation) == 14);
KOR_LAYOUT(offsetof(KorNeRelocation, segment) == 0 && offsetof(KorNeRelocation, address_type) == 2 &&
           offsetof(KorNeRelocation, relocation_type) == 3 && offsetof(KorNeRelocation, offset) == 4 &&
           offsetof(KorNeRelocation, target1) == 6 && offsetof(KorNeRelocation, target2) == 8 &&
           offsetof(KorNeRelocation, reserved) == 10);

KOR_LAYOUT(sizeof(KorNamedExport) == 259);
KOR_LAYOUT(offsetof(KorNamedExport, resident) == 0 && offsetof(KorNamedExport, ordinal) == 1 &&
           offsetof(KorNamedExport, name) == 3);

KOR_LAYOUT(sizeof(KorNeExport) == 277);
KOR_LAYOUT(offsetof(KorNeExport, segment) == 0 && offsetof(KorNeExport, offset) == 2 &&
           offsetof(KorNeExport, ordinal) == 4 && offsetof(KorNeExport, kind) == 6 &&
           offsetof(KorNeExport, entry_flags) == 7 && offsetof(KorNeExport, name_source) == 8 &&
           offsetof(KorNeExport, name) == 9 && offsetof(KorNeExport, bundle_header) == 265 &&
           offsetof(KorNeExport, raw_entry) == 267 && offsetof(KorNeExport, reserved) == 273);

KOR_LAYOUT(sizeof(KorObjectEntry) == 24);
KOR_LAYOUT(offsetof(KorObjectEntry, virtual_size) == 0 && offsetof(KorObjectEntry, base_address) == 4 &&
           offsetof(KorObjectEntry, flags) == 8 && offsetof(KorObjectEntry, page_index) == 12 &&
           offsetof(KorObjectEntry, page_count) == 16 && offsetof(KorObjectEntry, reserved) == 20);
KOR_LAYOUT(sizeof(KorObjectPageEntry) == 8);
KOR_LAYOUT(offsetof(KorObjectPageEntry, data_offset) == 0 && offsetof(KorObjectPageEntry, data_size) == 4 &&
           offsetof(KorObjectPageEntry, flags) == 6);

KOR_LAYOUT(sizeof(KorNeResource) == 534);
KOR_LAYOUT(offsetof(KorNeResource, align_shift) == 0 && offsetof(KorNeResource, type_id) == 2 &&
           offsetof(KorNeResource, type_count) == 4 && offsetof(KorNeResource, type_reserved) == 6 &&
           offsetof(KorNeResource, offset) == 10 && offsetof(KorNeResource, length) == 12 &&
           offsetof(KorNeResource, flags) == 14 && offsetof(KorNeResource, id) == 16 &&
           offsetof(KorNeResource, handle) == 18 && offsetof(KorNeResource, usage) == 20 &&
           offsetof(KorNeResource, type_name) == 22 && offsetof(KorNeResource, resource_name) == 278);
KOR_LAYOUT(sizeof(KorNeResourceName) == 259);
KOR_LAYOUT(offsetof(KorNeResourceName, offset) == 0 && offsetof(KorNeResourceName, length) == 2 &&
           offsetof(KorNeResourceName, name) == 3);
KOR_LAYOUT(sizeof(KorLxResource) == 14);
KOR_LAYOUT(offsetof(KorLxResource, type_id) == 0 && offsetof(KorLxResource, name_id) == 2 &&
           offsetof(KorLxResource, size) == 4 && offsetof(KorLxResource, object) == 8 &&
           offsetof(KorLxResource, offset) == 10);

#endif
