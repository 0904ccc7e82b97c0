// The COM registry walks over a scratch tree standing in for HKEY_CLASSES_ROOT:
// classes of every kind, server and threading model, type libraries registered by
// the platform in several versions and locales (built with widl), and AppIDs.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "korlib/kor_util.h"
#include "korlib/reg_scratch.h"

using kortest::ScratchRoot;

namespace {
// Key names for use below Implemented Categories. Either of the two control categories makes a
// class a control: class 7 carries the first, class 3 the second.
const char* kCatControl1 = "{40FC6ED4-2438-11CF-A3DB-080036F12502}";
const char* kCatControl2 = "{F2BB56D1-DB07-11D1-AA6B-006097DB9539}";
const char* kCatInsertable = "{40FC6ED3-2438-11CF-A3DB-080036F12502}";
const char* kCatProgrammable = "{40FC6ED5-2438-11CF-A3DB-080036F12502}";
const char* kCatDocObject = "{40FC6ED8-2438-11CF-A3DB-080036F12502}";

// The id is 38 characters long with its braces and already in upper case, so it can be compared
// directly with what the calls return. Class 9 ends in 000000000009.
std::string cls(int n) {
  char b[64];
  wsprintfA(b, "{C0FFEE00-0000-4000-8000-%012d}", n);
  return b;
}
std::string lower(std::string s) { return kortest::lower(std::move(s)); }

// Builds the path from the test program's own directory, so the current directory does not matter.
std::string bin_file(const char* name) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string p = exe;
  return p.substr(0, p.find_last_of('\\') + 1) + name;
}

