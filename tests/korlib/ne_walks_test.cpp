// NE walks through the DLL: images built in code, then the NE samples.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/ne_builder.h"
#include "korlib/kor_util.h"

using kortest::Ctx;
using kortest::TempFile;

namespace {

// Repacks the builder's byte vector as a std::string, the form these tests pass to TempFile; the
// iterator range keeps embedded zero bytes.
std::string text(const fx::Bytes& b) { return std::string(b.begin(), b.end()); }

// Packs one relocation record in file order: two single bytes, then three 16-bit fields. The
// relocation walk should hand the same five values back, with the segment number added.
fx::Bytes reloc(std::uint8_t atype, std::uint8_t rtype, std::uint16_t off, std::uint16_t t1, std::uint16_t t2) {
  fx::Bytes b{atype, rtype};
  fx::add16(b, off);
  fx::add16(b, t1);
  fx::add16(b, t2);
  return b;
}

// The n bytes of 0x90 are filler, since the walks read tables rather than code. With no relocs
// given, the segment stands for one without relocations, which the relocation walk treats
// specially.
fx::NeSegment seg(std::size_t n, std::vector<fx::Bytes> relocs = {}) {
  fx::NeSegment s;
  s.data = fx::Bytes(n, 0x90);
  s.relocs = std::move(relocs);
  return s;
}

// Three segments, only the second with relocations; two imported modules.
fx::NeLayout sample_layout() {
  fx::NeLayout s;
  s.segments = {seg(0x20), seg(0x30, {reloc(3, 1, 0x10, 1, 5), reloc(2, 2, 0x20, 2, 7)}), seg(0x10)};
  s.imports = {"KERNEL", "VBRUN300"};
  // The ordinal 0 entry that opens each table is the module's own name or description, not an
  // export. So two tables of two names give only two named exports, FIRST and SECOND.
  s.resident = {{"SAMPLE", 0}, {"FIRST", 1}};
  s.nonresident = {{"Sample library", 0}, {"SECOND", 2}};
  // One bundle of two entries in segment 1: flags 0x01 with offset 0x0010, then flags 0x00 with
  // offset 0x0020, low byte first. The closing 0 ends the table. Ordinals are counted by position,
  // so these are ordinals 1 and 2, matching the ordinals in the name tables above.
  s.entries = {2, 1, 0x01, 0x10, 0x00, 0x00, 0x20, 0x00, 0};
  return s;
}

// The end of a walk: 0 with last error 0, and then End has nothing to end.
template <class End>
void expect_end(BOOL got, End end_call) {
  // The caller's Get has already run as the argument, so its last error must be read before
  // anything else sets it. That 0 is what tells a finished walk from a failed one.
  EXPECT_FALSE(got);
  EXPECT_EQ(GetLastError(), 0u);
  // A value no call here reports, so the code read below must have been set by the End call
  // itself.
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(end_call());
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
}

TEST(NeWalks, SegmentsThroughTheDll) {
  TempFile f(text(fx::build_ne(sample_layout()).bytes));
  Ctx ctx(f.path());
  ASSERT_TRUE(ctx.get()) << ctx.error();
  KorSegmentEntry s;
  // Matches the layout: only the second segment was built with relocations.
  const WORD relocs[] = {0, 2, 0};
  for (WORD i = 0; i < 3; ++i) {
    // Starts from a non-zero error so that the 0 expected below proves a successful Get clears it,
    // rather than leaving the old value alone.
    SetLastError(0xDEADBEEF);
    ASSERT_TRUE(KorGetSegmentEntries(ctx, &s));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(s.number, i + 1);
    EXPECT_EQ(s.relocation_count, relocs[i]);
    // The sector is counted in units of 16 bytes here, a shift of 4, so sector 0x12 would give
    // file offset 0x120.
    EXPECT_EQ(s.file_offset, DWORD{s.sector} << 4);
  }
  // The fourth call finds no segment left, and reaching the end closes the walk without an End
  // call.
  expect_end(KorGetSegmentEntries(ctx, &s), [&] { return KorEndSegmentEntries(ctx); });
  // A new walk starts again at segment 1; End in the middle ends it.
  ASSERT_TRUE(KorGetSegmentEntries(ctx, &s));
  EXPECT_EQ(s.number, 1);
  EXPECT_TRUE(KorEndSegmentEntries(ctx));
  ASSERT_TRUE(KorGetSegmentEntries(ctx, &s));
  EXPECT_EQ(s.number, 1);
}

TEST(NeWalks, ArgumentAndFormatErrors) {
  TempFile ne(text(fx::build_ne(sample_layout()).bytes));
  TempFile pe(fixtures::PeBuilder{}.build());
  Ctx n(ne.path()), p(pe.path());
  ASSERT_TRUE(n.get());
  ASSERT_TRUE(p.get());
  KorSegmentEntry s;
  KorImportedName in;
  char name[256];
  // The lambdas capture nothing, so they convert to plain function pointers, and the void*
  // parameter lets one table hold walks with different record types.
  struct Case { const char* what; BOOL (*call)(KorContext*, void*); };
  const Case gets[] = {
      {"segments", [](KorContext* c, void* r) { return KorGetSegmentEntries(c, static_cast<KorSegmentEntry*>(r)); }},
      {"imported names", [](KorContext* c, void* r) { return KorGetImportedNameEntries(c, static_cast<KorImportedName*>(r)); }},
      {"named exports", [](KorContext* c, void* r) { return KorGetNamedExports(c, static_cast<KorNamedExport*>(r)); }},
      {"resource names", [](KorContext* c, void* r) { return KorGetResourceNames(c, static_cast<KorNeResourceName*>(r)); }},
      {"resources", [](KorContext* c, void* r) { return KorGetResources(c, r); }},
  };
  // Only has to be non-null: each call in the loop is expected to fail before delivering a record.
  std::uint8_t buf[600];
  for (const Case& c : gets) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    // Four cases per walk. A null buffer gives ERROR_INVALID_PARAMETER for an NE and a PE context
    // alike; only with a buffer does the PE context give KOR_ERROR_NOT_APPLICABLE. A null context
    // is an invalid parameter again, not a format error.
    EXPECT_FALSE(c.call(n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    EXPECT_FALSE(c.call(p, nullptr));  // the buffer is checked before the format
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    EXPECT_FALSE(c.call(p, buf));
    EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_APPLICABLE);
    EXPECT_FALSE(c.call(nullptr, buf));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  }
  EXPECT_FALSE(KorGetImportedEntryName(p, 0, name));
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_APPLICABLE);
  // The right format but no walk started: End reports that nothing is open instead of succeeding
  // quietly.
  EXPECT_FALSE(KorEndResources(n));
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
  EXPECT_FALSE(KorEndImports(n));
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
  (void)s;
  (void)in;
}

