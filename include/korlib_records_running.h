/* korlib: the records of the 32-bit running-system walks (processes, modules, threads,
   heap lists, heap blocks). Plain C, byte-packed, little-endian, shared by the public
   header and the portable core. Each record ends in its cursor word: zero it before
   the first call of a walk and leave it alone afterwards; korlib keeps the walk's
   state behind it and sets it back to zero when the walk ends. */
#ifndef KORLIB_RECORDS_RUNNING_H
#define KORLIB_RECORDS_RUNNING_H

#include <stddef.h>
#include <stdint.h>

#include "korlib_records.h" /* KOR_LAYOUT */

#pragma pack(push, 1)
/* One running process. */
typedef struct KorProcessEntry {
  uint32_t process_id;
  uint32_t parent_process_id;
  uint32_t module_id;       /* toolhelp module id of the executable */
  uint32_t default_heap_id; /* toolhelp id of the default heap */
  uint32_t usage_count;
  uint32_t thread_count;
  int32_t base_priority;
  char file_name[260]; /* after the path's last backslash, lower-cased; empty without one */
  char exe_path[260];  /* the executable's full path, lower-cased */
  uint32_t cursor;
} KorProcessEntry;

/* One module as loaded in one process. Base size comes before base address. */
typedef struct KorModule32Entry {
  uint32_t process_id;
  uint32_t module_id;
  uint32_t global_usage;
  uint32_t process_usage;
  uint32_t base_size;
  uint32_t base_address;
  uint32_t module_handle;
  uint32_t process_module; /* 1: some running process has this module id as its own */
  char module_name[260];   /* lower-cased */
  char module_path[260];   /* lower-cased */
  uint32_t cursor;
} KorModule32Entry;

/* One thread. */
typedef struct KorThreadEntry {
  uint32_t owner_process_id;
  uint32_t thread_id;
  uint32_t usage_count;
  uint32_t priority_class; /* of the owner; 0xFFFFFFFF when it cannot be opened */
  int32_t relative_priority;
  int32_t base_priority;
  int32_t priority_level; /* 1..31 from class and relative priority, or -1 */
  uint32_t cursor;
} KorThreadEntry;

/* One heap of one process. */
#define KOR_HEAP_DEFAULT 0x00000001u /* flags: the process's default heap */
typedef struct KorHeapListEntry {
  uint32_t process_id;
  uint32_t heap_id;
  uint32_t flags;
  uint32_t cursor;
} KorHeapListEntry;

/* One block of one heap. */
typedef struct KorHeapEntry32 {
  uint32_t process_id;
  uint32_t heap_id;
  uint32_t block_handle;
  uint32_t block_address;
  uint32_t block_size;
  uint32_t lock_count;
  uint32_t block_flags;  /* 1 fixed, 2 free, 4 moveable */
  uint32_t default_heap; /* 1 when the heap is the default heap */
  uint32_t cursor;
} KorHeapEntry32;
#pragma pack(pop)

KOR_LAYOUT(sizeof(KorProcessEntry) == 552);
KOR_LAYOUT(offsetof(KorProcessEntry, process_id) == 0);
KOR_LAYOUT(offsetof(KorProcessEntry, parent_process_id) == 4);
KOR_LAYOUT(offsetof(KorProcessEntry, module_id) == 8);
KOR_LAYOUT(offsetof(KorProcessEntry, default_heap_id) == 12);
KOR_LAYOUT(offsetof(KorProcessEntry, usage_count) == 16);
KOR_LAYOUT(offsetof(KorProcessEntry, thread_count) == 20);
KOR_LAYOUT(offsetof(KorProcessEntry, base_priority) == 24);
KOR_LAYOUT(offsetof(KorProcessEntry, file_name) == 28);
KOR_LAYOUT(offsetof(KorProcessEntry, exe_path) == 288);
KOR_LAYOUT(offsetof(KorProcessEntry, cursor) == 548);

KOR_LAYOUT(sizeof(KorModule32Entry) == 556);
KOR_LAYOUT(offsetof(KorModule32Entry, process_id) == 0);
KOR_LAYOUT(offsetof(KorModule32Entry, module_id) == 4);
KOR_LAYOUT(offsetof(KorModule32Entry, global_usage) == 8);
KOR_LAYOUT(offsetof(KorModule32Entry, process_usage) == 12);
KOR_LAYOUT(offsetof(KorModule32Entry, base_size) == 16);
KOR_LAYOUT(offsetof(KorModule32Entry, base_address) == 20);
KOR_LAYOUT(offsetof(KorModule32Entry, module_handle) == 24);
KOR_LAYOUT(offsetof(KorModule32Entry, process_module) == 28);
KOR_LAYOUT(offsetof(KorModule32Entry, module_name) == 32);
KOR_LAYOUT(offsetof(KorModule32Entry, module_path) == 292);
KOR_LAYOUT(offsetof(KorModule32Entry, cursor) == 552);

KOR_LAYOUT(sizeof(KorThreadEntry) == 32);
KOR_LAYOUT(offsetof(KorThreadEntry, owner_process_id) == 0);
KOR_LAYOUT(offsetof(KorThreadEntry, thread_id) == 4);
KOR_LAYOUT(offsetof(KorThreadEntry, usage_count) == 8);
KOR_LAYOUT(offsetof(KorThreadEntry, priority_class) == 12);
KOR_LAYOUT(offsetof(KorThreadEntry, relative_priority) == 16);
KOR_LAYOUT(offsetof(KorThreadEntry, base_priority) == 20);
KOR_LAYOUT(offsetof(KorThreadEntry, priority_level) == 24);
KOR_LAYOUT(offsetof(KorThreadEntry, cursor) == 28);

KOR_LAYOUT(sizeof(KorHeapListEntry) == 16);
KOR_LAYOUT(offsetof(KorHeapListEntry, process_id) == 0);
KOR_LAYOUT(offsetof(KorHeapListEntry, heap_id) == 4);
KOR_LAYOUT(offsetof(KorHeapListEntry, flags) == 8);
KOR_LAYOUT(offsetof(KorHeapListEntry, cursor) == 12);

KOR_LAYOUT(sizeof(KorHeapEntry32) == 36);
KOR_LAYOUT(offsetof(KorHeapEntry32, process_id) == 0);
KOR_LAYOUT(offsetof(KorHeapEntry32, heap_id) == 4);
KOR_LAYOUT(offsetof(KorHeapEntry32, block_handle) == 8);
KOR_LAYOUT(offsetof(KorHeapEntry32, block_address) == 12);
KOR_LAYOUT(offsetof(KorHeapEntry32, block_size) == 16);
KOR_LAYOUT(offsetof(KorHeapEntry32, lock_count) == 20);
KOR_LAYOUT(offsetof(KorHeapEntry32, block_flags) == 24);
KOR_LAYOUT(offsetof(KorHeapEntry32, default_heap) == 28);
KOR_LAYOUT(offsetof(KorHeapEntry32, cursor) == 32);

#endif
