// The Linux kordump's source: korlib's walkers driven as the exports drive them,
// into the shared table builders, over the samples, built images and every cut
// of the samples, under the sanitizers. (The field-by-field comparison with the
// Windows tool runs in the Wine tree: tools/kordump/compare_native.py.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/native/korlib/bytes.h"
#include "fixtures/pe_builder.h"
#include "tools/kordump/source_native.h"
#include "tools/kordump/tables.h"

using namespace kordump;

namespace {
using kortest::read;
using kortest::view;
// The report of a file's bytes, as the tool builds it (error set when it is no executable).
Report report(const std::string& bytes, std::size_t max_rows = 100000) {
  Report r;
  NativeSource src(view(bytes), "/x/Some.DLL");
  if (const Status st = src.open()) {
    r.error = st;
    return r;
  }
  inspect(src, max_rows, false, r);
  return r;
}
const Table* table(const Report& r, const std::string& key) {
  for (const Table& t : r.tables)
    if (t.key == key) return &t;
  return nullptr;
}
const Cell* property(const Report& r, const std::string& key) {
  for (const Group& g : r.closing)
    for (const Field& f : g.fields)
      if (f.key == key) return &f.value;
  return nullptr;
}
std::string samples(const char* rel) { return (std::filesystem::path(SAMPLES_DIR) / rel).string(); }
}  // namespace

TEST(KordumpNative, TablesOfTheSamples) {
  struct Want { const char* file; std::vector<std::pair<std::string, std::size_t>> tables; };
  const Want want[] = {
      {"ne/WEP4UTIL.DLL",
       {{"table_sizes", 7}, {"imported_modules", 3}, {"segments", 3}, {"resident_names", 2},
        {"nonresident_names", 28}, {"imported_names", 4}, {"relocations", 82}, {"named_exports", 28},
        {"entries", 33}, {"resources", 13}, {"resource_names", 0}}},
      {"lx/hellolx.dll",
       {{"table_sizes", 12}, {"imported_modules", 1}, {"resident_names", 1}, {"nonresident_names", 0},
        {"objects", 2}, {"object_pages", 3}, {"imported_procedures", 0}, {"resources", 0}, {"fixup_pages", 3},
        {"fixups", 314}, {"entries", 0}}},
      {"pe/hello-mingw32",
       {{"sections", 5}, {"data_directories", 16}, {"imported_modules", 2}, {"imports", 20},
        {"delay_imported_modules", 0}, {"delay_imports", 0}, {"exports", 0}, {"resources", 0},
        {"base_relocation_blocks", 0}, {"base_relocations", 0}, {"debug_directory", 0}, {"codeview", 0},
        {"tls_callbacks", 0}}},
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.file);
    const Report r = report(read(samples(w.file)));
    ASSERT_EQ(r.error, 0u);
    std::vector<std::pair<std::string, std::size_t>> got;
    for (const Table& t : r.tables) {
      EXPECT_EQ(t.error, 0u) << t.key;
      got.emplace_back(t.key, t.rows.size());
      for (const auto& row : t.rows) ASSERT_EQ(row.size(), t.columns.size()) << t.key;
    }
    EXPECT_EQ(got, w.tables);
    // What only Windows knows is said to be unknown, never guessed.
    ASSERT_NE(property(r, "short_name"), nullptr);
    EXPECT_EQ(shown(*property(r, "short_name")), "not available");
    const Table* m = table(r, "imported_modules");
    if (r.facts[0].value.text != "LX") EXPECT_EQ(shown(m->rows.at(0).at(1)), "not available");
  }
  const Report ne = report(read(samples("ne/WEP4UTIL.DLL")));
  std::string json;
  print_json(json, ne);
  for (const char* text : {"\"target\": \"USER.232\"", "\"description\": \"Wep4Util.DLL\"", "\"short_name\": null",
                           "\"found\": null, \"path\": null"})
    EXPECT_NE(json.find(text), std::string::npos) << text;
}

// An import by ordinal has neither name nor hint: both absent (null), as an import by
// name has no ordinal; the delay imports the same.
TEST(KordumpNative, ImportsByOrdinalHaveNoName) {
  struct Sample { const char* file; int by_ordinal; };
  for (const auto [file, want] : {Sample{"pe/impbyord.exe", 1}, Sample{"pe/delayimports.exe", 0},
                                  Sample{"pe/imports_mixed.exe", -1}}) {
    SCOPED_TRACE(file);
    const Report r = report(read(samples(file)));
    ASSERT_EQ(r.error, 0u);
    int by_ordinal = 0;
    for (const char* key : {"imports", "delay_imports"}) {
      const Table* t = table(r, key);
      ASSERT_NE(t, nullptr);
      for (const auto& row : t->rows) {
        const bool ordinal = row[2].kind != Cell::kNone;
        by_ordinal += ordinal;
        EXPECT_EQ(row[3].kind == Cell::kNone, ordinal) << key;  // the hint
        EXPECT_EQ(row[4].kind == Cell::kNone, ordinal) << key;  // the name
      }
    }
    if (want >= 0) EXPECT_EQ(by_ordinal, want);
  }
}

