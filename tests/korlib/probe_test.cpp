// The 16-bit walks through the real probe stand-in (korprobe16.exe beside korlib.dll).
// Wine has no 16-bit subsystem, so the stand-in replays recorded lists from the
// folder named by KORPROBE16_REPLAY and logs each command line it receives there.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/win_temp.h"
#include "korlib.h"
#include "probe_replay.h"

using testing_support::TempDir;

namespace {
using namespace probe_replay;

// Walks a record to its end; returns the entries and leaves the final last error.
template <class R>
std::vector<R> walk(BOOL(WINAPI* next)(R*), DWORD& last_error) {
  std::vector<R> out;
  R rec;
  std::memset(&rec, 0, sizeof rec);
  for (int guard = 0; guard < 100; ++guard) {
    SetLastError(0xDEADBEEF);
    if (!next(&rec)) break;
    EXPECT_NE(rec.cursor, 0u);
    out.push_back(rec);
  }
  last_error = GetLastError();
  EXPECT_EQ(rec.cursor, 0u);
  return out;
}

TEST(Probe16, TasksAreReplayedFieldForFieldAndTheResultFileIsDeleted) {
  Replay replay;
  const KorTaskEntry t1 = task(0x1234, 0, 0x1236, "C:\\WINDOWS\\PROGMAN.EXE");
  const KorTaskEntry t2 = task(0x2F0E, 0x1234, 0x2F10, "C:\\APPS\\WRITE.EXE");
  replay.put("tasks.bin", bytes_of(t1) + bytes_of(t2));

  DWORD err = 0;
  const auto tasks = walk(KorEnumTasks, err);
  EXPECT_EQ(err, 0u);
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(data_part(tasks[0]), data_part(t1));  // probe-defined bytes handed on unchanged
  EXPECT_EQ(data_part(tasks[1]), data_part(t2));
  EXPECT_EQ(tasks[1].task_handle, 0x2F0E);
  EXPECT_EQ(tasks[1].parent_handle, 0x1234);
  EXPECT_EQ(tasks[1].second_owner, 0x2F10);
  EXPECT_STREQ(tasks[1].exe_path, "C:\\APPS\\WRITE.EXE");

  // One run of the probe, with the command line it expects, and no result file left.
  const auto cmds = replay.commands();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].rfind("korprobe16.exe /TASKENTRY /FILE:", 0), 0u) << cmds[0];
  const std::string result = replay.result_file(0);
  EXPECT_FALSE(result.empty());
  EXPECT_FALSE(exists(result)) << result;
}

TEST(Probe16, ModulesAndHeapBlocks) {
  Replay replay;
  const KorModule16Entry m1 = module(0x0117, "KERNEL", "C:\\WINDOWS\\SYSTEM\\KRNL386.EXE");
  const KorModule16Entry m2 = module(0x01A7, "USER", "C:\\WINDOWS\\SYSTEM\\USER.EXE");
  replay.put("modules.bin", bytes_of(m1) + bytes_of(m2));
  std::string heap;
  for (BYTE i = 0; i < 5; ++i) heap += bytes_of(block(static_cast<WORD>(0x100 + i), i));
  replay.put("globalheap.bin", heap);

  DWORD err = 0;
  const auto mods = walk(KorEnumModules16, err);
  EXPECT_EQ(err, 0u);
  ASSERT_EQ(mods.size(), 2u);
  EXPECT_EQ(data_part(mods[0]), data_part(m1));
  EXPECT_EQ(mods[1].module_handle, 0x01A7);
  EXPECT_STREQ(mods[1].module_name, "USER");
  EXPECT_STREQ(mods[1].module_path, "C:\\WINDOWS\\SYSTEM\\USER.EXE");

  const auto blocks = walk(KorEnumHeapEntries16, err);
  EXPECT_EQ(err, 0u);
  ASSERT_EQ(blocks.size(), 5u);
  for (BYTE i = 0; i < 5; ++i) EXPECT_EQ(data_part(blocks[i]), data_part(block(static_cast<WORD>(0x100 + i), i)));

  const auto cmds = replay.commands();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].rfind("korprobe16.exe /MODULEENTRY /FILE:", 0), 0u) << cmds[0];
  EXPECT_EQ(cmds[1].rfind("korprobe16.exe /GLOBALENTRY /FILE:", 0), 0u) << cmds[1];
  EXPECT_FALSE(exists(replay.result_file(0)));
  EXPECT_FALSE(exists(replay.result_file(1)));
}

