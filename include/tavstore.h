/* tavstore: in-memory typed column tables with shared values, sort order, find,
   undo and redo; the packed time value and text checksums. 32-bit, stdcall. */
#ifndef TAVSTORE_H
#define TAVSTORE_H

#include <windows.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef TAVSTORE_BUILD
#define TAVAPI __declspec(dllexport) WINAPI
#elif defined(_MSC_VER)
/* The Microsoft compilers take __declspec only before the declarator, not after
   a returned pointer's '*'; calls without it go through the import library's thunks. */
#define TAVAPI WINAPI
#else
#define TAVAPI __declspec(dllimport) WINAPI
#endif

/* Packed time: minute bits 0-5, hour 6-10, day 11-15, month 16-19, year 20-31.
   Unsigned comparison orders values in time. */
typedef uint32_t TavTime;
#define TAV_NULL_TIME 0x64110800u /* 1601-01-01 00:00 */

/* Case modes of TavGetCRC */
#define TAV_CASE_EXACT 0
#define TAV_CASE_LOWER 1
#define TAV_CASE_UPPER 2

/* Data types of a column: every value crosses the interface as a pointer to its
   bytes (text: to its first character). */
#define TAV_TYPE_TEXT   0  /* NUL-terminated 8-bit text */
#define TAV_TYPE_SHORT  1  /* signed 16-bit */
#define TAV_TYPE_LONG   2  /* signed 32-bit */
#define TAV_TYPE_FLOAT  3
#define TAV_TYPE_DOUBLE 4
#define TAV_TYPE_BYTE   5  /* unsigned 8-bit */
#define TAV_TYPE_WORD   6  /* unsigned 16-bit */
#define TAV_TYPE_DWORD  7  /* unsigned 32-bit */
#define TAV_TYPE_BINARY 8  /* bytes; no exported call carries a length, so values are empty */
#define TAV_TYPE_FIXED  9  /* bytes of the column's fixed length */
#define TAV_TYPE_TIME   10 /* TavTime */

/* Column options */
#define TAV_OPT_NOCASE    0x1u  /* text sorts without regard to letter case */
#define TAV_OPT_SORTED    0x2u  /* keep a sort map */
#define TAV_OPT_UNDO      0x4u  /* keep every item's versions */
#define TAV_OPT_EMPTYLAST 0x8u  /* empty and null items sort last */
#define TAV_PROTECTED     0x80000000u /* mark: item changes are refused */

/* Library error codes */
#define TAV_ERROR_PROTECTED      0x20000007u
#define TAV_ERROR_OPTION_NOT_SET 0x20000008u

/* Appends when given as the item index of TavInsertItem */
#define TAV_APPEND 0xFFFFFFFFu

typedef struct TavObject TavObject;

TavObject* TAVAPI TavCreate(DWORD columns);
BOOL TAVAPI TavDestroy(TavObject* obj);
BOOL TAVAPI TavMerge(TavObject* dest, TavObject* source);
BOOL TAVAPI TavAddColumn(TavObject* obj);
BOOL TAVAPI TavInsertColumn(TavObject* obj, DWORD pos);
BOOL TAVAPI TavDeleteColumn(TavObject* obj, DWORD col);
BOOL TAVAPI TavDefineColumn(TavObject* obj, DWORD col, DWORD type, DWORD options, DWORD growth,
                            DWORD fixed_len);
BOOL TAVAPI TavClearColumn(TavObject* obj, DWORD col);
BOOL TAVAPI TavSwapColumns(TavObject* obj, DWORD a, DWORD b);
BOOL TAVAPI TavGetColumnCount(TavObject* obj, DWORD* count);
BOOL TAVAPI TavGetDataType(TavObject* obj, DWORD col, DWORD* type);
BOOL TAVAPI TavGetOptions(TavObject* obj, DWORD col, DWORD* options);
BOOL TAVAPI TavSetProtected(TavObject* obj, DWORD col, BOOL protect);
BOOL TAVAPI TavGetProtected(TavObject* obj, DWORD col);
BOOL TAVAPI TavSetName(TavObject* obj, DWORD col, const char* name);
BOOL TAVAPI TavGetName(TavObject* obj, DWORD col, char* buffer);
BOOL TAVAPI TavGetNameLength(TavObject* obj, DWORD col, DWORD* length);
BOOL TAVAPI TavGetErrorMessage(char* buffer, DWORD id);

