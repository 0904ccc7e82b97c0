/* lumgrid's interface records, laid out once: the public header (lumgrid.h) and
   the grid's core include them. Plain C, fixed-width types, byte-packed,
   little-endian; every field offset is pinned. The border fields and the parent
   window are pointers: in the 32-bit DLL every record has the sizes given below;
   where pointers are wider the records grow with them and the field order stays. */
#ifndef LUMGRID_RECORDS_H
#define LUMGRID_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define LUM_LAYOUT(cond) static_assert(cond, #cond)
#else
#define LUM_LAYOUT(cond) _Static_assert(cond, #cond)
#endif

#pragma pack(push, 1)

/* A line: a cell border or a grid line. 10 bytes. */
typedef struct LumLineSpec {
  uint32_t color; /* COLORREF */
  uint8_t width;  /* pixels */
  uint8_t style;  /* GDI pen style; 0 solid */
  uint32_t inset; /* non-zero: the border lies on the cell's outermost pixels */
} LumLineSpec;

/* A cell's display attributes. 36 bytes. The border blocks belong to the cell. */
typedef struct LumCellAttributes {
  uint32_t text_color;
  uint32_t back_color;
  uint32_t reserved1;
  uint32_t format; /* LUMF_* */
  uint32_t reserved2;
  LumLineSpec* left;
  LumLineSpec* right;
  LumLineSpec* top;
  LumLineSpec* bottom;
} LumCellAttributes;

/* One column of the layout. 76 bytes. */
typedef struct LumColumnRecord {
  int32_t width;
  int32_t previous_width;
  uint32_t title_text_color;
  uint32_t title_back_color;
  uint32_t reserved1;
  uint32_t title_format; /* alignment and ellipsis bits only */
  uint32_t reserved2;
  uint32_t sort_direction; /* of the last sort: 0 ascending, 1 descending */
  LumCellAttributes defaults; /* copied into the column's new cells */
  uint32_t user1; /* selector not 0 */
  uint32_t user2; /* selector 0 */
} LumColumnRecord;

/* One row of the layout. 36 bytes. */
typedef struct LumRowRecord {
  int32_t height;
  int32_t previous_height;
  uint32_t text_color;
  uint32_t back_color;
  uint32_t reserved1;
  uint32_t reserved2;
  uint32_t reserved3;
  uint32_t user1; /* selector not 0 */
  uint32_t user2; /* selector 0 */
} LumRowRecord;

/* Selected area: 0-based display positions, all 0xFFFFFFFF for none. 16 bytes. */
typedef struct LumSelection {
  uint32_t first_column;
  uint32_t last_column;
  uint32_t first_row;
  uint32_t last_row;
} LumSelection;

/* The caller's creation record. 32 bytes. */
typedef struct LumCreateInfo {
  void* parent; /* HWND */
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  uint32_t id;     /* child window identifier */
  uint32_t style;  /* LUMS_*; rewritten in place when LUMS_DEFAULT is set */
  uint32_t growth; /* growth block of the grid's store columns; not 0 */
} LumCreateInfo;

#pragma pack(pop)

#define LUM_PTR_ ((size_t)sizeof(void*))
LUM_LAYOUT(sizeof(LumLineSpec) == 10);
LUM_LAYOUT(offsetof(LumLineSpec, color) == 0 && offsetof(LumLineSpec, width) == 4 &&
                      offsetof(LumLineSpec, style) == 5 && offsetof(LumLineSpec, inset) == 6);
LUM_LAYOUT(sizeof(LumCellAttributes) == 20 + 4 * LUM_PTR_);
LUM_LAYOUT(offsetof(LumCellAttributes, text_color) == 0 && offsetof(LumCellAttributes, back_color) == 4 &&
                      offsetof(LumCellAttributes, reserved1) == 8 && offsetof(LumCellAttributes, format) == 12 &&
                      offsetof(LumCellAttributes, reserved2) == 16 && offsetof(LumCellAttributes, left) == 20 &&
                      offsetof(LumCellAttributes, right) == 20 + LUM_PTR_ &&
                      offsetof(LumCellAttributes, top) == 20 + 2 * LUM_PTR_ &&
                      offsetof(LumCellAttributes, bottom) == 20 + 3 * LUM_PTR_);
LUM_LAYOUT(sizeof(LumColumnRecord) == 40 + sizeof(LumCellAttributes));
LUM_LAYOUT(offsetof(LumColumnRecord, width) == 0 && offsetof(LumColumnRecord, previous_width) == 4 &&
                      offsetof(LumColumnRecord, title_text_color) == 8 &&
                      offsetof(LumColumnRecord, title_back_color) == 12 &&
                      offsetof(LumColumnRecord, reserved1) == 16 && offsetof(LumColumnRecord, title_format) == 20 &&
                      offsetof(LumColumnRecord, reserved2) == 24 && offsetof(LumColumnRecord, sort_direction) == 28 &&
                      offsetof(LumColumnRecord, defaults) == 32 &&
                      offsetof(LumColumnRecord, user1) == 32 + sizeof(LumCellAttributes) &&
                      offsetof(LumColumnRecord, user2) == 36 + sizeof(LumCellAttributes));
LUM_LAYOUT(sizeof(LumRowRecord) == 36);
LUM_LAYOUT(offsetof(LumRowRecord, height) == 0 && offsetof(LumRowRecord, previous_height) == 4 &&
                      offsetof(LumRowRecord, text_color) == 8 && offsetof(LumRowRecord, back_color) == 12 &&
                      offsetof(LumRowRecord, reserved1) == 16 && offsetof(LumRowRecord, reserved2) == 20 &&
                      offsetof(LumRowRecord, reserved3) == 24 && offsetof(LumRowRecord, user1) == 28 &&
                      offsetof(LumRowRecord, user2) == 32);
LUM_LAYOUT(sizeof(LumSelection) == 16);
LUM_LAYOUT(offsetof(LumSelection, first_column) == 0 && offsetof(LumSelection, last_column) == 4 &&
                      offsetof(LumSelection, first_row) == 8 && offsetof(LumSelection, last_row) == 12);
LUM_LAYOUT(sizeof(LumCreateInfo) == 28 + LUM_PTR_);
LUM_LAYOUT(offsetof(LumCreateInfo, parent) == 0 && offsetof(LumCreateInfo, x) == LUM_PTR_ &&
                      offsetof(LumCreateInfo, y) == LUM_PTR_ + 4 && offsetof(LumCreateInfo, width) == LUM_PTR_ + 8 &&
                      offsetof(LumCreateInfo, height) == LUM_PTR_ + 12 && offsetof(LumCreateInfo, id) == LUM_PTR_ + 16 &&
                      offsetof(LumCreateInfo, style) == LUM_PTR_ + 20 &&
                      offsetof(LumCreateInfo, growth) == LUM_PTR_ + 24);
#undef LUM_PTR_

#endif
