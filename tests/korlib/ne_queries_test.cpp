// File queries: names, caches, the runtime dependency, and the COM questions that
// are answered from the file without running it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/ne_builder.h"
#include "korlib/kor_util.h"
#include "pelfile.h"

using kortest::Ctx;
using kortest::TempFile;

namespace {

std::string text(const fx::Bytes& b) { return std::string(b.begin(), b.end()); }

std::string bin_file(const char* name) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string p = exe;
  return p.substr(0, p.find_last_of('\\') + 1) + name;
}

fixtures::Bytes pe_importing(const char* module, const char* proc = "Anything") {
  fixtures::PeBuilder b;
  b.imports({{"kernel32.dll", {{"ExitProcess", 1}}}, {module, {{proc, 2}}}});
  return b.build();
}

// The runtime or ole32 as the first imported module, which a caller's walk has
// already passed when the query runs.
fixtures::Bytes pe_importing_first(const char* module, const char* proc = "Anything") {
  fixtures::PeBuilder b;
  b.imports({{module, {{proc, 2}}}, {"kernel32.dll", {{"ExitProcess", 1}}}});
  return b.build();
}

fixtures::Bytes dll_exporting(const std::vector<std::string>& names) {
  fixtures::PeBuilder b;
  b.dll = true;
  std::vector<fixtures::PeExportFunction> fns;
  std::vector<fixtures::PeExportName> ns;
  for (std::size_t i = 0; i < names.size(); ++i) {
    fns.push_back({0x1000u + 0x10u * static_cast<std::uint32_t>(i), ""});
    ns.push_back({names[i], static_cast<std::uint16_t>(i)});
  }
  b.exports("server.dll", 1, fns, ns);
  return b.build();
}

TEST(KorQueries, ModuleNames) {
  TempFile pe(pe_importing("user32.dll"), "UPPER.EXE");
  Ctx p(pe.path());
  ASSERT_TRUE(p.get()) << p.error();
  char buf[MAX_PATH];
  ASSERT_TRUE(KorGetModuleName(p, buf));
  EXPECT_STREQ(buf, "upper.exe");
  ASSERT_TRUE(KorGetLongFileName(p, buf));
  EXPECT_EQ(std::string(buf), kortest::lower(pe.path()));

  fx::NeLayout layout;
  layout.resident = {{"SAMPLE", 0}};
  layout.nonresident = {{"A sample module", 0}};
  TempFile ne(text(fx::build_ne(layout).bytes));
  Ctx n(ne.path());
  ASSERT_TRUE(n.get());
  ASSERT_TRUE(KorGetModuleName(n, buf));
  EXPECT_STREQ(buf, "A sample module");  // the description, not the resident name
  char desc[256] = "untouched", name[256] = "untouched";
  EXPECT_TRUE(KorGetInternalModuleDesc(n, nullptr, nullptr));
  ASSERT_TRUE(KorGetInternalModuleDesc(n, desc, name));
  EXPECT_STREQ(desc, "A sample module");
  EXPECT_STREQ(name, "SAMPLE");
  EXPECT_FALSE(KorGetInternalModuleDesc(p, desc, name));
  EXPECT_EQ(GetLastError(), KOR_ERROR_NOT_APPLICABLE);
}

