// kordump's Source under Windows: every record through korlib's exports, the
// file's bytes through a read-only mapping of its own.
#pragma once
#include <windows.h>

#include <cstring>
#include <map>
#include <string>

#include "common/handle_win.h"
#include "korlib.h"
#include "korlib/file/file_image_win.h"
#include "tools/kordump/module_searches.h"
#include "tools/kordump/source.h"
#include "tools/kordump/tables.h"
#include "tools/kordump/typelib_win.h"
#include "tools/kordump/version_win.h"

namespace kordump {

// The length is passed explicitly in both calls, so no terminating NUL is counted and a NUL inside
// the text survives. The first call measures, the second writes into a string of that size. An
// empty input must leave early, because WideCharToMultiByte treats a length of 0 as an error.
inline std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}
// The reverse of utf8, in the same two steps of measuring and writing. `cp` says how the bytes are
// encoded: ansi_text passes CP_ACP, and without an argument they are read as UTF-8.
inline std::wstring wide(const std::string& s, UINT cp = CP_UTF8) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}
// Texts of files and of the library are in the ANSI code page.
inline std::string ansi_text(std::string_view s) {
  // Plain ASCII reads the same in both encodings and is returned as it stands. One byte from 0x80
  // up sends the whole text through UTF-16: under code page 1252, E9 becomes C3 A9. The loop
  // variable is unsigned because a signed char would be negative there and fail the comparison.
  for (unsigned char c : s)
    if (c >= 0x80) return utf8(wide(std::string(s), CP_ACP));
  return std::string(s);
}

// Three sources in order: korlib's own wording, the system's message, then the bare number.
// korlib's codes come first because the system's table does not word them.
inline std::string error_text(DWORD code) {
  std::string known = known_error_text(code);
  if (!known.empty()) return known;
  wchar_t buf[512] = {};
  // IGNORE_INSERTS is needed because no arguments are passed: a message with a placeholder such as
  // %1 keeps it as text. A result of 0 means there is no message for the code.
  if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf, 512, nullptr))
    return "error " + error_code(code);
  // System messages end in a full stop and a line break, so "Access is denied.\r\n" has to be
  // trimmed from the back to fit inside a table or a line.
  std::string s = utf8(buf);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

// A read-only view of the file, for what kordump decodes itself: korlib's own
// file image (of a large file, what its headers place), empty when the file
// cannot be viewed.
class FileView {
public:
  // Sharing is for reading, so the open fails while another handle has the file open for writing.
  explicit FileView(const std::wstring& path) {
    // On failure the image's bytes stay empty; its destructor releases what it got.
    (void)image_.view(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  }
  // The bytes belong to `image_`, so the view must not outlive this object.
  ByteView bytes() const { return image_.bytes(); }

private:
  kor::FileImage image_;
};

// Changes A to Z and leaves other bytes alone, so UTF-8 sequences stay whole. Names that differ in
// the case of an accented letter therefore remain different keys.
inline std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}


// Position in a walk is kept in korlib's context, except for the modules walk, which adds
// `modules_`. The context is neither opened nor closed here: the caller keeps it open for as long
// as this object is used.
class WinSource final : public Source {
public:
  // `path`: the Windows path the context was opened on; `max_rows`: the row limit
  // of the tables (the module search looks no further); `searches`: where modules
  // were found for the files before (null: every module is searched for).
  WinSource(KorContext* ctx, std::wstring path, std::size_t max_rows, ModuleSearches* searches = nullptr)
      : ctx_(ctx), path_(std::move(path)), max_(max_rows), located_(searches ? searches : &own_) {}

  std::uint32_t format() override { return KorGetFormat(ctx_); }
  std::int32_t type() override { return KorGetType(ctx_); }
  std::int32_t platform() override { return KorGetPlatform(ctx_); }
  bool header(std::uint32_t kind, std::uint8_t* out) override { return KorGetHeader(ctx_, kind, out); }
  // The file is mapped on the first request and kept for later ones. A view that failed is kept
  // too, so later calls return the same empty bytes without another attempt.
  kor::ByteView bytes() override {
    if (!view_) view_ = std::make_unique<FileView>(path_);
    return view_->bytes();
  }

