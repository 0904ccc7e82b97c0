// In-place text edits: space trimming, byte replacement, a path's final backslash.
#pragma once

namespace zon {
// Only the space character (32) is trimmed; tabs and other white space stay.
char* ltrim(char* text);
char* rtrim(char* text);
char* trim(char* text);
void replace_char(char* text, unsigned char from, unsigned char to);
// Length 2 (a drive, D:) gains a backslash; length 3 (D:\) stays; any longer
// text loses one final backslash. The buffer must hold one more character for D:.
void trim_path(char* path);
}  // namespace zon
