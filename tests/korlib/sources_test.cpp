// Registry and folder sources. The registry walks read fixed keys under
// HKEY_LOCAL_MACHINE; the tests let a scratch tree stand in for that root, fill it
// with the entries each case needs, and remove it afterwards. The prefix's own
// lists are read as the platform has them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "korlib/kor_util.h"
#include "korlib/reg_scratch.h"
#include "pelfile.h"

using kortest::ScratchRoot;

namespace {
// Checks the registry and folder enumerators by planting entries and comparing the records they
// hand back. The registry enumerators take a KorModuleFile whose enum_state carries the position
// between calls: zero means not started, and only the matching End call sets it back to zero.
// walk() drives such an enumerator to its end and copies each record, and by_name or by_full then
// puts the copies in the order a test expects. A ScratchRoot has to exist before the first
// enumerator call, because these key paths are relative to HKEY_LOCAL_MACHINE.
const char* kShared = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char* kKnown = "System\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs";
const char* kKnown16 = "System\\CurrentControlSet\\Control\\Session Manager\\Known16DLLs";
const char* kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
const char* kOdbc = "Software\\ODBC\\ODBCINST.INI";

// An owned copy of one record. walk() passes the same KorModuleFile to every call, so the texts
// have to be copied out before the next call overwrites them.
struct Entry {
  std::string name, short_path, full_path;
  DWORD found;
};

// Walks to the end with a record that starts zeroed; checks the end's answer and
// that it is given again, then ends the walk.
template <class Enum, class End>
std::vector<Entry> walk(Enum next, End end) {
  KorModuleFile rec;
  std::memset(&rec, 0, sizeof rec);
  rec.found = 7;  // not written by the ODBC walk
  std::vector<Entry> out;
  // The guard stops an enumerator that never ends. In that case the last error is still 0 from the
  // last success, so it is the extra next() call after the loop that fails the test.
  for (int guard = 0; guard < 10000; ++guard) {
    // Poisoning the last error before the call proves that the enumerator itself sets it to 0, on
    // success as well as at the end of the list.
    SetLastError(0xDEADBEEF);
    if (!next(&rec)) break;
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_NE(rec.enum_state, 0u);
    out.push_back({rec.module_name, rec.short_path, rec.full_path, rec.found});
  }
  EXPECT_EQ(GetLastError(), 0u) << "the end of the list is not a failure";
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(next(&rec)) << "the walk stays at its end";
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_NE(rec.enum_state, 0u) << "only the End call releases the walk";
  EXPECT_TRUE(end(&rec));
  EXPECT_EQ(rec.enum_state, 0u);
  return out;
}

// The entries in the order of `names` (each must be there once); a missing or
// doubled one fails the test and gives an empty list.
std::vector<Entry> pick(const std::vector<Entry>& all, const std::vector<std::string>& keys,
                        std::string Entry::*field) {
  std::vector<Entry> out;
  for (const auto& k : keys) {
    int n = 0;
    for (const auto& e : all)
      if (e.*field == k) {
        // Only the first match is kept while n goes on counting, so a second match shows up in the
        // check below.
        if (!n++) out.push_back(e);
      }
    EXPECT_EQ(n, 1) << k;
  }
  if (all.size() != keys.size()) ADD_FAILURE() << all.size() << " entries";
  // A missing key leaves out shorter than keys. The empty list returned then trips the caller's
  // ASSERT_EQ on the size before it indexes any entry.
  return out.size() == keys.size() ? out : std::vector<Entry>{};
}
std::vector<Entry> by_name(const std::vector<Entry>& all, const std::vector<std::string>& names) {
  return pick(all, names, &Entry::name);
}
std::vector<Entry> by_full(const std::vector<Entry>& all, const std::vector<std::string>& paths) {
  return pick(all, paths, &Entry::full_path);
}

// Expected paths go through the same Windows calls, since the temp folder's own path may contain
// short or long components. The tests use short_of and long_of only on files they have created.
std::string short_of(const std::string& p) {
  char s[MAX_PATH] = {};
  GetShortPathNameA(p.c_str(), s, MAX_PATH);
  return s;
}
std::string long_of(const std::string& p) {
  char s[MAX_PATH] = {};
  GetLongPathNameA(p.c_str(), s, MAX_PATH);
  return s;
}

TEST(KorSources, SharedDllsPresentMissingAndOverlong) {
  testing_support::TempDir dir;
  const std::string present = dir.file("present library.dll", "x");
  const std::string missing = dir.path() + "\\gone.dll";
  // 3 + 300 + 9 = 312 characters, more than a MAX_PATH field of 260 can hold with its terminator.
  const std::string overlong = "C:\\" + std::string(300, 'd') + "\\long.dll";
  ScratchRoot hklm(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(hklm.ok());
  // In this key the path is the value's name and the data is left empty.
  hklm.text(kShared, present, "");
  hklm.text(kShared, overlong, "");
  hklm.text(kShared, missing, "");
  hklm.text(kShared, "nobackslash.dll", "");
  // The registry hands values out in its own order: look them up by file name.
  auto got = by_name(walk(KorEnumSharedDlls, KorEndEnumSharedDlls), {"present library.dll", "long.dll", "gone.dll", ""});
  ASSERT_EQ(got.size(), 4u) << "an over-long name hides nothing after it";
  EXPECT_EQ(got[0].name, "present library.dll");
  EXPECT_EQ(got[0].short_path, short_of(present));
  EXPECT_EQ(got[0].full_path, long_of(present));
  EXPECT_EQ(got[0].found, 1u);
  EXPECT_EQ(got[1].full_path, overlong.substr(0, 259)) << "cut to the field";
  EXPECT_EQ(got[1].short_path, overlong.substr(0, 259));
  // The 259 characters kept in full_path end inside the run of d's, so the file name must have
  // been taken from the uncut text.
  EXPECT_EQ(got[1].name, "long.dll");
  EXPECT_EQ(got[1].found, 0u);
  EXPECT_EQ(got[2].name, "gone.dll");
  EXPECT_EQ(got[2].full_path, missing);
  EXPECT_EQ(got[2].found, 0u);
  // Without a backslash no file name is split off, so the name stays empty and the lookup above
  // uses "" as its key.
  EXPECT_EQ(got[3].name, "");
  EXPECT_EQ(got[3].found, 0u);
}

TEST(KorSources, KnownDllsBothKinds) {
  testing_support::TempDir dir;
  dir.file("here.dll", "x");
  ScratchRoot hklm(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(hklm.ok());
  // The known-DLL folder comes from the same key (pelsys reads DllDirectory).
  hklm.text(kKnown, "DllDirectory", dir.path());
  hklm.text(kKnown, "here", "here.dll");
  hklm.text(kKnown, "absent", "absent.dll");
  // The 16-bit key gets no DllDirectory of its own, and here.dll is created only in the temp
  // folder. The found value of 1 below therefore depends on the folder named under kKnown.
  hklm.text(kKnown16, "old", "here.dll");
  const auto got = by_name(walk([](KorModuleFile* r) { return KorEnumKnownDlls(r, 1); }, KorEndEnumKnownDlls),
                           {dir.path(), "here.dll", "absent.dll"});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].name, dir.path());  // DllDirectory is a value like the others
  EXPECT_EQ(got[1].name, "here.dll");
  EXPECT_EQ(got[1].full_path, long_of(dir.path() + "\\here.dll"));
  EXPECT_EQ(got[1].short_path, short_of(dir.path() + "\\here.dll"));
  EXPECT_EQ(got[1].found, 1u);
  EXPECT_EQ(got[2].name, "absent.dll");
  EXPECT_EQ(got[2].full_path, dir.path() + "\\absent.dll") << "listed whether or not the file is there";
  EXPECT_EQ(got[2].found, 0u);
  const auto old = walk([](KorModuleFile* r) { return KorEnumKnownDlls(r, 0); }, KorEndEnumKnownDlls);
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0].name, "here.dll");
  EXPECT_EQ(old[0].found, 1u);
}

