// The file side's exports as the portable calls behind them: the order of their
// checks, the walks' slots (end, End, a new walk), the answers kept in the
// context, and what is asked of the platform.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "korlib/file/detect.h"
#include "korlib/file/file_side.h"
#include "korlib/file/layout/pe.h"
#include "korlib/file/pe_image.h"
#include "korlib/file/pe_walks.h"
#include "fixtures/ne_builder.h"
#include "fixtures/pe_builder.h"

namespace {
using namespace kor;
using fixtures::PeBuilder;

constexpr Status kBadArg = suite::kInvalidParameter;

// A context as KorOpen leaves it, over bytes the test may still change.
struct Opened {
  std::string bytes;
  KorContext ctx;
  Opened(std::string b, Host* host = nullptr) : bytes(std::move(b)) {
    const ByteView v(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
    ctx.path = "c:\\files\\sample.dll";
    ctx.host = host;
    EXPECT_EQ(detect(v, ctx, [] { return false; }), kOk);
    auto file = std::make_unique<FileBytes>();
    file->view = v;
    file->file_size = v.size();
    ctx.file = std::move(file);
  }
};
std::string bytes_of(const fx::Bytes& b) { return std::string(b.begin(), b.end()); }

fixtures::PeSection code(const char* name, std::uint32_t va) { return {name, va, 0, std::string(16, '\xC3')}; }

// A DLL with three sections of its own, two imported modules and three exports
// (the queries' entry points after a first name).
std::string pe_dll(const char* runtime = "msvbvm60.dll") {
  PeBuilder b;
  b.dll = true;
  b.section(code(".text", 0x1000)).section(code(".data", 0x5000)).section(code(".rsrc", 0x6000));
  b.imports({{"KERNEL32.dll", {{"ExitProcess", 1}, {"", 0, 7}}}, {runtime, {{"", 0, 100}}}});
  b.exports("sample.dll", 1, {{0x1000}, {0x1004}, {0x1008}},
            {{"Alpha", 0}, {"DllGetClassObject", 1}, {"DllRegisterServer", 2}});
  return b.build();
}
std::string pe_without_imports() {
  PeBuilder b;
  b.section(code(".text", 0x1000));
  return b.build();
}
std::string ne_file() {
  fx::NeLayout l;
  l.segments.resize(2);
  l.segments[0].data = fx::Bytes(8, 0x90);
  l.segments[1].data = fx::Bytes(4, 0x90);
  l.imports = {"KERNEL", "VBRUN300"};
  return bytes_of(fx::build_ne(l).bytes);
}
std::string lx_file() {
  fx::LxLayout l;
  l.objects = {{}, {}, {}};
  l.pages = {fx::Bytes(8, 0)};
  l.modules = {"DOSCALLS", "PMWIN"};
  l.procedures = {"DosOpen", "WinCreate"};
  return bytes_of(fx::build_lx(l).bytes);
}

TEST(FileSide, ChecksRunInTheirOrder) {
  Opened pe(pe_dll()), bare(pe_without_imports()), ne(ne_file()), lx(lx_file());
  KorContext closed;  // no path: not open
  KorContext none;    // a path, and a format no export knows
  none.path = "c:\\x";
  KorSectionEntry sec;
  KorPeImport imp;
  KorModuleFile mod{};
  char name[KOR_PATH];
  std::uint32_t crc = 0;
  bool yes = false;
  struct Case {
    const char* what;
    std::function<Status()> call;
    Status want;
  };
  const Case cases[] = {
      {"null context before the record", [&] { return api::get_section_entries(nullptr, nullptr); }, kBadArg},
      {"closed context before the record", [&] { return api::get_section_entries(&closed, nullptr); }, kNotOpen},
      {"record before the format", [&] { return api::get_section_entries(&ne.ctx, nullptr); }, kBadArg},
      {"the format", [&] { return api::get_section_entries(&ne.ctx, &sec); }, kNotApplicable},
      {"End: the format", [&] { return api::end_object_page_table_entries(&pe.ctx); }, kNotApplicable},
      {"End without a walk", [&] { return api::end_section_entries(&pe.ctx); }, kNotOpen},
      {"no imports before the record", [&] { return api::get_imported_modules(&bare.ctx, nullptr); }, kEndOfList},
      {"imports, then the record", [&] { return api::get_imported_modules(&pe.ctx, nullptr); }, kBadArg},
      {"PE imports: the name buffer", [&] { return api::get_imports(&pe.ctx, &imp, nullptr); }, kBadArg},
      {"PE imports without a modules walk", [&] { return api::get_imports(&pe.ctx, &imp, name); }, kNotOpen},
      {"procedures: the format before the name", [&] { return api::get_imported_procedures(&pe.ctx, nullptr); },
       kNotApplicable},
      {"procedures: the name", [&] { return api::get_imported_procedures(&lx.ctx, nullptr); }, kBadArg},
      {"modules of a format without them", [&] { return api::get_imported_modules(&none, &mod); }, kBadArg},
      {"exports: a format outside 1 to 6", [&] { return api::has_exports(&none, yes); }, kBadArg},
      {"CRC: the pointer before the context", [&] { return api::get_crc(&closed, nullptr); }, kBadArg},
      {"CRC: then the context", [&] { return api::get_crc(&closed, &crc); }, kNotOpen},
      {"header: its kind", [&] { return api::header(&pe.ctx, 6, &sec); }, kBadArg},
      {"header the file lacks", [&] { return api::header(&pe.ctx, KOR_HEADER_NE, &sec); }, kNotOpen},
      {"module description of PE", [&] { return api::get_internal_module_desc(&pe.ctx, name, nullptr); },
       kNotApplicable},
      {"module description, no buffers", [&] { return api::get_internal_module_desc(&ne.ctx, nullptr, nullptr); },
       kOk},
      {"imported entry name of PE", [&] { return api::get_imported_entry_name(&pe.ctx, 1, name); }, kNotApplicable},
      {"End of PE imports does nothing", [&] { return api::end_imports(&pe.ctx); }, kOk},
      {"no short path without a platform", [&] { return api::get_short_file_name(&pe.ctx, name); }, kNotSupported},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.want) << c.what;
}

// Each walk: its records, then the end (the slot empties: End finds no walk),
// then a new walk from the first record; an End in the middle starts over too.
TEST(FileSide, WalksEndAndStartAgain) {
  Opened pe(pe_dll()), ne(ne_file()), lx(lx_file());
  struct Walk {
    const char* what;
    KorContext* ctx;
    std::function<Status(std::uint8_t*)> get;
    std::function<Status()> end;
    int records;
  };
  const Walk walks[] = {
      {"sections", &pe.ctx, [&](std::uint8_t* r) { return api::get_section_entries(&pe.ctx, reinterpret_cast<KorSectionEntry*>(r)); },
       [&] { return api::end_section_entries(&pe.ctx); }, 5},
      {"data directories", &pe.ctx,
       [&](std::uint8_t* r) { return api::get_data_directories(&pe.ctx, reinterpret_cast<KorDataDirectory*>(r)); },
       [&] { return api::end_data_directories(&pe.ctx); }, 16},
      {"PE exports", &pe.ctx, [&](std::uint8_t* r) { return api::get_exports(&pe.ctx, r); },
       [&] { return api::end_exports(&pe.ctx); }, 3},
      {"NE segments", &ne.ctx,
       [&](std::uint8_t* r) { return api::get_segment_entries(&ne.ctx, reinterpret_cast<KorSegmentEntry*>(r)); },
       [&] { return api::end_segment_entries(&ne.ctx); }, 2},
      {"NE imported modules", &ne.ctx,
       [&](std::uint8_t* r) { return api::get_imported_modules(&ne.ctx, reinterpret_cast<KorModuleFile*>(r)); },
       [&] { return api::end_imported_modules(&ne.ctx); }, 2},
      {"LX objects", &lx.ctx,
       [&](std::uint8_t* r) { return api::get_object_table_entries(&lx.ctx, reinterpret_cast<KorObjectEntry*>(r)); },
       [&] { return api::end_object_table_entries(&lx.ctx); }, 3},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.what);
    std::uint8_t first[1024] = {}, rec[1024] = {};
    ASSERT_EQ(w.get(first), kOk);
    int n = 1;
    Status st;
    while ((st = w.get(rec)) == kOk) ++n;
    EXPECT_EQ(st, kEndOfList);
    EXPECT_EQ(n, w.records);
    EXPECT_EQ(w.end(), kNotOpen);  // the end emptied the slot
    std::memset(rec, 0, sizeof rec);
    ASSERT_EQ(w.get(rec), kOk);
    EXPECT_EQ(std::memcmp(rec, first, sizeof rec), 0);
    EXPECT_EQ(w.end(), kOk);  // in the middle
    EXPECT_EQ(w.end(), kNotOpen);
    std::memset(rec, 0, sizeof rec);
    ASSERT_EQ(w.get(rec), kOk);
    EXPECT_EQ(std::memcmp(rec, first, sizeof rec), 0);
    EXPECT_EQ(w.end(), kOk);
  }
}

TEST(FileSide, PeImportsFollowTheModulesWalk) {
  Opened pe(pe_dll());
  KorModuleFile mod{};
  KorPeImport imp;
  char name[KOR_PATH];
  ASSERT_EQ(api::get_imported_modules(&pe.ctx, &mod), kOk);
  EXPECT_STREQ(mod.module_name, "KERNEL32.dll");
  ASSERT_EQ(api::get_imports(&pe.ctx, &imp, name), kOk);
  EXPECT_STREQ(name, "ExitProcess");
  ASSERT_EQ(api::get_imports(&pe.ctx, &imp, name), kOk);
  EXPECT_EQ(imp.ordinal, 7);
  EXPECT_EQ(api::get_imports(&pe.ctx, &imp, name), kEndOfList);
  EXPECT_EQ(api::get_imports(&pe.ctx, &imp, name), kEndOfList);  // until the next module
  ASSERT_EQ(api::get_imported_modules(&pe.ctx, &mod), kOk);
  ASSERT_EQ(api::get_imports(&pe.ctx, &imp, name), kOk);
  EXPECT_EQ(imp.ordinal, 100);
  EXPECT_EQ(api::get_imported_modules(&pe.ctx, &mod), kEndOfList);
  EXPECT_EQ(api::get_imports(&pe.ctx, &imp, name), kNotOpen);  // the walk that held them ended
}

TEST(FileSide, LinearModulesAndProceduresShareOneWalk) {
  Opened lx(lx_file());
  KorModuleFile mod{};
  char name[KOR_PATH];
  ASSERT_EQ(api::get_imported_modules(&lx.ctx, &mod), kOk);
  EXPECT_STREQ(mod.module_name, "DOSCALLS");
  ASSERT_EQ(api::get_imported_procedures(&lx.ctx, name), kOk);  // continues the modules walk
  EXPECT_STREQ(name, "PMWIN");
  EXPECT_EQ(api::end_imported_modules(&lx.ctx), kOk);
  EXPECT_EQ(api::end_imported_procedures(&lx.ctx), kNotOpen);  // one slot: already ended
  ASSERT_EQ(api::get_imported_procedures(&lx.ctx, name), kOk);
  EXPECT_STREQ(name, "DosOpen");
}

// The answers worth keeping stay as first given, even when the bytes change
// under them (a context's file never does; here it shows the cache), and the
// queries that walk end the caller's walk of the same table first.
TEST(FileSide, AnswersAreKept) {
  Opened pe(pe_dll());
  KorPeExport exp;
  KorModuleFile mod{};
  ASSERT_EQ(api::get_exports(&pe.ctx, &exp), kOk);
  ASSERT_EQ(api::get_exports(&pe.ctx, &exp), kOk);
  ASSERT_EQ(api::get_exports(&pe.ctx, &exp), kOk);  // the last record: one more Get is the end
  bool yes = false;
  ASSERT_EQ(api::has_exports(&pe.ctx, yes), kOk);
  EXPECT_TRUE(yes);  // a fresh walk, not the rest of the caller's
  EXPECT_EQ(api::end_exports(&pe.ctx), kNotOpen);  // the caller's walk was ended
  ASSERT_EQ(api::get_imported_modules(&pe.ctx, &mod), kOk);
  std::uint32_t runtime = 0;
  ASSERT_EQ(api::get_vb_type(&pe.ctx, runtime), kOk);
  EXPECT_EQ(runtime, std::uint32_t{KOR_RUNTIME_MSVBVM60});
  ASSERT_EQ(api::get_imported_modules(&pe.ctx, &mod), kOk);
  EXPECT_STREQ(mod.module_name, "KERNEL32.dll");  // from the first again: the query ended the walk
  ASSERT_EQ(api::has_imports(&pe.ctx, yes), kOk);
  ASSERT_TRUE(yes);

  // Without the data directories the file has neither imports nor exports.
  for (unsigned i = 0; i < 16; ++i) fixtures::put32(pe.bytes, PeBuilder().directory_at(i), 0);
  ASSERT_EQ(api::has_imports(&pe.ctx, yes), kOk);
  EXPECT_TRUE(yes);
  ASSERT_EQ(api::has_exports(&pe.ctx, yes), kOk);
  EXPECT_TRUE(yes);
  ASSERT_EQ(api::get_vb_type(&pe.ctx, runtime), kOk);
  EXPECT_EQ(runtime, std::uint32_t{KOR_RUNTIME_MSVBVM60});
  Opened fresh(pe.bytes);
  ASSERT_EQ(api::has_exports(&fresh.ctx, yes), kOk);
  EXPECT_FALSE(yes);
}

TEST(FileSide, RuntimeByTheFirstModuleThatNamesOne) {
  for (const auto& [module, want] : {std::pair{"MSVBVM50.DLL", KOR_RUNTIME_MSVBVM50}, std::pair{"vbrun100", KOR_RUNTIME_VBRUN100},
                                     std::pair{"msvbvm60.dl", KOR_RUNTIME_NONE}}) {
    Opened pe(pe_dll(module));
    std::uint32_t code = 0;
    ASSERT_EQ(api::get_vb_type(&pe.ctx, code), kOk);
    EXPECT_EQ(code, std::uint32_t(want)) << module;
  }
  Opened ne(ne_file());
  std::uint32_t code = 0;
  ASSERT_EQ(api::get_vb_type(&ne.ctx, code), kOk);
  EXPECT_EQ(code, std::uint32_t{KOR_RUNTIME_VBRUN300});
}

// The entry points come from a walk of the whole export table: a caller's walk
// cut short must not stand for it.
TEST(FileSide, EntryPointsFromTheWholeTable) {
  for (const bool whole : {false, true}) {
    Opened pe(pe_dll());
    KorPeExport exp;
    ASSERT_EQ(api::get_exports(&pe.ctx, &exp), kOk);  // "Alpha" only
    if (whole)
      while (api::get_exports(&pe.ctx, &exp) == kOk) {
      }
    else
      ASSERT_EQ(api::end_exports(&pe.ctx), kOk);
    bool yes = false;
    ASSERT_EQ(api::has_objects(&pe.ctx, yes), kOk);
    EXPECT_TRUE(yes) << whole;
    ASSERT_EQ(api::can_register(pe.ctx, true, yes), kNotSupported) << "the type library needs the platform";
  }
}

// The entry points are found from the names alone, without a record each, where
// the whole walk would succeed; where it would stop early they come from the walk,
// and the answers are the walk's in every case.
TEST(FileSide, EntryPointsFromTheNamesAgreeWithTheWalk) {
  auto dll = [](std::vector<fixtures::PeExportFunction> functions, std::vector<fixtures::PeExportName> names) {
    PeBuilder b;
    b.dll = true;
    b.section(code(".text", 0x1000));
    b.exports("sample.dll", 1, functions, names);
    return b.build();
  };
  // The name table's entry j, moved to an address that no byte of the file holds.
  auto cut_name = [](std::string file, std::uint32_t j) {
    const ByteView v(reinterpret_cast<const std::uint8_t*>(file.data()), static_cast<std::uint32_t>(file.size()));
    PeImage pe;
    EXPECT_EQ(pe.open(v), kOk);
    const std::uint32_t dir = pe.file_pos(pe.dir_rva(layout::pe::kDirExport), kNoSection);
    std::uint32_t names = 0;
    std::memcpy(&names, file.data() + dir + layout::pe::kExportNameTable, 4);
    const std::uint32_t far = 0x7FFFFFF0;
    std::memcpy(&file[pe.file_pos(names, kNoSection) + 4 * j], &far, 4);
    return file;
  };
  const std::vector<fixtures::PeExportFunction> three{{0x1000}, {0x1004}, {0x1008}};
  const struct {
    const char* what;
    std::string file;
  } rows[] = {
      {"plain", pe_dll()},
      {"an alias after the first name of its position is not reported",
       dll(three, {{"Alpha", 0}, {"DllGetClassObject", 0}, {"DllUnregisterServer", 2}})},
      {"a forwarder among them", dll({{0x1000}, {0, "OTHER.Thing"}, {0x1008}},
                                     {{"DllRegisterServer", 0}, {"Forwarded", 1}, {"DllGetClassObject", 2}})},
      {"a name the walk cannot read stops it before the rest",
       cut_name(dll(three, {{"DllGetClassObject", 2}, {"Broken", 0}, {"DllRegisterServer", 1}}), 1)},
      {"the last name cannot be read", cut_name(dll(three, {{"DllUnregisterServer", 0}, {"Zed", 2}}), 1)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Opened walked(r.file), named(r.file);
    static const char* const kEntryNames[] = {"DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"};
    int want = 0;
    KorPeExport rec;
    while (api::get_exports(&walked.ctx, &rec) == kOk)
      for (int bit = 0; bit < 3; ++bit)
        if (rec.kind == kExportNamed && std::strcmp(rec.name, kEntryNames[bit]) == 0) want |= 1 << bit;
    for (int bit = 0; bit < 3; ++bit) EXPECT_EQ(exports_entry(named.ctx, bit), (want >> bit & 1) != 0) << bit;
  }
}

// A walk that cannot start (the bytes no longer read as PE) leaves the caller's
// record zeroed, never what lay in it or on the stack.
TEST(FileSide, AnExportsWalkThatCannotStartZeroesTheRecord) {
  Opened pe(pe_dll());
  const std::size_t sig = pe.bytes.find(std::string("PE\0\0", 4));
  ASSERT_NE(sig, std::string::npos);
  pe.bytes[sig] = 'X';
  KorPeExport rec;
  std::memset(&rec, 0xCC, sizeof rec);
  EXPECT_NE(api::get_exports(&pe.ctx, &rec), kOk);
  const KorPeExport zero{};
  EXPECT_EQ(std::memcmp(&rec, &zero, sizeof rec), 0);
}

// What the platform is asked, and what of its answers is kept.
class CountingHost final : public Host {
public:
  int located = 0, typelib_asked = 0;
  Status typelib_answer = kNotSupported;
  void locate(const KorContext&, KorModuleFile& rec) override {
    ++located;
    rec.found = 1;
  }
  void directory_name(std::uint32_t index, char* out, std::uint32_t size) override {
    std::snprintf(out, size, "dir %u", index);
  }
  Status type_library(const KorContext&, bool& yes) override {
    ++typelib_asked;
    yes = false;
    return typelib_answer;
  }
  Status find_text(const KorContext&, const char* text, bool& found) override {
    found = std::strcmp(text, "regserver") == 0;
    return kOk;
  }
};

TEST(FileSide, HostIsAskedWhereOnlyThePlatformAnswers) {
  CountingHost host;
  Opened pe(pe_dll(), &host), lx(lx_file(), &host);
  KorModuleFile mod{};
  while (api::get_imported_modules(&pe.ctx, &mod) == kOk) EXPECT_EQ(std::uint32_t{mod.found}, 0u);
  EXPECT_EQ(host.located, 0);  // not asked to
  mod.locate = 1;
  while (api::get_imported_modules(&pe.ctx, &mod) == kOk) EXPECT_EQ(std::uint32_t{mod.found}, 1u);
  EXPECT_EQ(host.located, 2);
  while (api::get_imported_modules(&lx.ctx, &mod) == kOk) {
  }
  EXPECT_EQ(host.located, 2);  // LE/LX modules are never searched

  KorDataDirectory dir;
  ASSERT_EQ(api::get_data_directories(&pe.ctx, &dir), kOk);
  EXPECT_STREQ(dir.name, "dir 0");

  bool yes = true;
  EXPECT_EQ(api::has_type_library(pe.ctx, yes), kNotSupported);
  EXPECT_EQ(api::has_type_library(pe.ctx, yes), kNotSupported);
  EXPECT_EQ(host.typelib_asked, 2);  // no answer: asked again
  host.typelib_answer = kOk;
  ASSERT_EQ(api::has_type_library(pe.ctx, yes), kOk);
  ASSERT_EQ(api::can_register(pe.ctx, true, yes), kOk);
  EXPECT_TRUE(yes);  // DllRegisterServer
  ASSERT_EQ(api::can_register(pe.ctx, false, yes), kOk);
  EXPECT_FALSE(yes);
  EXPECT_EQ(host.typelib_asked, 3);  // an answer is kept

  // A program is searched for its switch instead.
  PeBuilder b;
  b.section(code(".text", 0x1000));
  Opened app(b.build(), &host);
  ASSERT_EQ(api::can_register(app.ctx, true, yes), kOk);
  EXPECT_TRUE(yes);
  ASSERT_EQ(api::can_register(app.ctx, false, yes), kOk);
  EXPECT_FALSE(yes);
}

// Without a platform the names are the library's own, and they are those of its
// string table.
TEST(FileSide, DirectoryNamesAreTheStringTables) {
  constexpr int kFirstName = 7260;  // the string ids of the 16 names
  std::ifstream in(std::string(SOURCE_DIR) + "/korlib/res/file_strings.rc");
  ASSERT_TRUE(in);
  const std::regex line(R"(^\s*(\d+)\s+"([^"]*)\")");
  int seen = 0;
  for (std::string s; std::getline(in, s);) {
    std::smatch m;
    if (!std::regex_search(s, m, line)) continue;
    const int id = std::stoi(m[1]);
    if (id < kFirstName || id >= kFirstName + 16) continue;
    EXPECT_EQ(m[2].str(), data_directory_name(static_cast<std::uint32_t>(id - kFirstName))) << id;
    ++seen;
  }
  EXPECT_EQ(seen, 16);
  Opened pe(pe_dll());
  KorDataDirectory dir;
  for (std::uint32_t i = 0; api::get_data_directories(&pe.ctx, &dir) == kOk; ++i)
    EXPECT_STREQ(dir.name, data_directory_name(i));
}
}  // namespace
