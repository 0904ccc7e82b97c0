// The probe walks' state machine over a scripted platform: what the probe writes,
// which platform call fails, and what must be left behind (nothing open, nothing
// allocated, no result file).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "korlib/system/probe16_walk.h"

namespace {
namespace p16 = kor::probe16;
using p16::Kind;
using suite::Status;

struct OpenFile {
  std::string path;
  std::size_t pos = 0;
};

class FakeHost final : public p16::ProbeHost {
public:
  // What the probe does when run: by default writes `output` to the /FILE: path.
  std::string output;
  std::function<Status(const std::string&)> on_run;
  std::string temp_dir = "C:\\Temp\\";
  Status temp_error = 0, run_error = 0, open_error = 0;
  int fail_read_call = -1;  // the n-th read (0-based) fails with a platform error
  int alloc_countdown = -1;  // allocations left before one fails

  std::map<std::string, std::string> files;
  std::vector<std::string> commands, removed;
  int live_blocks = 0, open_files = 0, reads = 0, temps = 0;

  void* alloc(std::size_t n) noexcept override {
    if (alloc_countdown >= 0 && alloc_countdown-- == 0) return nullptr;
    ++live_blocks;
    return calloc(1, n);
  }
  void release(void* b) noexcept override {
    --live_blocks;
    free(b);
  }
  Status temp_file(char* path) noexcept override {
    if (temp_error) return temp_error;
    const std::string name = temp_dir + "kor" + std::to_string(++temps) + ".tmp";
    std::memcpy(path, name.c_str(), name.size() + 1);
    files[name];  // the companion creates the file empty
    return 0;
  }
  Status run(char* line) noexcept override {
    commands.push_back(line);
    if (run_error) return run_error;
    if (on_run) return on_run(line);
    const std::string s = line;
    const auto at = s.find("/FILE:");
    if (at != std::string::npos) files[s.substr(at + 6)] = output;
    return 0;
  }
  Status open(const char* path, void*& file) noexcept override {
    if (open_error) return open_error;
    if (!files.count(path)) return suite::kFileNotFound;
    ++open_files;
    file = new OpenFile{path};
    return 0;
  }
  Status read(void* file, void* buf, std::uint32_t n, std::uint32_t& got) noexcept override {
    got = 0;
    if (reads++ == fail_read_call) return 23;  // ERROR_CRC: some device failure
    auto* f = static_cast<OpenFile*>(file);
    const std::string& bytes = files[f->path];
    const std::size_t left = f->pos < bytes.size() ? bytes.size() - f->pos : 0;
    got = static_cast<std::uint32_t>(std::min<std::size_t>(n, left));
    std::memcpy(buf, bytes.data() + f->pos, got);
    f->pos += got;
    return 0;
  }
  void close(void* file) noexcept override {
    --open_files;
    delete static_cast<OpenFile*>(file);
  }
  void remove(const char* path) noexcept override {
    removed.push_back(path);
    files.erase(path);
  }
  // Nothing of a walk may outlive it.
  void expect_clean() const {
    EXPECT_EQ(live_blocks, 0);
    EXPECT_EQ(open_files, 0);
    EXPECT_TRUE(files.empty()) << "result file left: " << files.begin()->first;
  }
};

// n records of the given size, record i filled with byte i+1.
std::string records(std::uint32_t size, int n, std::size_t tail = 0) {
  std::string s;
  for (int i = 0; i < n; ++i) s.append(size, static_cast<char>(i + 1));
  s.append(tail, '\x7F');
  return s;
}

struct Result {
  std::vector<std::string> entries;  // data part of each record handed out
  Status error = 0xDEADBEEF;
};

// Walks to the end the way a caller does; checks the cursor bytes of the record stay
// the caller's sentinel (the core never writes them).
Result walk_all(FakeHost& host, Kind kind) {
  const std::uint32_t size = p16::record_size(kind);
  std::vector<std::uint8_t> rec(size, 0xCC);
  std::memcpy(rec.data() + size - 4, "CURS", 4);
  p16::Walk* cursor = nullptr;
  Result r;
  for (int guard = 0; guard < 1000; ++guard) {
    if (!p16::next(host, kind, cursor, rec.data(), r.error)) break;
    EXPECT_NE(cursor, nullptr);
    r.entries.emplace_back(reinterpret_cast<char*>(rec.data()), size - 4);
  }
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(std::memcmp(rec.data() + size - 4, "CURS", 4), 0);
  return r;
}

TEST(ProbeCommandLine, FormsOfEachCommand) {
  char line[p16::kPath];
  ASSERT_EQ(p16::walk_command_line(Kind::tasks, "C:\\Temp\\kor1.tmp", line), 0u);
  EXPECT_STREQ(line, "korprobe16.exe /TASKENTRY /FILE:C:\\Temp\\kor1.tmp");
  ASSERT_EQ(p16::walk_command_line(Kind::modules, "C:\\My Temp\\a b.tmp", line), 0u);
  EXPECT_STREQ(line, "korprobe16.exe /MODULEENTRY /FILE:C:\\My Temp\\a b.tmp");  // no quotes added
  ASSERT_EQ(p16::walk_command_line(Kind::heap, "x", line), 0u);
  EXPECT_STREQ(line, "korprobe16.exe /GLOBALENTRY /FILE:x");
  for (auto [task, text] : {std::pair<std::uint16_t, const char*>{0, "korprobe16.exe /TASKTERM:0"},
                            {1234, "korprobe16.exe /TASKTERM:1234"},
                            {65535, "korprobe16.exe /TASKTERM:65535"}}) {
    ASSERT_EQ(p16::terminate_command_line(task, line), 0u);
    EXPECT_STREQ(line, text);
  }
}

TEST(ProbeCommandLine, PathThatWouldNotFitIsRefusedNotCut) {
  // "korprobe16.exe " (15) + "/TASKENTRY /FILE:" (17) + path + NUL must fit 260.
  char line[p16::kPath];
  const std::string fits(260 - 1 - 15 - 17, 'a'), too_long = fits + "a";
  EXPECT_EQ(p16::walk_command_line(Kind::tasks, fits.c_str(), line), 0u);
  EXPECT_EQ(std::strlen(line), 259u);
  std::memset(line, 'Z', sizeof line);
  EXPECT_EQ(p16::walk_command_line(Kind::tasks, too_long.c_str(), line), suite::kFilenameTooLong);
  // A temporary folder that deep: the probe is never started with a cut path, the
  // walk is an empty list and the temporary file is removed.
  FakeHost host;
  host.temp_dir = "C:\\" + std::string(220, 'd') + "\\";
  host.output = records(299, 1);
  const Result r = walk_all(host, Kind::tasks);
  EXPECT_TRUE(r.entries.empty());
  EXPECT_EQ(r.error, 0u);
  EXPECT_TRUE(host.commands.empty());
  host.expect_clean();
}

TEST(ProbeWalk, HandsOutEveryRecordThenDeletesTheResultFile) {
  for (Kind kind : {Kind::tasks, Kind::modules, Kind::heap}) {
    const std::uint32_t size = p16::record_size(kind);
    SCOPED_TRACE(size);
    FakeHost host;
    host.output = records(size, 3);
    const Result r = walk_all(host, kind);
    EXPECT_EQ(r.error, 0u);
    ASSERT_EQ(r.entries.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.entries[i], std::string(size - 4, static_cast<char>(i + 1)));
    ASSERT_EQ(host.commands.size(), 1u);  // one probe run per walk, at the first call
    EXPECT_EQ(host.commands[0], std::string("korprobe16.exe ") + p16::walk_command(kind) + "C:\\Temp\\kor1.tmp");
    EXPECT_EQ(host.removed, std::vector<std::string>{"C:\\Temp\\kor1.tmp"});
    host.expect_clean();
  }
}

TEST(ProbeWalk, IncompleteLastRecordEndsTheList) {
  const struct {
    int whole;
    std::size_t tail;
  } cases[] = {{0, 0}, {0, 1}, {0, 298}, {1, 0}, {1, 1}, {2, 298}, {3, 150}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.whole << " records + " << c.tail << " bytes");
    FakeHost host;
    host.output = records(p16::kTaskRecord, c.whole, c.tail);
    const Result r = walk_all(host, Kind::tasks);
    EXPECT_EQ(r.entries.size(), static_cast<std::size_t>(c.whole));
    EXPECT_EQ(r.error, 0u);
    host.expect_clean();
  }
}

