/* zonutil: small utilities: text, dates, registry, drawing, dialogs, clipboard,
   GUIDs, threads, number texts. 32-bit, stdcall, ANSI texts. */
#ifndef ZONUTIL_H
#define ZONUTIL_H

#include <windows.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef ZONUTIL_BUILD
#define ZONAPI __declspec(dllexport) WINAPI
#else
#define ZONAPI __declspec(dllimport) WINAPI
#endif

/* Text edits in place. Only the space character (32) is trimmed. */
char* ZONAPI ZonLTrim(char* text);
char* ZONAPI ZonRTrim(char* text);
char* ZONAPI ZonTrim(char* text);
/* Replaces every byte equal to the low 8 bits of `from` by the low 8 bits of `to`. */
void ZONAPI ZonReplaceChar(char* text, DWORD from, DWORD to);
/* D: becomes D:\ (the buffer needs room for 4 bytes), D:\ stays, others lose a final \. */
void ZONAPI ZonTrimPath(char* path);

#ifdef __cplusplus
}
#endif

#endif
