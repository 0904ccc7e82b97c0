// The type-library registry is three levels deep: library identifiers, their
// versions, and each version's locales (beside the "FLAGS" and "HELPDIR" subkeys,
// which are not locales). This walk keeps one open key and one index per level,
// so every call goes on from where the last one stopped; no level is read from its
// start again. Portable: the registry comes in through `Reg`, which the shell
// binds to the platform and the native tests to a tree in memory.
//
// Reg provides: a Key type (default-constructed empty; explicit bool; reset()
// closes it); Status subkey(const Key&, std::uint32_t index, std::string& name)
// (kEndOfList after the last); Status open(const std::string& path, Key& out) for a
// path below the walk's root.
#pragma once
#include <cstdint>
#include <string>

#include "common/status.h"
#include "korlib/system/sources_text.h"

namespace kor::com {
using suite::Status;

template <class Reg>
struct TypeLibWalk {
  typename Reg::Key root, library, version;
  std::uint32_t library_index = 0, version_index = 0, locale_index = 0;
  std::string library_name, version_name;
};

// Where the walk stands after a kOk: library, version and locale names.
struct TypeLibPlace {
  std::string library, version, locale;
};

// The next locale. kOk with `out`; kEndOfList when the libraries are done; the
// registry's failure when the list of libraries cannot be read. A library or a
// version whose key cannot be opened or read is passed over.
template <class Reg>
Status next_locale(Reg& reg, TypeLibWalk<Reg>& w, TypeLibPlace& out) {
  for (;;) {
    if (!w.library) {
      if (auto st = reg.subkey(w.root, w.library_index, w.library_name)) return st;
      if (reg.open("TypeLib\\" + w.library_name, w.library)) {
        w.library.reset();
        ++w.library_index;
        continue;
      }
      w.version_index = 0;
    }
    if (!w.version) {
      if (reg.subkey(w.library, w.version_index, w.version_name)) {
        w.library.reset();
        ++w.library_index;
        continue;
      }
      if (reg.open("TypeLib\\" + w.library_name + "\\" + w.version_name, w.version)) {
        w.version.reset();
        ++w.version_index;
        continue;
      }
      w.locale_index = 0;
    }
    std::string locale;
    if (reg.subkey(w.version, w.locale_index, locale)) {
      w.version.reset();
      ++w.version_index;
      continue;
    }
    ++w.locale_index;
    if (src::same_nocase(locale, "flags") || src::same_nocase(locale, "helpdir")) continue;
    out = {w.library_name, w.version_name, locale};
    return suite::kOk;
  }
}
}  // namespace kor::com