TEST(ProbeWalk, FirstCallFailuresLookLikeAnEmptyList) {
  const struct {
    const char* name;
    std::function<void(FakeHost&)> arrange;
    bool probe_started;
  } cases[] = {
      {"no temporary name", [](FakeHost& h) { h.temp_error = 80; }, false},
      {"probe not found", [](FakeHost& h) { h.run_error = 2; }, true},
      {"probe deleted its result file",
       [](FakeHost& h) {
         h.on_run = [&h](const std::string& line) {
           h.files.erase(line.substr(line.find("/FILE:") + 6));
           return Status{0};
         };
       },
       true},
      {"result file cannot be opened", [](FakeHost& h) { h.open_error = suite::kAccessDenied; }, true},
      {"first read fails", [](FakeHost& h) { h.fail_read_call = 0; h.output = records(29, 2); }, true},
      {"probe wrote nothing", [](FakeHost& h) { h.output.clear(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    c.arrange(host);
    const Result r = walk_all(host, Kind::heap);
    EXPECT_TRUE(r.entries.empty());
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(host.commands.size(), c.probe_started ? 1u : 0u);
    host.expect_clean();  // including the empty temporary file when the probe never ran
  }
}

TEST(ProbeWalk, StateThatCannotBeAllocatedIsOutOfMemory) {
  FakeHost host;
  host.output = records(29, 1);
  host.alloc_countdown = 0;
  std::uint8_t rec[29] = {};
  p16::Walk* cursor = nullptr;
  Status err = 0;
  EXPECT_FALSE(p16::next(host, Kind::heap, cursor, rec, err));
  EXPECT_EQ(err, suite::kOutOfMemory);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(host.temps, 0);  // nothing else was attempted
  EXPECT_TRUE(host.commands.empty());
  // The record is still usable: the next call starts a walk.
  EXPECT_TRUE(p16::next(host, Kind::heap, cursor, rec, err));
  p16::end(host, cursor);
  host.expect_clean();
}

TEST(ProbeWalk, LaterReadFaultEndsTheWalkWithReadFault) {
  FakeHost host;
  host.output = records(280, 3);
  host.fail_read_call = 2;
  const Result r = walk_all(host, Kind::modules);
  EXPECT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.error, suite::kReadFault);
  host.expect_clean();
}

TEST(ProbeWalk, EndStopsEarlyAndIsHarmlessWhenNotRunning) {
  FakeHost host;
  host.output = records(299, 5);
  std::uint8_t rec[299] = {};
  p16::Walk* cursor = nullptr;
  Status err = 0;
  p16::end(host, cursor);  // nothing running: nothing happens
  EXPECT_TRUE(host.removed.empty());
  ASSERT_TRUE(p16::next(host, Kind::tasks, cursor, rec, err));
  ASSERT_TRUE(p16::next(host, Kind::tasks, cursor, rec, err));
  EXPECT_EQ(host.files.size(), 1u);
  p16::end(host, cursor);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(host.removed.size(), 1u);
  host.expect_clean();
  // A new walk after End runs the probe again with a new file.
  ASSERT_TRUE(p16::next(host, Kind::tasks, cursor, rec, err));
  EXPECT_EQ(host.commands.size(), 2u);
  EXPECT_NE(host.commands[0], host.commands[1]);
  p16::end(host, cursor);
  host.expect_clean();
}

TEST(ProbeWalk, NullRecordIsInvalidParameter) {
  FakeHost host;
  p16::Walk* cursor = nullptr;
  Status err = 0;
  EXPECT_FALSE(p16::next(host, Kind::tasks, cursor, nullptr, err));
  EXPECT_EQ(err, suite::kInvalidParameter);
  EXPECT_TRUE(host.commands.empty());
  EXPECT_EQ(p16::terminate(host, nullptr), suite::kInvalidParameter);
}

TEST(ProbeTerminate, SendsTheTaskHandleAtOffsetOne) {
  FakeHost host;
  std::uint8_t task[299] = {};
  task[0] = 0x55;  // probe-defined byte before the handle
  task[1] = 0x34;
  task[2] = 0x12;
  task[3] = 0x99;  // parent handle after it
  EXPECT_EQ(p16::terminate(host, task), 0u);
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0], "korprobe16.exe /TASKTERM:4660");
  host.run_error = 2;
  EXPECT_EQ(p16::terminate(host, task), 2u);  // the platform's reason is passed on
}