TEST(Probe16, ResultFileWithAnIncompleteLastRecordEndsAtTheLastWholeOne) {
  const KorModule16Entry m = module(0x0117, "KERNEL", "C:\\K.EXE");
  const KorTaskEntry t = task(0x10, 0, 0x12, "C:\\T.EXE");
  const struct {
    const char* name;
    const char* file;
    std::string bytes;
    std::size_t expect;
  } cases[] = {
      {"tasks: 0 whole, 298 bytes", "tasks.bin", bytes_of(t).substr(0, 298), 0},
      {"tasks: 2 whole, 1 byte", "tasks.bin", bytes_of(t) + bytes_of(t) + "x", 2},
      {"modules: 1 whole, 279 bytes", "modules.bin", bytes_of(m) + bytes_of(m).substr(0, 279), 1},
      {"heap: 3 whole, 28 bytes", "globalheap.bin", std::string(29 * 3 + 28, '\x42'), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Replay replay;
    replay.put(c.file, c.bytes);
    DWORD err = 0xDEADBEEF;
    std::size_t got = 0;
    if (c.file[0] == 't') got = walk(KorEnumTasks, err).size();
    else if (c.file[0] == 'm') got = walk(KorEnumModules16, err).size();
    else got = walk(KorEnumHeapEntries16, err).size();
    EXPECT_EQ(got, c.expect);
    EXPECT_EQ(err, 0u);  // the end of the list, not a failure
    EXPECT_FALSE(exists(replay.result_file(0)));
  }
}

TEST(Probe16, EndStopsEarlyAndDeletesTheResultFile) {
  Replay replay;
  replay.put("globalheap.bin", std::string(29 * 4, '\x01'));
  KorHeapEntry16 rec;
  std::memset(&rec, 0, sizeof rec);
  ASSERT_TRUE(KorEnumHeapEntries16(&rec));
  const std::string result = replay.result_file(0);
  EXPECT_TRUE(exists(result));  // the file lives while the walk runs
  SetLastError(1234);
  EXPECT_TRUE(KorEndEnumHeapEntries16(&rec));
  EXPECT_EQ(GetLastError(), 1234u);  // End leaves the caller's last error alone
  EXPECT_EQ(rec.cursor, 0u);
  EXPECT_FALSE(exists(result));
  // Again on the ended record, and on a null one.
  EXPECT_TRUE(KorEndEnumHeapEntries16(&rec));
  SetLastError(0);
  EXPECT_FALSE(KorEndEnumHeapEntries16(nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(KorEnumHeapEntries16(nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  KorTaskEntry t{};
  EXPECT_TRUE(KorEndEnumTasks(&t));
  KorModule16Entry m{};
  EXPECT_TRUE(KorEndEnumModules16(&m));
  EXPECT_FALSE(KorEndEnumTasks(nullptr));
  EXPECT_FALSE(KorEndEnumModules16(nullptr));
}

TEST(Probe16, WalksOnDifferentRecordsRunSideBySide) {
  Replay replay;
  std::string tasks;
  for (WORD i = 1; i <= 3; ++i) tasks += bytes_of(task(i, 0, 0, "C:\\A.EXE"));
  replay.put("tasks.bin", tasks);
  KorTaskEntry a{}, b{};
  ASSERT_TRUE(KorEnumTasks(&a));
  ASSERT_TRUE(KorEnumTasks(&b));
  ASSERT_TRUE(KorEnumTasks(&a));
  EXPECT_EQ(a.task_handle, 2);
  EXPECT_EQ(b.task_handle, 1);
  EXPECT_NE(replay.result_file(0), replay.result_file(1));  // a file of its own per walk
  EXPECT_TRUE(KorEndEnumTasks(&a));
  EXPECT_TRUE(exists(replay.result_file(1)));  // b's walk is untouched
  ASSERT_TRUE(KorEnumTasks(&b));
  EXPECT_EQ(b.task_handle, 2);
  EXPECT_TRUE(KorEndEnumTasks(&b));
  EXPECT_FALSE(exists(replay.result_file(0)));
  EXPECT_FALSE(exists(replay.result_file(1)));
}

TEST(Probe16, WithoutRecordsTheStandInReportsEmptyLists) {
  SetEnvironmentVariableA("KORPROBE16_REPLAY", nullptr);
  DWORD err = 0xDEADBEEF;
  EXPECT_TRUE(walk(KorEnumTasks, err).empty());
  EXPECT_EQ(err, 0u);
  EXPECT_TRUE(walk(KorEnumModules16, err).empty());
  EXPECT_EQ(err, 0u);
  EXPECT_TRUE(walk(KorEnumHeapEntries16, err).empty());
  EXPECT_EQ(err, 0u);
}

TEST(Probe16, TerminateTaskSendsItsHandleToTheProbe) {
  Replay replay;
  const KorTaskEntry t1 = task(0x1234, 0, 0, "C:\\ONE.EXE");
  const KorTaskEntry t2 = task(0x2F0E, 0, 0, "C:\\TWO.EXE");
  const KorTaskEntry t3 = task(0x3000, 0, 0, "C:\\THREE.EXE");
  replay.put("tasks.bin", bytes_of(t1) + bytes_of(t2) + bytes_of(t3));
  KorTaskEntry target = t2;
  target.cursor = 0;
  SetLastError(0xDEADBEEF);
  EXPECT_TRUE(KorTerminateTask(&target));
  EXPECT_EQ(GetLastError(), 0u);
  ASSERT_EQ(replay.commands().size(), 1u);
  EXPECT_EQ(replay.commands()[0], "korprobe16.exe /TASKTERM:12046");  // 0x2F0E in decimal

  // The stand-in ended the recorded task: the next task walk no longer lists it.
  DWORD err = 0;
  const auto left = walk(KorEnumTasks, err);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].task_handle, 0x1234);
  EXPECT_EQ(left[1].task_handle, 0x3000);

  // A task the probe does not know: the probe still ran, which is all that is reported.
  KorTaskEntry unknown = task(0x7777, 0, 0, "");
  EXPECT_TRUE(KorTerminateTask(&unknown));
  SetLastError(0);
  EXPECT_FALSE(KorTerminateTask(nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

// Points TMP and TEMP at another folder for the length of a test.
class TempFolder {
public:
  explicit TempFolder(const std::string& dir) {
    GetEnvironmentVariableA("TMP", tmp_, MAX_PATH);
    GetEnvironmentVariableA("TEMP", temp_, MAX_PATH);
    SetEnvironmentVariableA("TMP", dir.c_str());
    SetEnvironmentVariableA("TEMP", dir.c_str());
  }
  ~TempFolder() {
    SetEnvironmentVariableA("TMP", tmp_[0] ? tmp_ : nullptr);
    SetEnvironmentVariableA("TEMP", temp_[0] ? temp_ : nullptr);
  }

private:
  char tmp_[MAX_PATH] = "", temp_[MAX_PATH] = "";
};

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return names;
}

TEST(Probe16, TemporaryNameTooLongForTheCommandLineIsAnEmptyList) {
  Replay replay;
  replay.put("tasks.bin", bytes_of(task(1, 0, 0, "C:\\A.EXE")));
  // A temporary folder so deep that its file names still fit 260 characters but the
  // probe's command line would not: the probe is not started with a cut path.
  TempDir root;
  std::string deep = root.path();
  while (deep.size() < 225) {
    deep += "\\" + std::string(std::min<std::size_t>(40, 225 - deep.size()), 'd');
    ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) << deep;
  }
  std::size_t leftovers = 0;
  {
    TempFolder tmp(deep);
    KorTaskEntry rec{};
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(KorEnumTasks(&rec));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(rec.cursor, 0u);
    leftovers = files_in(deep).size();
  }
  EXPECT_TRUE(replay.commands().empty());
  EXPECT_EQ(leftovers, 0u);  // the empty temporary file is not left behind
  // Cleaning up the deep folders: TempDir removes the tree.
}

// Without the probe program anywhere the system looks, the walks are empty lists and
// KorTerminateTask fails. Disabled in the normal run: Probe16.ProbeNotFound copies the
// test program and the libraries into a folder without korprobe16.exe and runs this
// case there.
TEST(Probe16Missing, DISABLED_WalksAreEmptyAndTerminateFails) {
  TempDir tmp;
  TempFolder folder(tmp.path());
  DWORD err = 0xDEADBEEF;
  EXPECT_TRUE(walk(KorEnumTasks, err).empty());
  EXPECT_EQ(err, 0u);
  EXPECT_TRUE(walk(KorEnumModules16, err).empty());
  EXPECT_EQ(err, 0u);
  EXPECT_TRUE(walk(KorEnumHeapEntries16, err).empty());
  EXPECT_EQ(err, 0u);
  KorTaskEntry t = task(0x1234, 0, 0, "");
  SetLastError(0);
  EXPECT_FALSE(KorTerminateTask(&t));
  EXPECT_NE(GetLastError(), 0u);  // the system's reason for not starting it
  EXPECT_TRUE(files_in(tmp.path()).empty());  // no temporary file left per failed run
}

TEST(Probe16, ProbeNotFound) {
  char self[MAX_PATH];
  ASSERT_NE(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  std::string bin = self;
  bin.resize(bin.rfind('\\'));
  TempDir copy;
  std::vector<std::string> names = {"korlib_test.exe"};
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((bin + "\\*.dll").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do names.push_back(fd.cFileName);
  while (FindNextFileA(h, &fd));
  FindClose(h);
  for (const auto& n : names)
    ASSERT_TRUE(CopyFileA((bin + "\\" + n).c_str(), (copy.path() + "\\" + n).c_str(), FALSE)) << n;
  ASSERT_FALSE(exists(copy.path() + "\\korprobe16.exe"));

  std::string line = "\"" + copy.path() +
                     "\\korlib_test.exe\" --gtest_also_run_disabled_tests --gtest_filter=Probe16Missing.* "
                     "--gtest_output=xml:" + copy.path() + "\\missing.xml";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      copy.path().c_str(), &si, &pi);
  ASSERT_TRUE(started) << GetLastError();
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 0u) << "the isolated run of Probe16Missing failed (its output is above)";
  // The case really ran there, not a filter that matched nothing.
  const std::string report = read_file(copy.path() + "\\missing.xml");
  EXPECT_NE(report.find("name=\"DISABLED_WalksAreEmptyAndTerminateFails\""), std::string::npos) << report;
  EXPECT_NE(report.find("tests=\"1\" failures=\"0\""), std::string::npos) << report;
}
}  // namespace
