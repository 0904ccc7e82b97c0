// Registry reads shared by the registry-source and COM walks. Texts of any length
// are read whole, so that the caller can cut them to its field: a long entry is
// never skipped and never stops a walk at its index.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

#include "common/export_win.h"
#include "common/handle_win.h"
#include "common/status.h"

struct KorModuleFile;

namespace kor::reg {
using suite::Status;

// The text of value `name` (null or empty: the default value) of `root\path`;
// kOk with the text (trailing NULs dropped), else the registry's code.
[[nodiscard]] Status read_text(HKEY root, const std::string& path, const char* name, std::string& out);
// The same, but an unreadable value is an empty text.
std::string text_or_empty(HKEY root, const std::string& path, const char* name = nullptr);
// Does `root\path` exist (it opens for reading)?
bool exists(HKEY root, const std::string& path);
// Entry `index` of an open key: the value's name and, when `data` is given, its
// data as text; or the subkey's name. kEndOfList at the end, else the registry's
// code.
[[nodiscard]] Status value_at(HKEY key, DWORD index, std::string& name, std::string* data);
[[nodiscard]] Status subkey_at(HKEY key, DWORD index, std::string& name);

// The state of a walk over one open key: the key and the index of the next entry.
struct KeyWalk {
  suite::UniqueKey key;
  DWORD index = 0;
};

// The End call of the walks that keep a KeyWalk behind a KorModuleFile's cursor
// word (the registry sources and the AppIDs): 87 for a null record, else TRUE.
BOOL end_walk(KorModuleFile* rec);

// A registered server command line reduced to its file (pelfile's rule), or the
// text itself, cut to a path, when it cannot be reduced.
std::string command_file(const std::string& command);

// A text into a record field, cut to the field.
template <std::size_t N>
void cut(char (&field)[N], std::string_view text) noexcept {
  suite::copy_cut(field, N, text.data(), text.size());
}
}  // namespace kor::reg