TEST(KorSources, AppPathsWithAndWithoutDefault) {
  testing_support::TempDir dir;
  const std::string tool = dir.file("tool.exe", "x");
  ScratchRoot hklm(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(hklm.ok());
  hklm.text(std::string(kAppPaths) + "\\a_tool.exe", "", tool);
  hklm.key(std::string(kAppPaths) + "\\b_nodefault.exe");
  // The key has a value but no default one, so the empty full_path expected below shows that Path
  // is not used in its place.
  hklm.text(std::string(kAppPaths) + "\\b_nodefault.exe", "Path", "C:\\somewhere");
  hklm.text(std::string(kAppPaths) + "\\c_long.exe", "", "C:\\" + std::string(2000, 'p') + ".exe");
  const auto got = walk(KorEnumAppPaths, KorEndEnumAppPaths);
  ASSERT_EQ(got.size(), 3u);
  // The name is the subkey's, not the file name in the path, which is tool.exe. Entries are
  // compared by position here; the a_, b_, c_ prefixes make creation order and sorted order the
  // same.
  EXPECT_EQ(got[0].name, "a_tool.exe");
  EXPECT_EQ(got[0].full_path, long_of(tool));
  EXPECT_EQ(got[0].short_path, short_of(tool));
  EXPECT_EQ(got[0].found, 1u);
  EXPECT_EQ(got[1].name, "b_nodefault.exe");
  EXPECT_EQ(got[1].full_path, "");
  EXPECT_EQ(got[1].short_path, "") << "nothing left over from the entry before";
  EXPECT_EQ(got[1].found, 0u);
  EXPECT_EQ(got[2].full_path.size(), 259u) << "a text longer than the registry buffer is cut, not lost";
  EXPECT_EQ(got[2].found, 0u);
}

TEST(KorSources, DatabaseDrivers) {
  ScratchRoot hklm(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(hklm.ok());
  const std::string drivers = std::string(kOdbc) + "\\ODBC Drivers";
  hklm.text(drivers, "Driver A", "Installed");
  hklm.text(drivers, "Driver B", "Installed");
  // Driver C is listed but gets no key of its own, so there is no Driver value to read for it.
  hklm.text(drivers, "Driver C", "Installed");
  hklm.text(std::string(kOdbc) + "\\Driver A", "Driver", "C:\\Windows\\System32\\SQLSRV32.DLL");
  hklm.text(std::string(kOdbc) + "\\Driver B", "Driver", "NoBackslash.DLL");
  // Looked up by full_path because it differs in all three records, while a driver without a
  // backslash has an empty name. The expected texts are lower case although the registry values
  // are mixed.
  const auto got = by_full(walk(KorEnumDatabaseDrivers, KorEndEnumDatabaseDrivers),
                           {"c:\\windows\\system32\\sqlsrv32.dll", "nobackslash.dll", ""});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].full_path, "c:\\windows\\system32\\sqlsrv32.dll");
  EXPECT_EQ(got[0].name, "sqlsrv32.dll");
  EXPECT_EQ(got[0].short_path, "sqlsrv32.dll");
  EXPECT_EQ(got[1].full_path, "nobackslash.dll");
  EXPECT_EQ(got[1].name, "");
  EXPECT_EQ(got[1].short_path, "");
  EXPECT_EQ(got[2].full_path, "") << "no Driver value";
  // 7 is the marker walk() stored before the first call; the other registry walks replace it with
  // 0 or 1.
  for (const auto& e : got) EXPECT_EQ(e.found, 7u) << "found is not written";
}

