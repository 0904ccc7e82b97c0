// kordump beyond one file's tables: each file's version information, the COM
// registry, the registry's lists of executables, the running processes and where a
// file runs. The tool is run beside the test program; its JSON is read whole, and
// what it lists is compared with what the tests put in place and with korlib's own
// walks in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fixtures/version_builder.h"
#include "korlib/json_lite.h"
#include "korlib/kor_util.h"
#include "korlib/running_helpers.h"

using kortest::Json;

namespace {
// Path of a file in the test program's own folder, which is also where the kordump helper looks
// for the tool. The + 1 keeps the final backslash.
std::string bin_file(const char* name) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string p = exe;
  return p.substr(0, p.find_last_of('\\') + 1) + name;
}

// kordump's JSON document for `args`, which must succeed.
Json dump_json(const std::string& args, DWORD want_exit = 0) {
  // The helper collects standard error in the same text as standard output, so a message printed
  // beside the JSON ends up in what is parsed here.
  const kortest::ToolRun r = kortest::kordump("--json " + args);
  EXPECT_EQ(r.exit_code, want_exit) << r.out.substr(0, 2000);
  Json j;
  kortest::JsonReader reader(r.out);
  // The checks are EXPECT because ASSERT needs a function that returns void. A failed run
  // therefore still returns a document, and the caller's own checks go on to fail. The message
  // shows 400 characters, starting up to 200 before the place where parsing stopped.
  EXPECT_TRUE(reader.parse(j)) << "not JSON at " << reader.where() << ": "
                               << r.out.substr(reader.where() > 200 ? reader.where() - 200 : 0, 400);
  EXPECT_EQ(j["schema_version"].integer(), 1);
  return j;
}

// The rows of a table, checked for the table's shape.
const std::vector<Json>& rows(const Json& table, const char* what) {
  EXPECT_EQ(table.kind, Json::kObject) << what;
  EXPECT_EQ(table["cut"].kind, Json::kBool) << what;
  // The key must be there even when nothing went wrong; its value is then null, which callers test
  // with is_null.
  EXPECT_TRUE(table.has("error")) << what;
  // Refers into the document, so the caller has to keep the parsed Json in a variable for as long
  // as it uses the rows.
  return table["rows"].items;
}

std::vector<std::string> texts(const Json& list) {
  std::vector<std::string> out;
  for (const Json& j : list.items) out.push_back(j.str);
  return out;
}

