// The type-library reader over the widl-made libraries in tests/fixtures/typelib,
// the loader's view of them (the rows kordump prints, which the Windows build
// gets from the platform's loader), and damaged copies: cut short, offsets past
// the end, lists that loop.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "korlib/file/typelib_read.h"

namespace {
using namespace kor::tlb;
using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const char* name) {
  std::string here = __FILE__;
  here = here.substr(0, here.find_last_of('/'));  // tests/native/korlib
  std::ifstream in(here + "/../../fixtures/typelib/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
kor::ByteView view(const Bytes& b) { return kor::ByteView(b.data(), static_cast<std::uint32_t>(b.size())); }
std::uint32_t u32(const Bytes& b, std::uint32_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void put32(Bytes& b, std::uint32_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Where the parts of an MSFT file are: its segment directory, a segment, a type info.
std::uint32_t directory(const Bytes& b) { return 0x54 + 4 * u32(b, 0x20); }
std::uint32_t segment(const Bytes& b, int i) { return u32(b, directory(b) + 16 * i); }
std::uint32_t type_info(const Bytes& b, std::uint32_t i) { return segment(b, 0) + 0x64 * i; }
constexpr int kNameSegment = 7, kTypeDescSegment = 9, kRefSegment = 3;

// Every view of every type and member: must end, inside the bytes.
void walk_views(const Library& lib) {
  for (std::uint32_t t = 0; t < lib.types.size(); ++t) {
    const std::uint32_t n = shown_function_count(lib, lib.types[t]);
    for (std::uint32_t f = 0; f < n; ++f) {
      const FunctionView v = function_view(lib, t, f);
      if (v.ok) (void)member_name(lib, t, v.f->memid);
    }
    for (const Variable& v : lib.types[t].variables) (void)member_name(lib, t, v.memid);
  }
}

const TypeInfo* type_named(const Library& lib, const std::string& name) {
  for (const TypeInfo& t : lib.types)
    if (t.name == name) return &t;
  return nullptr;
}

TEST(TypeLibraryRead, LibraryAndTypesOfTheRichFixture) {
  for (const char* file : {"rich_types.tlb", "rich_types64.tlb"}) {
    SCOPED_TRACE(file);
    const Bytes b = fixture(file);
    ASSERT_GT(b.size(), 0x400u);
    Library lib;
    ASSERT_EQ(read_library(view(b), lib), Outcome::kRead);
    EXPECT_EQ(lib.name, "RichLib");
    EXPECT_EQ(lib.doc, "Rich test library");
    EXPECT_EQ(lib.help_file, "rich.hlp");
    EXPECT_EQ(guid_text(lib.guid), "{8A3C2E10-5B7D-4F21-9E64-1D2C3B4A5F60}");
    EXPECT_EQ(lib.major, 3);
    EXPECT_EQ(lib.minor, 7);
    EXPECT_EQ(lib.lcid, 0x409u);
    EXPECT_EQ(lib.syskind, std::strstr(file, "64") ? 3u : 1u);

    // name, kind, own functions, variables, implemented, as the loader lists them
    struct Want { const char* name; std::uint32_t kind, funcs, vars, impl, shown_funcs; };
    const Want want[] = {
        {"IUnknown", 3, 3, 0, 0, 3},   {"_GUID", 1, 0, 4, 0, 0},      {"IDispatch", 3, 1, 0, 1, 1},
        {"RichColour", 0, 0, 3, 0, 0}, {"RichPoint", 1, 0, 3, 0, 0},  {"RichUnion", 7, 0, 2, 0, 0},
        {"RichHandle", 6, 0, 0, 0, 0}, {"RichPointAlias", 6, 0, 0, 0, 0}, {"IRichThing", 3, 5, 0, 1, 5},
        {"DRichEvents", 4, 2, 1, 1, 2}, {"IRichDual", 4, 3, 0, 1, 7}, {"IRichMore", 3, 1, 0, 1, 1},
        {"RichThing", 5, 0, 0, 4, 0},  {"RichModule", 2, 1, 0, 0, 1},
    };
    ASSERT_EQ(lib.types.size(), std::size(want));
    for (std::size_t i = 0; i < lib.types.size(); ++i) {
      const TypeInfo& t = lib.types[i];
      SCOPED_TRACE(want[i].name);
      EXPECT_EQ(t.name, want[i].name);
      EXPECT_EQ(t.kind, want[i].kind);
      EXPECT_EQ(t.functions.size(), want[i].funcs);
      EXPECT_EQ(t.variables.size(), want[i].vars);
      EXPECT_EQ(t.impl_count, want[i].impl);
      EXPECT_EQ(shown_function_count(lib, t), want[i].shown_funcs);
    }
    EXPECT_EQ(guid_text(type_named(lib, "RichPoint")->guid), "{8A3C2E10-5B7D-4F21-9E64-1D2C3B4A5F62}");
    EXPECT_EQ(guid_text(type_named(lib, "RichUnion")->guid), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(type_named(lib, "IRichThing")->doc, "A plain interface");
    EXPECT_EQ(type_named(lib, "IRichDual")->flags & 0x40, 0x40);   // dual
    EXPECT_EQ(type_named(lib, "IRichMore")->flags & 0x10, 0x10);   // hidden
    EXPECT_EQ(type_named(lib, "RichThing")->flags & 0x02, 0x02);   // can create

    // A coclass's interfaces and an interface's base, resolved.
    const TypeInfo& co = *type_named(lib, "RichThing");
    std::vector<std::string> impl;
    for (std::int32_t h : co.implemented) {
      const Ref r = lib.resolve(h);
      ASSERT_EQ(r.kind, Ref::kLocal);
      impl.push_back(lib.types[r.local].name);
    }
    EXPECT_EQ(impl, (std::vector<std::string>{"IRichThing", "DRichEvents", "IRichDual", "IRichMore"}));
    EXPECT_EQ(co.impl_flags, (std::vector<std::uint32_t>{1, 3, 0, 0}));  // default; default source
    const Ref base = lib.resolve(type_named(lib, "IRichMore")->implemented.at(0));
    ASSERT_EQ(base.kind, Ref::kLocal);
    EXPECT_EQ(lib.types[base.local].name, "IRichThing");
  }
}

TEST(TypeLibraryRead, MembersWithTheirIdsKindsAndParameters) {
  const Bytes b = fixture("rich_types.tlb");
  Library lib;
  ASSERT_EQ(read_library(view(b), lib), Outcome::kRead);
  const TypeInfo& thing = *type_named(lib, "IRichThing");
  struct Want { const char* name; std::int32_t memid; std::uint32_t invkind; std::vector<std::string> params; const char* result; };
  const Want want[] = {
      {"Move", 0x60010000, 1, {"long", "long", "long*"}, "HRESULT"},
      {"Name", 0x60010001, 2, {"BSTR*"}, "HRESULT"},
      {"Name", 0x60010001, 4, {"BSTR"}, "HRESULT"},
      {"Link", 0x60010003, 8, {"IUnknown*"}, "HRESULT"},
      {"Colour", 0x60010004, 1, {"RichColour", "RichPoint*", "VARIANT"}, "HRESULT"},
  };
  ASSERT_EQ(thing.functions.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const Function& f = thing.functions[i];
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(f.name, want[i].name);
    EXPECT_EQ(f.memid, want[i].memid);
    EXPECT_EQ(f.invkind, want[i].invkind);
    EXPECT_EQ(f.result, want[i].result);
    std::vector<std::string> types;
    for (const Param& p : f.params) types.push_back(p.type);
    EXPECT_EQ(types, want[i].params);
  }
  EXPECT_EQ(thing.functions[0].params[2].name, "result");
  EXPECT_EQ(thing.functions[0].params[2].flags, 0xAu);  // out, retval
  EXPECT_EQ(thing.functions[4].params[2].flags & 0x10, 0x10u);  // optional

  const TypeInfo& colour = *type_named(lib, "RichColour");
  ASSERT_EQ(colour.variables.size(), 3u);
  EXPECT_EQ(colour.variables[2].name, "RichBlue");
  EXPECT_EQ(colour.variables[2].varkind, 2);  // a constant
  const TypeInfo& point = *type_named(lib, "RichPoint");
  EXPECT_EQ(point.variables[2].type, "double[4]");
  EXPECT_EQ(type_named(lib, "DRichEvents")->variables.at(0).varkind, 3);  // a dispatch property
}

// The dispatch view the loader hands out: a dual interface lists its bases'
// functions first and takes its [retval] parameters as results.
TEST(TypeLibraryRead, DispatchViewOfADualInterface) {
  const Bytes b = fixture("rich_types.tlb");
  Library lib;
  ASSERT_EQ(read_library(view(b), lib), Outcome::kRead);
  std::uint32_t dual = 0;
  while (lib.types[dual].name != "IRichDual") ++dual;
  struct Row { const char* name; std::int32_t memid; std::uint32_t params; };
  const Row want[] = {{"QueryInterface", 0x60000000, 2}, {"AddRef", 0x60000001, 0}, {"Release", 0x60000002, 0},
                      {"GetTypeInfoCount", 0x60010000, 1}, {"Poke", 5, 5}, {"Size", 6, 0}, {"Size", 6, 1}};
  ASSERT_EQ(shown_function_count(lib, lib.types[dual]), std::size(want));
  for (std::uint32_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const FunctionView v = function_view(lib, dual, i);
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.f->memid, want[i].memid);
    EXPECT_EQ(v.params, want[i].params);
    const NameView n = member_name(lib, dual, v.f->memid);
    EXPECT_TRUE(n.found);
    EXPECT_EQ(n.name, want[i].name);
  }
  EXPECT_EQ(member_name(lib, dual, -1).name, "IRichDual");  // the type's own name
  EXPECT_FALSE(member_name(lib, dual, 0x1234).found);
}

// Bases from the platform's standard library, which this one imports: named by GUID.
TEST(TypeLibraryRead, BasesImportedFromTheStandardLibrary) {
  const Bytes b = fixture("std_dual.tlb");
  Library lib;
  ASSERT_EQ(read_library(view(b), lib), Outcome::kRead);
  ASSERT_EQ(lib.types.size(), 3u);
  const Ref base = lib.resolve(lib.types[0].implemented.at(0));
  ASSERT_EQ(base.kind, Ref::kImported);
  EXPECT_EQ(guid_text(base.guid), "{00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(base.file, "stdole2.tlb");
  ASSERT_EQ(shown_function_count(lib, lib.types[0]), 9u);
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < 9; ++i) {
    const FunctionView v = function_view(lib, 0, i);
    ASSERT_TRUE(v.ok) << i;
    names.push_back(member_name(lib, 0, v.f->memid).name + "/" + std::to_string(v.params));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"QueryInterface/2", "AddRef/0", "Release/0", "GetTypeInfoCount/1",
                                             "GetTypeInfo/3", "GetIDsOfNames/5", "Invoke/8", "Count/0", "Add/2"}));
  // A base in a library that is not at hand: its functions are unknown, not guessed.
  Library other = lib;
  other.imports.at(0).guid[0] ^= 1;
  const FunctionView v = function_view(other, 0, 0);
  EXPECT_FALSE(v.known);
  EXPECT_FALSE(member_name(other, 0, 0x60000000).known);
}

// Damage of every kind the reader checks: it says so, and reads nothing.
TEST(TypeLibraryRead, DamagedCopiesReadAsDamaged) {
  const Bytes good = fixture("rich_types.tlb");
  ASSERT_GT(good.size(), 0x400u);
  const std::uint32_t dir = directory(good), thing = type_info(good, 8);
  struct Case { const char* what; std::uint32_t at, value; };
  const Case cases[] = {
      {"type-info count past the file", 0x20, 0x00100000},
      {"type-info count past its segment", 0x20, 15},
      {"segment offset past the end", dir + 16 * kNameSegment, static_cast<std::uint32_t>(good.size())},
      {"segment length past the end", dir + 16 * kNameSegment + 4, 0x7FFFFFFF},
      {"library name past its segment", 0x38, 0x00100000},
      {"library GUID past its segment", 0x08, 0x00100000},
      {"type-info name past its segment", thing + 0x34, 0x00100000},
      {"type-info help text past its segment", thing + 0x3C, 0x00100000},
      {"member block past the end", thing + 0x04, 0xFFFFFFF0},
      {"more functions than the block holds", thing + 0x18, 0x0000FFFF},
      {"a base type past its segment", thing + 0x54, 0x7FFFFFF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    put32(b, c.at, c.value);
    Library lib;
    const Outcome o = read_library(view(b), lib);
    if (std::strcmp(c.what, "a base type past its segment") == 0) {
      // A reference the file does not hold is no damage to the file: nothing answers to it.
      ASSERT_EQ(o, Outcome::kRead);
      EXPECT_EQ(lib.resolve(lib.types[8].implemented.at(0)).kind, Ref::kMissing);
      walk_views(lib);
      continue;
    }
    EXPECT_EQ(o, Outcome::kDamaged);
    EXPECT_TRUE(lib.types.empty());
  }
  // Types sharing one member block: bounded by the file's size in all, or a
  // small file would make an unbounded library.
  {
    Bytes b = good;
    const auto block = static_cast<std::uint32_t>(b.size());
    b.resize(b.size() + 4 + 4000 + 12, 0);
    put32(b, block, 4000);            // the records' length
    put32(b, block + 4, 0x14);        // one variable record of 20 bytes
    put32(b, block + 8, 0x80030003);  // of type long
    put32(b, block + 4 + 4000 + 4, 0xFFFFFFFF);  // without a name
    auto sharing = [&](std::uint32_t types) {
      Bytes c = b;
      for (std::uint32_t i = 0; i < types; ++i) {
        put32(c, type_info(c, i) + 0x04, block);
        put32(c, type_info(c, i) + 0x18, 0x00010000);  // one variable, no functions
      }
      Library lib;
      return read_library(view(c), lib);
    };
    EXPECT_EQ(sharing(2), Outcome::kRead);
    EXPECT_EQ(sharing(14), Outcome::kDamaged);
  }
  // A member record longer than its block, or with more parameters than it holds.
  {
    Bytes b = good;
    const std::uint32_t block = u32(b, thing + 0x04);
    put32(b, block + 4, (u32(b, block + 4) & 0xFFFF0000u) | 0xFFFF);
    Library lib;
    EXPECT_EQ(read_library(view(b), lib), Outcome::kDamaged);
    b = good;
    put32(b, block + 4 + 0x14, 0x00000300);
    EXPECT_EQ(read_library(view(b), lib), Outcome::kDamaged);
  }
}

TEST(TypeLibraryRead, CutShort) {
  const Bytes good = fixture("rich_types.tlb");
  const std::uint32_t dir = directory(good);
  struct Case { std::size_t size; Outcome want; };
  const Case cases[] = {
      {0, Outcome::kNotTypeLibrary},      {3, Outcome::kNotTypeLibrary},     {0x20, Outcome::kDamaged},
      {0x60, Outcome::kDamaged},          {dir + 10, Outcome::kDamaged},     {dir + 15 * 16 - 1, Outcome::kDamaged},
      {good.size() / 2, Outcome::kDamaged}, {good.size() - 1, Outcome::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const Bytes b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.size));
    Library lib;
    EXPECT_EQ(read_library(view(b), lib), c.want);
  }
}

// Lists that loop back on themselves end where the stored counts say, or at a
// fixed depth; none runs on for ever.
TEST(TypeLibraryRead, LoopsInLinkedListsEnd) {
  const Bytes good = fixture("rich_types.tlb");
  // The coclass's reference chain pointing back at its own first entry.
  {
    Bytes b = good;
    const std::uint32_t co = type_info(b, 12), first = u32(b, co + 0x54);
    put32(b, segment(b, kRefSegment) + first + 12, first);
    Library lib;
    ASSERT_EQ(read_library(view(b), lib), Outcome::kRead);
    ASSERT_EQ(lib.types[12].implemented.size(), 4u);  // the stored count, the first entry over again
    EXPECT_EQ(lib.types[12].implemented[1], lib.types[12].implemented[0]);
  }
  // IDispatch based on IRichDual, which is based on IDispatch.
  {
    Bytes b = good;
    put32(b, type_info(b, 2) + 0x54, u32(b, segment(b, kNameSegment) + u32(b, type_info(b, 10) + 0x34)));
    Library lib;
    ASSERT_EQ(read_library(view(b), lib), Outcome::kRead);
    for (std::uint32_t i = 0; i < 7; ++i) EXPECT_FALSE(function_view(lib, 10, i).ok);
    EXPECT_FALSE(member_name(lib, 10, 0x60000000).found);
    walk_views(lib);
  }
  // A pointer type whose target is itself.
  {
    Bytes b = good;
    const std::uint32_t td = segment(b, kTypeDescSegment);
    put32(b, td, 0x0000001A);       // VT_PTR
    put32(b, td + 4, 0x00000000);   // to entry 0: itself
    Library lib;
    ASSERT_EQ(read_library(view(b), lib), Outcome::kRead);
    std::string types;
    for (const TypeInfo& t : lib.types) {
      for (const Function& f : t.functions) {
        types += f.result + " ";
        for (const Param& p : f.params) types += p.type + " ";
      }
      for (const Variable& v : t.variables) types += v.type + " ";
    }
    EXPECT_NE(types.find("..."), std::string::npos) << types;
  }
}

// The older form: recognised by its block directory, which must chain each
// block once and fit the file.
TEST(TypeLibraryRead, SltgFormIsRecognisedNotRead) {
  Bytes b(0x24, 0);
  std::memcpy(b.data(), "SLTG", 4);
  b[4] = 3;     // blocks in the directory, plus one
  b[0x0A] = 1;  // the first block's entry
  auto entry = [&](std::uint32_t len, std::uint16_t next) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(len >> (8 * i)));
    b.push_back(0);
    b.push_back(0);
    b.push_back(static_cast<std::uint8_t>(next));
    b.push_back(0);
  };
  entry(16, 2);
  entry(8, 0);
  const char magic[] = "\1CompObj\0dir";
  b.insert(b.end(), magic, magic + 13);
  b.insert(b.end(), 11 + 9, 0);  // one index entry, the padding
  b.insert(b.end(), 24, 0x55);   // the two blocks
  Library lib;
  EXPECT_EQ(form_of(view(b)), Form::kSltg);
  ASSERT_EQ(read_library(view(b), lib), Outcome::kSltgNotRead);
  EXPECT_EQ(lib.sltg_blocks, 2u);

  Bytes loop = b;
  loop[0x24 + 8 + 6] = 1;  // the second block's next: the first again
  EXPECT_EQ(read_library(view(loop), lib), Outcome::kDamaged);
  Bytes cut(b.begin(), b.end() - 1);
  EXPECT_EQ(read_library(view(cut), lib), Outcome::kDamaged);
  Bytes far = b;
  far[0x24 + 8 + 6] = 7;  // an entry the directory does not have
  EXPECT_EQ(read_library(view(far), lib), Outcome::kDamaged);
}

}  // namespace
