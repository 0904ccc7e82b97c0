// pelfile: file services for korlib, on the platform's file functions.
#define PELFILE_BUILD
#include "pelfile.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/export_win.h"
#include "common/handle_win.h"
#include "companions/pelfile/core/command_file.h"
#include "companions/pelfile/core/text_search.h"

using suite::Status;

namespace {
constexpr std::size_t kPath = PEL_PATH;
constexpr DWORD kBlock = 64 * 1024;

// A caller's text used as a path: null, or without a NUL within 260 bytes, is refused.
Status check_path(const char* p) {
  if (!p) return suite::kInvalidParameter;
  if (strnlen(p, kPath) >= kPath) return suite::kFilenameTooLong;
  return suite::kOk;
}

// Result of a path function: the call's length counts the NUL when too small.
Status path_result(DWORD n, std::size_t cap) {
  if (n == 0) return GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND;
  // A length that fitted leaves out the NUL, so 259 is the longest accepted; 260 or more means the
  // text did not fit.
  if (n >= cap) return suite::kFilenameTooLong;
  return suite::kOk;
}

HANDLE open_for_read(const char* path) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// Reads a file block by block; the callback returns false to stop early.
template <class Fn>
Status read_blocks(const char* path, Fn&& fn) {
  suite::UniqueFile f(open_for_read(path));
  if (!f) return GetLastError();
  std::vector<std::uint8_t> buf(kBlock);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(f.get(), buf.data(), kBlock, &got, nullptr)) return GetLastError();
    // A successful read of 0 bytes is the end of the file. A stop by the callback also gives kOk,
    // so the caller must keep its own result.
    if (got == 0) return suite::kOk;
    if (!fn(buf.data(), got)) return suite::kOk;
  }
}

// Folder walks in progress; a record's handle is valid only while it is listed here.
struct Walk {
  suite::UniqueFind find;
  // Set once FindNextFileA has failed; later calls then answer end of list without using the
  // search again.
  bool done = false;
};
std::mutex g_walks_lock;
std::set<Walk*> g_walks;

Walk* lookup_walk(DWORD handle) {
  // The number is only compared with the listed pointers, so 0 or an unlisted value gives null
  // without a read at that address.
  auto* w = reinterpret_cast<Walk*>(static_cast<std::uintptr_t>(handle));
  std::lock_guard<std::mutex> lock(g_walks_lock);
  return g_walks.count(w) ? w : nullptr;
}

// File references: numbers handed out by PelRegisterFileRef.
std::mutex g_refs_lock;
std::map<DWORD, std::string> g_refs;
// Starts at 1 because PelRegisterFileRef returns 0 when it refuses a path. Released numbers are
// not handed out again.
DWORD g_next_ref = 1;
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(inst);
  return TRUE;
}

// Makes the path absolute, then expands short names, both in local buffers; out is written only
// after both steps succeed. It must have room for 260 bytes. The result is the length without the
// NUL, 0 on failure.
extern "C" DWORD PELAPI PelGetFullPath(const char* path, char* out) {
  DWORD len = 0;
  suite::publish([&]() -> Status {
    if (!out) return suite::kInvalidParameter;
    if (auto st = check_path(path)) return st;
    char full[kPath], lng[kPath];
    if (auto st = path_result(GetFullPathNameA(path, kPath, full, nullptr), kPath)) return st;
    // The long form exists only for files that exist: this is the existence check.
    if (auto st = path_result(GetLongPathNameA(full, lng, kPath), kPath)) return st;
    len = static_cast<DWORD>(std::strlen(lng));
    std::memcpy(out, lng, len + 1);
    return suite::kOk;
  });
  return len;
}

extern "C" DWORD PELAPI PelGetShortPath(const char* path, char* out) {
  DWORD len = 0;
  suite::publish([&]() -> Status {
    if (!out) return suite::kInvalidParameter;
    if (auto st = check_path(path)) return st;
    char shrt[kPath];
    if (auto st = path_result(GetShortPathNameA(path, shrt, kPath), kPath)) return st;
    len = static_cast<DWORD>(std::strlen(shrt));
    std::memcpy(out, shrt, len + 1);
    return suite::kOk;
  });
  return len;
}

