// kordump's own decoders (headers, long section names, delay imports, the
// resource tree) and its printers, over crafted images, the samples and every
// truncation and many single-byte corruptions of them, under the sanitizers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/native/korlib/bytes.h"
#include "fixtures/pe_builder.h"
#include "tools/kordump/headers.h"
#include "tools/kordump/pe_extra.h"
#include "tools/kordump/report.h"

using fixtures::Bytes;
using fixtures::PeBuilder;
using fixtures::put16;
using fixtures::put32;
using namespace kordump;

namespace {
using kortest::view;
Bytes sample(const char* rel) {
  std::ifstream f(std::filesystem::path(SAMPLES_DIR) / rel, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}
std::string field(const Group& g, const std::string& key) {
  for (const Field& f : g.fields)
    if (f.key == key) return shown(f.value);
  return "(absent)";
}
std::vector<std::string> column(const Table& t, std::size_t c) {
  std::vector<std::string> v;
  for (const auto& row : t.rows) v.push_back(shown(row.at(c)));
  return v;
}

// A resource tree at 0x4000: a named type "TYPE" and type 16, each with one name
// (a text, an id) in language 1033.
Bytes resource_section() {
  Bytes r(0x200, '\0');
  auto dir = [&](std::uint32_t at, std::uint16_t named, std::uint16_t ids) {
    put16(r, at + 12, named);
    put16(r, at + 14, ids);
  };
  auto entry = [&](std::uint32_t at, std::uint32_t key, std::uint32_t target) {
    put32(r, at, key);
    put32(r, at + 4, target);
  };
  dir(0x00, 1, 1);
  entry(0x10, 0x80000000u | 0x100, 0x80000000u | 0x20);  // "TYPE"
  entry(0x18, 16, 0x80000000u | 0x50);
  dir(0x20, 1, 0);
  entry(0x30, 0x80000000u | 0x110, 0x80000000u | 0x38);  // name "NAME"
  dir(0x38, 0, 1);
  entry(0x48, 1033, 0x180);
  dir(0x50, 0, 1);
  entry(0x60, 1, 0x80000000u | 0x68);
  dir(0x68, 0, 1);
  entry(0x78, 1033, 0x190);
  auto text16 = [&](std::uint32_t at, const char* s) {
    const std::uint16_t n = static_cast<std::uint16_t>(std::strlen(s));
    put16(r, at, n);
    for (std::uint16_t i = 0; i < n; ++i) put16(r, at + 2 + 2u * i, static_cast<unsigned char>(s[i]));
  };
  text16(0x100, "TYPE");
  text16(0x110, "NAME");
  put32(r, 0x180, 0x41A0);  // data entries: address, size, code page
  put32(r, 0x184, 45);
  put32(r, 0x190, 0x41B0);
  put32(r, 0x194, 92);
  put32(r, 0x198, 1252);
  return r;
}

// A delay-import table at 0x5000 for one module with a named and an ordinal import,
// its thunks as wide as the machine's word.
Bytes delay_section(bool rvas, bool wide) {
  Bytes d(0x200, '\0');
  const std::uint32_t base = rvas ? 0 : 0x00400000;
  put32(d, 0x00, rvas ? 1 : 0);
  put32(d, 0x04, base + 0x5100);  // name
  put32(d, 0x08, base + 0x5180);  // module handle
  put32(d, 0x0C, base + 0x5140);  // address table
  put32(d, 0x10, base + 0x5120);  // name table
  std::memcpy(&d[0x100], "late.dll", 9);
  put32(d, 0x120, base + 0x5160);
  if (wide) {
    put32(d, 0x128, 7);
    put32(d, 0x12C, 0x80000000u);  // bit 63: by ordinal
  } else {
    put32(d, 0x124, 0x80000007u);
  }
  put16(d, 0x160, 42);
  std::memcpy(&d[0x162], "Later", 6);
  return d;
}

Bytes crafted(bool rvas = true, bool wide = false) {
  PeBuilder p;
  p.wide = wide;
  p.section({"/4", 0x1000, 0, Bytes(0x10, '\x90'), 0xFFFFFFFFu, 0x60000020u});
  p.section({".rsrc", 0x4000, 0, resource_section(), 0xFFFFFFFFu, 0x40000040u});
  p.section({".didat", 0x5000, 0, delay_section(rvas, wide), 0xFFFFFFFFu, 0xC0000040u});
  p.directories[2][0] = 0x4000;
  p.directories[2][1] = 0x200;
  p.directories[13][0] = 0x5000;
  p.directories[13][1] = 0x40;
  Bytes b = p.build();
  // A COFF string table after the image: no symbols, then the long name at 4.
  const std::uint32_t strings = static_cast<std::uint32_t>(b.size());
  b += Bytes(4, '\0') + ".text.long_name" + Bytes(1, '\0');
  put32(b, strings, 4 + 16);
  put32(b, PeBuilder::kNtHeaders + kor::layout::pe::kSymbolTable, strings);
  put32(b, PeBuilder::kNtHeaders + kor::layout::pe::kSymbolCount, 0);
  return b;
}

// The name kordump shows for section i.
std::string name_of(const kor::PeImage& pe, std::size_t i) {
  char raw[8] = {};
  EXPECT_EQ(pe.file().bytes(pe.sections().at(i).header, raw, 8), kOk);
  return section_name(pe, raw);
}

TEST(KordumpDecode, CraftedImage) {
  const struct {
    const char* what;
    bool rvas, wide;
    const char* second_slot;
  } rows[] = {{"addresses as RVAs", true, false, "0x00005144"},
              {"addresses as virtual addresses", false, false, "0x00005144"},
              {"64-bit, 8-byte thunks", true, true, "0x00005148"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Bytes b = crafted(row.rvas, row.wide);
    kor::PeImage pe;
    ASSERT_EQ(pe.open(view(b)), kOk);
    ASSERT_EQ(pe.sections().size(), 3u);
    EXPECT_EQ(name_of(pe, 0), ".text.long_name");
    EXPECT_EQ(name_of(pe, 1), ".rsrc");

    Table res;
    resources(pe, 0, res);
    EXPECT_EQ(res.error, 0u);
    EXPECT_EQ(column(res, 0), (std::vector<std::string>{"TYPE", "VERSION"}));
    EXPECT_EQ(column(res, 1), (std::vector<std::string>{"", "16"}));
    EXPECT_EQ(column(res, 2), (std::vector<std::string>{"NAME", ""}));
    EXPECT_EQ(column(res, 3), (std::vector<std::string>{"", "1"}));
    EXPECT_EQ(column(res, 4), (std::vector<std::string>{"1033", "1033"}));
    EXPECT_EQ(column(res, 5), (std::vector<std::string>{"45", "92"}));
    EXPECT_EQ(column(res, 7), (std::vector<std::string>{"0", "1252"}));

    Table mods, procs;
    delay_imports(pe, 0, mods, procs);
    EXPECT_EQ(mods.error, 0u);
    EXPECT_EQ(procs.error, 0u);
    EXPECT_EQ(column(mods, 0), std::vector<std::string>{"late.dll"});
    EXPECT_EQ(column(mods, 3), std::vector<std::string>{"0x00005140"});
    EXPECT_EQ(column(procs, 1), (std::vector<std::string>{"0x00005140", row.second_slot}));
    EXPECT_EQ(column(procs, 2), (std::vector<std::string>{"", "7"}));
    EXPECT_EQ(column(procs, 3), (std::vector<std::string>{"42", ""}));
    EXPECT_EQ(column(procs, 4), (std::vector<std::string>{"Later", ""}));
  }
}

// The sample's descriptor says "virtual addresses" but mixes in RVAs.
TEST(KordumpDecode, DelayImportsOfTheSample) {
  const Bytes b = sample("pe/delayimports.exe");
  kor::PeImage pe;
  ASSERT_EQ(pe.open(view(b)), kOk);
  Table mods, procs;
  delay_imports(pe, 0, mods, procs);
  EXPECT_EQ(mods.error, 0u);
  EXPECT_EQ(procs.error, 0u);
  EXPECT_EQ(column(mods, 0), std::vector<std::string>{"msvcrt.dll"});
  EXPECT_EQ(column(procs, 1), std::vector<std::string>{"0x00001140"});
  EXPECT_EQ(column(procs, 4), std::vector<std::string>{"printf"});
}

// A table is cut only when a record was left out: exactly N records are not.
TEST(KordumpDecode, RowLimit) {
  const Bytes b = crafted();
  kor::PeImage pe;
  ASSERT_EQ(pe.open(view(b)), kOk);
  struct Case { std::size_t max; std::size_t rows; bool cut; };
  for (const Case c : {Case{0, 2, false}, Case{1, 1, true}, Case{2, 2, false}, Case{3, 2, false}}) {
    SCOPED_TRACE(c.max);
    Table res, mods, procs;
    resources(pe, c.max, res);
    EXPECT_EQ(res.rows.size(), c.rows);
    EXPECT_EQ(res.cut, c.cut);
    delay_imports(pe, c.max, mods, procs);
    EXPECT_EQ(procs.rows.size(), c.rows);
    EXPECT_EQ(procs.cut, c.cut);
    std::string text;
    Report r;
    r.tables.push_back(res);
    print_text(text, r);
    EXPECT_EQ(text.find("stopped after") != std::string::npos, c.cut) << text;
  }
}

// Resource entries that point back up the tree: the walk ends with an error.
TEST(KordumpDecode, ResourceLoopsEnd) {
  // 200 entries in the root, each naming the root as its subdirectory: 200^3
  // visits unless the walk is bounded.
  Bytes r(0x1000, '\0');
  put16(r, 14, 200);
  for (std::uint32_t i = 0; i < 200; ++i) {
    put32(r, 16 + i * 8, i);
    put32(r, 20 + i * 8, 0x80000000u);
  }
  PeBuilder p;
  p.section({".rsrc", 0x4000, 0, r, 0xFFFFFFFFu, 0x40000040u});
  p.directories[2][0] = 0x4000;
  p.directories[2][1] = 0x1000;
  const Bytes b = p.build();
  kor::PeImage pe;
  ASSERT_EQ(pe.open(view(b)), kOk);
  Table res;
  resources(pe, 0, res);
  EXPECT_EQ(res.error, kReadFault);
  EXPECT_TRUE(res.rows.empty());
}

// Every truncation of the crafted image and of the samples with resources or
// delay imports, and every single-byte change of their headers and tables: the
// decoders end, within bounds (the sanitizers watch), with rows bounded by size.
TEST(KordumpDecode, CorruptedFilesEnd) {
  auto run = [](const Bytes& b) {
    kor::PeImage pe;
    if (pe.open(view(b)) != kOk) return;
    for (std::size_t i = 0; i < pe.sections().size(); ++i) (void)name_of(pe, i);
    Table res, mods, procs;
    resources(pe, 0, res);
    delay_imports(pe, 0, mods, procs);
    EXPECT_LE(res.rows.size(), b.size() / 8 + 16);
    EXPECT_LE(procs.rows.size(), b.size() / 4 + 1);
  };
  std::vector<Bytes> files = {crafted(), crafted(false), sample("pe/namedresource.exe"), sample("pe/delayimports.exe"),
                              sample("pe/version_std.exe")};
  for (const Bytes& f : files) {
    ASSERT_FALSE(f.empty());
    for (std::size_t n = 0; n < f.size(); n += (n < 0x800 ? 1 : 7)) run(f.substr(0, n));
    kor::PeImage pe;
    ASSERT_EQ(pe.open(view(f)), kOk);
    // The headers and the table areas, each byte set to values that matter.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> areas = {{0, 0x400}};
    for (std::uint32_t d : {2u, 13u}) {
      std::uint32_t rva, off;
      const std::uint32_t size = pe.dir_size(d);
      if (directory(pe, d, rva, off) == kOk) areas.push_back({off, size < 0x400 ? size + 0x40 : 0x400});
    }
    for (const auto& [at, len] : areas)
      for (std::uint32_t i = at; i < at + len && i < f.size(); ++i)
        for (unsigned char v : {0x00, 0x7F, 0x80, 0xFF}) {
          Bytes g = f;
          g[i] = static_cast<char>(v);
          run(g);
        }
  }
}

TEST(KordumpDecode, HeadersOfTheSamples) {
  {
    const Bytes b = sample("ne/WEP4UTIL.DLL");
    std::uint32_t nh = fixtures::get32(b, 0x3C);
    const Group g = ne_header(view(b.substr(nh, 64)));
    EXPECT_EQ(field(g, "flags"), "0x8301 (SINGLEDATA WINDOW_API LIBRARY)");
    EXPECT_EQ(field(g, "initial_cs_ip"), "0001:1A92");
    EXPECT_EQ(field(g, "target_os"), "2 (Windows)");
    EXPECT_EQ(field(g, "expected_windows_version"), "3.0");
    EXPECT_EQ(field(g, "alignment_shift"), "4");
  }
  {
    const Bytes b = sample("lx/GNUGREP.DLL");
    std::uint32_t nh = fixtures::get32(b, 0x3C);
    const Group g = lx_header(view(b.substr(nh, 196)));
    EXPECT_EQ(g.key, "lx_header");
    EXPECT_EQ(field(g, "page_size"), "0x00001000");
    EXPECT_NE(field(g, "module_flags").find("LIBRARY"), std::string::npos) << field(g, "module_flags");
    EXPECT_EQ(field(g, "target_os"), "1 (OS/2)");
  }
  {
    const Bytes b = sample("mz/blocks.exe");
    const Group g = dos_header(view(b.substr(0, 64)));
    EXPECT_NE(field(g, "relocations"), "(absent)");
    EXPECT_NE(field(g, "initial_cs_ip"), "(absent)");
  }
  {
    Bytes b = crafted();
    put32(b, PeBuilder::kNtHeaders + 8, 1600000000);
    put16(b, PeBuilder::kNtHeaders + 0x18 + 0x44, 2);
    put16(b, PeBuilder::kNtHeaders + 0x18 + 0x46, 0x8140);
    Group fh, oh;
    pe_headers(view(b.substr(PeBuilder::kNtHeaders, 248)), true, fh, oh);
    EXPECT_EQ(field(fh, "machine"), "0x014C (i386)");
    EXPECT_EQ(field(fh, "time_stamp"), "0x5F5E1000 (2020-09-13T12:26:40Z)");
    EXPECT_EQ(field(fh, "characteristics"), "0x0102 (EXECUTABLE_IMAGE 32BIT_MACHINE)");
    EXPECT_EQ(field(oh, "magic"), "0x010B (PE32)");
    EXPECT_EQ(field(oh, "image_base"), "0x00400000");
    EXPECT_EQ(field(oh, "subsystem"), "2 (Windows GUI)");
    EXPECT_EQ(field(oh, "dll_characteristics"), "0x8140 (DYNAMIC_BASE NX_COMPAT TERMINAL_SERVER_AWARE)");
    // Each truncation of the headers loses fields, never reads past them.
    for (std::size_t n = 0; n <= 248; ++n) pe_headers(view(b.substr(PeBuilder::kNtHeaders, n)), false, fh, oh);
  }
}

TEST(KordumpDecode, JsonKeepsTypes) {
  Report r;
  r.file = "d\xC3\xA9j\xC3\xA0\\\"\x01.dll";
  r.facts.push_back({"format", text("PE")});
  Group g{"file_header", {}};
  g.add("time_stamp", time_stamp(0));
  g.add("characteristics", flags(0x2102, 4, {{0x2000, "DLL"}, {0x0002, "EXECUTABLE_IMAGE"}}));
  g.add("dll", truth(true));
  r.groups.push_back(g);
  Table t{"exports", {"ordinal", "name"}, {{num(7), text("x")}}, false, 0, {}};
  r.tables.push_back(t);
  std::string j;
  print_json(j, r);
  EXPECT_EQ(j,
            "{\"file\": \"d\xC3\xA9j\xC3\xA0\\\\\\\"\\u0001.dll\", \"format\": \"PE\",\n"
            "  \"file_header\": {\"time_stamp\": 0, \"time_stamp_utc\": \"1970-01-01T00:00:00Z\", "
            "\"characteristics\": 8450, \"characteristics_names\": [\"DLL\", \"EXECUTABLE_IMAGE\", \"0x100\"], "
            "\"dll\": true},\n"
            "  \"exports\": {\"rows\": [\n    {\"ordinal\": 7, \"name\": \"x\"}\n  ], \"cut\": false, \"error\": null}}");
  std::string s;
  print_text(s, r);
  EXPECT_NE(s.find("d\xC3\xA9j\xC3\xA0\\\"\\x01.dll\n"), std::string::npos) << s;  // no raw control character
}

// Signed numbers stay signed in both forms; lists that belong to no file are one
// object of tables.
TEST(KordumpDecode, SignedNumbersAndTablesOfNoFile) {
  Table t{"threads", {"thread_id", "relative_priority"}, {{num(7), sint(-2)}, {num(8), sint(2147483647)}}, false, 0, {}};
  Table e{"known_dlls", {"name"}, {}, false, 2, "File not found"};
  std::string j;
  print_json_tables(j, "running", {t, e});
  EXPECT_EQ(j,
            "\"running\": {\n  \"threads\": {\"rows\": [\n    {\"thread_id\": 7, \"relative_priority\": -2},\n"
            "    {\"thread_id\": 8, \"relative_priority\": 2147483647}\n  ], \"cut\": false, \"error\": null},\n"
            "  \"known_dlls\": {\"rows\": [], \"cut\": false, \"error\": {\"code\": 2, \"message\": \"File not found\"}}}");
  EXPECT_EQ(shown(sint(-5)), "-5");
  EXPECT_EQ(shown(named(sint(-1), "none")), "-1 (none)");
}

}  // namespace