// The three segments produce four records: an empty one for segment 1, two for segment 2, an empty
// one for segment 3. A caller that counts relocations by counting records therefore counts the
// empty ones too.
TEST(NeWalks, RelocationsWithAnEmptyRecordPerSegmentWithout) {
  TempFile f(text(fx::build_ne(sample_layout()).bytes));
  Ctx ctx(f.path());
  ASSERT_TRUE(ctx.get());
  KorNeRelocation r;
  // Compared as raw memory. The record passed in is uninitialised, so the walk itself has to clear
  // all of it.
  const KorNeRelocation zero{};
  ASSERT_TRUE(KorGetImports(ctx, &r, nullptr));
  EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
  ASSERT_TRUE(KorGetImports(ctx, &r, nullptr));
  // The unary plus turns each field into an int temporary, so both tuples hold ints and byte-sized
  // fields print as numbers when the check fails.
  EXPECT_EQ(std::tuple(+r.segment, +r.address_type, +r.relocation_type, +r.offset, +r.target1, +r.target2),
            std::tuple(2, 3, 1, 0x10, 1, 5));
  // The caller's own segment walk neither disturbs the relocation walk nor is ended by it.
  KorSegmentEntry s;
  ASSERT_TRUE(KorGetSegmentEntries(ctx, &s));
  EXPECT_TRUE(KorEndSegmentEntries(ctx));
  // Picks up at the second relocation of segment 2, although a segment walk was started and ended
  // on the same context in between.
  ASSERT_TRUE(KorGetImports(ctx, &r, nullptr));
  EXPECT_EQ(std::tuple(+r.segment, +r.offset, +r.target2), std::tuple(2, 0x20, 7));
  ASSERT_TRUE(KorGetImports(ctx, &r, nullptr));
  EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
  expect_end(KorGetImports(ctx, &r, nullptr), [&] { return KorEndImports(ctx); });
}