extern "C" DWORD PELAPI PelGetTempFileName(char* out) {
  DWORD len = 0;
  suite::publish([&]() -> Status {
    if (!out) return suite::kInvalidParameter;
    char dir[kPath], name[kPath];
    if (auto st = path_result(GetTempPathA(kPath, dir), kPath)) return st;
    // GetTempFileNameA needs the folder plus 14 characters to fit 260.
    if (std::strlen(dir) + 14 >= kPath) return suite::kFilenameTooLong;
    // With 0 as the unique number the system picks a free name and also creates the empty file, so
    // the caller has a file to delete, not just a name.
    if (!GetTempFileNameA(dir, "kor", 0, name)) return GetLastError();
    len = static_cast<DWORD>(std::strlen(name));
    std::memcpy(out, name, len + 1);
    return suite::kOk;
  });
  return len;
}

// Handle 0 in the record starts a walk and stores its handle; later calls continue it, one file
// per call, skipping folders. A walk that has a handle stays allocated after the end of its list
// until PelEndFind. If the first search matches nothing, the handle stays 0 and there is nothing
// to end.
extern "C" BOOL PELAPI PelFindNextFile(PelFolderWalk* rec) {
  bool more = false;  // a file was found; the end of the list is 0 with last error 0
  const BOOL ok = suite::publish([&]() -> Status {
    if (!rec) return suite::kInvalidParameter;
    if (strnlen(rec->folder, kPath) >= kPath || strnlen(rec->pattern, kPath) >= kPath)
      return suite::kFilenameTooLong;
    Walk* w = nullptr;
    WIN32_FIND_DATAA fd;
    bool have = false;
    if (rec->handle == 0) {
      if (!rec->folder[0]) return suite::kInvalidParameter;
      std::string search_path = rec->folder;
      if (search_path.back() != '\\' && search_path.back() != '/') search_path += '\\';
      search_path += rec->pattern[0] ? rec->pattern : "*.*";
      if (search_path.size() >= kPath) return suite::kFilenameTooLong;
      auto walk = std::make_unique<Walk>();
      walk->find.reset(FindFirstFileA(search_path.c_str(), &fd));
      if (!walk->find) {
        const DWORD e = GetLastError();
        // An empty folder or no match is an empty list, not a failure.
        return (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) ? suite::kOk : e;
      }
      {
        std::lock_guard<std::mutex> lock(g_walks_lock);
        // The unique_ptr still owns the walk here, so it is freed if the insert throws; release()
        // comes only after the walk is listed.
        g_walks.insert(walk.get());
      }
      w = walk.release();
      rec->handle = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(w));
      // FindFirstFileA has already put the first match in fd, so the loop must examine it before
      // asking for the next one.
      have = true;
    } else {
      w = lookup_walk(rec->handle);
      if (!w) return suite::kInvalidHandle;
      if (w->done) return suite::kOk;
    }
    char full_folder[kPath];
    // The folder is read from the record again on every call, so the caller must leave it
    // unchanged during a walk.
    if (auto st = path_result(GetFullPathNameA(rec->folder, kPath, full_folder, nullptr), kPath))
      return st;
    std::string base = full_folder;
    if (base.back() != '\\') base += '\\';
    for (;;) {
      if (!have && !FindNextFileA(w->find.get(), &fd)) {
        const DWORD e = GetLastError();
        // Set for real errors too: such an error is reported once, and the calls after it answer
        // end of list.
        w->done = true;
        return e == ERROR_NO_MORE_FILES ? suite::kOk : e;
      }
      have = false;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::string path = base + fd.cFileName;
      if (!suite::copy_text(rec->path, kPath, path.c_str(), path.size())) continue;
      more = true;
      return suite::kOk;
    }
  });
  return ok && more;
}

extern "C" BOOL PELAPI PelEndFind(PelFolderWalk* rec) {
  return suite::publish([&]() -> Status {
    if (!rec) return suite::kInvalidParameter;
    Walk* w = lookup_walk(rec->handle);
    if (!w) return suite::kInvalidHandle;
    {
      std::lock_guard<std::mutex> lock(g_walks_lock);
      g_walks.erase(w);
    }
    delete w;
    // With the handle back at 0, the same record can start a new walk.
    rec->handle = 0;
    return suite::kOk;
  });
}

// Keeps a copy of the path as given, without checking that the file exists or making it absolute.
// Registering the same path twice gives two independent numbers.
extern "C" DWORD PELAPI PelRegisterFileRef(const char* path) {
  DWORD ref = 0;
  suite::publish([&]() -> Status {
    if (auto st = check_path(path)) return st;
    std::lock_guard<std::mutex> lock(g_refs_lock);
    if (g_next_ref == 0) return ERROR_NOT_ENOUGH_MEMORY;  // all 2^32-1 numbers used
    ref = g_next_ref++;
    g_refs.emplace(ref, path);
    return suite::kOk;
  });
  return ref;
}

