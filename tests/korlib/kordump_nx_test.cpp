// kordump: the NE, LE and LX tables it builds from korlib's walks, and the tool
// itself run beside the test program: its options, paths, row limit, lists of
// files, the JSON layout and the type-library contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korlib/kor_util.h"
#include "tools/kordump/source_win.h"
#include "tools/kordump/tables.h"

namespace {

// Builds the tables in this process through WinSource, without running the tool. The lists below
// are compared whole, so keys, order and row counts all have to match: a table added to
// ne_lx_tables, or moved, must be added or moved here too. The LE sample expects no object_pages
// table, while the LX one does.
TEST(KordumpNx, EveryTableOfTheSamples) {
  struct Want { const char* file; std::vector<std::pair<std::string, std::size_t>> tables; };
  const Want want[] = {
      {"ne/WEP4UTIL.DLL",
       {{"segments", 3}, {"resident_names", 2}, {"nonresident_names", 28}, {"imported_names", 4},
        {"relocations", 82}, {"named_exports", 28}, {"entries", 1203}, {"resources", 13}, {"resource_names", 0}}},
      {"lx/hellolx.dll",
       {{"resident_names", 1}, {"nonresident_names", 0}, {"objects", 2}, {"object_pages", 3},
        {"imported_procedures", 0}, {"resources", 0}}},
      {"le/cdogs.exe",
       {{"resident_names", 1}, {"nonresident_names", 0}, {"objects", 2}, {"imported_procedures", 0}, {"resources", 0}}},
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.file);
    // Declared before src, so the context is closed after src has been destroyed.
    kortest::Ctx ctx(kortest::sample(w.file));
    ASSERT_TRUE(ctx.get());
    kordump::WinSource src(ctx.get(), L"", 0);
    const auto tables = kordump::ne_lx_tables(src);
    std::vector<std::pair<std::string, std::size_t>> got;
    for (const auto& t : tables) {
      // With no error and no cut, the row counts compared below are complete ones and not those of
      // a walk that stopped early.
      EXPECT_EQ(t.error, 0u) << t.key;
      EXPECT_FALSE(t.cut) << t.key;
      got.emplace_back(t.key, t.rows.size());
    }
    EXPECT_EQ(got, w.tables);
    // A row must have one cell for each column. ASSERT ends the test at the first bad row, so a
    // fault in a long table such as the 1203 entries does not print a failure per row.
    for (const auto& t : tables)
      for (const auto& row : t.rows) ASSERT_EQ(row.size(), t.columns.size()) << t.key;
  }
}

// The text between `"key": {"rows": [` and its `"cut": ` value, for one table.
std::string cut_of(const std::string& json, const std::string& table) {
  // The search text includes the opening of the rows, so the table's name appearing elsewhere in
  // the output does not match. The texts returned for a missing table or value equal neither
  // "true" nor "false", so the caller's comparison fails and shows which of the two was missing.
  const std::size_t at = json.find("\"" + table + "\": {\"rows\": [");
  if (at == std::string::npos) return "(no table)";
  const std::size_t cut = json.find("\"cut\": ", at);
  // `"cut": ` is 7 characters long, so the value starts at cut + 7. A 't' there means the 4
  // letters of true; otherwise the 5 of false are taken.
  return cut == std::string::npos ? "(no cut)" : json.substr(cut + 7, json[cut + 7] == 't' ? 4 : 5);
}