std::string module_record(const char* name, std::size_t name_len, const std::string& path) {
  std::string r(280, '\0');
  r[2] = 0x11;
  std::memcpy(&r[6], name, name_len);
  std::memcpy(&r[16], path.data(), std::min<std::size_t>(path.size(), 260));
  return r;
}

TEST(ProbeFindModule, FirstNameMatchWithoutCaseGivesItsPath) {
  FakeHost host;
  host.output = module_record("KERNEL", 6, "C:\\WINDOWS\\SYSTEM\\KRNL386.EXE") +
                module_record("USER", 4, "C:\\WINDOWS\\SYSTEM\\USER.EXE") +
                module_record("user", 4, "C:\\second\\USER.EXE") +
                module_record("ABCDEFGHIJ", 10, "C:\\ten\\letters.dll");  // name fills its field
  char path[260];
  EXPECT_TRUE(p16::find_module(host, "User", path));
  EXPECT_STREQ(path, "C:\\WINDOWS\\SYSTEM\\USER.EXE");
  host.expect_clean();  // stopped early: result file deleted all the same
  EXPECT_TRUE(p16::find_module(host, "abcdefghij", path));
  EXPECT_STREQ(path, "C:\\ten\\letters.dll");
  EXPECT_FALSE(p16::find_module(host, "ABCDEFGHI", path));  // a prefix is not the name
  EXPECT_FALSE(p16::find_module(host, "GDI", path));
  EXPECT_FALSE(p16::find_module(host, "", path));
  host.expect_clean();
}

TEST(ProbeFindModule, PathWithoutTerminatorIsPassedOver) {
  FakeHost host;
  host.output = module_record("GDI", 3, std::string(260, 'p')) + module_record("GDI", 3, "C:\\gdi.exe");
  char path[260];
  EXPECT_TRUE(p16::find_module(host, "gdi", path));
  EXPECT_STREQ(path, "C:\\gdi.exe");
  host.output.clear();
  EXPECT_FALSE(p16::find_module(host, "gdi", path));  // empty list
  host.run_error = 2;
  EXPECT_FALSE(p16::find_module(host, "gdi", path));  // no probe
  host.expect_clean();
}
}  // namespace