// The queries korlib answers from the export table and the type-library check,
// on built files: registration entry points, class objects, a type library.
TEST(KordumpNative, QueriesReadFromTheFile) {
  fixtures::PeBuilder b;
  b.dll = true;
  b.exports("reg.dll", 1, {{0x1000}, {0x1010}, {0x1020}},
            {{"DllGetClassObject", 0}, {"DllRegisterServer", 1}, {"Other", 2}});
  const Report dll = report(b.build());
  ASSERT_EQ(dll.error, 0u);
  EXPECT_EQ(shown(*property(dll, "can_register")), "yes (DllRegisterServer)");
  EXPECT_EQ(shown(*property(dll, "can_unregister")), "no");
  EXPECT_EQ(shown(*property(dll, "provides_com_objects")), "yes");
  EXPECT_EQ(shown(*property(dll, "has_type_library")), "no");
  EXPECT_EQ(shown(*property(dll, "module_name")), "some.dll");

  // The same walk cut at its first record still answers from the whole table.
  const Report cut = report(b.build(), 1);
  EXPECT_TRUE(table(cut, "exports")->cut);
  EXPECT_EQ(shown(*property(cut, "can_register")), "yes (DllRegisterServer)");

  // A sound type library is read as the platform's loader reads it; a damaged
  // one is no executable at all.
  const std::filesystem::path data = std::filesystem::path(__FILE__).parent_path() / "../../korlib/data";
  const Report tlb = report(read(data / "sound.tlb"));
  ASSERT_EQ(tlb.error, 0u);
  EXPECT_EQ(tlb.facts[0].value.text, "type library");
  EXPECT_EQ(shown(*property(tlb, "has_type_library")), "yes");
  EXPECT_EQ(shown(*property(tlb, "can_register")), "yes (as a type library)");
  EXPECT_EQ(report(read(data / "damaged.tlb")).error, KOR_ERROR_NOT_EXECUTABLE);
}

// Every sample cut at many lengths: each walk ends (with its records or a
// failure), never past the bytes, and every row is whole.
TEST(KordumpNative, CutSamples) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(SAMPLES_DIR)) {
    if (!e.is_regular_file()) continue;
    const std::string whole = read(e.path());
    SCOPED_TRACE(e.path().string());
    const std::size_t step = whole.size() / 23 + 1;
    for (std::size_t n = 0; n < whole.size(); n += step) {
      const Report r = report(whole.substr(0, n), 2000);
      for (const Table& t : r.tables)
        for (const auto& row : t.rows) ASSERT_EQ(row.size(), t.columns.size()) << t.key;
    }
  }
}

// Error codes are shown in hexadecimal, named where the name is known.
TEST(KordumpNative, ErrorCodesInHexWithTheirNames) {
  const std::pair<std::uint32_t, const char*> cases[] = {{0x20000001, "0x20000001 KOR_ERROR_NOT_EXECUTABLE"},
                                                         {2, "0x2 ERROR_FILE_NOT_FOUND"},
                                                         {30, "0x1E ERROR_READ_FAULT"},
                                                         {0x20000077, "0x20000077"}};
  for (const auto& [code, want] : cases) EXPECT_EQ(error_code(code), want);
  EXPECT_EQ(native_error_text(0x12345), "error 0x12345");
}

// The exports table the tool keeps as records (Source::set_compact) prints as
// the packed rows do, byte for byte, in text and JSON: folded runs of unused
// slots (alone, several, first and last), ordinals only, forwarders, names that
// need escapes or are not ASCII, and the row limit.
TEST(KordumpNative, CompactExportsPrintAsPackedRows) {
  fixtures::PeBuilder b;
  b.dll = true;
  b.exports("many.dll", 9990,
            {{0}, {0x1000}, {0}, {0}, {0}, {0x1010}, {0x1020, "OTHER.Proc"}, {0}, {0x1030}, {0x1040, "X.\"q\x01"},
             {0x1050}, {0}, {0}},
            {{"Ctl\x02\"quote\\", 1}, {"Plain", 5}, {"Caf\xE9", 8}, {"Fwd", 6}, {std::string(300, 'n'), 10}});
  const std::string bytes = b.build();
  for (const bool json : {false, true})
    for (const bool all : {false, true})
      for (const std::size_t max : {std::size_t{100000}, std::size_t{4}, std::size_t{1}}) {
        SCOPED_TRACE(std::to_string(json) + std::to_string(all) + " max " + std::to_string(max));
        std::string out[2];
        for (const bool compact : {false, true}) {
          NativeSource src(view(bytes), "/x/many.dll");
          ASSERT_EQ(src.open(), 0u);
          src.set_measuring(!json);
          src.set_compact(compact);
          Report r;
          inspect(src, max, all, r);
          const Table* t = table(r, "exports");
          ASSERT_NE(t, nullptr);
          EXPECT_EQ(t->made != nullptr, compact);
          EXPECT_EQ(t->cut, max < 13);
          if (json) print_json(out[compact], r);
          else print_text(out[compact], r);
        }
        EXPECT_EQ(out[1], out[0]);
        if (!json && !all && max > 13) {  // the fold and the escapes are in the text compared
          EXPECT_NE(out[0].find("9992-9994 "), std::string::npos) << out[0];
          EXPECT_NE(out[0].find("\\x02"), std::string::npos);
        }
      }
}
