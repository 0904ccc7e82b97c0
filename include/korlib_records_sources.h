/* korlib records of the version functions and the COM registry walks. Plain C,
   byte-packed, little-endian; shared by the public header and the portable core.
   The registry-source and AppID walks use KorModuleFile (korlib_records.h). */
#ifndef KORLIB_RECORDS_SOURCES_H
#define KORLIB_RECORDS_SOURCES_H

#include <stddef.h>
#include <stdint.h>

#include "korlib_records.h" /* KOR_LAYOUT, KOR_PATH */

/* String-table ids of the version texts. */
#define KOR_IDS_CODE_PAGE 7100 /* 7100..7111: code-page descriptions */
#define KOR_IDS_VER_TEXT 7200  /* 7200..7211 value names; to 7256 field descriptions */
#define KOR_IDS_VER_UNKNOWN 7220
#define KOR_IDS_VER_RESERVED 7227

#pragma pack(push, 1)

/* The file's fixed version block, as the version resource stores it (52 bytes). */
typedef struct KorVerRootBlock {
  uint32_t signature; /* 0xFEEF04BD */
  uint32_t struct_version;
  uint32_t file_version_high;
  uint32_t file_version_low;
  uint32_t product_version_high;
  uint32_t product_version_low;
  uint32_t flags_mask;
  uint32_t flags;
  uint32_t os;
  uint32_t type;
  uint32_t subtype;
  uint32_t date_high;
  uint32_t date_low;
} KorVerRootBlock;

/* Class flags (KorComClassEntry.flags) and the kind filters of KorEnumComObjects. */
#define KOR_COM_LOCAL_SERVER 0x1u
#define KOR_COM_INPROC_SERVER 0x2u
#define KOR_COM_INSERTABLE 0x10000u
#define KOR_COM_PROGRAMMABLE 0x20000u
#define KOR_COM_CONTROL 0x40000u
#define KOR_COM_DOCUMENT_OBJECT 0x80000u
#define KOR_COM_FILTER_LOCAL_ONLY 1u /* local server and no in-process server */
#define KOR_COM_FILTER_INPROC 2u

/* Threading models (KorComClassEntry.threading_model). */
#define KOR_THREADING_NONE 0u
#define KOR_THREADING_APARTMENT 1u
#define KOR_THREADING_BOTH 2u
#define KOR_THREADING_FREE 3u
#define KOR_THREADING_NEUTRAL 4u

/* One registered class. Text fields hold at most their size less one characters
   and rely on the record's zero bytes for their end. */
typedef struct KorComClassEntry {
  char class_id[39];  /* upper case, the subkey name under CLSID */
  char app_id[39];    /* upper case */
  char type_lib[39];  /* type library identifier, upper case */
  char server[KOR_PATH]; /* server path, lower case */
  char version[10];
  char description[129];
  char prog_id[40];
  char version_independent_prog_id[40];
  uint32_t threading_model;
  uint32_t flags;
  int32_t misc_status;       /* default value of MiscStatus */
  int32_t misc_status_1;     /* MiscStatus subkeys 1, 2, 4, 8, 16 and 32 */
  int32_t misc_status_2;
  int32_t misc_status_4;
  int32_t misc_status_8;
  int32_t misc_status_16;
  int32_t misc_status_32;
  uint32_t cursor;           /* owned by korlib while a walk runs */
} KorComClassEntry;

/* One registered type library in one version and one locale. */
typedef struct KorTypeLibEntry {
  char file[KOR_PATH];   /* the "win32" entry, lower case */
  char type_lib[39];     /* identifier, upper case */
  char version[10];      /* the version subkey's name */
  char description[129]; /* the version key's default value */
  char locale[5];        /* the locale subkey's name, lower case */
  char flags[9];         /* "FLAGS" text */
  char help_dir[KOR_PATH]; /* "HELPDIR" text */
  uint32_t cursor;
} KorTypeLibEntry;

#pragma pack(pop)

KOR_LAYOUT(sizeof(KorVerRootBlock) == 52);
KOR_LAYOUT(offsetof(KorVerRootBlock, signature) == 0 && offsetof(KorVerRootBlock, struct_version) == 4 &&
                       offsetof(KorVerRootBlock, file_version_high) == 8 &&
                       offsetof(KorVerRootBlock, file_version_low) == 12 &&
                       offsetof(KorVerRootBlock, product_version_high) == 16 &&
                       offsetof(KorVerRootBlock, product_version_low) == 20 &&
                       offsetof(KorVerRootBlock, flags_mask) == 24 && offsetof(KorVerRootBlock, flags) == 28 &&
                       offsetof(KorVerRootBlock, os) == 32 && offsetof(KorVerRootBlock, type) == 36 &&
                       offsetof(KorVerRootBlock, subtype) == 40 && offsetof(KorVerRootBlock, date_high) == 44 &&
                       offsetof(KorVerRootBlock, date_low) == 48);

KOR_LAYOUT(sizeof(KorComClassEntry) == 636);
KOR_LAYOUT(offsetof(KorComClassEntry, class_id) == 0 && offsetof(KorComClassEntry, app_id) == 39 &&
                       offsetof(KorComClassEntry, type_lib) == 78 && offsetof(KorComClassEntry, server) == 117 &&
                       offsetof(KorComClassEntry, version) == 377 &&
                       offsetof(KorComClassEntry, description) == 387 &&
                       offsetof(KorComClassEntry, prog_id) == 516 &&
                       offsetof(KorComClassEntry, version_independent_prog_id) == 556 &&
                       offsetof(KorComClassEntry, threading_model) == 596 &&
                       offsetof(KorComClassEntry, flags) == 600 && offsetof(KorComClassEntry, misc_status) == 604 &&
                       offsetof(KorComClassEntry, misc_status_1) == 608 &&
                       offsetof(KorComClassEntry, misc_status_2) == 612 &&
                       offsetof(KorComClassEntry, misc_status_4) == 616 &&
                       offsetof(KorComClassEntry, misc_status_8) == 620 &&
                       offsetof(KorComClassEntry, misc_status_16) == 624 &&
                       offsetof(KorComClassEntry, misc_status_32) == 628 &&
                       offsetof(KorComClassEntry, cursor) == 632);

KOR_LAYOUT(sizeof(KorTypeLibEntry) == 716);
KOR_LAYOUT(offsetof(KorTypeLibEntry, file) == 0 && offsetof(KorTypeLibEntry, type_lib) == 260 &&
                       offsetof(KorTypeLibEntry, version) == 299 &&
                       offsetof(KorTypeLibEntry, description) == 309 && offsetof(KorTypeLibEntry, locale) == 438 &&
                       offsetof(KorTypeLibEntry, flags) == 443 && offsetof(KorTypeLibEntry, help_dir) == 452 &&
                       offsetof(KorTypeLibEntry, cursor) == 712);

#endif