// The scratch classes. Class n's key is CLSID\cls(n).
class ComTree : public ::testing::Test {
protected:
  // The classes differ in one property or another so that each expected list below can be read off
  // this tree. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(root.ok());
    // Mixed case and a blank in the name: the path must come back in lower case and must not be
    // cut at the blank.
    dll = dir.file("Fixture Server.DLL", "x");
    exe = dir.file("Server.EXE", "x");
    auto key = [&](int n) { return "CLSID\\" + cls(n); };
    // 1: in-process control by its Control key, everything filled in.
    root.text(key(1), "", "In-process control");
    root.text(key(1) + "\\InprocServer32", "", dll);
    // The spelling of the model does not matter: BOTH here and neutral in class 6 are recognised
    // as models 2 and 4.
    root.text(key(1) + "\\InprocServer32", "ThreadingModel", "BOTH");
    root.key(key(1) + "\\Control");
    // Written in lower case, as is the AppID below; full entries return both in upper case.
    root.text(key(1) + "\\TypeLib", "", "{5e0a1c00-1234-4a5b-9c0d-00000000a001}");
    root.text(key(1) + "\\Version", "", "1.0");
    root.text(key(1) + "\\ProgID", "", "Suite.Control.1");
    root.text(key(1) + "\\VersionIndependentProgID", "", "Suite.Control");
    root.text(key(1) + "\\MiscStatus", "", "131473");
    root.text(key(1) + "\\MiscStatus\\1", "", "17");
    // The numbers are stored as text. This one has a leading blank and a sign, and must be read as
    // -5.
    root.text(key(1) + "\\MiscStatus\\32", "", " -5");
    root.text(key(1), "AppID", "{aaaa0000-0000-4000-8000-000000000001}");
    // 2: local server only, insertable by key, programmable by category.
    root.text(key(2) + "\\LocalServer32", "", "\"" + exe + "\" /automation");
    root.key(key(2) + "\\Insertable");
    root.key(key(2) + "\\Implemented Categories\\" + kCatProgrammable);
    // The AppID is a subkey here but a value of the class key in class 1; both forms are read.
    root.text(key(2) + "\\AppID", "", "{aaaa0000-0000-4000-8000-000000000002}");
    // 3: both servers, apartment, a control by its second category.
    root.text(key(3) + "\\InprocServer32", "", dll);
    root.text(key(3) + "\\InprocServer32", "ThreadingModel", "Apartment");
    root.text(key(3) + "\\LocalServer32", "", exe);
    root.key(key(3) + "\\Implemented Categories\\" + kCatControl2);
    // 4: no server at all.
    root.text(key(4), "", "Serverless");
    // Being a control is not enough: without a server the class is left out of the walks and has
    // no full entry.
    root.key(key(4) + "\\Control");
    // 5..8: the other threading models and categories.
    root.text(key(5) + "\\InprocServer32", "", dll);
    root.text(key(5) + "\\InprocServer32", "ThreadingModel", "Free");
    root.key(key(5) + "\\Implemented Categories\\" + kCatDocObject);
    root.text(key(6) + "\\InprocServer32", "", dll);
    root.text(key(6) + "\\InprocServer32", "ThreadingModel", "neutral");
    root.key(key(6) + "\\Implemented Categories\\" + kCatInsertable);
    // This file does not exist, which must not hide the class or change its registered path beyond
    // the case.
    root.text(key(7) + "\\InprocServer32", "", "C:\\Missing\\Gone.dll");
    root.text(key(7) + "\\InprocServer32", "ThreadingModel", "Single");
    root.key(key(7) + "\\Implemented Categories\\" + kCatControl1);
    root.text(key(8) + "\\InprocServer32", "", dll);
    // No ThreadingModel value at all reads as model 0, unlike the unrecognised "Single" of class
    // 7, which leaves the field alone.
    root.key(key(8) + "\\Programmable");
  }

  // Returns the numbers of the classes in the order the walk gives them. The zeroed record starts
  // a new walk, and the bound of 100 keeps a faulty one from running forever.
  std::vector<int> walk(DWORD filter) {
    KorComClassEntry rec;
    std::memset(&rec, 0, sizeof rec);
    std::vector<int> out;
    for (int guard = 0; guard < 100; ++guard) {
      // A value no call would leave by chance, so that the 0 checked after the loop shows the last
      // call cleared it.
      SetLastError(0xDEADBEEF);
      if (!KorEnumComObjects(&rec, filter)) break;
      EXPECT_NE(rec.cursor, 0u);
      for (int n = 1; n <= 8; ++n)
        if (cls(n) == rec.class_id) out.push_back(n);
    }
    // The end of the list is FALSE with last error 0, which tells it apart from a failure.
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(rec.cursor, 0u) << "the class walk ends itself";
    return out;
  }

  testing_support::TempDir dir;
  std::string dll, exe;
  ScratchRoot root{HKEY_CLASSES_ROOT};
};

// Class 3 has both servers but appears only under filter 2, since the in-process server takes
// precedence. Class 4 appears under no filter, not even 0x40000, although it has a Control key.
TEST_F(ComTree, ClassWalkByFilter) {
  const struct {
    DWORD filter;
    std::vector<int> classes;
  } rows[] = {
      {0, {1, 2, 3, 5, 6, 7, 8}},       {0x7, {1, 2, 3, 5, 6, 7, 8}},  // not a filter: everything
      {1, {2}},                         {2, {1, 3, 5, 6, 7, 8}},
      {0x40000, {1, 3, 7}},             {0x10000, {2, 6}},
      {0x20000, {2, 8}},                {0x80000, {5}},
  };
  for (const auto& r : rows) EXPECT_EQ(walk(r.filter), r.classes) << "filter " << r.filter;
}

