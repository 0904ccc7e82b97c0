// kordump's catalogue: a table built alone (as the explorer builds the sheet of
// one node) is the table the whole report holds, over every sample; and the keys
// the catalogue gives a file are the report's tables, in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/native/korlib/bytes.h"
#include "tools/kordump/catalogue.h"
#include "tools/kordump/source_native.h"
#include "tools/kordump/tables.h"

using namespace kordump;

namespace {
using kortest::read;
using kortest::view;
std::string json_of(const Table& t) {
  std::string o;
  json_table(o, t);
  return o;
}
}  // namespace

TEST(KordumpCatalogue, TablesBuiltAloneAreTheReportsTables) {
  std::size_t files = 0, tables = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(SAMPLES_DIR)) {
    if (!e.is_regular_file()) continue;
    const std::string bytes = read(e.path());
    NativeSource whole(view(bytes), "/x/Some.DLL");
    if (whole.open()) continue;
    SCOPED_TRACE(e.path().string());
    ++files;
    Report r;
    inspect(whole, 1000, false, r);
    // The version information's and the type library's tables follow the catalogue's.
    Report platform;
    {
      NativeSource p(view(bytes), "/x/Some.DLL");
      ASSERT_EQ(p.open(), kor::kOk);
      p.version_info(1000, platform);
      if (p.has_type_library().value) p.type_library(1000, platform);
    }
    ASSERT_LE(platform.tables.size(), r.tables.size());
    r.tables.resize(r.tables.size() - platform.tables.size());
    NativeSource keys_src(view(bytes), "/x/Some.DLL");
    ASSERT_EQ(keys_src.open(), kor::kOk);
    Inspection keys_in(keys_src, 1000, false);
    std::vector<std::string> want;
    for (const Table& t : r.tables) want.push_back(t.key);
    EXPECT_EQ(table_keys(keys_in), want);
    for (const Table& t : r.tables) {
      // A fresh source for each table: nothing carried over from another walk.
      NativeSource alone(view(bytes), "/x/Some.DLL");
      ASSERT_EQ(alone.open(), kor::kOk);
      Inspection in(alone, 1000, false);
      std::vector<Table> built = build_tables(in, t.key);
      const auto it = std::find_if(built.begin(), built.end(), [&](const Table& b) { return b.key == t.key; });
      ASSERT_NE(it, built.end()) << t.key;
      EXPECT_EQ(json_of(*it), json_of(t)) << t.key;
      ++tables;
    }
  }
  EXPECT_GT(files, 20u);
  EXPECT_GT(tables, 100u);
}

// A module's imports alone are the report's imports of that module, in order.
TEST(KordumpCatalogue, ModuleImportsAreTheModulesRowsOfTheImports) {
  for (const char* rel : {"pe/dllbound.dll", "pe/imports_mixed.exe", "pe/delayimports.exe"}) {
    SCOPED_TRACE(rel);
    const std::string bytes = read(std::filesystem::path(SAMPLES_DIR) / rel);
    NativeSource whole(view(bytes), "/x/Some.DLL");
    ASSERT_EQ(whole.open(), kor::kOk);
    Report r;
    inspect(whole, 1000, false, r);
    const Table* imports = nullptr;
    const Table* modules = nullptr;
    for (const Table& t : r.tables) {
      if (t.key == "imports") imports = &t;
      if (t.key == "imported_modules") modules = &t;
    }
    ASSERT_TRUE(imports && modules);
    ASSERT_GT(modules->rows.size(), 0u);
    std::size_t row = 0;
    for (std::size_t m = 0; m < modules->rows.size(); ++m) {
      NativeSource src(view(bytes), "/x/Some.DLL");
      ASSERT_EQ(src.open(), kor::kOk);
      Inspection in(src, 1000, false);
      const Table one = module_imports(in, m);
      EXPECT_EQ(one.columns, imports->columns);
      for (const RowView got : one.rows) {
        ASSERT_LT(row, imports->rows.size());
        EXPECT_EQ(got[0].text, modules->rows[m][0].text);
        Table a{"t", one.columns, {}, false, 0, {}}, b{"t", one.columns, {}, false, 0, {}};
        a.rows.start_row();
        for (const CellView& c : got) a.rows.put(c);
        b.rows.start_row();
        for (const CellView& c : imports->rows[row]) b.rows.put(c);
        EXPECT_EQ(json_of(a), json_of(b)) << "module " << m << " row " << row;
        ++row;
      }
    }
    EXPECT_EQ(row, imports->rows.size()) << "every import belongs to one module";
  }
}
