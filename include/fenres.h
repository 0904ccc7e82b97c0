/* fenres: the explorer's user-interface resources (menus, accelerators, dialogs,
   icons, a cursor, the string table), handed out by number. 32-bit, stdcall, ANSI.
   Only the low 16 bits of an id argument are used. No export sets an error code of
   its own: a failure leaves what the system loader reported. */
#ifndef FENRES_H
#define FENRES_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef FENRES_BUILD
#define FENAPI __declspec(dllexport) WINAPI
#elif defined(_MSC_VER)
/* The Microsoft compilers take __declspec only before the declarator, not after
   a returned pointer's '*'; calls without it go through the import library's thunks. */
#define FENAPI WINAPI
#else
#define FENAPI __declspec(dllimport) WINAPI
#endif

/* Capacity, in characters with the terminating NUL, that FenStr fills. */
#define FEN_STR_CHARS 260
/* Capacity of the text Fen formats. */
#define FEN_DEBUG_CHARS 128

/* Resource numbers. */
#define FEN_MENU_MAIN 7001
#define FEN_MENU_EXPLORER_TREE 7100
#define FEN_MENU_DATA_SHEET 7101
#define FEN_MENU_REGISTRY 7102
#define FEN_MENU_TERMINATE 7103
#define FEN_MENU_MONITOR 7104
#define FEN_MENU_MEMSNAP 7105
#define FEN_ACCEL_MAIN 7002
#define FEN_DLG_COMMON 5000
#define FEN_DLG_RECENT 5010
#define FEN_DLG_SOURCES 5020
#define FEN_DLG_PROCESSES 5030
#define FEN_DLG_CONTACT 5060
#define FEN_ICON_FIRST 100
#define FEN_ICON_LAST 137
#define FEN_ICON_RECENT 140
#define FEN_ICON_SOURCES 141
#define FEN_ICON_PROCESSES 142
#define FEN_CURSOR_MAIN 200

/* Dialog control numbers. */
#define FEN_IDC_TABS 5001
#define FEN_IDC_RECENT_LIST 5011
#define FEN_IDC_RECENT_REMOVE 5012
#define FEN_IDC_RECENT_REMOVE_ALL 5013
#define FEN_IDC_RECENT_BROWSE 5014
#define FEN_IDC_RECENT_TEXT 5015
#define FEN_IDC_SOURCES_TEXT 5021
#define FEN_IDC_SOURCES_TREE 5022
#define FEN_IDC_SOURCES_EDIT 5023
#define FEN_IDC_PROCESSES_LIST 5031
#define FEN_IDC_PROCESSES_LOAD 5032
#define FEN_IDC_PROCESSES_REFRESH 5033
#define FEN_IDC_CONTACT_WEB 5061
#define FEN_IDC_CONTACT_SUPPORT 5062
#define FEN_IDC_CONTACT_ENQUIRIES 5063
#define FEN_IDC_CONTACT_SALES 5064
#define FEN_IDC_CONTACT_VISIT 5065
#define FEN_IDC_CONTACT_MAIL_SUPPORT 5066
#define FEN_IDC_CONTACT_MAIL_ENQUIRIES 5067
#define FEN_IDC_CONTACT_MAIL_SALES 5068

/* Commands without a menu item (accelerator table only). */
#define FEN_CMD_NEXT_PANE 777
#define FEN_CMD_STOP 778

/* The library's module handle, for loading further resources directly. */
HMODULE FENAPI FenGetDLLHandle(void);
/* Loads string `id` into `buffer` (FEN_STR_CHARS characters) and returns `buffer`,
   whether or not the string exists; a missing string leaves an empty text.
   A null buffer is returned as it is, untouched. */
char* FENAPI FenStr(UINT id, char* buffer);
/* Menu `id`, or null. */
HMENU FENAPI FenMenu(UINT id);
/* Icon `id`: 16x16 with default colours when `small_image` is non-zero, else at the
   system's standard icon size; null on failure. */
HICON FENAPI FenIcon(UINT id, int small_image);
/* Cursor `id`, or null. */
HCURSOR FENAPI FenCursor(UINT id);
/* Debugging aid: shows `value` as a signed decimal in an ownerless "Debug" message
   box with an OK button; returns the message box result. */
int FENAPI Fen(int value);
/* The accelerator table FEN_ACCEL_MAIN. */
HACCEL FENAPI FenAccel(void);
/* Read-only pointer to dialog template `id` (locked; valid while the library stays
   loaded), or null when there is no such dialog. */
const DLGTEMPLATE* FENAPI FenDlg(UINT id);

#ifdef __cplusplus
}
#endif

#endif
