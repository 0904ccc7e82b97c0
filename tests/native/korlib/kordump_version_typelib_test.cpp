// The Linux kordump's version information and type-library tables, read from the
// file's bytes: the rows the Windows build printed (through the platform) for the
// same files, and "not available" where the platform's answer would rest on more
// than the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/native/korlib/bytes.h"
#include "fixtures/version_builder.h"
#include "korlib/system/version_block.h"
#include "tools/kordump/source_native.h"
#include "tools/kordump/tables.h"

using namespace kordump;
using fixtures::Bytes;

namespace {
using kortest::read;
std::string here() {
  std::string h = __FILE__;
  return h.substr(0, h.find_last_of('/'));  // tests/native/korlib
}
using kortest::view;
Report report(const std::string& bytes) {
  Report r;
  NativeSource src(view(bytes), "/x/file.dll");
  if (const Status st = src.open()) {
    r.error = st;
    return r;
  }
  inspect(src, 100000, false, r);
  return r;
}
const Table* table(const Report& r, const std::string& key) {
  for (const Table& t : r.tables)
    if (t.key == key) return &t;
  return nullptr;
}
// A table's rows as "cell|cell|...", the cells as the text output shows them.
std::vector<std::string> rows(const Report& r, const std::string& key) {
  std::vector<std::string> out;
  const Table* t = table(r, key);
  if (!t) return {"(no table)"};
  for (const RowView row : t->rows) {
    std::string s;
    for (std::size_t i = 0; i < t->columns.size(); ++i) s += (i ? "|" : "") + shown(row[i]);
    out.push_back(s);
  }
  return out;
}
std::string field(const Report& r, const std::string& group, const std::string& key) {
  for (const auto* list : {&r.groups, &r.closing})
    for (const Group& g : *list)
      if (g.key == group)
        for (const Field& f : g.fields)
          if (f.key == key) return shown(f.value);
  return "(none)";
}

// A PE file whose only section is a resource tree holding `data` once per
// language, under a type named `type_name` (or numbered `type_id`) and id 1.
Bytes pe_with_resource(const std::string& type_name, std::uint32_t type_id, const std::vector<std::uint16_t>& languages,
                       const Bytes& data) {
  const std::uint32_t va = 0x1000;
  Bytes r;
  auto add16 = [&](std::uint16_t v) { r += static_cast<char>(v & 0xFF), r += static_cast<char>(v >> 8); };
  auto add32 = [&](std::uint32_t v) { add16(static_cast<std::uint16_t>(v)), add16(static_cast<std::uint16_t>(v >> 16)); };
  auto dir = [&](bool named, std::size_t entries) {
    for (int i = 0; i < 3; ++i) add32(0);
    add16(named ? 1 : 0);
    add16(static_cast<std::uint16_t>(named ? 0 : entries));
  };
  const std::uint32_t names = 24, langs = 48, entries = langs + 16 + 8 * static_cast<std::uint32_t>(languages.size());
  const std::uint32_t type_text = entries + 16 * static_cast<std::uint32_t>(languages.size());
  const std::uint32_t payload = (type_text + 2 + 2 * static_cast<std::uint32_t>(type_name.size()) + 3) & ~3u;
  dir(!type_name.empty(), 1);
  add32(type_name.empty() ? type_id : 0x80000000u | type_text);
  add32(0x80000000u | names);
  dir(false, 1);
  add32(1);
  add32(0x80000000u | langs);
  dir(false, languages.size());
  for (std::size_t i = 0; i < languages.size(); ++i) {
    add32(languages[i]);
    add32(entries + 16 * static_cast<std::uint32_t>(i));
  }
  for (std::size_t i = 0; i < languages.size(); ++i) {
    add32(va + payload);
    add32(static_cast<std::uint32_t>(data.size()));
    add32(0);
    add32(0);
  }
  add16(static_cast<std::uint16_t>(type_name.size()));
  for (char c : type_name) add16(static_cast<unsigned char>(c));
  while (r.size() < payload) r += '\0';
  r += data;
  fixtures::PeBuilder pe;
  pe.dll = true;
  pe.directories[2][0] = va;
  pe.directories[2][1] = static_cast<std::uint32_t>(r.size());
  pe.section({".rsrc", va, 0, r});
  return pe.build();
}
}  // namespace

TEST(KordumpNativeVersion, RowsAsTheWindowsBuildPrintsThem) {
  const Report r = report(fixtures::pe_with_version(fixtures::version_block(fixtures::standard_version())));
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(field(r, "properties", "version_info_bytes"), "1212 (bytes of version information)");
  EXPECT_EQ(field(r, "version", "file_version"), "1.2.3.4");
  EXPECT_EQ(field(r, "version", "flags"), "0x0000002B (VS_FF_DEBUG VS_FF_PRERELEASE VS_FF_PRIVATEBUILD VS_FF_SPECIALBUILD)");
  EXPECT_EQ(field(r, "version", "os"), "0x00040004 (Win32 NT)");
  EXPECT_EQ(field(r, "version", "type"), "2 (Dynamic Link Library)");
  EXPECT_EQ(field(r, "version", "date"), "0x01D9A1B23C4D5E6F (2023-06-18T06:58:07Z)");
  // The languages' names are the platform's locale data: left out.
  EXPECT_EQ(rows(r, "version_translations"),
            (std::vector<std::string>{"0|0x0409|1200 (Unicode)", "1|0x0407|1252 (Windows, Multilingual)"}));
  EXPECT_EQ(rows(r, "version_values"),
            (std::vector<std::string>{"0|0x0409|1200|FileDescription|A file", "0|0x0409|1200|ProductName|Caf\xc3\xa9",
                                      "0|0x0409|1200|CompanyName|Suite Makers Ltd", "0|0x0409|1200|FileVersion|1.2.3.4",
                                      "0|0x0409|1200|Comments|", "1|0x0407|1252|CompanyName|Suite GmbH",
                                      "1|0x0407|1252|LegalCopyright|(c) 2026"}));
}

