/* korlib: the records of the 32-bit running-system walks (processes, modules, threads,
   heap lists, heap blocks). Plain C, byte-packed, little-endian, shared by the public
   header and the portable core. Each record ends in its cursor word: zero it before
   the first call of a walk and leave it alone afterwards; korlib keeps the walk's
   state behind it and sets it back to zero when the walk ends. */
#ifndef KORLIB_RECORDS_RUNNING_H
#define KORLIB_RECORDS_RUNNING_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KOR_RUNNING_LAYOUT(cond, what) static_assert(cond, what)
#else
#define KOR_RUNNING_LAYOUT(cond, what) _Static_assert(cond, what)
#endif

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

KOR_RUNNING_LAYOUT(sizeof(KorProcessEntry) == 552, "process record size");
KOR_RUNNING_LAYOUT(offsetof(KorProcessEntry, process_id) == 0, "process id");
KOR_RUNNING_LAYOUT(offsetof(KorProcessEntry, parent_process_id) == 4, "parent process id");
KOR_RUNNING_LAYOUT(offsetof(KorProcessEntry, module_id) == 8, "process module id");
KOR_RUNNING_LAYOUT(offsetof(KorProcessEntry, default_heap_id) == 12, "default heap id");
KOR_RUNNING_LAYOUT(offsetof(KorProcessEntry, usage_count) == 16, "process usage count");
KOR_RUNNING_LAYOUT(offsetof(KorProcessEntry, thread_count) == 20, "thread count");
KOR_RUNNING_LAYOUT(offsetof(KorProcessEntry, base_priority) == 24, "process base priority");
KOR_RUNNING_LAYOUT(offsetof(KorProcessEntry, file_name) == 28, "process file name");
KOR_RUNNING_LAYOUT(offsetof(KorProcessEntry, exe_path) == 288, "process executable path");
KOR_RUNNING_LAYOUT(offsetof(KorProcessEntry, cursor) == 548, "process cursor word");

KOR_RUNNING_LAYOUT(sizeof(KorModule32Entry) == 556, "module record size");
KOR_RUNNING_LAYOUT(offsetof(KorModule32Entry, process_id) == 0, "module process id");
KOR_RUNNING_LAYOUT(offsetof(KorModule32Entry, module_id) == 4, "module id");
KOR_RUNNING_LAYOUT(offsetof(KorModule32Entry, global_usage) == 8, "global usage");
KOR_RUNNING_LAYOUT(offsetof(KorModule32Entry, process_usage) == 12, "process usage");
KOR_RUNNING_LAYOUT(offsetof(KorModule32Entry, base_size) == 16, "base size");
KOR_RUNNING_LAYOUT(offsetof(KorModule32Entry, base_address) == 20, "base address");
KOR_RUNNING_LAYOUT(offsetof(KorModule32Entry, module_handle) == 24, "module handle");
KOR_RUNNING_LAYOUT(offsetof(KorModule32Entry, process_module) == 28, "process-module flag");
KOR_RUNNING_LAYOUT(offsetof(KorModule32Entry, module_name) == 32, "module name");
KOR_RUNNING_LAYOUT(offsetof(KorModule32Entry, module_path) == 292, "module path");
KOR_RUNNING_LAYOUT(offsetof(KorModule32Entry, cursor) == 552, "module cursor word");

KOR_RUNNING_LAYOUT(sizeof(KorThreadEntry) == 32, "thread record size");
KOR_RUNNING_LAYOUT(offsetof(KorThreadEntry, owner_process_id) == 0, "owner process id");
KOR_RUNNING_LAYOUT(offsetof(KorThreadEntry, thread_id) == 4, "thread id");
KOR_RUNNING_LAYOUT(offsetof(KorThreadEntry, usage_count) == 8, "thread usage count");
KOR_RUNNING_LAYOUT(offsetof(KorThreadEntry, priority_class) == 12, "priority class");
KOR_RUNNING_LAYOUT(offsetof(KorThreadEntry, relative_priority) == 16, "relative priority");
KOR_RUNNING_LAYOUT(offsetof(KorThreadEntry, base_priority) == 20, "thread base priority");
KOR_RUNNING_LAYOUT(offsetof(KorThreadEntry, priority_level) == 24, "priority level");
KOR_RUNNING_LAYOUT(offsetof(KorThreadEntry, cursor) == 28, "thread cursor word");

KOR_RUNNING_LAYOUT(sizeof(KorHeapListEntry) == 16, "heap list record size");
KOR_RUNNING_LAYOUT(offsetof(KorHeapListEntry, process_id) == 0, "heap list process id");
KOR_RUNNING_LAYOUT(offsetof(KorHeapListEntry, heap_id) == 4, "heap list heap id");
KOR_RUNNING_LAYOUT(offsetof(KorHeapListEntry, flags) == 8, "heap list flags");
KOR_RUNNING_LAYOUT(offsetof(KorHeapListEntry, cursor) == 12, "heap list cursor word");

KOR_RUNNING_LAYOUT(sizeof(KorHeapEntry32) == 36, "heap block record size");
KOR_RUNNING_LAYOUT(offsetof(KorHeapEntry32, process_id) == 0, "heap block process id");
KOR_RUNNING_LAYOUT(offsetof(KorHeapEntry32, heap_id) == 4, "heap block heap id");
KOR_RUNNING_LAYOUT(offsetof(KorHeapEntry32, block_handle) == 8, "block handle");
KOR_RUNNING_LAYOUT(offsetof(KorHeapEntry32, block_address) == 12, "block address");
KOR_RUNNING_LAYOUT(offsetof(KorHeapEntry32, block_size) == 16, "block size");
KOR_RUNNING_LAYOUT(offsetof(KorHeapEntry32, lock_count) == 20, "lock count");
KOR_RUNNING_LAYOUT(offsetof(KorHeapEntry32, block_flags) == 24, "block flags");
KOR_RUNNING_LAYOUT(offsetof(KorHeapEntry32, default_heap) == 28, "default-heap flag");
KOR_RUNNING_LAYOUT(offsetof(KorHeapEntry32, cursor) == 32, "heap block cursor word");

#endif