// Looks for pieces of the tool's real output. The pieces are independent of each other, so their
// order in the output is not tested, but the JSON ones fix the spacing and the order of keys
// within a row.
TEST(KordumpTool, PrintsTheTables) {
  const std::string ne = kortest::kordump("--json \"" + kortest::sample("ne/WEP4UTIL.DLL") + "\"").out;
  for (const char* text : {"{\"schema_version\": 1, \"files\": [", "\"ne_header\": {",
                           "\"initial_cs_ip\": \"0001:1A92\"", "\"flags_names\": [\"SINGLEDATA\", \"WINDOW_API\", \"LIBRARY\"]",
                           "\"expected_windows_version\": \"3.0\"",
                           "{\"ordinal\": 3, \"kind\": \"movable\", \"segment\": 1, \"offset\": 706",
                           "\"target\": \"USER.232\"", "\"target\": \"KERNEL.128\"",
                           "{\"name\": \"Wep4Util.DLL\", \"ordinal\": 0, \"role\": \"description\"}",
                           "{\"type\": \"GROUP_ICON\", \"type_id\": 32782", "\"description\": \"Wep4Util.DLL\"",
                           // unused entries: one row for each run, with its size
                           "{\"ordinal\": 14, \"kind\": \"unused\", \"segment\": null", "\"count\": 87}"})
    EXPECT_NE(ne.find(text), std::string::npos) << text << "\n" << ne.substr(0, 3000);
  // Ordinal 15 lies inside the run that starts at 14, so by default it has no row of its own; with
  // --all the run is written out entry by entry.
  EXPECT_EQ(ne.find("{\"ordinal\": 15, \"kind\": \"unused\""), std::string::npos);
  const std::string all = kortest::kordump("--json --all \"" + kortest::sample("ne/WEP4UTIL.DLL") + "\"").out;
  EXPECT_NE(all.find("{\"ordinal\": 15, \"kind\": \"unused\""), std::string::npos);

  // Without --json the tool prints its text form. The leading spaces and the newline in some of
  // the texts tie them to whole heading lines.
  const std::string lx = kortest::kordump("\"" + kortest::sample("lx/GNUGREP.DLL") + "\"").out;
  for (const char* text : {"objects (4)", "object pages (11)", "nonresident names (2)", "grepmain", "  lx header\n",
                           "page size "})
    EXPECT_NE(lx.find(text), std::string::npos) << text << "\n" << lx;

  // Two files in one run: the texts below may come from either report.
  const std::string pe = kortest::kordump("\"" + kortest::sample("pe/delayimports.exe") + "\" \"" +
                                          kortest::sample("pe/namedresource.exe") + "\"").out;
  for (const char* text : {"  optional header\n", "    subsystem ", "  delay imports (1)\n", "printf",
                           "  resources (1)\n", "    TYPE ", "  properties\n"})
    EXPECT_NE(pe.find(text), std::string::npos) << text << "\n" << pe;
}

// Each case puts the sample file after its arguments, so a run that accepts them prints the file's
// report, and "optional header" shows that it got that far.
TEST(KordumpTool, Options) {
  const std::string file = " \"" + kortest::sample("pe/tiny.exe") + "\"";
  struct Case { const char* args; DWORD exit; const char* says; };
  // The arguments go onto the command line unquoted, so "--max 5" reaches the tool as two words.
  // The limits are tested on both sides: 0 and 1000001 are refused, 1000000 is accepted.
  for (const Case c : {Case{"--max=", 2, "--max needs a number"}, Case{"--max=0x10", 2, "is not a number"},
                       Case{"--max=abc", 2, "\"abc\" is not a number"}, Case{"--max=-1", 2, "\"-1\" is not a number"},
                       Case{"--max=99999999999999999999999", 2, "too large"}, Case{"-x", 2, "unknown option -x"},
                       Case{"--jobs=0", 2, "--jobs"}, Case{"--bogus", 2, "unknown option --bogus"},
                       Case{"--max 5", 0, "optional header"}, Case{"--max=0", 2, "from 1 to 1000000"},
                       Case{"--max=1000001", 2, "from 1 to 1000000"}, Case{"--max=1000000", 0, "optional header"},
                       Case{"--help", 0, "--files-from"}}) {
    SCOPED_TRACE(c.args);
    const kortest::ToolRun r = kortest::kordump(std::string(c.args) + file);
    EXPECT_EQ(r.exit_code, c.exit);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out.substr(0, 500);
    if (c.exit == 2) {  // one line: the problem, and where to look
      EXPECT_EQ(r.out.find("usage: kordump"), std::string::npos);
      // The first newline being the last character means exactly one line. This relies on the
      // output not being empty, which the search for c.says above establishes.
      EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
      EXPECT_NE(r.out.find("(try --help)"), std::string::npos);
    }
  }
  // "--max" takes the next word, and "--" makes a file of what follows.
  EXPECT_EQ(kortest::kordump("--max" + file).exit_code, 2u);
  // file begins with a space, so "--" stays a word of its own here.
  EXPECT_EQ(kortest::kordump("--" + file).exit_code, 0u);
}