TEST(KordumpNativeVersion, WhatTheFileAloneDoesNotSettle) {
  fixtures::VerInfo v = fixtures::standard_version();
  // A control character the code page lacks became "?" there; another character
  // it lacks would be the platform's look-alike.
  v.tables = {{"040904b0", {{"CompanyName", "Quote \x93x\x94 \x81 ok"}, {"ProductName", "plain"}}}};
  Report r = report(fixtures::pe_with_version(fixtures::version_block(v)));
  EXPECT_EQ(rows(r, "version_values"), (std::vector<std::string>{"0|0x0409|1200|ProductName|plain",
                                                                  "0|0x0409|1200|CompanyName|Quote ?x? \xc2\x81 ok"}));
  // In two languages the platform's locale picks one.
  const Bytes block = fixtures::version_block(fixtures::standard_version());
  r = report(pe_with_resource("", 16, {0x0409, 0x0407}, block));
  EXPECT_EQ(field(r, "properties", "version_info_bytes"), "not available");
  EXPECT_EQ(table(r, "version_values"), nullptr);
  // A block without its fixed part: the Windows build's error.
  v = fixtures::standard_version();
  v.with_fixed = false;
  r = report(fixtures::pe_with_version(fixtures::version_block(v)));
  ASSERT_NE(table(r, "version_translations"), nullptr);
  EXPECT_EQ(table(r, "version_translations")->error, KOR_ERROR_VERSION_ITEM);
  EXPECT_EQ(table(r, "version"), nullptr);
}

// The sample's resource runs past its section's raw data: the loader maps zeros
// there, so the translation table is not found and the values are under none.
TEST(KordumpNativeVersion, ResourcePastTheRawDataReadsAsMapped) {
  const Report r = report(read(std::filesystem::path(SAMPLES_DIR) / "pe/version_std.exe"));
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(field(r, "properties", "version_info_bytes"), "2124 (bytes of version information)");
  EXPECT_EQ(rows(r, "version_translations"), (std::vector<std::string>{"0|0x0409|1252 (Windows, Multilingual)"}));
  EXPECT_EQ(rows(r, "version_values"), std::vector<std::string>{});
}

// The texts built in for the native tool are those of korlib's string table.
TEST(KordumpNativeVersion, TextsAreTheStringTables) {
  const std::string rch = read(here() + "/../../../korlib/res/version_strings.rch");
  const std::regex line(R"re(\n\s+(\d+) "([^"]*)")re");
  std::size_t n = 0;
  for (std::sregex_iterator it(rch.begin(), rch.end(), line), end; it != end; ++it, ++n) {
    const auto id = static_cast<std::uint32_t>(std::stoul((*it)[1]));
    const char* t = kor::ver::resource_text(id);
    ASSERT_NE(t, nullptr) << id;
    EXPECT_EQ(std::string(t), (*it)[2].str()) << id;
  }
  EXPECT_GT(n, 50u);
  EXPECT_EQ(kor::ver::resource_text(7099), nullptr);
}

TEST(KordumpNativeTypeLibrary, RawAndEmbeddedShowTheSameTables) {
  const std::string tlb = read(here() + "/../../fixtures/typelib/rich_types.tlb");
  ASSERT_GT(tlb.size(), 0x400u);
  const Report raw = report(tlb);
  ASSERT_EQ(raw.error, 0u);
  EXPECT_EQ(field(raw, "properties", "has_type_library"), "yes");
  EXPECT_EQ(field(raw, "properties", "can_register"), "yes (as a type library)");
  EXPECT_EQ(field(raw, "type_library", "name"), "RichLib");
  EXPECT_EQ(field(raw, "type_library", "guid"), "{8A3C2E10-5B7D-4F21-9E64-1D2C3B4A5F60}");
  EXPECT_EQ(field(raw, "type_library", "version"), "3.7");
  EXPECT_EQ(field(raw, "type_library", "language"), "1033");
  const std::vector<std::string> types = rows(raw, "type_library_types");
  ASSERT_EQ(types.size(), 14u);
  EXPECT_EQ(types[10], "10|IRichDual|dispatch|{8A3C2E10-5B7D-4F21-9E64-1D2C3B4A5F68}|7|0|1");
  const std::vector<std::string> members = rows(raw, "type_library_members");
  ASSERT_EQ(members.size(), 33u);  // as the Windows build listed them
  EXPECT_EQ(members[18], "IRichThing|Name|property put|0x60010001|1");
  EXPECT_EQ(members[28], "IRichDual|Poke|method|0x00000005|5");

  const Report embedded = report(pe_with_resource("typelib", 0, {0x0409}, tlb));
  EXPECT_EQ(field(embedded, "properties", "has_type_library"), "yes");
  EXPECT_EQ(rows(embedded, "type_library_types"), types);
  EXPECT_EQ(rows(embedded, "type_library_members"), members);

  // In two languages the platform picks; damaged, korlib keeps it from the loader.
  EXPECT_EQ(field(report(pe_with_resource("TYPELIB", 0, {0x0409, 0}, tlb)), "properties", "has_type_library"),
            "not available");
  std::string damaged = tlb;
  damaged[0x21] = 0x10;  // the number of type infos
  const Report d = report(pe_with_resource("TYPELIB", 0, {0x0409}, damaged));
  EXPECT_EQ(field(d, "properties", "has_type_library"), "no");
  EXPECT_EQ(table(d, "type_library_types"), nullptr);
}