TEST(KordumpSystem, VersionInformationOfAFile) {
  // kor_version_fixture.dll: English in code page 1200 with every value, German in
  // 1252 with two (helpers/version_fixture.rc).
  const Json j = dump_json("\"" + bin_file("kor_version_fixture.dll") + "\"");
  const Json& f = j["files"][0];
  const Json& v = f["version"];
  EXPECT_EQ(v["file_version"].str, "4.3.2.1");
  EXPECT_EQ(v["product_version"].str, "8.7.6.5");
  // The signature that the Windows headers define for a fixed version block.
  EXPECT_EQ(v["signature"].integer(), 0xFEEF04BD);
  // 0x0A is 0x02 (prerelease) plus 0x08 (private build), which gives the two names below in that
  // order.
  EXPECT_EQ(v["flags"].integer(), 0x0A);
  EXPECT_EQ(texts(v["flags_names"]), (std::vector<std::string>{"VS_FF_PRERELEASE", "VS_FF_PRIVATEBUILD"}));
  // 0x40004 combines 0x40000 for NT with 0x4 for 32-bit Windows.
  EXPECT_EQ(v["os"].integer(), 0x40004);
  EXPECT_EQ(v["os_name"].str, "Win32 NT");
  EXPECT_EQ(v["type"].integer(), 2);
  EXPECT_EQ(v["type_name"].str, "Dynamic Link Library");
  // A zero date means none was set, so date_utc must be left out instead of showing the year 1601.
  EXPECT_EQ(v["date"].integer(), 0);
  EXPECT_FALSE(v.has("date_utc"));

  const auto& tr = rows(f["version_translations"], "translations");
  ASSERT_EQ(tr.size(), 2u);
  EXPECT_EQ(tr[0]["language"].integer(), 0x0409);
  EXPECT_EQ(tr[0]["code_page"].integer(), 1200);
  EXPECT_EQ(tr[0]["code_page_name"].str, "Unicode");
  EXPECT_EQ(tr[1]["language"].integer(), 0x0407);
  EXPECT_EQ(tr[1]["code_page_name"].str, "Windows, Multilingual");
  // The name of a language depends on the system, so the expected text is asked of Windows here
  // and not written into the test.
  char german[128] = {};
  VerLanguageNameA(0x0407, german, sizeof german);
  EXPECT_EQ(tr[1]["language_name"].str, german);

  // Each translation's own values: korlib keeps a value once read for its index,
  // so the German ones show only when that cache is emptied between translations.
  std::vector<std::string> got;
  for (const Json& r : rows(f["version_values"], "values"))
    got.push_back(std::to_string(r["translation"].integer()) + " " + r["name"].str + "=" + r["value"].str);
  // The leading number is the translation's position in the table above: 0 for English, 1 for
  // German. There are 12 English and 2 German values, the 14 that the text form's heading gives
  // further down. German names without a value get no row.
  const std::vector<std::string> want = {
      "0 FileDescription=Version fixture", "0 ProductName=Suite tests", "0 CompanyName=Test bench",
      "0 FileVersion=4.3.2.1", "0 ProductVersion=8.7.6.5", "0 LegalCopyright=none",
      "0 LegalTrademarks=none either", "0 Comments=built by the tests", "0 InternalName=kor_version_fixture",
      "0 OriginalFilename=kor_version_fixture.dll", "0 PrivateBuild=private", "0 SpecialBuild=special",
      "1 FileDescription=Versionsbeispiel", "1 CompanyName=Pruefstand"};
  EXPECT_EQ(got, want);

  // The row limit cuts the values like any table; the text form shows them too.
  const Json cut = dump_json("--max=3 \"" + bin_file("kor_version_fixture.dll") + "\"");
  // With a limit of 3, the 14 values are cut while the 2 translations still fit, so the flag
  // belongs to each table and not to the file.
  EXPECT_EQ(rows(cut["files"][0]["version_values"], "cut values").size(), 3u);
  EXPECT_TRUE(cut["files"][0]["version_values"]["cut"].b);
  EXPECT_FALSE(cut["files"][0]["version_translations"]["cut"].b);
  const std::string t = kortest::kordump("\"" + bin_file("kor_version_fixture.dll") + "\"").out;
  for (const char* s : {"\n  version\n    file version     4.3.2.1\n", "  version values (14)\n", "Pruefstand\n",
                        "0x0000000A (VS_FF_PRERELEASE VS_FF_PRIVATEBUILD)", "1252 (Windows, Multilingual)"})
    EXPECT_NE(t.find(s), std::string::npos) << s << "\n" << t;
}

// Kept out of line: inlined, the fixture's default translation list trips a false
// "may be used uninitialized" in this compiler.
[[gnu::noinline]] fixtures::Bytes dated_dll() {
  fixtures::VerInfo v;
  // The upper half of a FILETIME, which counts 100 ns steps from 1601. One unit here is about
  // 429.5 seconds, so 0x01D2C1E4, or 30589412 units, is some 416.3 years, which falls in 2017. The
  // lower half adds little more than 7 minutes at most and cannot change the year.
  v.fixed.date_high = 0x01D2C1E4;  // in 2017
  // The table's name is language 0409 followed by code page 04b0, which is 1200. The second
  // translation, 0x040C with 437, is declared without a table of strings.
  v.tables = {{"040904b0", {{"Comments", "Only in Unicode"}}}};
  v.translations = {{0x0409, 1200}, {0x040C, 437}};
  return fixtures::pe_with_version(fixtures::version_block(v));
}
[[gnu::noinline]] fixtures::Bytes rootless_dll() {
  fixtures::VerInfo v;
  // Leaves out the fixed block, so that the version resource is present but its root item cannot
  // be read.
  v.with_fixed = false;
  return fixtures::pe_with_version(fixtures::version_block(v));
}