  // `r` is cast without a check, so the caller must pass the record type that belongs to `w` and
  // to the file's format. A FALSE from korlib covers both the end of a list and a failure;
  // last_status tells them apart.
  Status next(Walk w, void* r, char* name) override {
    BOOL ok = FALSE;
    switch (w) {
      case Walk::kSections: ok = KorGetSectionEntries(ctx_, static_cast<KorSectionEntry*>(r)); break;
      case Walk::kDirectories: ok = KorGetDataDirectories(ctx_, static_cast<KorDataDirectory*>(r)); break;
      // Modules return directly, since next_module works out its own status and may answer from
      // earlier searches.
      case Walk::kModules: return next_module(*static_cast<KorModuleFile*>(r));
      case Walk::kImports: ok = KorGetImports(ctx_, r, name); break;
      case Walk::kExports: ok = KorGetExports(ctx_, r); break;
      case Walk::kSegments: ok = KorGetSegmentEntries(ctx_, static_cast<KorSegmentEntry*>(r)); break;
      case Walk::kResidentNames: ok = KorGetResidentEntries(ctx_, r); break;
      case Walk::kNonResidentNames: ok = KorGetNonResidentEntries(ctx_, r); break;
      case Walk::kImportedNames: ok = KorGetImportedNameEntries(ctx_, static_cast<KorImportedName*>(r)); break;
      // Relocations come through the same export as imports, without a name buffer. That is why
      // the two walks also share one case in end().
      case Walk::kRelocations: ok = KorGetImports(ctx_, r, nullptr); break;
      case Walk::kNamedExports: ok = KorGetNamedExports(ctx_, static_cast<KorNamedExport*>(r)); break;
      case Walk::kResources: ok = KorGetResources(ctx_, r); break;
      case Walk::kResourceNames: ok = KorGetResourceNames(ctx_, static_cast<KorNeResourceName*>(r)); break;
      case Walk::kObjects: ok = KorGetObjectTableEntries(ctx_, static_cast<KorObjectEntry*>(r)); break;
      case Walk::kObjectPages: ok = KorGetObjectPageTableEntries(ctx_, static_cast<KorObjectPageEntry*>(r)); break;
      case Walk::kImportedProcedures: ok = KorGetImportedProcedures(ctx_, name); break;
    }
    return ok ? kor::kOk : last_status();
  }
  // For a walk left before its last record. Ending the modules walk also clears `modules_`, so
  // that the next one makes its first pass again instead of going on from an old position.
  void end(Walk w) override {
    switch (w) {
      case Walk::kSections: KorEndSectionEntries(ctx_); break;
      case Walk::kDirectories: KorEndDataDirectories(ctx_); break;
      case Walk::kModules: KorEndImportedModules(ctx_); modules_ = {}; break;
      case Walk::kImports:
      case Walk::kRelocations: KorEndImports(ctx_); break;
      case Walk::kExports: KorEndExports(ctx_); break;
      case Walk::kSegments: KorEndSegmentEntries(ctx_); break;
      case Walk::kResidentNames: KorEndResidentEntries(ctx_); break;
      case Walk::kNonResidentNames: KorEndNonResidentEntries(ctx_); break;
      case Walk::kImportedNames: KorEndImportedNameEntries(ctx_); break;
      case Walk::kNamedExports: KorEndNamedExports(ctx_); break;
      case Walk::kResources: KorEndResources(ctx_); break;
      case Walk::kResourceNames: KorEndResourceNames(ctx_); break;
      case Walk::kObjects: KorEndObjectTableEntries(ctx_); break;
      case Walk::kObjectPages: KorEndObjectPageTableEntries(ctx_); break;
      case Walk::kImportedProcedures: KorEndImportedProcedures(ctx_); break;
    }
  }
  bool locates() override { return true; }
  std::uint32_t table_size(const std::uint8_t* header, std::uint32_t kind, std::uint32_t table) override {
    return KorGetTableSize(header, kind, table);
  }
  bool imported_entry_name(std::uint16_t offset, char* name) override {
    return KorGetImportedEntryName(ctx_, offset, name);
  }

