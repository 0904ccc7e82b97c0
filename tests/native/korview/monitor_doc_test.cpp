// Monitor documents: every kind of record writes and reads back the same, the
// changes follow from the snapshots, and damaged text is refused with its line,
// leaving the target untouched.
#include <gtest/gtest.h>

#include <string>

#include "native/korview/refused.h"
#include "tools/korview/core/monitor_doc.h"

namespace {

using namespace korview;

// Builds the second snapshot from a copy of the first with three edits: one more thread in the
// process count, one new thread record and one module removed. The 16-bit lists stay equal, so
// they must add nothing to the history.
MonitorDocument two_snapshots() {
  MonitorDocument d;
  d.target = 1234;
  Snapshot a;
  a.time = "2027-01-02 01:11:24.123";
  // The initialiser gives name and path before the last three numbers, but the written line puts
  // those numbers first and the two texts last. Compare it with the "Process:" line expected
  // below.
  a.processes = {{1234, 8, 5, "app.exe", "C:\\Program Files\\app\\app.exe", 1052672, 1101824, 409600}};
  // The second module holds extremes: a size of 0xFFFFFFFF, a count of 65535 and an empty path,
  // all of which must survive the round trip.
  a.modules = {{1234, 0x400000, 0x12000, 1, "app.exe", "C:\\apps\\app.exe"}, {1234, 0x7B000000, 0xFFFFFFFF, 65535, "k.dll", ""}};
  a.threads = {{56, 1234, 8}};
  a.tasks = {{0x1A2F, "APP16", "C:\\apps\\app16.exe"}};
  a.modules16 = {{0x1A27, "KERNEL", "C:\\windows\\system\\krnl386.exe"}};
  a.heap16 = {{0x1A27, 12}};
  Snapshot b = a;
  b.time = "2027-01-02 01:12:00.000";
  b.processes[0].threads = 6;
  b.threads.push_back({57, 1234, 8});
  b.modules.pop_back();
  d.snapshots = {a, b};
  return d;
}

TEST(MonitorDocument, WrittenTextReadsBackEverySnapshotAndItsChanges) {
  const MonitorDocument d = two_snapshots();
  const std::string text = write_monitor_document(d);
  // Only the start of the text is pinned. Addresses and sizes of modules are padded to eight hex
  // digits, so 0x12000 is written as 0x00012000.
  EXPECT_EQ(text.rfind("Ondrik Monitor Document\r\nVersion: 1\r\nMonitored: 1234\r\nSnapshot: 2027-01-02 01:11:24.123\r\n"
                       "Process: 1234 | 8 | 5 | 1052672 | 1101824 | 409600 | app.exe | C:\\Program Files\\app\\app.exe\r\n"
                       "Module: 1234 | 0x00400000 | 0x00012000 | 1 | app.exe | C:\\apps\\app.exe\r\n",
                       0),
            0u)
      << text;
  MonitorDocument back;
  const doc::Result r = parse_monitor_document(text, back);
  ASSERT_TRUE(r.ok) << r.message();
  EXPECT_EQ(back.target, 1234u);
  EXPECT_EQ(back.snapshots, d.snapshots);
  // The changes are those of the snapshots, stamped with the later one's time.
  const auto changes = history(back.snapshots);
  // Must stop the test when it fails, because the lines below index the list. Two snapshots make
  // one comparison, and its changes come in the order process, module, thread.
  ASSERT_EQ(changes.size(), 3u);
  for (const auto& [time, c] : changes) EXPECT_EQ(time, "2027-01-02 01:12:00.000");
  // The three results match the edits in two_snapshots(): the count went from 5 to 6, the popped
  // module was unloaded, and thread 57 is new.
  EXPECT_EQ(changes[0].second.detail, "threads 5 -> 6");
  EXPECT_EQ(changes[1].second.event, Event::Unloaded);
  EXPECT_EQ(changes[2].second.name, "57");
}

TEST(MonitorDocument, DamagedOrForeignTextIsRefusedWithItsLine) {
  const std::string head = "Ondrik Monitor Document\r\nVersion: 1\r\nMonitored: 0\r\nSnapshot: t\r\n";
  std::string many = "Ondrik Monitor Document\r\nVersion: 1\r\nMonitored: 0\r\n";
  for (int i = 0; i <= 4096; ++i) many += "Snapshot: t\r\n";
  many += "End\r\n";
  // Several values lie just past a limit: 4294967296 is one more than 32 bits can hold, a path has
  // 260 characters against 259, and a snapshot time has 65 against 64. In 0x1G the digits start
  // well, so a number must be read to its end to be refused.
  const std::vector<kvdoc::Refused> cases = {
      {"Ondrik Explorer Document\r\nVersion: 1\r\nEnd\r\n", 1, "not a document of this kind"},
      {"Ondrik Monitor Document\r\nVersion: 2\r\n", 2, "newer version"},
      {"Ondrik Monitor Document\r\nVersion: 1\r\nSnapshot: t\r\nEnd\r\n", 3, "\"Monitored:\" line is missing"},
      {"Ondrik Monitor Document\r\nVersion: 1\r\nMonitored: all\r\nEnd\r\n", 3, "not a number"},
      {"Ondrik Monitor Document\r\nVersion: 1\r\nMonitored: 0\r\nEnd\r\n", 0, "no snapshot"},
      {"Ondrik Monitor Document\r\nVersion: 1\r\nMonitored: 0\r\nThread: 1 | 2 | 3\r\nEnd\r\n", 4, "before the first"},
      {head + "Thread: 1 | 2 | 3\r\n", 0, "incomplete"},
      {head + "Thread: 1 | 2\r\nEnd\r\n", 5, "needs 3 fields"},
      {head + "Thread: 1 | 2 | 3 | 4\r\nEnd\r\n", 5, "needs 3 fields"},
      {head + "Process: 1 | 0 | 1 | 0 | 0 | 0 | a.exe\r\nEnd\r\n", 5, "needs 8 fields"},
      {head + "Module: 1 | 0x1G | 1 | 1 | a | b\r\nEnd\r\n", 5, "base address is not a number"},
      {head + "Heap16: 0x10 | 4294967296\r\nEnd\r\n", 5, "block count is not a number"},
      {head + "Task: 0x10 | \x01X | c\r\nEnd\r\n", 5, "name holds control characters"},
      {head + "Module16: 1 | a | " + std::string(260, 'x') + "\r\nEnd\r\n", 5, "longer than 259"},
      {head + "Snapshot: " + std::string(65, '1') + "\r\nEnd\r\n", 5, "longer than 64"},
      {head + "Window: 1\r\nEnd\r\n", 5, "unknown key \"Window\""},
      {head + "End\r\nThread: 1 | 2 | 3\r\n", 6, "after \"End\""},
      {many, 4100, "more than 4096 snapshots"},
  };
  MonitorDocument kept;
  // A target of 77 occurs in none of the cases, so it can only still be there if the reader left
  // the document alone.
  kept.target = 77;
  kvdoc::expect_refused(cases, kept, parse_monitor_document);
}

}  // namespace