// WEP4UTIL.DLL has 3 segments and 2 resident names.
TEST(KordumpTool, CutOnlyWhenARecordIsLeftOut) {
  const std::string file = " \"" + kortest::sample("ne/WEP4UTIL.DLL") + "\"";
  struct Case { const char* max; const char* segments; const char* resident; };
  // A limit equal to the number of records must not count as a cut. With 2, the 3 segments are cut
  // but the 2 resident names just fit; with 1, both tables lose records.
  for (const Case c : {Case{"3", "false", "false"}, Case{"2", "true", "false"}, Case{"1", "true", "true"}}) {
    SCOPED_TRACE(c.max);
    const std::string j = kortest::kordump(std::string("--json --max=") + c.max + file).out;
    EXPECT_EQ(cut_of(j, "segments"), c.segments);
    EXPECT_EQ(cut_of(j, "resident_names"), c.resident);
  }
  // In the text form the heading gives the plain count when nothing is left out, and "(2 shown)"
  // when the limit stopped the table.
  const std::string t = kortest::kordump("--max=3" + file).out;
  const std::size_t seg = t.find("  segments (3)\n");
  ASSERT_NE(seg, std::string::npos) << t;
  // Looks only from the heading to the next blank line, because longer tables of the same file may
  // well be cut at 3. If no blank line follows, substr takes the rest of the text.
  EXPECT_EQ(t.substr(seg, t.find("\n\n", seg) - seg).find("stopped after"), std::string::npos);
  EXPECT_NE(kortest::kordump("--max=2" + file).out.find("  segments (2 shown)\n"), std::string::npos);
}

// The Linux path of a Windows one, from Wine's own conversion.
std::string host_path(const std::string& windows) {
  using ToUnix = char*(CDECL*)(const WCHAR*);
  // Wine's kernel32 exports this function and that of Windows does not; there the lookup gives
  // null and the result is an empty string, which the caller asserts against. The cast through
  // void* avoids a direct conversion between unrelated function pointer types.
  auto to_unix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!to_unix) return {};
  // Widens char by char, which is right for ASCII paths only.
  std::wstring w(windows.begin(), windows.end());
  char* u = to_unix(w.c_str());
  if (!u) return {};
  std::string s = u;
  // Wine allocates the result on the process heap and leaves freeing it to the caller; s already
  // holds a copy.
  HeapFree(GetProcessHeap(), 0, u);
  return s;
}