BOOL TAVAPI TavAddItem(TavObject* obj, DWORD col, const void* value);
BOOL TAVAPI TavInsertItem(TavObject* obj, DWORD col, DWORD index, const void* value);
BOOL TAVAPI TavUpdateItem(TavObject* obj, DWORD col, DWORD index, const void* value);
BOOL TAVAPI TavRemoveItem(TavObject* obj, DWORD col, DWORD index);
BOOL TAVAPI TavSetItemEmpty(TavObject* obj, DWORD col, DWORD index);
BOOL TAVAPI TavSetItemNull(TavObject* obj, DWORD col, DWORD index);
BOOL TAVAPI TavSetItemData(TavObject* obj, DWORD col, DWORD index, DWORD data);
BOOL TAVAPI TavSetItemUser(TavObject* obj, DWORD col, DWORD index, DWORD user);
BOOL TAVAPI TavGetItemLength(TavObject* obj, DWORD col, DWORD index, DWORD* out);
BOOL TAVAPI TavGetItemRefCount(TavObject* obj, DWORD col, DWORD index, DWORD* out);
BOOL TAVAPI TavGetItemCRC(TavObject* obj, DWORD col, DWORD index, DWORD* out);
BOOL TAVAPI TavGetItemData(TavObject* obj, DWORD col, DWORD index, DWORD* out);
BOOL TAVAPI TavGetItemUser(TavObject* obj, DWORD col, DWORD index, DWORD* out);
DWORD TAVAPI TavIsItemEmpty(TavObject* obj, DWORD col, DWORD index); /* 2 or 0 */
DWORD TAVAPI TavIsItemNull(TavObject* obj, DWORD col, DWORD index);  /* 4 or 0 */
BOOL TAVAPI TavGetItemCount(TavObject* obj, DWORD col, DWORD* out);
BOOL TAVAPI TavGetUniqueItemCount(TavObject* obj, DWORD col, DWORD* out);
BOOL TAVAPI TavGetMaxLength(TavObject* obj, DWORD col, DWORD* out);
BOOL TAVAPI TavGetMaxLengthItemIndex(TavObject* obj, DWORD col, DWORD* out);

BOOL TAVAPI TavGetItemIndexFromSortIndex(TavObject* obj, DWORD col, DWORD sort, DWORD* item);
BOOL TAVAPI TavGetSortIndexFromItemIndex(TavObject* obj, DWORD col, DWORD item, DWORD* sort);
BOOL TAVAPI TavGetItemIDFromItemIndex(TavObject* obj, DWORD col, DWORD item, DWORD* id);
BOOL TAVAPI TavGetItemIDFromSortIndex(TavObject* obj, DWORD col, DWORD sort, DWORD* id);
BOOL TAVAPI TavGetItemIndexFromItemID(TavObject* obj, DWORD col, DWORD id, DWORD* item);
BOOL TAVAPI TavGetSortIndexFromItemID(TavObject* obj, DWORD col, DWORD id, DWORD* sort);
BOOL TAVAPI TavGetItemFromItemIndex(TavObject* obj, DWORD col, DWORD item, void* buffer);
BOOL TAVAPI TavGetItemFromSortIndex(TavObject* obj, DWORD col, DWORD sort, void* buffer);
BOOL TAVAPI TavGetItemFromItemID(TavObject* obj, DWORD col, DWORD id, void* buffer);
const void* TAVAPI TavGetPtrFromItemIndex(TavObject* obj, DWORD col, DWORD item);
const void* TAVAPI TavGetPtrFromSortIndex(TavObject* obj, DWORD col, DWORD sort);
const void* TAVAPI TavGetPtrFromItemID(TavObject* obj, DWORD col, DWORD id);
BOOL TAVAPI TavFindItem(TavObject* obj, DWORD col, const void* value, DWORD mode, DWORD* item);

BOOL TAVAPI TavUndoItem(TavObject* obj, DWORD col, DWORD index);
BOOL TAVAPI TavRedoItem(TavObject* obj, DWORD col, DWORD index);
BOOL TAVAPI TavCanUndoItem(TavObject* obj, DWORD col, DWORD index);
BOOL TAVAPI TavCanRedoItem(TavObject* obj, DWORD col, DWORD index);
BOOL TAVAPI TavFlushUndo(TavObject* obj, DWORD col);

void TAVAPI TavGetVersion(DWORD* major, DWORD* minor);

BOOL TAVAPI TavSystemTimeToTavTime(const SYSTEMTIME* st, TavTime* out);
BOOL TAVAPI TavTavTimeToSystemTime(const TavTime* in, SYSTEMTIME* out);
BOOL TAVAPI TavGetCRC(const char* text, DWORD mode, DWORD* out);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(TavTime) == 4, "TavTime is 32 bits");
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME layout");
#endif

#endif