TEST(KordumpSystem, VersionBlocksKorlibCannotReadAndFilesWithoutOne) {
  kortest::TempFile with_date(dated_dll(), "dated.dll");
  kortest::TempFile without_root(rootless_dll(), "rootless.dll");
  // One run for the three files; their reports are told apart below by position.
  const Json j = dump_json("\"" + with_date.path() + "\" \"" + without_root.path() + "\" \"" +
                           kortest::sample("pe/tiny.exe") + "\"");
  const Json& d = j["files"][0];
  EXPECT_EQ(d["version"]["date_utc"].str.substr(0, 4), "2017");
  const auto& tr = rows(d["version_translations"], "dated translations");
  ASSERT_EQ(tr.size(), 2u);
  // Either form is accepted for a code page without a name.
  EXPECT_TRUE(tr[1]["code_page_name"].is_null() || tr[1]["code_page_name"].str.empty());
  const auto& values = rows(d["version_values"], "dated values");
  ASSERT_EQ(values.size(), 1u);  // 437 has no block of its own
  EXPECT_EQ(values[0]["value"].str, "Only in Unicode");

  const Json& r = j["files"][1];
  // A version resource that cannot be read is reported: there is no version object, but the
  // translations table is present, empty and with its error.
  EXPECT_FALSE(r.has("version"));
  EXPECT_EQ(r["version_translations"]["error"]["code"].integer(), KOR_ERROR_VERSION_ITEM);
  EXPECT_TRUE(rows(r["version_translations"], "rootless").empty());

  const Json& plain = j["files"][2];
  EXPECT_EQ(plain["format"].str, "PE");
  // A file with no version resource has none of the three keys, unlike the unreadable one above.
  EXPECT_FALSE(plain.has("version") || plain.has("version_translations") || plain.has("version_values"));
}

TEST(KordumpSystem, ProcessesListAHelperWithItsModulesAndThread) {
  kortest::Helpers h;
  // Start returns the new process's id, with 0 for a failure.
  const DWORD pid = h.start();
  ASSERT_NE(pid, 0u);
  const Json j = dump_json("--processes");
  EXPECT_TRUE(j["files"].items.empty()) << "no file is inspected unless named";
  const Json& run = j["running"];
  const auto& procs = rows(run["processes"], "processes");
  // Found by process id, since a helper of the same name may be running for another test.
  const auto p = std::find_if(procs.begin(), procs.end(), [&](const Json& r) { return r["process_id"].integer() == pid; });
  ASSERT_NE(p, procs.end());
  // The listed paths are in lower case, so the expected ones are lowered before comparing.
  EXPECT_EQ((*p)["exe_path"].str, kortest::lower(h.exe()));
  EXPECT_EQ((*p)["file_name"].str, "kor_helper.exe");
  // The helper is started directly by this process, which makes the test program its parent.
  EXPECT_EQ((*p)["parent_process_id"].integer(), GetCurrentProcessId());
  EXPECT_EQ((*p)["thread_count"].integer(), 1);
  std::set<std::string> modules;
  // The table covers the modules of the other processes too, so it is narrowed to the helper's
  // before looking for the program and its DLL.
  for (const Json& m : rows(run["modules"], "modules"))
    if (m["process_id"].integer() == pid) modules.insert(m["module_path"].str);
  EXPECT_TRUE(modules.count(kortest::lower(h.exe())));
  EXPECT_TRUE(modules.count(kortest::lower(h.dll())));
  // The threads table has to agree with the thread_count of 1 in the helper's process row.
  int threads = 0;
  for (const Json& t : rows(run["threads"], "threads"))
    if (t["owner_process_id"].integer() == pid) {
      ++threads;
      EXPECT_EQ(t["priority_class_name"].str, "normal");
      EXPECT_EQ(t["relative_priority"].kind, Json::kNumber);
    }
  EXPECT_EQ(threads, 1);

  const std::string t = kortest::kordump("--processes").out;
  // Position 0: with no file named, the text begins with this heading.
  EXPECT_EQ(t.find("running processes\n"), 0u) << t.substr(0, 300);
  EXPECT_NE(t.find(kortest::lower(h.dll())), std::string::npos);
  // One row per table with --max=1, each cut: there are more.
  const Json one = dump_json("--processes --max=1");
  // The test program, the tool and the helper are all running, so a limit of 1 is sure to leave
  // processes, modules and threads out.
  for (const char* table : {"processes", "modules", "threads"}) {
    EXPECT_EQ(rows(one["running"][table], table).size(), 1u) << table;
    EXPECT_TRUE(one["running"][table]["cut"].b) << table;
  }
}

