/* pelfile's interface records, laid out once: the public header (pelfile.h)
   includes them. Plain C, fixed-width types, byte-packed, little-endian; every
   field offset the interface fixes is pinned, so a field moved or swapped fails
   the build. */
#ifndef PELFILE_RECORDS_H
#define PELFILE_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define PEL_LAYOUT(cond) static_assert(cond, #cond)
#else
#define PEL_LAYOUT(cond) _Static_assert(cond, #cond)
#endif

#define PEL_PATH 260
#define PEL_NOT_EXECUTABLE 0xFFFFFFFFu

#pragma pack(push, 1)
/* Folder walk: the caller fills folder (and optionally pattern, default "*.*")
   and zeroes handle; each PelFindNextFile puts the full path of the next file
   (folders are passed over) into path. handle is non-zero while the walk is open;
   PelEndFind closes it. Files whose full path would not fit 260 characters are
   passed over. */
typedef struct PelFolderWalk {
  char folder[PEL_PATH];
  char pattern[PEL_PATH];
  char path[PEL_PATH];
  uint32_t handle;
} PelFolderWalk;

/* A file time as the platform keeps it (100-ns intervals since 1601), in the
   platform's field names. */
typedef struct PelFileTime {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
} PelFileTime;

/* File attributes: the platform's by-handle file information followed by the
   executable kind (GetBinaryType's SCS_ code, or 0xFFFFFFFF when the file is not
   an executable) and a reserved zero. */
typedef struct PelFileAttributes {
  uint32_t attributes;
  PelFileTime creation;
  PelFileTime last_access;
  PelFileTime last_write;
  uint32_t volume_serial;
  uint32_t size_high;
  uint32_t size_low;
  uint32_t links;
  uint32_t index_high;
  uint32_t index_low;
  uint32_t binary_type;
  uint32_t reserved;
} PelFileAttributes;
#pragma pack(pop)

PEL_LAYOUT(sizeof(PelFolderWalk) == 784);
PEL_LAYOUT(offsetof(PelFolderWalk, folder) == 0 && offsetof(PelFolderWalk, pattern) == 260 &&
           offsetof(PelFolderWalk, path) == 520 && offsetof(PelFolderWalk, handle) == 780);
PEL_LAYOUT(sizeof(PelFileTime) == 8 && offsetof(PelFileTime, dwHighDateTime) == 4);
PEL_LAYOUT(sizeof(PelFileAttributes) == 60);
PEL_LAYOUT(offsetof(PelFileAttributes, attributes) == 0 && offsetof(PelFileAttributes, creation) == 4 &&
           offsetof(PelFileAttributes, last_access) == 12 && offsetof(PelFileAttributes, last_write) == 20 &&
           offsetof(PelFileAttributes, volume_serial) == 28 && offsetof(PelFileAttributes, size_high) == 32 &&
           offsetof(PelFileAttributes, size_low) == 36 && offsetof(PelFileAttributes, links) == 40 &&
           offsetof(PelFileAttributes, index_high) == 44 && offsetof(PelFileAttributes, index_low) == 48 &&
           offsetof(PelFileAttributes, binary_type) == 52 && offsetof(PelFileAttributes, reserved) == 56);

#endif
