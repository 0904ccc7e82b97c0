// Comparing snapshots: each kind of record started, ended, loaded, unloaded or
// changed, and a process id taken over by another program counts as an end and a start.
#include <gtest/gtest.h>

#include "tools/korview/core/snapshot.h"

namespace {

using namespace korview;

// Flattens each change to one line: event, item, id, name, detail. An empty detail still leaves
// its space at the end, which is why the expected thread lines close with a blank.
std::vector<std::string> texts(const std::vector<Change>& cs) {
  std::vector<std::string> out;
  for (const Change& c : cs)
    out.push_back(std::string(event_text(c.event)) + " " + item_text(c.item) + " " + std::to_string(c.pid) + " " + c.name +
                  " " + c.detail);
  return out;
}

TEST(Snapshot, CompareNamesEveryStartEndLoadUnloadAndChange) {
  Snapshot a, b;
  // Process 8 keeps its id but has another name and path in the second snapshot, so it must show
  // as a start and an end, not as a change. Process 1 differs only in its thread count and is a
  // change.
  a.processes = {{1, 0, 2, "init.exe", "c:\\init.exe"}, {8, 1, 1, "old.exe", "c:\\old.exe"}, {9, 1, 1, "gone.exe", "c:\\gone.exe"}};
  b.processes = {{1, 0, 3, "init.exe", "c:\\init.exe"}, {8, 1, 1, "new.exe", "c:\\new.exe"}, {12, 1, 1, "born.exe", "c:\\born.exe"}};
  // The size of a.dll goes from 0x2000 to 0x3000, reported in decimal as 8192 -> 12288.
  a.modules = {{1, 0x400000, 0x1000, 1, "init.exe", "c:\\init.exe"}, {1, 0x10000000, 0x2000, 1, "a.dll", "c:\\a.dll"}};
  b.modules = {{1, 0x400000, 0x1000, 1, "init.exe", "c:\\init.exe"}, {1, 0x10000000, 0x3000, 1, "a.dll", "c:\\a.dll"},
               {1, 0x20000000, 0x1000, 1, "b.dll", "c:\\b.dll"}};
  a.threads = {{100, 1, 8}, {101, 9, 8}};
  b.threads = {{100, 1, 13}, {120, 12, 8}};
  a.tasks = {{0x1234, "TASK1", "c:\\t1.exe"}};
  b.modules16 = {{0x2222, "KRNL", "c:\\krnl.exe"}};
  // The order is part of the check. Kinds come as processes, modules, threads, tasks, 16-bit
  // modules, and within a kind the records of the later snapshot come before those that ended. For
  // the 16-bit kinds the id printed is the handle: 0x1234 is 4660 and 0x2222 is 8738.
  EXPECT_EQ(texts(compare(a, b)), (std::vector<std::string>{
                                      "Changed Process 1 init.exe threads 2 -> 3",
                                      "Started Process 8 new.exe c:\\new.exe",
                                      "Started Process 12 born.exe c:\\born.exe",
                                      "Ended Process 8 old.exe c:\\old.exe",
                                      "Ended Process 9 gone.exe c:\\gone.exe",
                                      "Changed Module 1 a.dll size 8192 -> 12288",
                                      "Loaded Module 1 b.dll c:\\b.dll",
                                      "Changed Thread 1 100 priority 8 -> 13",
                                      "Started Thread 12 120 ",
                                      "Ended Thread 9 101 ",
                                      "Ended 16-bit Task 4660 TASK1 c:\\t1.exe",
                                      "Loaded 16-bit Module 8738 KRNL c:\\krnl.exe",
                                  }));
  // A snapshot compared with itself gives no changes, even with records of several kinds in it.
  EXPECT_TRUE(compare(b, b).empty());
}

}  // namespace