TEST(NeWalks, NamesImportedNamesAndLookUp) {
  const fx::NeImage ne = fx::build_ne(sample_layout());
  TempFile f(text(ne.bytes));
  Ctx ctx(f.path());
  ASSERT_TRUE(ctx.get());
  KorNeName n;
  ASSERT_TRUE(KorGetResidentEntries(ctx, &n));
  EXPECT_STREQ(n.name, "SAMPLE");
  ASSERT_TRUE(KorGetResidentEntries(ctx, &n));
  // The length is that of the text alone, 5 for FIRST, without the length byte stored before it in
  // the file.
  EXPECT_EQ(std::tuple(+n.length, +n.ordinal), std::tuple(5, 1));
  expect_end(KorGetResidentEntries(ctx, &n), [&] { return KorEndResidentEntries(ctx); });
  ASSERT_TRUE(KorGetNonResidentEntries(ctx, &n));
  EXPECT_STREQ(n.name, "Sample library");
  EXPECT_TRUE(KorEndNonResidentEntries(ctx));

  KorImportedName i;
  std::vector<std::string> names;
  while (KorGetImportedNameEntries(ctx, &i)) names.push_back(i.name);
  EXPECT_EQ(GetLastError(), 0u);
  // The imported-names table opens with an empty string and the walk reports it, so two imported
  // modules give three names.
  EXPECT_EQ(names, (std::vector<std::string>{"", "KERNEL", "VBRUN300"}));
  char name[256];
  // The look-up takes a byte offset into the imported-names table, not an index. The builder
  // reports where it placed each name, and entry 1 is the second import.
  ASSERT_TRUE(KorGetImportedEntryName(ctx, ne.import_offsets[1], name));
  EXPECT_STREQ(name, "VBRUN300");
}

TEST(NeWalks, NamedExportsAndEntriesJoinedThroughTheTableStore) {
  TempFile f(text(fx::build_ne(sample_layout()).bytes));
  Ctx ctx(f.path());
  ASSERT_TRUE(ctx.get());
  KorNamedExport x;
  // Non-resident names come before resident ones, so SECOND, ordinal 2, precedes FIRST, ordinal 1.
  // The ordinal 0 entries of both tables are left out.
  ASSERT_TRUE(KorGetNamedExports(ctx, &x));
  EXPECT_EQ(std::tuple(std::string(x.name), +x.ordinal, +x.resident), std::tuple(std::string("SECOND"), 2, 0));
  ASSERT_TRUE(KorGetNamedExports(ctx, &x));
  EXPECT_EQ(std::tuple(std::string(x.name), +x.ordinal, +x.resident), std::tuple(std::string("FIRST"), 1, 1));
  // The exports walk runs its own named-exports walk: the caller's stays where it is.
  KorNeExport e;
  ASSERT_TRUE(KorGetExports(ctx, &e));
  // The exports walk follows the entry table, so ordinal 1 comes first here although the
  // named-exports walk gave it last. The name is joined on by ordinal; name_source is 1 for FIRST
  // from the resident table and 0 for SECOND from the non-resident one.
  EXPECT_EQ(std::tuple(+e.ordinal, +e.segment, +e.offset, +e.kind, +e.name_source), std::tuple(1, 1, 0x10, 2, 1));
  EXPECT_STREQ(e.name, "FIRST");
  // The bundle's count and segment, 2 and 1, come with its first entry only; the next entry of the
  // same bundle has a zero there.
  EXPECT_EQ(std::tuple(+e.bundle_header[0], +e.bundle_header[1]), std::tuple(2, 1));
  ASSERT_TRUE(KorGetExports(ctx, &e));
  EXPECT_EQ(std::tuple(+e.ordinal, +e.name_source, +e.bundle_header[0]), std::tuple(2, 0, 0));
  EXPECT_STREQ(e.name, "SECOND");
  expect_end(KorGetExports(ctx, &e), [&] { return KorEndExports(ctx); });
  expect_end(KorGetNamedExports(ctx, &x), [&] { return KorEndNamedExports(ctx); });
  EXPECT_TRUE(KorHasExports(ctx));
}

