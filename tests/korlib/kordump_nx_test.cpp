// The dump tool's NE, LE and LX tables: every table present, with the rows the
// walks give, and JSON text that escapes what it must.
#include <gtest/gtest.h>

#include "korlib/kor_util.h"
#include "tools/kordump_nx.h"

namespace {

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
    kortest::Ctx ctx(kortest::sample(w.file));
    ASSERT_TRUE(ctx.get());
    const auto tables = kordump::ne_lx_tables(ctx);
    std::vector<std::pair<std::string, std::size_t>> got;
    for (const auto& t : tables) {
      EXPECT_EQ(t.error, 0u) << t.name;
      got.emplace_back(t.name, t.rows.size());
    }
    EXPECT_EQ(got, w.tables);
    for (const auto& t : tables)
      for (const auto& row : t.rows) ASSERT_EQ(row.size(), t.columns.size()) << t.name;
  }
}

TEST(KordumpNx, JsonEscapes) {
  EXPECT_EQ(kordump::json_text("a\"b\\c\x01\xE9"), "\"a\\\"b\\\\c\\u0001\\u00e9\"");
}

}  // namespace