  bool has_imports() override { return KorHasImports(ctx_); }
  bool has_exports() override { return KorHasExports(ctx_); }
  Answer<std::string> module_name() override { return text_query(KorGetModuleName); }
  Answer<std::string> long_name() override { return text_query(KorGetLongFileName); }
  Answer<std::string> short_name() override { return text_query(KorGetShortFileName); }
  Answer<std::uint32_t> crc() override {
    DWORD crc = 0;
    if (!KorGetCRC(ctx_, &crc)) return {};
    return answer<std::uint32_t>(crc);
  }
  // Both buffers start zeroed and are measured with a bound of 256, so a text that fills its
  // buffer is still read within it. On failure the caller's strings are left untouched.
  bool internal_module_desc(std::string& description, std::string& name) override {
    char desc[256] = {}, internal[256] = {};
    if (!KorGetInternalModuleDesc(ctx_, desc, internal)) return false;
    description = ansi_text(std::string_view(desc, strnlen(desc, 256)));
    name = ansi_text(std::string_view(internal, strnlen(internal, 256)));
    return true;
  }
  std::uint32_t basic_runtime() override { return KorGetVBType(ctx_); }
  // The result is handed on as a number of bytes, not as a truth value; 0 stands for no version
  // information.
  Answer<std::uint32_t> version_info_bytes() override { return answer<std::uint32_t>(KorHasVersionInfo(ctx_)); }
  Answer<bool> has_type_library() override {
    // Asked twice per file (the property, then the contents): the loader runs once.
    if (typelib_ < 0) typelib_ = KorHasTypeLibrary(ctx_, 0) ? 1 : 0;
    return answer<bool>(typelib_ == 1);
  }
  bool has_objects() override { return KorHasObjects(ctx_); }
  Answer<bool> can_register(bool reg) override { return answer<bool>(KorCanRegister(ctx_, 0, reg) != 0); }
  // The qualification is needed: inside the class, the plain names version_info and error_text
  // find the members and hide the free functions.
  void version_info(std::size_t max_rows, Report& r) override {
    kordump::version_info(ctx_, max_rows, kordump::error_text, r);
  }
  void type_library(std::size_t max_rows, Report& r) override { kordump::type_library(path_, max_rows, r); }
  // Without the qualification this would call itself for ever.
  std::string error_text(Status code) override { return kordump::error_text(code); }

private:
  // Turns the thread's last error into a walk's status. An error of 0 after a FALSE return is read
  // as the regular end of the list, which walk_ended does not report.
  static Status last_status() {
    const DWORD e = GetLastError();
    return e ? e : suite::kEndOfList;
  }
  // Runs one of korlib's exports that fill a MAX_PATH buffer in the ANSI code page. A failed call
  // gives a default Answer rather than an empty text.
  template <class F>
  Answer<std::string> text_query(F get) {
    char buf[MAX_PATH] = {};
    if (!get(ctx_, buf)) return {};
    return answer(ansi_text(std::string_view(buf, strnlen(buf, MAX_PATH))));
  }