TEST(NeWalks, ResourcesWithNames) {
  fx::NeLayout layout = sample_layout();
  // An id with the high bit set is a number and has no name; the others are names stored after the
  // table. So type MYTYPE holds FIRST and number 1, and type number 3 holds number 2.
  layout.resources = fx::ne_resource_table(4, {{0, "MYTYPE", {{0, "FIRST"}, {0x8001, ""}}}, {0x8003, "", {{0x8002, ""}}}});
  TempFile f(text(fx::build_ne(layout).bytes));
  Ctx ctx(f.path());
  ASSERT_TRUE(ctx.get());
  KorNeResource r;
  std::vector<std::pair<std::string, std::string>> got;
  // Every record of the named type carries the type's name, and a caller's
  // resource-names walk in progress is left alone.
  KorNeResourceName q;
  ASSERT_TRUE(KorGetResourceNames(ctx, &q));
  EXPECT_STREQ(q.name, "MYTYPE");
  while (KorGetResources(ctx, &r)) got.emplace_back(r.type_name, r.resource_name);
  EXPECT_EQ(GetLastError(), 0u);
  // One record per resource, not per type: the nameless resource 1 still carries MYTYPE, while the
  // last record has neither name.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"MYTYPE", "FIRST"}, {"MYTYPE", ""}, {"", ""}}));
  ASSERT_TRUE(KorGetResourceNames(ctx, &q));
  EXPECT_STREQ(q.name, "FIRST");
  // Counted from the start of the resource table: shift word 2, first type header 8, its two
  // resources 24, second header 8, its one resource 12, end marker 2. That puts MYTYPE at 56; its
  // length byte and six letters take 7, so FIRST is at 63.
  EXPECT_EQ(q.offset, 2 + 8 + 24 + 8 + 12 + 2 + 7);
  expect_end(KorGetResourceNames(ctx, &q), [&] { return KorEndResourceNames(ctx); });
}