TEST_F(ComTree, ClassWalkFillsIdServerAndFlagOnly) {
  KorComClassEntry rec;
  // Garbage everywhere but in the cursor: fields found cleared were cleared by the call. The
  // cursor must be 0, as any other value stands for a walk already open.
  std::memset(&rec, 0xAB, sizeof rec);
  rec.cursor = 0;
  ASSERT_TRUE(KorEnumComObjects(&rec, 1));
  EXPECT_EQ(std::string(rec.class_id), cls(2));
  EXPECT_EQ(std::string(rec.server), lower(exe)) << "command line reduced to the file, lower case";
  // Class 2 is also insertable and programmable, but the walk does not report that;
  // KorGetFullClassEntry does.
  EXPECT_EQ(rec.flags, DWORD{KOR_COM_LOCAL_SERVER});
  EXPECT_EQ(rec.threading_model, 0u);
  EXPECT_EQ(rec.prog_id[0], 0) << "the record's data part is cleared";
  // The walk stopped after one record, so the caller has to end it.
  EXPECT_TRUE(KorEndEnumComObjects(&rec));
  EXPECT_EQ(rec.cursor, 0u);
  EXPECT_FALSE(KorEndEnumComObjects(nullptr));
  SetLastError(0);
  EXPECT_FALSE(KorEnumComObjects(nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

// Each text is longer than its field. The version "1234567890.12" keeps its first nine characters,
// and the type library and AppID keep 38, the length of an id with braces.
TEST_F(ComTree, LongTextsAreCutToTheirFields) {
  const std::string key = "CLSID\\" + cls(9);
  root.text(key, "", std::string(300, 'd'));
  root.text(key + "\\InprocServer32", "", dll);
  root.text(key + "\\ProgID", "", std::string(100, 'p'));
  root.text(key + "\\VersionIndependentProgID", "", std::string(100, 'v'));
  root.text(key + "\\Version", "", "1234567890.12");
  root.text(key + "\\TypeLib", "", std::string(60, 't'));
  root.text(key, "AppID", std::string(60, 'a'));
  KorComClassEntry rec;
  // With a nonzero fill, a text cut without its terminating zero would run on into the pattern and
  // fail its comparison.
  std::memset(&rec, 0x5A, sizeof rec);
  std::memset(rec.class_id, 0, sizeof rec.class_id);
  std::strcpy(rec.class_id, cls(9).c_str());
  rec.threading_model = 0;
  rec.flags = 0;
  ASSERT_TRUE(KorGetFullClassEntry(&rec));
  EXPECT_EQ(std::string(rec.description), std::string(128, 'd'));
  EXPECT_EQ(std::string(rec.prog_id), std::string(39, 'p'));
  EXPECT_EQ(std::string(rec.version_independent_prog_id), std::string(39, 'v'));
  EXPECT_EQ(std::string(rec.version), "123456789");
  // The two ids are put in upper case as well as cut; the program ids above keep their case.
  EXPECT_EQ(std::string(rec.type_lib), std::string(38, 'T'));
  EXPECT_EQ(std::string(rec.app_id), std::string(38, 'A'));
  EXPECT_EQ(rec.threading_model, 0u) << "the next field is untouched by the texts before it";
  EXPECT_EQ(rec.misc_status, 0x5A5A5A5A) << "a missing MiscStatus leaves its field";
}

// The position lives in the record's cursor. Filter 2 passes over class 2, so the second call
// gives class 3. Ending the walk zeroes the cursor, which lets the same record start again without
// being cleared.
TEST_F(ComTree, WalkResumesEndsEarlyAndRestarts) {
  KorComClassEntry rec;
  std::memset(&rec, 0, sizeof rec);
  ASSERT_TRUE(KorEnumComObjects(&rec, 2));
  EXPECT_EQ(std::string(rec.class_id), cls(1));
  ASSERT_TRUE(KorEnumComObjects(&rec, 2));
  EXPECT_EQ(std::string(rec.class_id), cls(3));
  EXPECT_TRUE(KorEndEnumComObjects(&rec));
  ASSERT_TRUE(KorEnumComObjects(&rec, 2));
  EXPECT_EQ(std::string(rec.class_id), cls(1)) << "a new walk starts from the first class";
  EXPECT_TRUE(KorEndEnumComObjects(&rec));
}

TEST_F(ComTree, FullClassEntries) {
  // Expected values per class; the misc fields stand for the MiscStatus text itself and its
  // subkeys 1 and 32.
  struct Want {
    int n;
    DWORD flags, model;
    const char *app_id, *type_lib, *prog_id;
    int misc, misc1, misc32;
  } rows[] = {
      {1, KOR_COM_INPROC_SERVER | KOR_COM_CONTROL, 2, "{AAAA0000-0000-4000-8000-000000000001}",
       "{5E0A1C00-1234-4A5B-9C0D-00000000A001}", "Suite.Control.1", 131473, 17, -5},
      {2, KOR_COM_LOCAL_SERVER | KOR_COM_INSERTABLE | KOR_COM_PROGRAMMABLE, 99,  // local: not read
       "{AAAA0000-0000-4000-8000-000000000002}", "", "", 0, 0, 0},
      {3, KOR_COM_INPROC_SERVER | KOR_COM_CONTROL, 1, "", "", "", 0, 0, 0},
      {5, KOR_COM_INPROC_SERVER | KOR_COM_DOCUMENT_OBJECT, 3, "", "", "", 0, 0, 0},
      {6, KOR_COM_INPROC_SERVER | KOR_COM_INSERTABLE, 4, "", "", "", 0, 0, 0},
      {7, KOR_COM_INPROC_SERVER | KOR_COM_CONTROL, 99, "", "", "", 0, 0, 0},  // "Single": left as it was
      {8, KOR_COM_INPROC_SERVER | KOR_COM_PROGRAMMABLE, 0, "", "", "", 0, 0, 0},
  };
  for (const auto& w : rows) {
    SCOPED_TRACE(w.n);
    KorComClassEntry rec;
    std::memset(&rec, 0, sizeof rec);
    std::strcpy(rec.class_id, cls(w.n).c_str());
    // A marker that no model uses: it survives where the model is not read (class 2) or not
    // recognised (class 7), while a missing value overwrites it with 0 (class 8).
    rec.threading_model = 99;
    SetLastError(0xDEADBEEF);
    ASSERT_TRUE(KorGetFullClassEntry(&rec));
    EXPECT_EQ(GetLastError(), 0u);
    // Only one server flag is ever set in these rows: class 3 reports the in-process server and
    // not its local one.
    EXPECT_EQ(rec.flags, w.flags);
    EXPECT_EQ(rec.threading_model, w.model);
    EXPECT_STREQ(rec.app_id, w.app_id);
    EXPECT_STREQ(rec.type_lib, w.type_lib);
    EXPECT_STREQ(rec.prog_id, w.prog_id);
    EXPECT_EQ(rec.misc_status, w.misc);
    EXPECT_EQ(rec.misc_status_1, w.misc1);
    EXPECT_EQ(rec.misc_status_32, w.misc32);
    // No class registers subkey 2, so this is the 0 from the memset.
    EXPECT_EQ(rec.misc_status_2, 0);
  }
  KorComClassEntry one;
  std::memset(&one, 0, sizeof one);
  std::strcpy(one.class_id, cls(1).c_str());
  ASSERT_TRUE(KorGetFullClassEntry(&one));
  EXPECT_STREQ(one.description, "In-process control");
  EXPECT_STREQ(one.version, "1.0");
  EXPECT_STREQ(one.version_independent_prog_id, "Suite.Control");
  EXPECT_EQ(std::string(one.server), lower(dll));
  KorComClassEntry seven;
  std::memset(&seven, 0, sizeof seven);
  std::strcpy(seven.class_id, cls(7).c_str());
  ASSERT_TRUE(KorGetFullClassEntry(&seven));
  EXPECT_STREQ(seven.server, "c:\\missing\\gone.dll") << "a server that is not there keeps its registered path";

  KorComClassEntry none;
  std::memset(&none, 0, sizeof none);
  std::strcpy(none.class_id, cls(4).c_str());
  // A class without a server is FALSE with last error 0; only the null record below counts as a
  // wrong parameter.
  EXPECT_FALSE(KorGetFullClassEntry(&none));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_FALSE(KorGetFullClassEntry(nullptr));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

// A copy of one record's texts, needed because the walk reuses a single record. Library, version
// and locale together identify a record, so they alone decide the order.
struct Lib {
  std::string id, version, locale, file, description, flags, help_dir;
  bool operator<(const Lib& o) const { return std::tie(id, version, locale) < std::tie(o.id, o.version, o.locale); }
};

// Walks all libraries, or with a class only those of the library it names. Both walks must end the
// same way: FALSE, last error 0 and a zero cursor.
std::vector<Lib> type_libraries(const KorComClassEntry* cls = nullptr) {
  KorTypeLibEntry rec;
  std::memset(&rec, 0, sizeof rec);
  std::vector<Lib> out;
  for (int guard = 0; guard < 100; ++guard) {
    SetLastError(0xDEADBEEF);
    const BOOL ok = cls ? KorGetComTypeLibrariesFromClass(cls, &rec) : KorEnumComTypeLibraries(&rec);
    if (!ok) break;
    out.push_back({rec.type_lib, rec.version, rec.locale, rec.file, rec.description, rec.flags, rec.help_dir});
  }
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(rec.cursor, 0u);
  return out;
}

TEST_F(ComTree, TypeLibrariesByVersionAndLocale) {
  // Registered by the platform into the scratch tree, in three registrations.
  const char* files[] = {"kor_fixture_v10_0.tlb", "kor_fixture_v10_409.tlb", "kor_fixture_v25_0.tlb"};
  for (const char* f : files) {
    std::wstring w;
    // The cast to unsigned char keeps a byte above 0x7F from being sign-extended into a wrong wide
    // character.
    for (char c : bin_file(f)) w += static_cast<wchar_t>(static_cast<unsigned char>(c));
    ITypeLib* tl = nullptr;
    // REGKIND_NONE loads without registering, so the explicit RegisterTypeLib call is what writes
    // to the tree.
    ASSERT_EQ(LoadTypeLibEx(w.c_str(), REGKIND_NONE, &tl), S_OK) << f;
    ASSERT_EQ(RegisterTypeLib(tl, w.data(), nullptr), S_OK) << f;
    tl->Release();
  }
  const std::string lib = "TypeLib\\{BBBB0000-0000-4000-8000-000000000001}";
  root.text(lib + "\\3.0", "", "Hand-made");
  root.text(lib + "\\3.0\\9\\win32", "", "C:\\Other\\Lib.TLB");
  // The odd case shows that the name is matched without regard to case, both when its value is
  // read and when it is kept out of the locales.
  root.text(lib + "\\3.0\\FlAgS", "", "2");
  root.text(lib + "\\3.0\\HelpDir", "", "C:\\Help");

  auto got = type_libraries();
  // Sorting makes the checks independent of the walk's order: 1.0 with locales 0 and 409, then
  // 2.5, then the hand-made library, whose id sorts last.
  std::sort(got.begin(), got.end());
  const std::string fixture = "{5E0A1C00-1234-4A5B-9C0D-00000000A001}";
  ASSERT_EQ(got.size(), 4u) << "one record per library, version and locale; flags and helpdir are no locales";
  EXPECT_EQ(got[0].id, fixture);
  EXPECT_EQ(got[0].version, "1.0");
  EXPECT_EQ(got[0].locale, "0");
  EXPECT_EQ(got[0].file, lower(bin_file(files[0])));
  EXPECT_EQ(got[0].description, "Suite fixture library");
  EXPECT_EQ(got[1].version, "1.0");
  EXPECT_EQ(got[1].locale, "409");
  EXPECT_EQ(got[1].file, lower(bin_file(files[1])));
  EXPECT_EQ(got[2].version, "2.5");
  EXPECT_EQ(got[3].id, "{BBBB0000-0000-4000-8000-000000000001}");
  EXPECT_EQ(got[3].file, "c:\\other\\lib.tlb");
  EXPECT_EQ(got[3].flags, "2");
  // The help directory keeps its case, whereas the file path above is put in lower case.
  EXPECT_EQ(got[3].help_dir, "C:\\Help");
  EXPECT_EQ(got[3].description, "Hand-made");

  // Class 1 names the fixture library (in lower case).
  KorComClassEntry one;
  std::memset(&one, 0, sizeof one);
  std::strcpy(one.class_id, cls(1).c_str());
  ASSERT_TRUE(KorGetFullClassEntry(&one));
  auto mine = type_libraries(&one);
  // Three of the four records: the hand-made library has another id.
  ASSERT_EQ(mine.size(), 3u);
  for (const auto& l : mine) EXPECT_EQ(l.id, fixture);
  KorTypeLibEntry rec;
  std::memset(&rec, 0, sizeof rec);
  ASSERT_TRUE(KorGetComTypeLibrariesFromClass(&one, &rec));
  EXPECT_NE(rec.cursor, 0u);
  EXPECT_TRUE(KorEndComTypeLibrariesFromClass(&one, &rec));
  EXPECT_EQ(rec.cursor, 0u);
  EXPECT_FALSE(KorEndComTypeLibrariesFromClass(&one, nullptr));
  // The cursor is already 0 here, so ending a walk that is not open still succeeds.
  EXPECT_TRUE(KorEndEnumComTypeLibraries(&rec));
}

// Each AppID key name is looked up as a class id, and the record takes that class's server. Of the
// five entries only classes 2, 3 and 5 give a record. Class 3 reports its local server, the
// opposite of the choice in the class walk.
TEST_F(ComTree, AppIdsWithServers) {
  root.key("AppID\\" + cls(2));                 // a local server
  // Stored in lower case but expected under cls(3), so the walk must return the id in upper case.
  root.key("AppID\\" + lower(cls(3)));          // both: the local server comes first here
  root.key("AppID\\server.exe");                 // a program-name entry, not a class
  root.key("AppID\\" + cls(4));                 // a class without a server
  root.key("AppID\\" + cls(5));                 // in-process only
  KorModuleFile rec;
  std::memset(&rec, 0, sizeof rec);
  // A marker to show that the walk leaves this field alone.
  rec.found = 7;
  std::map<std::string, std::string> got;  // AppID -> full path
  std::map<std::string, std::string> names;
  while (KorEnumComDistObjects(&rec)) {
    got[rec.app_id] = rec.full_path;
    names[rec.app_id] = rec.module_name;
  }
  EXPECT_EQ(GetLastError(), 0u);
  // Unlike the class and type library walks, this one does not end itself: a further call just
  // answers FALSE again, and the caller must end it to clear the state.
  EXPECT_NE(rec.enum_state, 0u) << "the AppID walk stays open";
  EXPECT_FALSE(KorEnumComDistObjects(&rec));
  EXPECT_TRUE(KorEndEnumComDistObjects(&rec));
  EXPECT_EQ(rec.enum_state, 0u);
  EXPECT_EQ(rec.found, 7u);
  const std::map<std::string, std::string> want = {
      {cls(2), kortest::backslashes(exe)}, {cls(3), kortest::backslashes(exe)}, {cls(5), dll}};
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [id, path] : want) {
    ASSERT_TRUE(got.count(id)) << id;
    // Both sides are folded because the case of the full path is not part of this check; the
    // module names below must be in lower case.
    EXPECT_EQ(lower(got[id]), lower(path)) << id;
  }
  EXPECT_EQ(names[cls(2)], "server.exe");
  EXPECT_EQ(names[cls(5)], "fixture server.dll");
}
}  // namespace