TEST(KordumpTool, PathsAndTheirErrors) {
  char sys[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(sys, MAX_PATH), 0u);
  const std::string user32 = host_path(std::string(sys) + "\\user32.dll");
  ASSERT_FALSE(user32.empty());
  // Plain text, so the file opens normally and the run fails at recognising its format.
  kortest::TempFile tmp("not an executable", "x.txt");
  // A file inside the prefix by its Linux path; a folder, a device and a missing
  // file named as the user gave them.
  struct Case { std::string arg; DWORD exit; std::string says; };
  // The messages must repeat the path exactly as it was passed, not in a converted form. They are
  // found in r.out because the helper sends the tool's standard output and error into one pipe.
  const Case cases[] = {
      {user32, 0, user32 + "\n  format       PE\n"},
      {tmp.folder(), 1, "kordump: " + tmp.folder() + ": is a directory"},
      {"/dev/null", 1, "kordump: /dev/null: not a regular file"},
      {"Z:\\no\\such.dll", 1, "kordump: Z:\\no\\such.dll: no such file"},
      {tmp.path(), 1, "kordump: " + tmp.path() + ": not a recognised executable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    const kortest::ToolRun r = kortest::kordump("\"" + c.arg + "\"");
    EXPECT_EQ(r.exit_code, c.exit);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out.substr(0, 500);
  }
  // A name outside ASCII (in the ANSI code page) comes out as UTF-8.
  std::string bytes;
  {
    HANDLE h = CreateFileA(kortest::sample("pe/tinydll.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A single read, so the sample has to fit into 64 KiB; anything beyond that would be missing
    // from the copy.
    char buf[65536];
    DWORD n = 0;
    ReadFile(h, buf, sizeof buf, &n, nullptr);
    CloseHandle(h);
    bytes.assign(buf, n);
  }
  // E9 is the accented e of code page 1252, and its UTF-8 form is the two bytes C3 A9 expected
  // below. The dot ends the hex escape; a hex digit straight after \xE9 would be read as part of
  // it.
  const std::string named = tmp.add("caf\xE9.dll", bytes);
  const kortest::ToolRun r = kortest::kordump("--json \"" + named + "\"");
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_NE(r.out.find("\"module_name\": \"caf\xC3\xA9.dll\""), std::string::npos) << r.out.substr(0, 800);
  EXPECT_NE(r.out.find("caf\xC3\xA9.dll\", \"format\": \"PE\""), std::string::npos) << r.out.substr(0, 800);
}

// Files from a list (as scripts/run hands long lists over), in order, also when
// several processes share the work.
TEST(KordumpTool, FilesFromAList) {
  // Two samples of different formats, so that a report in the wrong place shows up as a wrong
  // name.
  const std::string a = kortest::sample("pe/tiny.exe"), b = kortest::sample("ne/anim8.exe");
  std::string list;
  std::vector<std::string> want;
  // i = 0, 3, 6 and so on give the NE file, the rest the PE one, so the same paths recur and must
  // be reported again each time. Line ends alternate between LF and CRLF; a CR left on a path
  // would make it a different file name.
  for (int i = 0; i < 40; ++i) {
    const std::string& f = i % 3 ? a : b;
    list += f + (i % 2 ? "\r\n" : "\n");
    want.push_back(f);
  }
  // Comes last, so the 40 good files must be reported although the run ends with exit code 1.
  list += "Z:\\no\\such.dll\n";
  kortest::TempFile l(list, "list.txt");
  // The empty string leaves the number of jobs to the tool.
  for (const char* jobs : {"--jobs=1", "--jobs=3", ""}) {
    SCOPED_TRACE(jobs);
    const kortest::ToolRun r = kortest::kordump(std::string(jobs) + " --json --max=2 --files-from=\"" + l.path() + "\"");
    EXPECT_EQ(r.exit_code, 1u);  // the missing file
    EXPECT_NE(r.out.find("kordump: Z:\\no\\such.dll: no such file"), std::string::npos);
    std::vector<std::string> got;
    // Collects the file names in output order. The text searched for is 10 characters long, and
    // stepping over it puts `at` on the first character of the name and keeps the next search from
    // finding the same place again.
    for (std::size_t at = 0; (at = r.out.find("{\"file\": \"", at)) != std::string::npos;) {
      at += 10;
      std::string f;
      for (; at < r.out.size() && r.out[at] != '"'; ++at) {
        if (r.out[at] == '\\') ++at;
        f += r.out[at];
      }
      got.push_back(f);
    }
    // Must be an ASSERT: the next line uses got.end() - 1, which needs at least one element.
    ASSERT_EQ(got.size(), want.size() + 1);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end() - 1), want);
    // Each backslash of the path is doubled once by JSON and once more by the C++ literal. Code 3
    // is ERROR_PATH_NOT_FOUND, as the folder itself does not exist.
    EXPECT_NE(r.out.find("{\"file\": \"Z:\\\\no\\\\such.dll\", \"error\": {\"code\": 3"), std::string::npos);
    EXPECT_NE(r.out.rfind("]}\n"), std::string::npos);
  }
  EXPECT_NE(kortest::kordump("--files-from=Z:\\no\\list.txt").out.find("--files-from: Z:\\no\\list.txt: "),
            std::string::npos);
}

TEST(KordumpTool, TypeLibraryContents) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string tlb = exe;
  // The type library is expected in the test program's own folder; the + 1 keeps the final
  // backslash.
  tlb = tlb.substr(0, tlb.find_last_of('\\') + 1) + "kor_sample.tlb";
  const std::string j = kortest::kordump("--json \"" + tlb + "\"").out;
  // The texts cover the library's name, its types with their index and kind, and one member of
  // each type: a constant of the enum and a variable of the record.
  for (const char* text : {"\"has_type_library\": true", "\"type_library\": {\"name\": \"KorTestLib\"",
                           "{\"index\": 0, \"name\": \"KorColour\", \"kind\": \"enum\"",
                           "{\"index\": 1, \"name\": \"KorPoint\", \"kind\": \"record\"",
                           "{\"type\": \"KorColour\", \"name\": \"KorGreen\", \"kind\": \"constant\"",
                           "{\"type\": \"KorPoint\", \"name\": \"y\", \"kind\": \"variable\"",
                           "\"can_register\": true, \"can_register_name\": \"as a type library\""})
    EXPECT_NE(j.find(text), std::string::npos) << text << "\n" << j;
}

}  // namespace
