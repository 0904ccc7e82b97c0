/* lumgrid: a child-window grid that shows a table kept in tavstore objects, with
   column and row bars, cell texts by data type and format word, and autosizing.
   32-bit, stdcall, ANSI texts. Columns and rows are numbered from 1 in display
   order. A grid is made with LumCreate and lives until its window is destroyed. */
#ifndef LUMGRID_H
#define LUMGRID_H

#include <windows.h>

#include "lumgrid_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef LUMGRID_BUILD
#define LUMAPI __declspec(dllexport) WINAPI
#elif defined(_MSC_VER)
/* The Microsoft compilers take __declspec only before the declarator; calls
   without it go through the import library's thunks. */
#define LUMAPI WINAPI
#else
#define LUMAPI __declspec(dllimport) WINAPI
#endif

/* The window class, registered while the library is loaded. */
#define LUM_CLASS_NAME "LumSheetClass"

/* Style word (LumCreateInfo.style) */
#define LUMS_DEFAULT    0x0001u /* LumCreate makes the style 0x0FFD */
#define LUMS_BORDER     0x0002u /* WS_BORDER */
#define LUMS_ROWBAR     0x0004u
#define LUMS_COLBAR     0x0008u
#define LUMS_HLINES     0x0010u
#define LUMS_VLINES     0x0020u
#define LUMS_FOCUS      0x0040u
#define LUMS_SELECT     0x0080u
#define LUMS_ROWSELECT  0x0100u
#define LUMS_SELECTALT  0x0200u
#define LUMS_ROWSIZE    0x0400u
#define LUMS_COLSIZE    0x0800u
#define LUMS_ROWNUMBERS 0x1000u

/* Format word (LumCellAttributes.format; titles use the placement bits only) */
#define LUMF_HEX          0x0001u
#define LUMF_BINARY       0x0002u
#define LUMF_LOWERCASE    0x0004u
#define LUMF_PREFIX       0x0008u /* "0x" before hexadecimal digits */
#define LUMF_THOUSANDS    0x0010u /* the user's thousands separator */
#define LUMF_LONGDATE     0x0020u
#define LUMF_DIGITTIME    0x0040u /* yyyymmddhhmm */
#define LUMF_ENDELLIPSIS  0x0080u
#define LUMF_PATHELLIPSIS 0x0100u
#define LUMF_WORDELLIPSIS 0x0180u
#define LUMF_CENTER       0x0200u
#define LUMF_RIGHT        0x0400u

/* Notifications posted to the parent of the grid's parent (WM_PARENTNOTIFY wParam) */
#define LUMN_SELCLEARED 0x40Du
#define LUMN_SELECTED   0x40Eu

/* Errors besides the system codes */
#define LUM_ERROR_NO_DATA    0x20000006u /* no grid instance, or no rows or columns */
#define LUM_ERROR_NOT_SORTED 0x20000008u /* the column keeps no sort order */

/* Border blocks (LumLineSpec) in cell attributes belong to the cell and are freed
   with the grid: a caller that writes a border pointer into a live cell record must
   take the block from the process heap (HeapAlloc(GetProcessHeap(), ...)) and
   give it to no other cell. Blocks that LumGetCell allocates into the caller's
   record come from the process heap too and are the caller's to HeapFree. A
   column's default attributes are copied into each new cell, its border blocks
   included, so they stay the caller's.
   Pointers handed out to live records and values stay valid until the grid next
   grows, is cleared or is destroyed.
   Threads: every export may be called from any thread; each holds the grid's lock
   around its work and gives it back before anything that sends the window a
   message, so calls never wait for the window's thread to paint. Destroying the
   window while another thread is inside an export on it is the caller's error. */

HWND LUMAPI LumCreate(LumCreateInfo* info);
BOOL LUMAPI LumClear(HWND grid);
LRESULT LUMAPI LumRefresh(HWND grid);
BOOL LUMAPI LumGetStyle(HWND grid, DWORD** style);

BOOL LUMAPI LumAddColumn(HWND grid, const char* title, DWORD type /* TAV_TYPE_*, not FIXED */, DWORD options);
BOOL LUMAPI LumGetColCount(HWND grid, DWORD* count);
/* The buffer is not sized by the call: it must hold the whole title and its NUL
   (LumAddColumn's title text). */