extern "C" BOOL PELAPI PelReleaseFileRef(DWORD ref) {
  return suite::publish([&]() -> Status {
    std::lock_guard<std::mutex> lock(g_refs_lock);
    return g_refs.erase(ref) ? suite::kOk : suite::kInvalidHandle;
  });
}

extern "C" DWORD PELAPI PelResolveFileRef(DWORD ref, char* out) {
  DWORD len = 0;
  suite::publish([&]() -> Status {
    if (!out) return suite::kInvalidParameter;
    // Held through the copy, because a release on another thread would free the string being read.
    std::lock_guard<std::mutex> lock(g_refs_lock);
    auto it = g_refs.find(ref);
    if (it == g_refs.end()) return suite::kInvalidHandle;
    suite::copy_text(out, kPath, it->second.c_str(), it->second.size());  // checked at register
    len = static_cast<DWORD>(it->second.size());
    return suite::kOk;
  });
  return len;
}

extern "C" BOOL PELAPI PelFindTextInFile(const char* path, const char* text, DWORD match_case,
                                         DWORD wide, DWORD* found) {
  return suite::publish([&]() -> Status {
    // An empty text is refused because TextSearch would have no needle to look for.
    if (!text || !*text || !found) return suite::kInvalidParameter;
    if (auto st = check_path(path)) return st;
    pel::TextSearch search(text, match_case != 0, wide != 0);
    // feed returns true on a hit, so the negation stops the reading there. A text that is not
    // found is still a success, with *found set to 0.
    if (auto st = read_blocks(path, [&](const std::uint8_t* p, DWORD n) { return !search.feed(p, n); }))
      return st;
    *found = search.found() ? 1 : 0;
    return suite::kOk;
  });
}

extern "C" BOOL PELAPI PelGetFileAttributes(const char* path, PelFileAttributes* out) {
  return suite::publish([&]() -> Status {
    if (!out) return suite::kInvalidParameter;
    if (auto st = check_path(path)) return st;
    // Access 0 asks for attributes only, so no read permission on the contents is requested.
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder.
    suite::UniqueFile f(CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!f) return GetLastError();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(f.get(), &info)) return GetLastError();
    // The copy below fills the leading fields in one piece, so they must keep the layout of the
    // system structure; this stops the build when the sizes differ.
    static_assert(sizeof(info) == offsetof(PelFileAttributes, binary_type));
    PelFileAttributes rec{};
    std::memcpy(&rec, &info, sizeof info);
    DWORD kind = 0;
    // Failure here only means the file is not an executable the system knows, so the call as a
    // whole still succeeds.
    rec.binary_type = GetBinaryTypeA(path, &kind) ? kind : PEL_NOT_EXECUTABLE;
    *out = rec;
    return suite::kOk;
  });
}

extern "C" BOOL PELAPI PelGetFileCrc(const char* path, DWORD* crc) {
  return suite::publish([&]() -> Status {
    if (!crc) return suite::kInvalidParameter;
    if (auto st = check_path(path)) return st;
    std::uint32_t c = 0xFFFFFFFFu;
    if (auto st = read_blocks(path, [&](const std::uint8_t* p, DWORD n) {
          c = suite::crc32_update8(c, p, n);
          return true;
        }))
      return st;
    *crc = ~c;
    return suite::kOk;
  });
}

extern "C" DWORD PELAPI PelGetCommandFile(char* buffer, char* out) {
  DWORD len = 0;
  suite::publish([&]() -> Status {
    if (!buffer || !out) return suite::kInvalidParameter;
    if (strnlen(buffer, kPath) >= kPath) return suite::kFilenameTooLong;
    char expanded[kPath];
    const DWORD n = ExpandEnvironmentStringsA(buffer, expanded, kPath);
    if (n == 0) return GetLastError();
    // This count includes the NUL, unlike the lengths path_result checks, so exactly 260 still
    // fits.
    if (n > kPath) return suite::kFilenameTooLong;
    // Folders must not count: with a folder C:\My present, the line C:\My App\a.exe would
    // otherwise stop at C:\My.
    const std::string file = pel::command_file(expanded, [](const std::string& p) {
      const DWORD a = GetFileAttributesA(p.c_str());
      return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    });
    // At most the expanded line's length, which fits.
    if (!suite::copy_text(out, kPath, file.c_str(), file.size())) return suite::kFilenameTooLong;
    len = static_cast<DWORD>(file.size());
    // An empty result has already been written to out as an empty text. Success does not prove
    // that the file exists, since a quoted name is returned unchecked.
    return file.empty() ? suite::kFileNotFound : suite::kOk;
  });
  return len;
}