TEST(KorQueries, RuntimeDependency) {
  TempFile vb6(pe_importing("MSVBVM60.DLL"));
  TempFile plain(pe_importing("user32.dll"));
  fx::NeLayout layout;
  layout.imports = {"KERNEL", "VBRUN300"};
  TempFile vb3(text(fx::build_ne(layout).bytes));
  TempFile vb5(pe_importing_first("MSVBVM50.DLL"));
  const std::pair<const TempFile*, DWORD> cases[] = {{&vb6, 7}, {&plain, 1}, {&vb3, 4}, {&vb5, 6}};
  for (auto [file, code] : cases) {
    Ctx ctx(file->path());
    ASSERT_TRUE(ctx.get()) << ctx.error();
    // The query runs its own modules walk in the caller's slot, which ends the caller's.
    KorModuleFile m;
    std::memset(&m, 0, sizeof m);
    ASSERT_TRUE(KorGetImportedModules(ctx, &m));
    EXPECT_EQ(KorGetVBType(ctx), code);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_FALSE(KorEndImportedModules(ctx));
    EXPECT_EQ(KorGetVBType(ctx), code);  // from the cache
  }
  SetLastError(0);
  EXPECT_EQ(KorGetVBType(nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(KorQueries, CachedFileFacts) {
  const fixtures::Bytes bytes = pe_importing("user32.dll");
  TempFile f(bytes);
  Ctx ctx(f.path());
  ASSERT_TRUE(ctx.get());
  SetLastError(0);
  EXPECT_FALSE(KorGetCRC(nullptr, nullptr));  // the pointer is checked before the context
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  // CRC-32 of the bytes, worked out here.
  DWORD want = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    want ^= c;
    for (int k = 0; k < 8; ++k) want = (want >> 1) ^ (0xEDB88320u & (0u - (want & 1)));
  }
  want = ~want;
  DWORD crc = 0;
  ASSERT_TRUE(KorGetCRC(ctx, &crc));
  EXPECT_EQ(crc, want);
  char short_path[MAX_PATH];
  ASSERT_TRUE(KorGetShortFileName(ctx, short_path));
  EXPECT_EQ(std::string(short_path), kortest::lower(short_path));
  std::uint8_t attr[60], again[60];
  ASSERT_TRUE(KorGetAttributes(ctx, attr));
  ASSERT_TRUE(KorGetAttributes(ctx, again));
  EXPECT_EQ(std::memcmp(attr, again, 60), 0);
  PelFileAttributes direct;
  ASSERT_TRUE(PelGetFileAttributes(f.path().c_str(), &direct));
  EXPECT_EQ(reinterpret_cast<PelFileAttributes*>(attr)->size_low, direct.size_low);
  EXPECT_EQ(KorHasVersionInfo(ctx), 0u);
  Ctx ver(kortest::sample("pe/version_std.exe"));
  ASSERT_TRUE(ver.get());
  EXPECT_GT(KorHasVersionInfo(ver), 0u);
}

// Whether a DLL serves class objects or registers itself is read from its export
// table: the DLL is never loaded into the process (its start-up code never runs).
TEST(KorQueries, ComQuestionsReadTheExportTable) {
  TempFile server(dll_exporting({"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer"}), "server.dll");
  TempFile other(dll_exporting({"Something"}), "other.dll");
  Ctx s(server.path()), o(other.path());
  ASSERT_TRUE(s.get()) << s.error();
  ASSERT_TRUE(o.get());
  EXPECT_TRUE(KorHasObjects(s));
  EXPECT_FALSE(KorHasObjects(o));
  EXPECT_TRUE(KorCanRegister(s, 0, TRUE));
  EXPECT_FALSE(KorCanRegister(s, 0, FALSE));  // no DllUnregisterServer
  EXPECT_FALSE(KorCanRegister(o, 0, TRUE));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(GetModuleHandleA(server.path().c_str()), nullptr);
  EXPECT_EQ(GetModuleHandleA("server.dll"), nullptr);

  // An application serves objects when it imports CoRegisterClassObject.
  TempFile app(pe_importing("OLE32.dll", "CoRegisterClassObject"));
  Ctx a(app.path());
  ASSERT_TRUE(a.get());
  EXPECT_TRUE(KorHasObjects(a));
  // The first call walks the modules from the first, whatever the caller's walk has passed.
  TempFile first(pe_importing_first("ole32.dll", "CoRegisterClassObject"));
  Ctx f(first.path());
  ASSERT_TRUE(f.get());
  KorModuleFile m;
  std::memset(&m, 0, sizeof m);
  ASSERT_TRUE(KorGetImportedModules(f, &m));
  EXPECT_STREQ(m.module_name, "ole32.dll");
  EXPECT_TRUE(KorHasObjects(f));
  EXPECT_FALSE(KorEndImportedModules(f));  // the query ended the caller's walk

  fx::NeLayout layout;
  TempFile ne(text(fx::build_ne(layout).bytes));
  Ctx n(ne.path());
  ASSERT_TRUE(n.get());
  EXPECT_FALSE(KorHasObjects(n));
}

TEST(KorQueries, TypeLibraries) {
  const std::string tlb = bin_file("kor_sample.tlb");
  Ctx t(tlb);
  ASSERT_TRUE(t.get()) << t.error();
  EXPECT_TRUE(KorHasTypeLibrary(t, 0));
  EXPECT_TRUE(KorCanRegister(t, 0, TRUE));
  EXPECT_FALSE(KorCanRegister(t, 0, FALSE));
  EXPECT_EQ(GetLastError(), 0u);
  // Through a file reference, with no context of the caller's.
  const DWORD ref = PelRegisterFileRef(tlb.c_str());
  ASSERT_NE(ref, 0u);
  EXPECT_TRUE(KorHasTypeLibrary(nullptr, ref));
  EXPECT_TRUE(KorCanRegister(nullptr, ref, TRUE));
  PelReleaseFileRef(ref);
  TempFile pe(pe_importing("user32.dll"));
  Ctx p(pe.path());
  EXPECT_FALSE(KorHasTypeLibrary(p, 0));
  EXPECT_EQ(GetLastError(), 0u);
}

// A file's bytes; empty when it cannot be read.
std::vector<char> whole_file(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::vector<char> bytes(GetFileSize(h, nullptr));
  DWORD got = 0;
  if (!ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()) bytes.clear();
  CloseHandle(h);
  return bytes;
}

// Where an executable's type library resource sits decides the answer: the
// loader reads the resource TYPELIB 1, of any language. Each context keeps its
// own answer, and a context asked again answers the same.
TEST(KorQueries, TypeLibraryResourceOfAnExecutable) {
  std::vector<char> tlb = whole_file(bin_file("kor_sample.tlb"));
  ASSERT_FALSE(tlb.empty());
  const DWORD got = static_cast<DWORD>(tlb.size());
  struct Res {
    const char* type;
    WORD id, language;
  };
  const struct {
    const char* what;
    std::vector<Res> resources;
    bool yes;
  } kCases[] = {
      {"TYPELIB 1", {{"TYPELIB", 1, 0}}, true},
      {"TYPELIB 1 in two languages", {{"TYPELIB", 1, 0x409}, {"TYPELIB", 1, 0x407}}, true},
      {"only TYPELIB 2", {{"TYPELIB", 2, 0}}, false},
      {"another type's resource 1", {{"TYPELIBX", 1, 0}, {"REGISTRY", 1, 0}}, false},
      {"no resources", {}, false},
  };
  std::vector<std::unique_ptr<TempFile>> files;
  std::vector<std::unique_ptr<Ctx>> ctxs;
  for (const auto& c : kCases) {
    files.push_back(std::make_unique<TempFile>(dll_exporting({"DllGetClassObject"}), "res.dll"));
    if (!c.resources.empty()) {
      HANDLE upd = BeginUpdateResourceA(files.back()->path().c_str(), FALSE);
      ASSERT_NE(upd, nullptr);
      for (const Res& r : c.resources)
        ASSERT_TRUE(UpdateResourceA(upd, r.type, MAKEINTRESOURCEA(r.id), r.language, tlb.data(), got));
      ASSERT_TRUE(EndUpdateResourceA(upd, FALSE));
    }
    ctxs.push_back(std::make_unique<Ctx>(files.back()->path()));
    ASSERT_TRUE(ctxs.back()->get()) << c.what;
  }
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < ctxs.size(); ++i) {
      SetLastError(0xDEAD);
      EXPECT_EQ(KorHasTypeLibrary(*ctxs[i], 0) != 0, kCases[i].yes) << kCases[i].what;
      EXPECT_EQ(GetLastError(), 0u);
      EXPECT_EQ(KorCanRegister(*ctxs[i], 0, TRUE) != 0, kCases[i].yes) << kCases[i].what;
    }
}

// A DLL whose type library resource is damaged so that the platform's loader faults
// on it: the questions answer no, as opening such a file does.
TEST(KorQueries, DamagedEmbeddedTypeLibraryAnswersNo) {
  std::string here = __FILE__;
  const std::string damaged =
      kortest::backslashes("Z:" + here.substr(0, here.find_last_of("/\\")) + "/data/damaged.tlb");
  std::vector<char> tlb = whole_file(damaged);
  ASSERT_FALSE(tlb.empty());
  const DWORD got = static_cast<DWORD>(tlb.size());
  TempFile dll(dll_exporting({"DllRegisterServer"}), "server.dll");
  HANDLE upd = BeginUpdateResourceA(dll.path().c_str(), FALSE);
  ASSERT_NE(upd, nullptr);
  ASSERT_TRUE(UpdateResourceA(upd, "TYPELIB", MAKEINTRESOURCEA(1), 0, tlb.data(), got));
  ASSERT_TRUE(EndUpdateResourceA(upd, FALSE));
  Ctx d(dll.path());
  ASSERT_TRUE(d.get()) << d.error();
  EXPECT_FALSE(KorHasTypeLibrary(d, 0));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(KorCanRegister(d, 0, TRUE));  // by its DllRegisterServer export
  EXPECT_EQ(GetLastError(), 0u);
}

}  // namespace
