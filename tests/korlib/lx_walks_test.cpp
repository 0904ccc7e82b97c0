// LE/LX walks through the DLL: images built in code, then the LE and LX samples.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/ne_builder.h"
#include "korlib/kor_util.h"

using kortest::Ctx;
using kortest::TempFile;

namespace {

std::string text(const fx::Bytes& b) { return std::string(b.begin(), b.end()); }

// One page table entry as the walk reads it: a 4-byte offset, a 2-byte size and 2 zero bytes, 8 in
// all.
fx::Bytes page(std::uint32_t off, std::uint16_t size) {
  fx::Bytes b;
  fx::add32(b, off);
  fx::add16(b, size);
  fx::add16(b, 0);
  return b;
}

// The tests built on this image rely on its counts: three objects, two whole page entries, one
// resource, two modules but three procedures, and five names.
fx::LxLayout sample_layout(bool lx) {
  fx::LxLayout s;
  s.lx = lx;
  s.objects = {{0x1000, 0x10000, 0x2005, 1, 1}, {0x2000, 0x20000, 0x2003, 2, 1}, {0x10, 0x30000, 0x3, 3, 0}};
  s.pages = {page(0, 0x1000), page(1, 0x800), fx::Bytes{1, 2, 3, 4}};  // 20 bytes: two entries
  // Fourteen bytes in the order type, name, size, object, offset; the first test expects the same
  // values back from KorGetResources.
  fx::Bytes res;
  fx::add16(res, 14);
  fx::add16(res, 1);
  fx::add32(res, 0x123);
  fx::add16(res, 2);
  fx::add32(res, 0x40);
  s.resources = {res};
  // The middle name is 0x85 = 133 bytes long, so its length byte has bit 7 set; NEXT after it
  // shows where the walk goes on.
  s.resident = fx::lx_names({{6, "SAMPLE", 0}, {0x85, std::string(0x85, 'L'), 1}, {4, "NEXT", 2}});
  s.nonresident = fx::lx_names({{4, "desc", 0}, {3, "FOO", 3}});
  s.modules = {"DOSCALLS", "MSG"};
  s.procedures = {"DosOpen", "DosRead", "DosClose"};
  return s;
}

TEST(LxWalks, ObjectsPagesAndResources) {
  for (bool lx : {false, true}) {
    SCOPED_TRACE(lx ? "LX" : "LE");
    TempFile f(text(fx::build_lx(sample_layout(lx)).bytes));
    Ctx ctx(f.path());
    ASSERT_TRUE(ctx.get()) << ctx.error();
    KorObjectEntry o;
    DWORD last_base = 0;
    int objects = 0;
    while (KorGetObjectTableEntries(ctx, &o)) {
      ++objects;
      last_base = o.base_address;
    }
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(objects, 3);
    EXPECT_EQ(last_base, 0x30000u);
    KorObjectPageEntry p;
    if (lx) {
      ASSERT_TRUE(KorGetObjectPageTableEntries(ctx, &p));
      ASSERT_TRUE(KorGetObjectPageTableEntries(ctx, &p));
      EXPECT_EQ(std::tuple(+p.data_offset, +p.data_size), std::tuple(1u, 0x800));
      EXPECT_FALSE(KorGetObjectPageTableEntries(ctx, &p));
      EXPECT_EQ(GetLastError(), 0u);
    } else {
      // An LE image gets an error of its own here, unlike the 0 of a walk that reached its end, so
      // a caller can tell the two apart.
      EXPECT_FALSE(KorGetObjectPageTableEntries(ctx, &p));
      EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_APPLICABLE);
    }
    KorLxResource r;
    ASSERT_TRUE(KorGetResources(ctx, &r));
    EXPECT_EQ(std::tuple(+r.type_id, +r.name_id, +r.size, +r.object, +r.offset), std::tuple(14, 1, 0x123u, 2, 0x40u));
    EXPECT_FALSE(KorGetResources(ctx, &r));
    EXPECT_EQ(GetLastError(), 0u);
    // The Get that returned false already ended the walk.
    EXPECT_FALSE(KorEndResources(ctx));
    EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
  }
}