BOOL LUMAPI LumGetColTitle(HWND grid, DWORD column, char* buffer);
BOOL LUMAPI LumGetColDataType(HWND grid, DWORD column, DWORD* type);
BOOL LUMAPI LumSetColData(HWND grid, DWORD column, DWORD value, DWORD selector);
BOOL LUMAPI LumGetColData(HWND grid, DWORD column, DWORD* value, DWORD selector);
BOOL LUMAPI LumSetColColor(HWND grid, DWORD column, COLORREF color, DWORD text /* 0: background */);
BOOL LUMAPI LumSetColCells(HWND grid, DWORD column, const LumCellAttributes* attributes);
BOOL LUMAPI LumSetColumnWidth(HWND grid, DWORD column, int width);
int LUMAPI LumGetColumnWidth(HWND grid, DWORD column);
BOOL LUMAPI LumAutoSizeColumn(HWND grid, DWORD column);
BOOL LUMAPI LumAutoSizeColumns(HWND grid);
BOOL LUMAPI LumGetColAttributes(HWND grid, DWORD column, LumColumnRecord** record);

BOOL LUMAPI LumGetRowCount(HWND grid, DWORD* count);
BOOL LUMAPI LumSetRowData(HWND grid, DWORD row, DWORD value, DWORD selector);
BOOL LUMAPI LumGetRowData(HWND grid, DWORD row, DWORD* value, DWORD selector);
BOOL LUMAPI LumSetRowColor(HWND grid, DWORD row, COLORREF color, DWORD text /* 0: background */);
BOOL LUMAPI LumSetRowCells(HWND grid, DWORD row, const LumCellAttributes* attributes);
BOOL LUMAPI LumAutoSizeRows(HWND grid);
BOOL LUMAPI LumGetRowAttributes(HWND grid, DWORD row, LumRowRecord** record);

/* value: a NUL-terminated text or a pointer to the number of the column's type;
   null stores the null value. A row beyond the last adds rows up to it. */
BOOL LUMAPI LumSetCell(HWND grid, DWORD column, DWORD row, const void* value, const LumCellAttributes* attributes);
/* The buffer is not sized by the call: it must hold the value in full, for a text
   column the longest text stored in it and its NUL (8 bytes hold any number). */
BOOL LUMAPI LumGetCell(HWND grid, DWORD column, DWORD row, void* buffer, LumCellAttributes* attributes);
BOOL LUMAPI LumGetCellDir(HWND grid, DWORD column, DWORD row, const void** value);
BOOL LUMAPI LumSetCellColor(HWND grid, DWORD column, DWORD row, COLORREF color, DWORD text);
BOOL LUMAPI LumGetCellAttributes(HWND grid, DWORD column, DWORD row, LumCellAttributes** attributes);

BOOL LUMAPI LumShowColbar(HWND grid, BOOL show);
BOOL LUMAPI LumShowRowbar(HWND grid, BOOL show);
BOOL LUMAPI LumShowRowbarNumeric(HWND grid, BOOL show);
BOOL LUMAPI LumEnableSort(HWND grid, BOOL enable);

/* Sorts the display rows by a column defined with TAV_OPT_SORTED (otherwise
   LUM_ERROR_NOT_SORTED); direction 0 ascending, 1 descending, rows whose cell is
   blank last. No repaint: call LumRefresh. */
BOOL LUMAPI LumSortColumn(HWND grid, DWORD column, DWORD direction);
BOOL LUMAPI LumSelectAll(HWND grid);
BOOL LUMAPI LumGetSelectedArea(HWND grid, LumSelection* selection);
/* Tab-separated text of the display texts, CR LF between lines, none after the
   last; the whole grid or its selected area (whole 0), a title line first when
   titles is not 0. Written to a temporary file beside the target, which replaces
   the target only when everything was written: on failure (0 with the system's
   error, ERROR_OPEN_FAILED when the file cannot be made) a file that was there
   stays as it was. */
BOOL LUMAPI LumSaveToFile(HWND grid, const char* path, BOOL whole, BOOL titles);

#ifdef __cplusplus
}
#endif

#endif