// Record counts of the NE samples, checked against an independent reader's dump.
TEST(NeWalks, Samples) {
  struct Want { const char* file; int segments, relocations, exports_named, resources, resident, nonresident; };
  // The columns can be checked against each other. Leaving out one module entry per name table,
  // WEP4UTIL.DLL has (2 - 1) + (28 - 1) = 28 named exports, and anim8.exe has (3 - 1) + (1 - 1) =
  // 2.
  const Want want[] = {
      {"ne/WEP4UTIL.DLL", 3, 82, 28, 13, 2, 28},
      {"ne/anim8.exe", 2, 718, 2, 39, 3, 1},
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.file);
    Ctx ctx(kortest::sample(w.file));
    ASSERT_TRUE(ctx.get()) << ctx.error();
    // Checks the last error after the loop, so a walk that broke off on a failure is not taken for
    // a short but complete one.
    auto count = [](auto get) {
      int n = 0;
      while (get()) ++n;
      EXPECT_EQ(GetLastError(), 0u);
      return n;
    };
    KorSegmentEntry s;
    KorNeRelocation r;
    KorNeExport e;
    KorNeResource q;
    KorNeName n;
    EXPECT_EQ(count([&] { return KorGetSegmentEntries(ctx, &s); }), w.segments);
    EXPECT_EQ(count([&] { return KorGetImports(ctx, &r, nullptr); }), w.relocations);
    // Counted by hand because count() takes every record, while an entry without a name must not
    // add to this total.
    int named = 0;
    while (KorGetExports(ctx, &e)) named += e.name[0] != 0;
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(named, w.exports_named);
    EXPECT_EQ(count([&] { return KorGetResources(ctx, &q); }), w.resources);
    EXPECT_EQ(count([&] { return KorGetResidentEntries(ctx, &n); }), w.resident);
    EXPECT_EQ(count([&] { return KorGetNonResidentEntries(ctx, &n); }), w.nonresident);
  }
}

}  // namespace