TEST(KordumpSystem, WhereFindsEveryInstance) {
  kortest::Helpers h, idle;  // idle's copies never run
  // Two instances of one program, so a search that stops at the first match fails the comparisons
  // with `both`.
  const DWORD a = h.start(), b = h.start();
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  // Mixes the two spellings of the option and repeats it; the results are expected in the order
  // given.
  const Json j = dump_json("--where \"" + h.exe() + "\" --where=\"" + h.dll() + "\" --where \"" + idle.exe() + "\"");
  const auto& where = j["where"].items;
  ASSERT_EQ(where.size(), 3u);
  // Gathers ids into a set, so neither the order of the rows nor a repeated id matters.
  auto pids = [](const Json& table, const char* key) {
    std::set<long long> s;
    for (const Json& r : table["rows"].items) s.insert(r[key].integer());
    return s;
  };
  const std::set<long long> both = {a, b};

  const Json& exe = where[0];
  EXPECT_EQ(exe["file"].str, h.exe());
  EXPECT_TRUE(exe["loaded"].b);
  // A program's file is found as a process, while the DLL below is found as a 32-bit module and
  // has an empty process table.
  EXPECT_EQ(exe["loaded_as"].integer(), KOR_LOADED_PROCESS);
  EXPECT_EQ(exe["loaded_as_name"].str, "process");
  EXPECT_EQ(pids(exe["processes"], "process_id"), both);
  EXPECT_TRUE(rows(exe["tasks"], "tasks").empty());
  EXPECT_TRUE(rows(exe["modules_16"], "16-bit modules").empty());

  const Json& dll = where[1];
  EXPECT_TRUE(dll["loaded"].b);
  EXPECT_EQ(dll["loaded_as"].integer(), KOR_LOADED_MODULE32);
  EXPECT_TRUE(rows(dll["processes"], "dll processes").empty());
  // The DLL is loaded in both helpers, so its modules table must name both processes.
  EXPECT_EQ(pids(dll["modules"], "process_id"), both);
  for (const Json& m : dll["modules"]["rows"].items) EXPECT_EQ(m["module_path"].str, kortest::lower(h.dll()));

  // Not being loaded is a result and not a failure: loaded is false, loaded_as is null, there is
  // no loaded_error, and the tables are present, empty and without an error.
  const Json& nowhere = where[2];
  EXPECT_FALSE(nowhere["loaded"].b);
  EXPECT_TRUE(nowhere["loaded_as"].is_null());
  EXPECT_FALSE(nowhere.has("loaded_error"));
  for (const char* table : {"processes", "modules", "tasks", "modules_16"}) {
    EXPECT_TRUE(rows(nowhere[table], table).empty()) << table;
    EXPECT_TRUE(nowhere[table]["error"].is_null()) << table;
  }

  // Text; a file that is not there fails the run and says so.
  const kortest::ToolRun t = kortest::kordump("--where \"" + h.exe() + "\" --where Z:\\no\\such.exe");
  // The missing file decides the exit code, but the report on the running one must still be
  // printed.
  EXPECT_EQ(t.exit_code, 1u);
  EXPECT_NE(t.out.find("where " + h.exe() + " runs\n  format     PE\n  loaded     yes\n  loaded as  1 (process)\n"),
            std::string::npos)
      << t.out;
  EXPECT_NE(t.out.find("  processes (2)\n"), std::string::npos);
  EXPECT_NE(t.out.find("kordump: --where Z:\\no\\such.exe: no such file (error 0x3 ERROR_PATH_NOT_FOUND)"), std::string::npos) << t.out;
}

