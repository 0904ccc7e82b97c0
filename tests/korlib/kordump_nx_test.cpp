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

// The tool itself, run beside the test program, on an NE and an LX sample.
TEST(KordumpNx, ToolPrintsTheTables) {
  const std::string ne = kortest::kordump("--json \"" + kortest::sample("ne/WEP4UTIL.DLL") + "\"").out;
  for (const char* text : {"\"segments\": [", "\"relocations\": [", "\"entries\": [", "\"resources\": [",
                           "{\"ordinal\": 3, \"kind\": \"movable\", \"segment\": 1, \"offset\": \"0x02C2\"",
                           "\"description\": \"Wep4Util.DLL\""})
    EXPECT_NE(ne.find(text), std::string::npos) << text << "\n" << ne.substr(0, 2000);
  const std::string lx = kortest::kordump("\"" + kortest::sample("lx/GNUGREP.DLL") + "\"").out;
  for (const char* text : {"objects (4)", "object pages (11)", "nonresident names (2)", "grepmain"})
    EXPECT_NE(lx.find(text), std::string::npos) << text << "\n" << lx;
}

TEST(KordumpNx, JsonEscapes) {
  EXPECT_EQ(kordump::json_text("a\"b\\c\x01\xE9"), "\"a\\\"b\\\\c\\u0001\\u00e9\"");
}

}  // namespace