namespace {
// Every walk of a context to its end; each must stop by itself, well before the bound.
int drain_all(KorContext* ctx) {
  // One buffer serves all the record types. Each record overwrites the last, since only the number
  // of records matters here.
  static std::uint8_t rec[1024];
  char name[260];
  int records = 0;
  auto drain = [&](auto get) {
    for (int n = 0; n < 200000 && get(); ++n) ++records;
    // Read at once, before a check can change it. Besides 0, a damaged table may end in a read
    // fault, and a walk that does not suit the file's format is refused. That lets the same list
    // run over NE, LX and LE files.
    const DWORD e = GetLastError();
    EXPECT_TRUE(e == 0 || e == ERROR_READ_FAULT || e == KOR_ERROR_NOT_APPLICABLE || e == KOR_ERROR_NOT_EXECUTABLE)
        << e;
  };
  drain([&] { return KorGetSegmentEntries(ctx, reinterpret_cast<KorSegmentEntry*>(rec)); });
  drain([&] { return KorGetResidentEntries(ctx, rec); });
  drain([&] { return KorGetNonResidentEntries(ctx, rec); });
  drain([&] { return KorGetImportedNameEntries(ctx, reinterpret_cast<KorImportedName*>(rec)); });
  drain([&] { return KorGetImports(ctx, rec, name); });
  drain([&] { return KorGetNamedExports(ctx, reinterpret_cast<KorNamedExport*>(rec)); });
  drain([&] { return KorGetExports(ctx, rec); });
  drain([&] { return KorGetResources(ctx, rec); });
  drain([&] { return KorGetResourceNames(ctx, reinterpret_cast<KorNeResourceName*>(rec)); });
  drain([&] { return KorGetObjectTableEntries(ctx, reinterpret_cast<KorObjectEntry*>(rec)); });
  drain([&] { return KorGetObjectPageTableEntries(ctx, reinterpret_cast<KorObjectPageEntry*>(rec)); });
  drain([&] { return KorGetImportedProcedures(ctx, name); });
  (void)KorHasExports(ctx);
  (void)KorGetInternalModuleDesc(ctx, name, name);
  return records;
}

// Reads the sample into memory so that the damaged copies can be made from it without touching the
// sample itself.
std::string read_sample(const char* rel) {
  HANDLE h = CreateFileA(kortest::sample(rel).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::string b(GetFileSize(h, nullptr), '\0');
  DWORD n = 0;
  ReadFile(h, b.data(), static_cast<DWORD>(b.size()), &n, nullptr);
  CloseHandle(h);
  return b;
}

TEST(NeWalks, DamagedSamplesEndEveryWalk) {
  for (const char* rel : {"ne/WEP4UTIL.DLL", "lx/hellolx.dll", "le/cdogs.exe"}) {
    SCOPED_TRACE(rel);
    const std::string good = read_sample(rel);
    // Guarantees that each cut below really shortens the file and that each patched index lies
    // inside it.
    ASSERT_GT(good.size(), 2048u);
    {
      Ctx whole(kortest::sample(rel));
      EXPECT_GE(drain_all(whole), 3);
    }
    // Cuts at 128, 189 and so on up to 2019, 32 lengths in all. The odd step makes the file end at
    // varying places inside headers and tables.
    for (std::size_t cut = 0x80; cut < 2048; cut += 61) {
      TempFile f(good.substr(0, cut));
      Ctx ctx(f.path());
      if (ctx.get()) drain_all(ctx);
    }
    for (std::size_t at = 0x80; at < 0x300; at += 7) {
      std::string bad = good;
      // XOR with a non-zero value changes the byte whatever it held, so each copy differs from the
      // good file in exactly one place.
      bad[at] = static_cast<char>(bad[at] ^ 0x5A);
      TempFile f(bad);
      Ctx ctx(f.path());
      // Damage may make the file unfit to open at all; that is an accepted outcome, and there is
      // then nothing to walk.
      if (ctx.get()) drain_all(ctx);
    }
  }
}
}  // namespace

namespace {
TEST(NeWalks, CloseEndsWalksInProgress) {
  std::string path = kortest::sample("ne/WEP4UTIL.DLL");
  // Opened without the Ctx helper so that the result of KorClose can be checked with four walks
  // still in progress.
  KorContext* ctx = KorOpen(path.data());
  ASSERT_TRUE(ctx);
  KorNeExport e;
  KorNeRelocation r;
  KorNeResource q;
  KorSegmentEntry s;
  ASSERT_TRUE(KorGetExports(ctx, &e));  // holds a table object
  ASSERT_TRUE(KorGetImports(ctx, &r, nullptr));
  ASSERT_TRUE(KorGetResources(ctx, &q));
  ASSERT_TRUE(KorGetSegmentEntries(ctx, &s));
  EXPECT_TRUE(KorClose(ctx));
}
}  // namespace

namespace {
// The context reads one view of its file from KorOpen to KorClose: with every
// walk ended and the queries asked, the file is still held (it cannot go), a walk
// started then reads it, and KorClose lets it go.
TEST(NeWalks, OneViewFromOpenToClose) {
  fx::NeLayout layout = sample_layout();
  layout.resources = fx::ne_resource_table(4, {{0, "T", {{0, "R"}}}});
  TempFile f(text(fx::build_ne(layout).bytes));
  std::string path = f.path();
  KorContext* ctx = KorOpen(path.data());
  ASSERT_TRUE(ctx);
  std::uint8_t rec[600];
  while (KorGetExports(ctx, rec)) {
  }
  while (KorGetImports(ctx, rec, nullptr)) {
  }
  while (KorGetResources(ctx, rec)) {
  }
  ASSERT_TRUE(KorGetSegmentEntries(ctx, reinterpret_cast<KorSegmentEntry*>(rec)));
  EXPECT_TRUE(KorEndSegmentEntries(ctx));
  ASSERT_TRUE(KorGetNamedExports(ctx, reinterpret_cast<KorNamedExport*>(rec)));
  EXPECT_TRUE(KorEndNamedExports(ctx));
  char name[260];
  EXPECT_TRUE(KorGetModuleName(ctx, name));
  EXPECT_TRUE(KorGetImportedEntryName(ctx, 1, name));
  EXPECT_TRUE(KorHasExports(ctx));
  EXPECT_FALSE(DeleteFileA(f.path().c_str()));
  SetLastError(0xDEADBEEF);
  EXPECT_TRUE(KorGetResidentEntries(ctx, rec)) << GetLastError();
  EXPECT_TRUE(KorClose(ctx));
  EXPECT_TRUE(DeleteFileA(f.path().c_str())) << GetLastError();
}
}  // namespace