TEST(KorSources, MissingKeyNullRecordAndRestart) {
  ScratchRoot hklm(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(hklm.ok());
  KorModuleFile rec;
  std::memset(&rec, 0, sizeof rec);
  SetLastError(0);
  // The scratch root is still empty, so the key does not exist. The failed start must leave
  // enum_state at 0, which lets the same record begin a real walk further down.
  EXPECT_FALSE(KorEnumSharedDlls(&rec));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND}) << "a key that cannot be opened is the registry's failure";
  EXPECT_EQ(rec.enum_state, 0u);
  SetLastError(0);
  EXPECT_FALSE(KorEnumAppPaths(nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(KorEndEnumKnownDlls(nullptr));
  EXPECT_TRUE(KorEndEnumKnownDlls(&rec)) << "ending a walk that is not open";

  hklm.text(kShared, "C:\\a.dll", "");
  hklm.text(kShared, "C:\\b.dll", "");
  ASSERT_TRUE(KorEnumSharedDlls(&rec));
  EXPECT_STREQ(rec.module_name, "a.dll");
  // Ends the walk after one of two entries. Getting a.dll again next, not b.dll, shows that the
  // position was dropped.
  EXPECT_TRUE(KorEndEnumSharedDlls(&rec));
  ASSERT_TRUE(KorEnumSharedDlls(&rec)) << "after the End call the walk starts over";
  EXPECT_STREQ(rec.module_name, "a.dll");
  ASSERT_TRUE(KorEnumSharedDlls(&rec));
  EXPECT_STREQ(rec.module_name, "b.dll");
  EXPECT_TRUE(KorEndEnumSharedDlls(&rec));
}

// No ScratchRoot here: both the direct registry calls and the enumerators read the real keys.
TEST(KorSources, PrefixListsAsThePlatformHasThem) {
  // Known DLLs (values) and App Paths (subkeys) of the prefix, read directly.
  struct List {
    const char* key;
    bool subkeys;
    BOOL (*next)(KorModuleFile*);
  } lists[] = {{kKnown, false, [](KorModuleFile* r) { return KorEnumKnownDlls(r, 1); }},
               {kAppPaths, true, [](KorModuleFile* r) { return KorEnumAppPaths(r); }}};
  for (const auto& l : lists) {
    SCOPED_TRACE(l.key);
    HKEY key = nullptr;
    const LONG open = RegOpenKeyExA(HKEY_LOCAL_MACHINE, l.key, 0, KEY_READ, &key);
    KorModuleFile rec;
    std::memset(&rec, 0, sizeof rec);
    // A key that cannot be opened is still a valid case: the enumerator has to report the same
    // registry code as the direct open and leave no walk behind.
    if (open != ERROR_SUCCESS) {
      SetLastError(0);
      EXPECT_FALSE(l.next(&rec));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(open));
      EXPECT_EQ(rec.enum_state, 0u);
      continue;
    }
    std::vector<std::string> want;
    for (DWORD i = 0;; ++i) {
      char name[300], data[300] = {};
      // Both lengths are in/out arguments that the registry call overwrites, so they must be reset
      // to the full buffer size for every index.
      DWORD nlen = sizeof name, dlen = sizeof data;
      const LONG r = l.subkeys ? RegEnumKeyExA(key, i, name, &nlen, nullptr, nullptr, nullptr, nullptr)
                               : RegEnumValueA(key, i, name, &nlen, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &dlen);
      if (r) break;
      // App Paths records are named after the subkey, known-DLL records after the value's data.
      want.push_back(l.subkeys ? name : data);
    }
    RegCloseKey(key);
    std::vector<std::string> got;
    // KorEndEnumKnownDlls also closes the App Paths walk here, and walk() checks that it returns
    // true and clears enum_state. The comparison below covers order as well as content.
    for (const auto& e : walk(l.next, KorEndEnumKnownDlls)) got.push_back(e.name);
    EXPECT_EQ(got, want);
  }
}