TEST(LxWalks, NamesWithTheLengthRule) {
  TempFile f(text(fx::build_lx(sample_layout(true)).bytes));
  Ctx ctx(f.path());
  ASSERT_TRUE(ctx.get());
  KorLxName n;
  // The fill leaves no zero byte in the record, so the string comparison holds only if Get writes
  // the terminator.
  std::memset(&n, 0xCC, sizeof n);
  ASSERT_TRUE(KorGetResidentEntries(ctx, &n));
  EXPECT_STREQ(n.name, "SAMPLE");
  ASSERT_TRUE(KorGetResidentEntries(ctx, &n));
  // The stored 133 is cut to 127, not masked with 0x7F, which would give 5.
  EXPECT_EQ(+n.length, 127);
  EXPECT_EQ(std::string(n.name), std::string(127, 'L'));
  EXPECT_EQ(+n.ordinal, 1);
  // The walk must pass all 133 stored bytes: moving on by only 127 would land inside the run of L
  // and miss NEXT.
  ASSERT_TRUE(KorGetResidentEntries(ctx, &n));
  EXPECT_STREQ(n.name, "NEXT");
  EXPECT_TRUE(KorEndResidentEntries(ctx));
  ASSERT_TRUE(KorGetResidentEntries(ctx, &n));  // starts again at the first name
  EXPECT_STREQ(n.name, "SAMPLE");
  // The resident walk is still open after its first name; the non-resident walk keeps its own
  // position and starts at its own first name.
  ASSERT_TRUE(KorGetNonResidentEntries(ctx, &n));
  EXPECT_STREQ(n.name, "desc");
  EXPECT_TRUE(KorHasExports(ctx));  // five names in the two tables
}

TEST(LxWalks, ImportedProceduresShareTheModulesSlot) {
  TempFile f(text(fx::build_lx(sample_layout(true)).bytes));
  Ctx ctx(f.path());
  ASSERT_TRUE(ctx.get());
  char name[260];
  std::vector<std::string> got;
  while (KorGetImportedProcedures(ctx, name)) got.push_back(name);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(got, (std::vector<std::string>{"DosOpen", "DosRead"}));  // as many as imported modules
  // A modules walk in progress is continued by a procedures Get; either End ends it.
  KorModuleFile m;
  std::memset(&m, 0, sizeof m);
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_STREQ(m.module_name, "DOSCALLS");
  // The walk stays on the table it was started on, so this Get returns the second module name and
  // not a procedure name.
  ASSERT_TRUE(KorGetImportedProcedures(ctx, name));
  EXPECT_STREQ(name, "MSG");
  EXPECT_TRUE(KorEndImportedProcedures(ctx));
  EXPECT_FALSE(KorEndImportedModules(ctx));
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_OPEN);
  // ...and the other way round.
  ASSERT_TRUE(KorGetImportedProcedures(ctx, name));
  EXPECT_STREQ(name, "DosOpen");
  ASSERT_TRUE(KorGetImportedModules(ctx, &m));
  EXPECT_STREQ(m.module_name, "DosRead");
  EXPECT_TRUE(KorEndImportedModules(ctx));
  EXPECT_FALSE(KorEndImportedProcedures(ctx));

  // Without imported modules the walk ends at once.
  fx::LxLayout none = sample_layout(true);
  // The three procedure names stay in the layout; having no modules is enough to end the walk,
  // with error 0 rather than a failure.
  none.modules.clear();
  TempFile g(text(fx::build_lx(none).bytes));
  Ctx c2(g.path());
  ASSERT_TRUE(c2.get());
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(KorGetImportedProcedures(c2, name));
  EXPECT_EQ(GetLastError(), 0u);
}

TEST(LxWalks, Samples) {
  // A pages value of -1 means the page walk is not tried, as for the LE sample, where it does not
  // apply.
  struct Want { const char* file; int objects, pages, modules, resident; BOOL exports; };
  const Want want[] = {
      {"le/cdogs.exe", 2, -1, 0, 1, FALSE},
      {"lx/GNUGREP.DLL", 4, 11, 3, 1, TRUE},  // three names in the two tables
      {"lx/hellolx.dll", 2, 3, 1, 1, FALSE},
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.file);
    Ctx ctx(kortest::sample(w.file));
    ASSERT_TRUE(ctx.get()) << ctx.error();
    KorObjectEntry o;
    KorObjectPageEntry p;
    KorLxName n;
    KorModuleFile m;
    std::memset(&m, 0, sizeof m);
    int objects = 0, pages = 0, modules = 0, resident = 0;
    while (KorGetObjectTableEntries(ctx, &o)) ++objects;
    EXPECT_EQ(GetLastError(), 0u);
    if (w.pages >= 0) {
      while (KorGetObjectPageTableEntries(ctx, &p)) ++pages;
      EXPECT_EQ(GetLastError(), 0u);
      EXPECT_EQ(pages, w.pages);
    }
    while (KorGetImportedModules(ctx, &m)) ++modules;
    while (KorGetResidentEntries(ctx, &n)) ++resident;
    EXPECT_EQ(std::tuple(objects, modules, resident), std::tuple(w.objects, w.modules, w.resident));
    // One resident name is not enough to count as exports: the first one is the module's own name,
    // so two rows with a resident name expect FALSE.
    EXPECT_EQ(KorHasExports(ctx), w.exports);
  }
}

}  // namespace
