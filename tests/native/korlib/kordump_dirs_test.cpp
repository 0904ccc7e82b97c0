// kordump's decoders of the PE directories (base relocations, exports' header,
// debug, TLS, load configuration) and of the LE/LX fixups, entry bundles and LE
// page table: small crafted images for each edge, and every truncation and many
// single-byte changes of them under the sanitizers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/native/korlib/bytes.h"
#include "fixtures/pe_builder.h"
#include "tools/kordump/tables.h"

using fixtures::Bytes;
using fixtures::PeBuilder;
using fixtures::put16;
using fixtures::put32;
using namespace kordump;

namespace {
using kortest::view;
// The first field with the key gives its shown text. A missing key gives "(absent)", so a test can
// check that a decoder left a field out as easily as it checks a value.
std::string field(const Group& g, const std::string& key) {
  for (const Field& f : g.fields)
    if (f.key == key) return shown(f.value);
  return "(absent)";
}
// Looks the column up by its heading, so a test does not depend on column order. c stops at
// t.columns.size() when no heading matches.
std::vector<std::string> column(const Table& t, const std::string& name) {
  std::size_t c = 0;
  while (c < t.columns.size() && t.columns[c] != name) ++c;
  std::vector<std::string> v;
  // A wrong name comes back as one readable entry, so the comparison fails with the name in its
  // message and row.at(c) is not reached with a bad index.
  if (c == t.columns.size()) return {"(no column " + name + ")"};
  for (const auto& row : t.rows) v.push_back(shown(row.at(c)));
  return v;
}
using Strings = std::vector<std::string>;

// The RVA of the crafted section. Pointers inside the test data are built from it, so offset 0x100
// of the data is kVa + 0x100, or that plus the image base where the format wants a virtual
// address.
constexpr std::uint32_t kVa = 0x6000;
// An image whose directory `dir` points at `data` in the last section (so that
// the file ends with it, with `raw` bytes of it stored).
Bytes image(unsigned dir, const Bytes& data, std::uint32_t size, bool wide = false,
            std::uint32_t raw = 0xFFFFFFFFu) {
  PeBuilder p;
  p.wide = wide;
  // This base does not fit in 32 bits, so an address cut to its low half would give wrong rows in
  // the 64-bit cases.
  if (wide) p.image_base = 0x140000000ull;
  p.section({".text", 0x1000, 0, Bytes(0x20, '\x90'), 0xFFFFFFFFu, 0x60000020u});
  p.section({".data", kVa, 0x1000, data, raw, 0xC0000040u});
  p.directories[dir][0] = kVa;
  p.directories[dir][1] = size;
  return p.build();
}
// Keeps the bytes together with the image opened on a view of them. b is declared before pe, so it
// exists when pe opens and is destroyed after it. A failed open is reported but does not stop the
// test.
struct Pe {
  Bytes b;
  kor::PeImage pe;
  explicit Pe(Bytes bytes) : b(std::move(bytes)) { EXPECT_EQ(pe.open(view(b)), kOk); }
  // Turns an RVA into a position in b, for tests that patch or cut the built file.
  std::uint32_t pos(std::uint32_t rva) const { return pe.file_pos(rva, kor::kNoSection); }
};

// Packs the values one after another, 4 bytes wide or 2. Each write starts at the current end of
// b, so it relies on put16 and put32 growing the buffer. With width 2 the upper half of a value is
// dropped.
Bytes words(std::initializer_list<std::uint32_t> v, int width = 4) {
  Bytes b;
  for (std::uint32_t x : v) {
    const std::size_t at = b.size();
    if (width == 2) put16(b, at, static_cast<std::uint16_t>(x));
    else put32(b, at, x);
  }
  return b;
}

TEST(KordumpDirs, BaseRelocations) {
  // A block is an 8-byte header (page, size) and 2-byte entries, with the type in the top 4 bits
  // and the offset in the low 12. 0x3010 on page 0x1000 is type 3 at 0x1010; 0xA008 on page 0x2000
  // is type 10 at 0x2008. The blocks take 12 + 10 = 22 bytes.
  const Bytes two = words({0x1000, 12}) + words({0x3010, 0x0000}, 2) + words({0x2000, 10}) + words({0xA008}, 2);
  // size is the directory's size and need not match the data. In the zero-sized case the 22 bytes
  // of `two` lie inside the directory and still give no rows. In the overrunning case the block
  // claims (0x100 - 8) / 2 = 124 entries, but the 12-byte directory has room for two.
  const struct {
    const char* what;
    Bytes data;
    std::uint32_t size;
    Strings pages, sizes, addresses, types, parameters;
    bool error;
  } cases[] = {
      {"two blocks", two, 22, {"0x00001000", "0x00002000"}, {"0x0000000C", "0x0000000A"},
       {"0x00001010", "0x00001000", "0x00002008"}, {"3 (HIGHLOW)", "0 (ABSOLUTE)", "10 (DIR64)"}, {"", "", ""}, false},
      {"a zero-sized block ends the table, its row the last",
       words({0x1000, 12}) + words({0x3010, 0}, 2) + words({0x5000, 0}) + two, 20 + 22,
       {"0x00001000", "0x00005000"}, {"0x0000000C", "0x00000000"}, {"0x00001010", "0x00001000"},
       {"3 (HIGHLOW)", "0 (ABSOLUTE)"}, {"", ""}, false},
      {"a block smaller than its header", words({0x1000, 4}) + two, 30, {"0x00001000"}, {"0x00000004"}, {}, {}, {},
       true},
      {"a block that runs past the directory: its fitting entries", words({0x1000, 0x100}) + words({0x3010, 0x3014}, 2),
       12, {"0x00001000"}, {"0x00000100"}, {"0x00001010", "0x00001014"}, {"3 (HIGHLOW)", "3 (HIGHLOW)"}, {"", ""},
       true},
      {"HIGHADJ takes the next entry", words({0x1000, 14}) + words({0x4010, 0x1234, 0x3020}, 2), 14, {"0x00001000"},
       {"0x0000000E"}, {"0x00001010", "0x00001020"}, {"4 (HIGHADJ)", "3 (HIGHLOW)"}, {"0x1234", ""}, false},
      {"a directory too small for a block header", two, 6, {}, {}, {}, {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pe x(image(L::kDirBaseRelocation, c.data, c.size));
    Table blocks, entries;
    // A row limit of 0 means no limit.
    base_relocations(x.pe, 0, blocks, entries);
    EXPECT_EQ(column(blocks, "page"), c.pages);
    EXPECT_EQ(column(blocks, "size"), c.sizes);
    EXPECT_EQ(column(entries, "address"), c.addresses);
    EXPECT_EQ(column(entries, "type"), c.types);
    EXPECT_EQ(column(entries, "parameter"), c.parameters);
    EXPECT_EQ(blocks.error, c.error ? kReadFault : 0u);
  }
  // The directory's bytes end with the file: a read fault after the rows that exist.
  Pe cut(image(L::kDirBaseRelocation, two, 0x1000, false, 0x14));
  Table blocks, entries;
  base_relocations(cut.pe, 0, blocks, entries);
  // The 0x14 stored bytes are the first block's 12 and the second block's 8-byte header. So page
  // 0x2000 still gets its row, while its entry at byte 20 is missing.
  EXPECT_EQ(column(blocks, "page"), (Strings{"0x00001000", "0x00002000"}));
  EXPECT_EQ(column(entries, "address"), (Strings{"0x00001010", "0x00001000"}));
  EXPECT_EQ(entries.error, kReadFault);
  // The row limit cuts each table on its own.
  base_relocations(Pe(image(L::kDirBaseRelocation, two, 22)).pe, 2, blocks, entries);
  // With a limit of 2 the two blocks just fit, while the third entry is left out. The tables still
  // held rows from the call before, so the count of 2 also shows that a decoder replaces the rows
  // and does not append.
  EXPECT_FALSE(blocks.cut);
  EXPECT_TRUE(entries.cut);
  EXPECT_EQ(entries.rows.size(), 2u);
}

TEST(KordumpDirs, ExportDirectoryCountsUsedSlots) {
  PeBuilder p;
  p.dll = true;
  // Five slots from ordinal 5 on. An address of 0 marks an unused slot, which leaves the first and
  // the fourth as used.
  p.exports("lib.dll", 5, {{0x1000}, {0}, {0}, {0x1010}, {0}}, {{"first", 0}});
  Pe x(p.build());
  Group g = export_directory(x.pe);
  EXPECT_EQ(field(g, "name"), "lib.dll");
  EXPECT_EQ(field(g, "ordinal_base"), "5");
  EXPECT_EQ(field(g, "functions"), "5");
  EXPECT_EQ(field(g, "used_functions"), "2");
  EXPECT_EQ(field(g, "functions_in_file"), "(absent)");
  // A count past the file's end: the slots the file holds are counted, and said so.
  std::uint32_t rva, pos;
  // An ASSERT, because pos is not initialized and the patch below must not run without it.
  ASSERT_EQ(directory(x.pe, L::kDirExport, rva, pos), kOk);
  // At 4 bytes a slot this count makes 0x100000000 bytes, which wraps to 0 in 32 bits. A bounds
  // check done in 32-bit arithmetic would let it through.
  put32(x.b, pos + L::kExportFunctionCount, 0x40000000u);
  // The patched bytes are opened again in a new Pe, so the result does not depend on what x.pe
  // read before the change.
  Pe big(x.b);
  g = export_directory(big.pe);
  EXPECT_EQ(field(g, "functions"), "1073741824");
  EXPECT_NE(field(g, "functions_in_file"), "(absent)");
  // Slots are 4 bytes and the file also holds headers, so the count must stay below a quarter of
  // the file's size.
  EXPECT_LT(std::stoul(field(g, "functions_in_file")), big.b.size() / 4);
}

// Runs of unused slots fold into one row each; the heading counts the used ones.
TEST(KordumpDirs, UnusedExportsFold) {
  // Builds a new table for each case, because folding changes the table in place.
  auto table = [] {
    Table t{"exports", {"ordinal", "kind", "name"}, {}, false, 0, {}};
    const char* kinds[] = {"named", "unused", "unused", "unused", "ordinal", "unused"};
    for (int i = 0; i < 6; ++i) t.rows.add(num(i + 1), text(kinds[i]), text(i == 0 ? "f" : ""));
    return t;
  };
  // Folding turns ordinals 2 to 4 into the row "2-4" with a count of 3, while the lone unused
  // ordinal 6 keeps its plain number. Without folding the count column is still there, with 1 in
  // each row, and the heading counts the six rows.
  const struct {
    bool fold;
    Strings ordinals, counts;
    const char* heading;
  } cases[] = {{true, {"1", "2-4", "5", "6"}, {"1", "3", "1", "1"}, "exports (2)"},
               {false, {"1", "2", "3", "4", "5", "6"}, {"1", "1", "1", "1", "1", "1"}, "exports (6)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fold);
    Table t = table();
    fold_unused_entries(t, c.fold);
    EXPECT_EQ(column(t, "ordinal"), c.ordinals);
    EXPECT_EQ(column(t, "count"), c.counts);
    Report r;
    r.tables.push_back(std::move(t));
    std::string s;
    print_text(s, r);
    EXPECT_NE(s.find(c.heading), std::string::npos) << s;
  }
}

TEST(KordumpDirs, DebugDirectoryAndCodeView) {
  Bytes d(0x200, '\0');
  // Fills one 28-byte entry but leaves its file offset at 0, so the record has to be found through
  // its RVA.
  auto entry = [&](std::uint32_t at, std::uint32_t type, std::uint32_t size, std::uint32_t rva) {
    put32(d, at + L::kDebugTimeStamp, 1600000000);
    put16(d, at + L::kDebugVersion, 1);
    put16(d, at + L::kDebugVersion + 2, 2);
    put32(d, at + L::kDebugType, type);
    put32(d, at + L::kDebugDataSize, size);
    put32(d, at + L::kDebugDataAddress, rva);
  };
  // An RSDS record is a 4-byte signature, a 16-byte GUID and a 4-byte age, 24 bytes in front of
  // the path, which takes 11 with its terminator. The NB10 record below has 16 bytes in front:
  // signature, offset, time stamp and age.
  entry(0, 2, 24 + 11, kVa + 0x100);
  entry(28, 2, 16 + 6, kVa + 0x140);
  entry(56, 13, 8, kVa + 0x160);
  std::memcpy(&d[0x100], "RSDS", 4);
  // Counting bytes make the byte order visible: the GUID's first three parts are little-endian and
  // print as 03020100-0504-0706, and the last eight bytes print in stored order.
  for (int i = 0; i < 16; ++i) d[0x104 + i] = static_cast<char>(i);
  put32(d, 0x114, 3);
  std::memcpy(&d[0x118], "C:\\x\\a.pdb", 11);
  std::memcpy(&d[0x140], "NB10", 4);
  put32(d, 0x148, 1600000000);
  put32(d, 0x14C, 7);
  std::memcpy(&d[0x150], "b.pdb", 6);
  // Three entries and a part of a fourth, which does not count.
  Pe x(image(L::kDirDebug, d, 3 * 28 + 10));
  Table entries, cv;
  debug_directory(x.pe, 0, entries, cv);
  EXPECT_EQ(entries.error, 0u);
  EXPECT_EQ(column(entries, "type"), (Strings{"2 (CODEVIEW)", "2 (CODEVIEW)", "13 (POGO)"}));
  EXPECT_EQ(column(entries, "version"), (Strings{"1.2", "1.2", "1.2"}));
  EXPECT_EQ(cv.error, 0u);
  // Two rows for three entries, as the POGO entry has no CodeView record. Columns that one of the
  // two record forms lacks stay empty: the GUID for NB10, the time stamp for RSDS.
  EXPECT_EQ(column(cv, "signature"), (Strings{"RSDS", "NB10"}));
  EXPECT_EQ(column(cv, "guid"), (Strings{"03020100-0504-0706-0809-0A0B0C0D0E0F", ""}));
  EXPECT_EQ(column(cv, "age"), (Strings{"3", "7"}));
  EXPECT_EQ(column(cv, "pdb"), (Strings{"C:\\x\\a.pdb", "b.pdb"}));
  EXPECT_EQ(column(cv, "time_stamp"), (Strings{"", "0x5F5E1000 (2020-09-13T12:26:40Z)"}));

  // The record at its file offset, cut by the file's end inside the path: what
  // the file holds of the path.
  Bytes cut = x.b.substr(0, x.pos(kVa + 0x118) + 4);
  // Only the first entry gets a file offset; the others still have 0 there.
  put32(cut, x.pos(kVa) + L::kDebugDataPointer, x.pos(kVa + 0x100));
  Pe y(cut);
  debug_directory(y.pe, 0, entries, cv);
  EXPECT_EQ(column(cv, "pdb"), Strings{"C:\\x"});
  EXPECT_EQ(entries.error, 0u);
  EXPECT_EQ(cv.error, kReadFault);  // the second record lies past the end
  // A count past the file's end ends with a read fault after the entries there.
  Pe z(image(L::kDirDebug, d, 0x10000 * 28));
  debug_directory(z.pe, 0, entries, cv);
  EXPECT_EQ(entries.error, kReadFault);
  // An entry takes 28 bytes, so the rows are bounded by what the file can hold and not by the
  // 0x10000 entries claimed.
  EXPECT_LE(entries.rows.size(), z.b.size() / 28);
}

TEST(KordumpDirs, TlsCallbacks) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    const std::uint64_t base = wide ? 0x140000000ull : 0x400000;
    const int w = wide ? 8 : 4;
    Bytes d(0x200, '\0');
    // Writes one pointer of the image's width, low half first.
    auto ptr = [&](std::uint32_t at, std::uint64_t v) {
      put32(d, at, static_cast<std::uint32_t>(v));
      if (wide) put32(d, at + 4, static_cast<std::uint32_t>(v >> 32));
    };
    ptr(0, base + kVa + 0x100);
    ptr(w, base + kVa + 0x104);
    ptr(2 * w, base + kVa + 0x108);
    ptr(3 * w, base + kVa + 0x110);
    // The last 4 bytes of the directory, after four pointers and the 32-bit zero-fill size: offset
    // 20 of 24, or 36 of 40.
    put32(d, 4 * w + 4, 0x00300000);
    // The callback array holds virtual addresses, and the rva column shows them less the image
    // base: 0x401000 becomes 0x00001000. The zero bytes after the second pointer end the list.
    ptr(0x110, base + 0x1000);
    ptr(0x110 + w, base + 0x1010);
    Pe x(image(L::kDirTls, d, wide ? 40 : 24, wide));
    Report r;
    tls(x.pe, 0, r);
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(field(r.groups[0], "characteristics"), "0x00300000 (ALIGN_4)");
    ASSERT_EQ(r.tables.size(), 1u);
    EXPECT_EQ(r.tables[0].error, 0u);
    EXPECT_EQ(column(r.tables[0], "rva"), (Strings{"0x00001000", "0x00001010"}));

    // No terminator before the file's end: a read fault after the callbacks there.
    ptr(3 * w, base + kVa + 0x200 - w);
    // The callback fills the data's last word, at 0x1FC or 0x1F8, so the read after it is already
    // past the file's end.
    ptr(0x200 - w, base + 0x1000);
    Pe y(image(L::kDirTls, d, 24, wide, 0x200));
    // A new report, so that tables[0] belongs to the next call.
    r = {};
    tls(y.pe, 0, r);
    EXPECT_EQ(column(r.tables[0], "rva"), Strings{"0x00001000"});
    EXPECT_EQ(r.tables[0].error, kReadFault);
    // An array below the image base is no address of the image.
    ptr(3 * w, 0x10);
    // Subtracting the base from 0x10 would wrap around, so the address has to be compared with the
    // base first.
    Pe z(image(L::kDirTls, d, 24, wide));
    r = {};
    tls(z.pe, 0, r);
    EXPECT_TRUE(r.tables[0].rows.empty());
    EXPECT_EQ(r.tables[0].error, kReadFault);
  }
}

TEST(KordumpDirs, LoadConfigFieldsBySize) {
  // last names the final field that fits in size, absent the one right after it. In the 32-bit
  // form the cookie ends at 0x40, and the handler table and count end at 0x48; the 64-bit count
  // ends at 0x70.
  const struct {
    bool wide;
    std::uint32_t size;
    const char *last, *absent;
  } cases[] = {{false, 0x40, "security_cookie", "se_handler_table"},
               {false, 0x48, "se_handler_count", "guard_cf_check_function"},
               {true, 0x70, "se_handler_count", "guard_cf_check_function"},
               {true, 0x14, "global_flags_set", "critical_section_default_timeout"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes d(0x200, '\0');
    put32(d, 0, c.size);
    // The fields after the virtual memory threshold: the 64-bit form puts the
    // affinity mask (a word) before the heap flags.
    put32(d, c.wide ? 64 : 44, 0x1111);
    put32(d, c.wide ? 72 : 48, 0x2222);
    Pe x(image(L::kDirLoadConfig, d, c.size, c.wide));
    const Group g = load_config(x.pe);
    EXPECT_NE(field(g, c.last), "(absent)");
    EXPECT_EQ(field(g, c.absent), "(absent)");
    // The structure of 0x14 bytes ends before these two fields.
    if (c.size >= 0x40) {
      // The two values land in swapped fields in the two forms, and the affinity mask is as wide
      // as a pointer, hence its 16 digits in the 64-bit case.
      EXPECT_EQ(field(g, c.wide ? "process_affinity_mask" : "process_heap_flags"),
                c.wide ? "0x0000000000001111" : "0x00001111");
      EXPECT_EQ(field(g, c.wide ? "process_heap_flags" : "process_affinity_mask"), "0x00002222");
    }
  }
  // A size past the file's end: the fields the file holds.
  Bytes d(0x40, '\0');
  put32(d, 0, 0x1000);
  Pe x(image(L::kDirLoadConfig, d, 0x1000, false, 0x40));
  const Group g = load_config(x.pe);
  // The 0x40 stored bytes end exactly behind the cookie, so the next field is the first one lost.
  EXPECT_NE(field(g, "security_cookie"), "(absent)");
  EXPECT_EQ(field(g, "se_handler_table"), "(absent)");
}

// An LX file with two pages of fixups, imported procedure names and an entry
// table: `fixup_pages` gives the page table's offsets into the records.
struct Lx {
  // records and entries are positions in b, where tests cut or patch it. The header's own fields
  // hold offsets from the header at 0x40.
  Bytes b;
  std::uint32_t records = 0, entries = 0;
};
// Two pages need three offsets, the last one marking the end. The first four records take 9 + 7 +
// 10 + 5 = 31 bytes and belong to page 1; the fifth takes 7 and ends at 38.
Lx lx(std::vector<std::uint32_t> fixup_pages = {0, 31, 38}, const char* sig = "LX") {
  Lx x;
  x.b = fixtures::lx_file(sig, {"DOSCALLS", "EMX"});
  const std::uint32_t h = 0x40;
  // The header-relative offset of the next byte to be appended, so it must be stored before the
  // table it points to is added.
  auto here = [&] { return static_cast<std::uint32_t>(x.b.size()) - h; };
  put32(x.b, h + X::kPages, 2);
  put32(x.b, h + X::kImportedProcedures, here());
  // Names with a length byte in front, so "Close" starts at offset 5, which the third fixup uses.
  // The literal is split because C is a hex digit and would otherwise be read as part of the \x05
  // escape.
  x.b += std::string("\x04Open\x05" "Close", 11);
  put32(x.b, h + X::kFixupPageTable, here());
  for (std::uint32_t o : fixup_pages) x.b += words({o});
  put32(x.b, h + X::kFixupRecords, here());
  x.records = static_cast<std::uint32_t>(x.b.size());
  // A record starts with the source type and the target flags. Bit 0x20 in the type, as in 0x27,
  // means that a count stands in place of the source offset and the offsets follow the target. Bit
  // 0x04 in the flags, as in the last record's 0x07, adds a value to the target.
  const unsigned char recs[] = {
      0x07, 0x10, 0x10, 0x00, 1, 0x45, 0x23, 0x01, 0x00,  // internal, object 1, 32-bit offset
      0x08, 0x01, 0x20, 0x00, 1, 0x1A, 0x01,              // DOSCALLS ordinal 282
      0x27, 0x02, 2, 2, 0x05, 0x00, 0x30, 0x00, 0x40, 0x00,  // EMX.Close at two offsets
      0x02, 0x00, 0x08, 0x00, 2,                          // a selector of object 2: no offset
      0x07, 0x07, 0x04, 0x00, 1, 0x10, 0x00,              // entry 1, plus 0x10
  };
  x.b.append(reinterpret_cast<const char*>(recs), sizeof recs);
  put32(x.b, h + X::kEntryTable, here());
  x.entries = static_cast<std::uint32_t>(x.b.size());
  // A bundle starts with a count and a type. Type 0 has nothing more, so three unused ordinals
  // take two bytes; the other bundles here go on with a 2-byte object field and their entries. A
  // count of 0 ends the table.
  const unsigned char ents[] = {
      2, 3, 1, 0, 0x01, 0x00, 0x01, 0, 0, 0x03, 0x00, 0x02, 0, 0,  // two 32-bit entries in object 1
      3, 0,                                                    // three unused ordinals
      1, 1, 2, 0, 0x09, 0x10, 0x00,                            // 16-bit, one parameter word
      1, 4, 0, 0, 0x01, 1, 0, 77, 0, 0, 0,                     // forwarded to module 1, ordinal 77
      0,
  };
  x.b.append(reinterpret_cast<const char*>(ents), sizeof ents);
  return x;
}
// The file is opened on a view of b, so b must outlive its use. A temporary such as
// linear(x.b.substr(...)) lasts through the decoder call it is written in, but not beyond that
// statement.
LinearFile linear(const Bytes& b) {
  LinearFile x;
  EXPECT_TRUE(x.open(view(b)));
  return x;
}

TEST(KordumpLx, Fixups) {
  const Lx x = lx();
  Table pages, recs;
  lx_fixups(linear(x.b), 0, {"DOSCALLS", "EMX"}, pages, recs);
  EXPECT_EQ(pages.error, 0u);
  EXPECT_EQ(recs.error, 0u);
  // A page's size is the difference of two neighbouring offsets: 31 - 0 and 38 - 31.
  EXPECT_EQ(column(pages, "size"), (Strings{"31", "7"}));
  EXPECT_EQ(column(recs, "page"), (Strings{"1", "1", "1", "1", "2"}));
  EXPECT_EQ(column(recs, "target"),
            (Strings{"object 1:0x12345", "DOSCALLS.282", "EMX.Close", "object 2:0x0", "entry 1"}));
  EXPECT_EQ(column(recs, "source_offset"), (Strings{"0x0010", "0x0020", "0030 0040", "0x0008", "0x0004"}));
  EXPECT_EQ(column(recs, "source_count"), (Strings{"1", "1", "2", "1", "1"}));
  EXPECT_EQ(column(recs, "source_type"),
            (Strings{"7 (32-bit offset)", "8 (32-bit self-relative offset)", "7 (32-bit offset)",
                     "2 (16-bit selector)", "7 (32-bit offset)"}));
  EXPECT_EQ(column(recs, "target_offset"), (Strings{"0x00012345", "", "", "", ""}));
  EXPECT_EQ(column(recs, "additive"), (Strings{"", "", "", "", "0x00000010"}));

  // rows counts the records read before the fault. With 8 bytes for page 1 the first record, 9
  // bytes long, does not fit, so there are none. Where page 2 ends before it starts, the four
  // records of page 1 remain.
  const struct {
    const char* what;
    std::vector<std::uint32_t> pages;
    std::size_t rows;
  } bad[] = {{"a record that runs past its page's records", {0, 8, 38}, 0},
             {"offsets that go backwards", {0, 31, 20}, 4},
             {"records past the file's end", {0, 31, 0x1000}, 5}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    const Lx y = lx(c.pages);
    // Without the cut, the entry table behind the records would be read as further fixups of page
    // 2 and change the row count.
    const Bytes b = c.pages[2] == 0x1000 ? y.b.substr(0, y.records + 38) : y.b;  // the file ends with the records
    lx_fixups(linear(b), 0, {"DOSCALLS", "EMX"}, pages, recs);
    EXPECT_EQ(recs.rows.size(), c.rows);
    EXPECT_EQ(recs.error, kReadFault);
  }
}

TEST(KordumpLx, EntryBundles) {
  const Lx x = lx();
  Table t = lx_entries(linear(x.b), 0);
  EXPECT_EQ(t.error, 0u);
  EXPECT_EQ(column(t, "kind"), (Strings{"32-bit", "32-bit", "unused", "unused", "unused", "16-bit", "forwarder"}));
  EXPECT_EQ(column(t, "offset"),
            (Strings{"0x00000100", "0x00000200", "", "", "", "0x0010", "0x0000004D"}));
  // Index 5 is ordinal 6, since unused ordinals have rows too. In its flags 0x09, bit 0 is
  // EXPORTED and the bits from 3 up give the count of parameter words, 0x09 >> 3 = 1.
  EXPECT_EQ(column(t, "flags")[5], "0x09 (EXPORTED PARAMETERS_1)");
  EXPECT_EQ(column(t, "module")[6], "1");
  fold_unused_entries(t);
  EXPECT_EQ(column(t, "ordinal"), (Strings{"1", "2", "3-5", "6", "7"}));

  // Cut inside the forwarder's entry; a bundle type no reader knows.
  Table cut = lx_entries(linear(x.b.substr(0, x.entries + 30)), 0);
  // The first three bundles take 14 + 2 + 7 = 23 bytes, so 30 bytes end right before the
  // forwarder's ordinal. Its half-read entry gets no row.
  EXPECT_EQ(cut.rows.size(), 6u);
  EXPECT_EQ(cut.error, kReadFault);
  Bytes odd = x.b;
  // The type byte of the first bundle. The entry size depends on the type, so an unknown one
  // cannot be skipped and no later bundle is read.
  odd[x.entries + 1] = 5;
  Table unknown = lx_entries(linear(odd), 0);
  EXPECT_TRUE(unknown.rows.empty());
  EXPECT_EQ(unknown.error, kReadFault);
}

TEST(KordumpLx, LeObjectPages) {
  Lx x = lx({0, 31, 38}, "LE");
  const std::uint32_t h = 0x40;
  put32(x.b, h + X::kObjectPageTable, static_cast<std::uint32_t>(x.b.size()) - h);
  // An entry is a page number of three bytes, high byte first, and a type byte: 00 00 01 00 and 00
  // 00 02 03. The length is given because the literal contains zero bytes.
  x.b += std::string("\0\0\x01\0\0\0\x02\x03", 8);
  put32(x.b, h + X::kDataPages, 0x400);
  put32(x.b, h + X::kPageSize, 0x1000);
  Table t = le_object_pages(linear(x.b), 0);
  EXPECT_EQ(t.error, 0u);
  EXPECT_EQ(column(t, "page_number"), (Strings{"1", "2"}));
  // The offset is 0x400 + (page number - 1) * 0x1000, which puts page 2 at 0x1400.
  EXPECT_EQ(column(t, "file_offset"), (Strings{"0x00000400", "0x00001400"}));
  EXPECT_EQ(column(t, "type"), (Strings{"0x00 (legal)", "0x03 (zero-filled)"}));
  put32(x.b, h + X::kPages, 3);  // one more page than the table holds
  t = le_object_pages(linear(x.b), 0);
  // The page table is the last thing in the file, so a third entry has no bytes to come from.
  EXPECT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.error, kReadFault);
}

// Every truncation and single-byte change of the crafted files' tables: the
// decoders end within bounds (the sanitizers watch), with rows bounded by size.
TEST(KordumpDirs, CorruptedFilesEnd) {
  auto run_pe = [](const Bytes& b) {
    kor::PeImage pe;
    // An image that does not open is a valid outcome for a damaged file.
    if (pe.open(view(b)) != kOk) return;
    Report r;
    pe_directory_tables(pe, 0, true, r);
    for (const Table& t : r.tables) EXPECT_LE(t.rows.size(), b.size() + 64) << t.key;
  };
  // Decodes the same bytes as LE and as LX. The module name lists are shorter than the module
  // numbers in the records, so a number without a name is covered too.
  auto run_lx = [](const Bytes& b) {
    std::vector<Table> out;
    lx_more_tables(view(b), KOR_FORMAT_LE, 0, {"A"}, out);
    lx_more_tables(view(b), KOR_FORMAT_LX, 0, {}, out);
    // The bound is this wide because an unused bundle of two bytes can stand for up to 255 rows.
    for (const Table& t : out) EXPECT_LE(t.rows.size(), 256 * b.size() + 1) << t.key;
  };
  // The block's 12 bytes cover two entries, so the HIGHADJ entry 0x4000 is its last and the
  // parameter 0x1234 lies outside the block.
  Bytes relocs = words({0x1000, 12}) + words({0x3010, 0x4000, 0x1234}, 2);
  Bytes all(0x200, '\0');
  all.replace(0, relocs.size(), relocs);
  put32(all, 0x40, 0x400000 + kVa + 0x80);  // TLS: its callbacks at 0x80
  // The fourth pointer of the TLS directory, at 0x40 + 3 * 4, locates the callback array at 0x100.
  // It holds one callback and ends at the zero bytes after it.
  put32(all, 0x4C, 0x400000 + kVa + 0x100);
  put32(all, 0x100, 0x401000);
  PeBuilder p;
  p.section({".data", kVa, 0, all, 0xFFFFFFFFu, 0xC0000040u});
  p.directories[L::kDirBaseRelocation][0] = kVa;
  p.directories[L::kDirBaseRelocation][1] = 0x20;
  p.directories[L::kDirTls][0] = kVa + 0x40;
  p.directories[L::kDirTls][1] = 24;
  p.directories[L::kDirDebug][0] = kVa + 0x140;
  p.directories[L::kDirDebug][1] = 28;
  p.directories[L::kDirLoadConfig][0] = kVa + 0x180;
  p.directories[L::kDirLoadConfig][1] = 0x48;
  Bytes pe = p.build();
  // Used just to turn RVAs into file positions. The patches below go into pe and do not change its
  // size, so the positions stay right.
  Pe located(pe);
  put32(pe, located.pos(kVa + 0x140) + L::kDebugType, 2);
  put32(pe, located.pos(kVa + 0x140) + L::kDebugDataSize, 0x30);
  // The CodeView record fills 0x1C0 to 0x1F0, inside the 0x200 bytes of the section that are
  // changed below.
  put32(pe, located.pos(kVa + 0x140) + L::kDebugDataAddress, kVa + 0x1C0);
  std::memcpy(&pe[located.pos(kVa + 0x1C0)], "RSDS", 4);
  put32(pe, located.pos(kVa + 0x180), 0x48);
  const Lx x = lx();
  const std::uint32_t table_start = located.pos(kVa);
  // The last round, with n equal to the size, runs the undamaged file.
  for (std::size_t n = 0; n <= pe.size(); ++n) run_pe(pe.substr(0, n));
  for (std::uint32_t i = table_start; i < table_start + 0x200 && i < pe.size(); ++i)
    for (unsigned char v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      // A fresh copy for each value, so that one byte at a time differs from the good file.
      Bytes g = pe;
      g[i] = static_cast<char>(v);
      run_pe(g);
    }
  for (std::size_t n = 0; n <= x.b.size(); ++n) run_lx(x.b.substr(0, n));
  // Starts at the LX header, so its counts and table offsets are changed as well as the tables.
  for (std::uint32_t i = 0x40; i < x.b.size(); ++i)
    for (unsigned char v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      Bytes g = x.b;
      g[i] = static_cast<char>(v);
      run_lx(g);
    }
}

}  // namespace
