// The folder lists of the module-file search, written out. The search looks in the
// opened file's folder where the system's search looks in the current directory;
// instead of making that folder current (which every other thread of the host would
// see), it stands in the lists itself: relative folders, empty list items and names
// that carry a relative path are taken from it. Portable: strings only.
#pragma once
#include <string>
#include <string_view>

namespace kor {
// A folder or path as the search would have resolved it with `base` (an absolute
// folder, with or without its trailing backslash) as the current directory.
// Absolute paths and paths on another drive are left as they are.
std::string path_against(std::string_view path, std::string_view base);

// A ";"-separated folder list with every item taken from `base`: an empty item is
// `base` itself. A last ";" ends the list without adding an item.
std::string list_against(std::string_view list, std::string_view base);

// A module name as the search takes it: a name that carries a path the system
// resolves from the current directory (".\x", "..\x", "\x", "C:x") is taken from
// `base`; a plain or folder-relative name ("x.dll", "sub\x.dll") is searched for in
// each folder of the list and stays as it is.
std::string name_against(std::string_view name, std::string_view base);

// The folders of the system's default search order: the program's folder, the
// current directory (here `base`), the system folder, the 16-bit system folder,
// the Windows folder, then the PATH folders. In the safe search mode the current
// directory comes after the Windows folder.
struct DefaultFolders {
  std::string program, system, system16, windows, path;
  bool safe_mode = false;
};
std::string default_list(const DefaultFolders& f, std::string_view base);
}  // namespace kor
