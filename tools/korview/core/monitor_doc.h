// Monitor documents (.odm): a monitor's snapshots, as text a person can read:
//
//   Ondrik Monitor Document
//   Version: 1
//   Monitored: 0
//   Snapshot: 2027-01-02 01:11:24.123
//   Process: 1234 | 8 | 5 | 1052672 | 1101824 | 409600 | app.exe | C:\apps\app.exe
//   Module: 1234 | 0x00400000 | 0x00012000 | 1 | app.exe | C:\apps\app.exe
//   Thread: 56 | 1234 | 8
//   Task: 0x1A2F | APP16 | C:\apps\app16.exe
//   Module16: 0x1A27 | KERNEL | C:\windows\system\krnl386.exe
//   Heap16: 0x1A27 | 12
//   End
//
// "Monitored" is the process the monitor follows with its children (0: the whole
// system). Each "Snapshot:" line starts a snapshot (its time as shown) and the record
// lines below it belong to it: a process's id, parent, threads, working set, peak
// working set and pagefile bytes, name and path; a module's process, base, size,
// usage, name and path; a thread's id, process and priority; a 16-bit task's or
// module's handle, name and path; a 16-bit heap owner's handle and block count.
// Fields are separated by "|" (which no file name holds) with blanks around them;
// numbers are decimal or hexadecimal after "0x". The changes are not stored: they
// are what comparing each snapshot with the one before gives.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/korview/core/doc_text.h"
#include "tools/korview/core/snapshot.h"

namespace korview {

struct MonitorDocument {
  std::uint32_t target = 0;  // 0: the whole system
  std::vector<Snapshot> snapshots;  // oldest first; at least one
  bool operator==(const MonitorDocument&) const = default;
};

inline constexpr std::string_view kMonitorTitle = "Ondrik Monitor Document";
inline constexpr std::uint32_t kMonitorVersion = 1;
inline constexpr std::size_t kMaxSnapshots = 4096;
inline constexpr std::size_t kMaxSnapshotRows = 1u << 16;  // of each kind in one snapshot
inline constexpr std::size_t kMaxTimeChars = 64;

// Reads `text` into `out`; on any fault `out` is left as it was and the result says
// what and where.
doc::Result parse_monitor_document(std::string_view text, MonitorDocument& out);
std::string write_monitor_document(const MonitorDocument& d);

}  // namespace korview