// Keys and values made for one test in the prefix's registry, removed afterwards
// (each key from the first part of its path that did not exist before).
class RegistryEntries {
public:
  // Values go first, while their keys can still be opened, then the created keys with everything
  // below them. Both lists are undone backwards, so a key made inside an earlier one goes before
  // it. A key that no longer opens is skipped.
  ~RegistryEntries() {
    for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
      HKEY k = nullptr;
      if (RegOpenKeyExA(it->root, it->key.c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) continue;
      RegDeleteValueA(k, it->name.c_str());
      RegCloseKey(k);
    }
    for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) RegDeleteTreeA(it->root, it->key.c_str());
  }
  // Sets one string value, creating the key when needed; an empty name means the key's default
  // value. ASSERT leaves only this function, so a test must look at HasFatalFailure after its
  // calls.
  void text(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
    make(root, key);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(root, key.c_str(), 0, KEY_SET_VALUE, &k), ERROR_SUCCESS) << key;
    // The size counts the terminating null, as REG_SZ data should include it.
    ASSERT_EQ(RegSetValueExA(k, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(k);
    // A default value is not recorded: it goes together with its key when that key was made here.
    if (!name.empty()) values_.push_back({root, key, name});
  }

private:
  // Where a key or value is; name stays empty for a key.
  struct Place {
    HKEY root;
    std::string key, name;
  };
  // Finds the first part of the path that does not exist, records it for removal and then creates
  // the whole path. For CLSID\{X}\InprocServer32 with only CLSID present, it tries CLSID, then
  // CLSID\{X}, and records the latter; deleting that tree later takes InprocServer32 with it and
  // leaves CLSID alone. If the whole path exists, nothing is recorded.
  void make(HKEY root, const std::string& key) {
    for (std::size_t at = 0; at != std::string::npos;) {
      // After the last part find gives npos, for which substr returns the full key, and the loop
      // condition then ends the search.
      at = key.find('\\', at + 1);
      const std::string part = key.substr(0, at);
      HKEY k = nullptr;
      if (RegOpenKeyExA(root, part.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
        RegCloseKey(k);
        continue;
      }
      keys_.push_back({root, part, {}});
      break;
    }
    HKEY k = nullptr;
    // Creates the missing parts in between as well. A failure shows up in text(), whose own
    // opening of the key is asserted.
    RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (k) RegCloseKey(k);
  }
  std::vector<Place> keys_, values_;
};

// Makes an id in the form of a GUID from n, the low 16 bits of the process id and the tick count.
// n keeps ids made within the same tick apart and must have at most two digits: 1 gives C0FFEE01,
// the 8 digits of the first group. The decimal tick count is valid there because its digits are
// hex digits too.
std::string unique_id(int n) {
  char b[64];
  wsprintfA(b, "{C0FFEE%02d-%04X-4000-8000-%012lu}", n, static_cast<unsigned>(GetCurrentProcessId() & 0xFFFF),
            static_cast<unsigned long>(GetTickCount()));
  return b;
}

// Every record of one of korlib's walks in this process, by one text of each.
template <class R, class Next, class End, class Key>
std::vector<std::string> in_process(Next next, End end, Key key) {
  R rec;
  // The walk starts from a zeroed record, and the same record goes to each next call and to end.
  std::memset(&rec, 0, sizeof rec);
  std::vector<std::string> out;
  // The text is taken before the following call reuses the record. The guard stops a walk that
  // does not end by itself.
  for (int guard = 0; guard < 100000 && next(&rec); ++guard) out.push_back(key(rec));
  end(&rec);
  return out;
}

TEST(KordumpSystem, ComListsWhatTheRegistryHolds) {
  const std::string cls = unique_id(1), app = unique_id(2);
  const std::string server = bin_file("kor_version_fixture.dll"), local = kortest::helper_file("kor_helper.exe");
  {
    // Lives in an inner block so that the entries are removed before the last run of the tool,
    // which checks that they are gone.
    RegistryEntries reg;
    const std::string key = "CLSID\\" + cls;
    reg.text(HKEY_CLASSES_ROOT, key, "", "Suite kordump class");
    reg.text(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "", server);
    reg.text(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel", "Apartment");
    reg.text(HKEY_CLASSES_ROOT, key + "\\ProgID", "", "Suite.Kordump.1");
    reg.text(HKEY_CLASSES_ROOT, key + "\\AppID", "", app);
    reg.text(HKEY_CLASSES_ROOT, key + "\\MiscStatus", "", "131473");
    reg.text(HKEY_CLASSES_ROOT, key + "\\MiscStatus\\1", "", "-5");
    // An empty default value: the presence of the key is what sets the PROGRAMMABLE flag expected
    // below.
    reg.text(HKEY_CLASSES_ROOT, key + "\\Programmable", "", "");
    reg.text(HKEY_CLASSES_ROOT, "AppID\\" + app, "", "Suite kordump AppID");
    // The AppID's id also serves as a class id with a local server. That gives the class list a
    // second entry of ours and is where the app_ids row gets its server. The quotes and the
    // -Embedding argument must not appear in the path reported for it.
    reg.text(HKEY_CLASSES_ROOT, "CLSID\\" + app + "\\LocalServer32", "", "\"" + local + "\" -Embedding");
    if (HasFatalFailure()) return;

    const Json j = dump_json("--com");
    const Json& com = j["com"];
    // Row for row what korlib's own walks give here.
    const auto classes = in_process<KorComClassEntry>([](KorComClassEntry* e) { return KorEnumComObjects(e, 0); },
                                                      KorEndEnumComObjects,
                                                      [](const KorComClassEntry& e) { return std::string(e.class_id); });
    std::vector<std::string> listed;
    for (const Json& r : rows(com["classes"], "classes")) listed.push_back(r["class_id"].str);
    // Compares the order as well as the contents, so the tool may neither sort nor drop what the
    // walk returns.
    EXPECT_EQ(listed, classes);
    EXPECT_FALSE(com["classes"]["cut"].b);
    EXPECT_TRUE(com["classes"]["error"].is_null());

    const auto& cr = com["classes"]["rows"].items;
    const auto mine = std::find_if(cr.begin(), cr.end(), [&](const Json& r) { return r["class_id"].str == cls; });
    ASSERT_NE(mine, cr.end());
    EXPECT_EQ((*mine)["description"].str, "Suite kordump class");
    EXPECT_EQ((*mine)["server"].str, kortest::lower(server));
    EXPECT_EQ((*mine)["prog_id"].str, "Suite.Kordump.1");
    EXPECT_EQ((*mine)["app_id"].str, app);
    EXPECT_EQ((*mine)["threading_model"].integer(), KOR_THREADING_APARTMENT);
    EXPECT_EQ((*mine)["threading_model_name"].str, "Apartment");
    EXPECT_EQ(texts((*mine)["flags_names"]), (std::vector<std::string>{"INPROC_SERVER", "PROGRAMMABLE"}));
    EXPECT_EQ((*mine)["misc_status"].integer(), 131473);
    // Checks that the value is treated as signed: read as an unsigned 32-bit number, -5 would come
    // out as 4294967291.
    EXPECT_EQ((*mine)["misc_status_1"].integer(), -5);
    EXPECT_EQ((*mine)["misc_status_1"].str, "-5");
    const auto other = std::find_if(cr.begin(), cr.end(), [&](const Json& r) { return r["class_id"].str == app; });
    ASSERT_NE(other, cr.end());
    EXPECT_EQ(texts((*other)["flags_names"]), (std::vector<std::string>{"LOCAL_SERVER"}));

    // One library can be registered in several versions and locales, so all three fields are
    // needed to identify a row.
    const auto libs = in_process<KorTypeLibEntry>(KorEnumComTypeLibraries, KorEndEnumComTypeLibraries,
                                                  [](const KorTypeLibEntry& e) {
                                                    return std::string(e.type_lib) + " " + e.version + " " + e.locale;
                                                  });
    listed.clear();
    for (const Json& r : rows(com["type_libraries"], "type libraries"))
      listed.push_back(r["type_lib"].str + " " + r["version"].str + " " + r["locale"].str);
    EXPECT_EQ(listed, libs);
    // Two empty lists would be equal too, so the comparison means something only if the walk found
    // a library.
    EXPECT_FALSE(libs.empty());

    bool found = false;
    for (const Json& r : rows(com["app_ids"], "app ids"))
      if (r["app_id"].str == app) {
        found = true;
        // The server column has the bare file name, full_path the whole path.
        EXPECT_EQ(r["server"].str, "kor_helper.exe");
        EXPECT_EQ(kortest::lower(r["full_path"].str), kortest::lower(local));
      }
    EXPECT_TRUE(found);
  }
  // Removed again: kordump no longer lists them.
  const Json after = dump_json("--com --max=1000000");
  for (const Json& r : after["com"]["classes"]["rows"].items) EXPECT_NE(r["class_id"].str, cls);
  for (const Json& r : after["com"]["app_ids"]["rows"].items) EXPECT_NE(r["app_id"].str, app);
}

TEST(KordumpSystem, SourcesListWhatTheRegistryHolds) {
  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string shared = bin_file("kor_version_fixture.dll"), target = kortest::helper_file("kor_helper.exe");
  // The process id in the names keeps these entries apart from those of another run of the tests.
  const std::string app_name = "kordump_test_" + pid + ".exe", driver = "Suite kordump driver " + pid;
  RegistryEntries reg;
  // Under SharedDLLs the path is the name of the value, not its data.
  reg.text(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", shared, "");
  reg.text(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + app_name, "", target);
  reg.text(HKEY_LOCAL_MACHINE, "Software\\ODBC\\ODBCINST.INI\\ODBC Drivers", driver, "Installed");
  // ODBC drivers take two entries: the list above names the driver, and the key of that name gives
  // its file. No such file is created, which is why found is expected to be null below.
  reg.text(HKEY_LOCAL_MACHINE, "Software\\ODBC\\ODBCINST.INI\\" + driver, "Driver", "C:\\Suite\\SuiteDrv.DLL");
  if (HasFatalFailure()) return;

  const Json j = dump_json("--sources");
  const Json& s = j["sources"];
  // Returns the first row with this name in any case, or null. The pointer refers into j, which
  // outlives its uses. The return type is written out because the two return statements have
  // different types.
  auto find = [](const Json& table, const char* what, const std::string& name) -> const Json* {
    for (const Json& r : rows(table, what))
      if (kortest::lower(r["name"].str) == kortest::lower(name)) return &r;
    return nullptr;
  };
  const Json* dll = find(s["shared_dlls"], "shared", "kor_version_fixture.dll");
  ASSERT_TRUE(dll);
  EXPECT_TRUE((*dll)["found"].b);
  EXPECT_EQ(kortest::lower((*dll)["full_path"].str), kortest::lower(shared));
  const Json* app = find(s["app_paths"], "app paths", app_name);
  ASSERT_TRUE(app);
  EXPECT_TRUE((*app)["found"].b);
  EXPECT_EQ(kortest::lower((*app)["full_path"].str), kortest::lower(target));
  // Searched by the driver's file name, not by the name it is registered under.
  const Json* odbc = find(s["odbc_drivers"], "odbc", "suitedrv.dll");
  ASSERT_TRUE(odbc);
  EXPECT_EQ((*odbc)["full_path"].str, "c:\\suite\\suitedrv.dll");
  EXPECT_TRUE((*odbc)["found"].is_null()) << "the walk does not look for the driver's file";

  // Known DLLs as korlib lists them here, rows or the walk's error alike.
  for (DWORD bits32 : {1u, 0u}) {
    const Json& t = s[bits32 ? "known_dlls" : "known_dlls_16"];
    KorModuleFile rec;
    std::memset(&rec, 0, sizeof rec);
    std::vector<std::string> want, got;
    // Clears the error left by earlier calls, so that one read after the loop comes from the walk.
    SetLastError(0);
    while (KorEnumKnownDlls(&rec, bits32)) want.push_back(rec.module_name);
    // Read before the walk is closed, as that call may set an error code of its own.
    const DWORD error = GetLastError();
    KorEndEnumKnownDlls(&rec);
    for (const Json& r : rows(t, "known")) got.push_back(r["name"].str);
    EXPECT_EQ(got, want) << bits32;
    // Whether these lists exist depends on the system, so the tool is held to what the walk did
    // here: the same code if it failed, a null error if it did not.
    if (error) {
      EXPECT_EQ(t["error"]["code"].integer(), error) << bits32;
      // A list this system's registry does not hold is said to be missing.
      if (error == ERROR_FILE_NOT_FOUND)
        EXPECT_EQ(t["error"]["message"].str, "the registry key does not exist on this system") << bits32;
    } else {
      EXPECT_TRUE(t["error"].is_null()) << bits32;
    }
  }
  const std::string text = kortest::kordump("--sources").out;
  EXPECT_EQ(text.find("registry sources\n"), 0u);
  EXPECT_NE(text.find(app_name), std::string::npos);
}

TEST(KordumpSystem, OptionsOfTheSystemLists) {
  struct Case { const char* args; DWORD exit; const char* says; };
  // No file is added here, unlike in the options test for files. "--com=1" and "--processes=yes"
  // are refused because these switches take no value, and "--where=" is told apart from "--where"
  // with nothing after it.
  for (const Case c : {Case{"--where", 2, "--where needs a value"}, Case{"--where=", 2, "--where needs a file name"},
                       Case{"--com=1", 2, "unknown option --com=1"}, Case{"--processes=yes", 2, "unknown option"},
                       Case{"--json-fragment --sources", 2, "--json-fragment takes no"},
                       Case{"--help", 0, "--where=FILE"}}) {
    SCOPED_TRACE(c.args);
    const kortest::ToolRun r = kortest::kordump(c.args);
    EXPECT_EQ(r.exit_code, c.exit);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out.substr(0, 500);
    if (c.exit == 2) {  // one line: the problem, and where to look
      EXPECT_EQ(r.out.find("usage: kordump"), std::string::npos);
      EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
      EXPECT_NE(r.out.find("(try --help)"), std::string::npos);
    }
  }
  // A file and a system list in one document: the file's report, then the list.
  const Json j = dump_json("--sources \"" + kortest::sample("pe/tiny.exe") + "\"");
  ASSERT_EQ(j["files"].items.size(), 1u);
  EXPECT_EQ(j["files"][0]["format"].str, "PE");
  EXPECT_EQ(j["sources"].kind, Json::kObject);
  // Lists that were not asked for are absent from the document, not present and empty.
  EXPECT_FALSE(j.has("com") || j.has("running") || j.has("where"));
}
}  // namespace