TEST(KorSources, FolderListsOnlyExecutables) {
  testing_support::TempDir dir;
  fixtures::PeBuilder dll;
  dll.dll = true;
  dir.file("a.dll", dll.build());
  dir.file("b.txt", "just text, long enough to be more than sixty-four bytes of it, surely");
  dir.file("c.exe", fixtures::ne_file({"KERNEL"}));
  dir.file("d.bin", "");
  // A directory with an executable's extension, which must not be listed.
  CreateDirectoryA((dir.path() + "\\sub.exe").c_str(), nullptr);
  PelFolderWalk w;
  // The walk record must be zeroed before the folder is filled in, as the enumerator keeps its
  // state in the same structure.
  std::memset(&w, 0, sizeof w);
  std::strcpy(w.folder, dir.path().c_str());
  std::vector<std::string> names;
  while (KorEnumFolder(&w)) names.push_back(std::strrchr(w.path, '\\') + 1);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(names, (std::vector<std::string>{"a.dll", "c.exe"}));
  EXPECT_TRUE(KorEndEnumFolder(&w));
  // Ending a null folder walk succeeds, whereas KorEndEnumKnownDlls returns false for null.
  EXPECT_TRUE(KorEndEnumFolder(nullptr));

  testing_support::TempDir texts;
  texts.file("only.txt", "nothing to run here, and more than sixty-four characters of it");
  PelFolderWalk t;
  std::memset(&t, 0, sizeof t);
  std::strcpy(t.folder, texts.path().c_str());
  SetLastError(0xDEADBEEF);
  // With nothing executable in the folder the very first call returns false, and last error 0
  // marks that as an ordinary end of the list.
  EXPECT_FALSE(KorEnumFolder(&t));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(KorEndEnumFolder(&t));
}
}  // namespace
