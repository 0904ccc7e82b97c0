// Dates in the sheets: time cells (tavstore's packed minutes) that the grid writes in
// the format View > Dates chooses, and property rows written the same way.
#pragma once
#include <windows.h>

#include <string>

namespace korview {

// View > Dates: 741 short, 742 long, 743 the twelve digits that sort; one choice for
// every window of the process.
enum class DateFormat { Short, Long, Sortable };
DateFormat date_format();
void set_date_format(DateFormat f);
// The grid's format word of a date column in `f`.
DWORD date_word(DateFormat f);

// Time cell values (0: no date). A file time is in universal time and shown local; a
// link time stamp counts seconds from 1970 in universal time; a snapshot's time is
// its text, local already.
DWORD time_value(const SYSTEMTIME& local);
DWORD file_time_value(const FILETIME& utc);
DWORD link_time_value(DWORD seconds);
DWORD snapshot_time_value(const std::string& text);
// The last write of the file at `path`, 0 when it cannot be read.
DWORD file_date(const std::string& path);

// The text the grid shows for time value `v` in format word `word`: zonutil's short
// or long date and time, or the twelve digits; empty for no date.
std::string date_text(DWORD v, DWORD word);
inline std::string date_text(DWORD v) { return date_text(v, date_word(date_format())); }

}  // namespace korview