  // A first walk without searching gives the names, so that the real walk
  // searches only for modules not seen in this folder before.
  Status next_module(KorModuleFile& rec) {
    // Modules are searched for in PE and NE files; in the other formats `found` is set to 0 below.
    const std::uint32_t format = KorGetFormat(ctx_);
    const bool locating = format == KOR_FORMAT_PE || format == KOR_FORMAT_NE;
    if (!modules_.started) {
      modules_.started = true;
      // "C:\APP\X.EXE" splits into "c:\app\" and "x.exe". Without a backslash find_last_of gives
      // npos, npos + 1 wraps to 0, and the whole path counts as the file name with an empty
      // folder.
      const std::size_t cut = path_.find_last_of(L'\\');
      modules_.folder = lower(utf8(path_.substr(0, cut + 1)));
      modules_.file = lower(utf8(path_.substr(cut + 1)));
      if (locating) {
        KorModuleFile raw{};
        // `raw` keeps `locate` at 0, so this pass does not search. The `<=` collects one name
        // beyond the limit, because the table asks for one more record to learn whether it was
        // cut: with a limit of 3, four names are read.
        while ((!max_ || modules_.raw.size() <= max_) && KorGetImportedModules(ctx_, &raw))
          modules_.raw.push_back(lower(std::string(raw.module_name, strnlen(raw.module_name, KOR_PATH))));
        // Ends the first pass, so that the real walk begins at the first module again.
        KorEndImportedModules(ctx_);
      }
    }
    // A module that was found is filed under folder and name, "c:\app\|foo.dll", and serves other
    // files of that folder. A miss also carries the file's name, "c:\app\|foo.dll|x.exe", so it
    // does not keep another file from searching.
    auto key = [&](const std::string& module, bool found) {
      return modules_.folder + "|" + module + (found ? "" : "|" + modules_.file);
    };
    // Both passes list the modules in the same order, so the position in this walk picks the name
    // read ahead. Beyond the names read, `known` stays null.
    const std::size_t k = modules_.at++;
    const Located* known = nullptr;
    if (k < modules_.raw.size()) {
      auto it = located_->found.find(key(modules_.raw[k], true));
      if (it == located_->found.end()) it = located_->found.find(key(modules_.raw[k], false));
      if (it != located_->found.end()) known = &it->second;
    }
    // Must be set before the call, as it tells korlib whether to search for this module.
    rec.locate = locating && !known;
    if (!KorGetImportedModules(ctx_, &rec)) {
      modules_ = {};
      return last_status();
    }
    const std::string stored = lower(std::string(rec.module_name, strnlen(rec.module_name, KOR_PATH)));
    // An earlier result is used only if this record has the name it was looked up by.
    if (known && stored == modules_.raw[k]) {
      rec.found = known->found;
      std::memset(rec.full_path, 0, sizeof rec.full_path);
      // One byte less than the field is copied at most, so the zero written by the memset still
      // ends the path.
      std::memcpy(rec.full_path, known->path.data(), std::min<std::size_t>(known->path.size(), KOR_PATH - 1));
    } else if (rec.locate) {
      // A search has just run: its result is kept for later files, under the key that fits a hit
      // or a miss.
      located_->found[key(stored, rec.found != 0)] = {rec.found != 0, std::string(rec.full_path, strnlen(rec.full_path, KOR_PATH))};
    } else {
      // No search ran and no earlier result was taken. The caller uses one record for the whole
      // walk, so `found` is cleared here.
      rec.found = 0;
    }
    return kor::kOk;
  }

  // State of one modules walk. `raw` holds the lower-case names of the first pass and `at` the
  // index of the next record; `folder` and `file` make up the search keys. It is reset as a whole
  // when the walk ends, by either way.
  struct Modules {
    bool started = false;
    std::vector<std::string> raw;
    std::size_t at = 0;
    std::string folder, file;
  };
  KorContext* ctx_;
  std::wstring path_;
  // 0 means no limit.
  std::size_t max_;
  std::unique_ptr<FileView> view_;
  Modules modules_;
  ModuleSearches own_;
  // Points to the shared searches or to this object's `own_`. In the second case the object has to
  // stay where it was built.
  ModuleSearches* located_;
  // -1: not asked yet; 0: no type library; 1: there is one.
  int typelib_ = -1;
};

}  // namespace kordump
